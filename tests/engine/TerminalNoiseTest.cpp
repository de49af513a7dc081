// The libraries' own terminal noise at start: the video driver that does not make libwayland
// complain, ALSA's errors caught into the log, and the one line of our own (none when quiet).
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/platform/TerminalNoise.h"

namespace {

using eng::noise::chooseVideoDriver;

struct Environment {
  const char *videoDriver, *display, *wayland, *runtimeDir;
  const char* expected;
};

TEST(VideoDriver, IsChosenSoThatNothingHopelessIsProbed) {
  const Environment table[] = {
      {"dummy", nullptr, nullptr, nullptr, ""},                 // the player's choice stands
      {"wayland", ":0", "wayland-0", nullptr, ""},              // even a hopeless one
      {nullptr, ":0", "wayland-0", "/run/user/1000", ""},       // both work: SDL picks
      {nullptr, nullptr, "/tmp/wayland-sock", nullptr, ""},     // an absolute socket needs no runtime dir
      {nullptr, ":0", "wayland-0", nullptr, "x11"},             // Wayland cannot connect
      {nullptr, ":0", nullptr, nullptr, "x11"},
      {nullptr, ":0", "", "", "x11"},                           // empty is unset
      {nullptr, nullptr, "wayland-0", nullptr, "offscreen"},    // no display at all
      {nullptr, nullptr, nullptr, "/run/user/1000", "offscreen"},
  };
  for (const Environment& e : table)
    EXPECT_EQ(chooseVideoDriver(e.videoDriver, e.display, e.wayland, e.runtimeDir), e.expected)
        << (e.display ? e.display : "-") << " " << (e.wayland ? e.wayland : "-") << " " << (e.runtimeDir ? e.runtimeDir : "-");
}

// Standard error, sent to a file for the life of the object.
class StderrToFile {
 public:
  StderrToFile() : path_(testing::TempDir() + "noise-stderr-" + std::to_string(::getpid())) {
    std::fflush(stderr);
    saved_ = ::dup(2);
    std::FILE* f = std::fopen(path_.c_str(), "w");
    ::dup2(::fileno(f), 2);
    std::fclose(f);
  }
  std::string text() {
    std::fflush(stderr);
    std::ifstream in(path_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  ~StderrToFile() {
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    std::remove(path_.c_str());
  }

 private:
  std::string path_;
  int saved_ = -1;
};

TEST(AlsaNoise, GoesToTheLogNotTheTerminal) {
  void* lib = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
  if (!lib) GTEST_SKIP() << "ALSA is not installed here";
  using PcmOpen = int (*)(void**, const char*, int, int);
  auto pcmOpen = reinterpret_cast<PcmOpen>(dlsym(lib, "snd_pcm_open"));
  ASSERT_NE(pcmOpen, nullptr);
  eng::noise::catchAlsa();
  const long before = eng::noise::alsaCaught();
  eng::LogCapture log;
  std::string printed;
  {
    StderrToFile err;
    void* pcm = nullptr;
    EXPECT_NE(pcmOpen(&pcm, "gobble-no-such-device", 0, 0), 0);
    printed = err.text();
  }
  EXPECT_GT(eng::noise::alsaCaught(), before);
  EXPECT_EQ(printed.find("ALSA lib"), std::string::npos) << printed;
  EXPECT_TRUE(log.contains("gobble-no-such-device"));
  dlclose(lib);
}

TEST(NoiseLine, SaidOnceAndNotAtAllWhenQuiet) {
  std::string printed;
  {
    StderrToFile err;
    eng::noise::setQuiet(true);
    eng::noise::sayOnce("gobble test line A");
    eng::noise::setQuiet(false);
    eng::noise::sayOnce("gobble test line B");
    eng::noise::sayOnce("gobble test line B");
    printed = err.text();
  }
  EXPECT_EQ(printed, "gobble test line B\n");
}

}  // namespace
