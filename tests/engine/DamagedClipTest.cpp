// A sound that cannot be read (a directory in its place, garbage, an empty file) is logged once and
// plays as silence, with the source's own state kept; nothing is handed to the decoders that is not
// a file.
#include <gtest/gtest.h>
#include <SDL_mixer.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ScopedEnv.h"
#include "engine/render/Assets.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {

// One way of spoiling a clip. The name becomes the test's suffix, and make, a plain function
// pointer, takes only lambdas without captures.
struct Damage {
  const char* name;
  void (*make)(const fs::path& file);
};

class DamagedClip : public ::testing::TestWithParam<Damage> {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("gobble-clip-" + std::to_string(::getpid()));
    fs::create_directories(dir / "audio");
    Assets::setRoot(dir.string());
    engine.registerScene("S", [](Object&) {});
    engine.loadSceneNow("S");
    audio = std::make_unique<AudioSystem>(true);
    ASSERT_FALSE(audio->silent()) << "SDL's dummy audio driver did not open";
    engine.addSystem(audio.get());
  }
  // The mixer is shut down before the directory is removed, so no clip file is deleted while the
  // audio system could still be using it.
  void TearDown() override {
    if (audio) engine.removeSystem(audio.get());
    engine.shutdown();
    audio.reset();
    Assets::setRoot("");
    fs::remove_all(dir);
  }
  // Comes before audio so that SDL sees the dummy driver when SetUp() opens the device.
  enginetest::ScopedEnv driver{"SDL_AUDIODRIVER", "dummy"};
  fs::path dir;
  Engine engine;
  std::unique_ptr<AudioSystem> audio;
};

TEST_P(DamagedClip, IsLoggedOnceAndPlaysAsSilence) {
  // The damaged clip is put in place before any source names it, so the first load already meets
  // it.
  GetParam().make(dir / "audio" / "hurt.ogg");
  LogCapture log;
  auto* s = engine.createObject("speaker")->addComponent<AudioSource>();
  s->clip = "hurt";
  s->loop = true;
  s->play();
  // The main clip and the one-shot ask for the same clip, and play() below asks once more after
  // three frames. All of these requests together may log one line.
  s->playOneShot("hurt");
  for (int i = 0; i < 3; ++i) engine.frame(1.0 / 60);
  s->play();
  engine.frame(1.0 / 60);
  EXPECT_EQ(audio->channelOf(*s), -1);
  EXPECT_TRUE(s->isPlaying()) << "the source keeps its own state";
  EXPECT_EQ(log.count("cannot load clip 'hurt'"), 1u);
  EXPECT_EQ(Mix_Playing(-1), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedClip,
    ::testing::Values(Damage{"Directory", [](const fs::path& f) { fs::create_directories(f); }},
                      Damage{"Empty", [](const fs::path& f) { std::ofstream{f}; }},
                      Damage{"Garbage",
                             [](const fs::path& f) {
                               // The file opens with the mark that begins an Ogg page, so it looks
                               // like Ogg at first and fails further in. The bytes after it are
                               // computed, not random, so each run tests the same file; the
                               // unsigned product wraps around, where a signed one would be
                               // undefined on overflow.
                               std::ofstream o(f, std::ios::binary);
                               o << "OggS";
                               for (int i = 0; i < 8192; ++i) o.put(static_cast<char>((static_cast<unsigned>(i) * 2654435761u) >> 13));
                             }}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
