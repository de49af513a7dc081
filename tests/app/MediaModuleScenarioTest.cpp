// SDL lives in the media module: a headless start that has its glyph numbers kept maps none of
// SDL's libraries, prints what a start that measured with SDL_ttf printed, and a window without
// the module fails as a window that cannot open does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "RunGobble.h"
#include "game/GameFixture.h"

namespace {

namespace fs = std::filesystem;
using apptest::quote;
using apptest::runShell;

const char* const kScript = "frames 2\nstate\n";

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// A headless start on `dataDir`; the loader's list of the files it maps goes to `loaded`.
apptest::RunResult headless(const std::string& binary, const std::string& dataDir, const fs::path& loaded) {
  return runShell("LD_DEBUG=files LD_DEBUG_OUTPUT=" + quote(loaded.string()) + " " + quote(binary) +
                      " --headless --data-dir " + quote(dataDir) + " --script -",
                  kScript);
}

// What the dynamic loader mapped (LD_DEBUG_OUTPUT writes one file per process, suffixed with its id).
std::string mapped(const fs::path& base) {
  std::string all;
  for (const auto& e : fs::directory_iterator(base.parent_path()))
    if (e.path().filename().string().rfind(base.filename().string(), 0) == 0) all += slurp(e.path());
  return all;
}

TEST(MediaModule, HeadlessStartWithKeptGlyphsMapsNoSdl) {
  gametest::TempDir d;
  const std::string data = (d.path() / "data").string();
  fs::create_directories(data);
  fs::create_directories(d.path() / "first");
  fs::create_directories(d.path() / "second");
  auto first = headless(apptest::gobbleBinary(), data, d.path() / "first" / "ld");
  ASSERT_EQ(first.status, 0) << first.err;
  // The first start measured with SDL_ttf, and kept what it measured.
  EXPECT_NE(mapped(d.path() / "first" / "ld").find("libSDL2_ttf"), std::string::npos);
  ASSERT_TRUE(fs::exists(d.path() / "data" / "glyph-metrics-regular.txt"));
  ASSERT_TRUE(fs::exists(d.path() / "data" / "glyph-metrics-bold.txt"));

  auto second = headless(apptest::gobbleBinary(), data, d.path() / "second" / "ld");
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, first.out);
  const std::string libs = mapped(d.path() / "second" / "ld");
  ASSERT_NE(libs.find("libsqlite3"), std::string::npos) << "the loader's list is not where it was asked for";
  for (const char* lib : {"libSDL2", "gobble-media", "libharfbuzz", "libpulse", "libX11"})
    EXPECT_EQ(libs.find(lib), std::string::npos) << lib << " was mapped by a headless start with kept glyphs";
}

TEST(MediaModule, DamagedGlyphFileIsMeasuredAgainAndRewritten) {
  gametest::TempDir d;
  const std::string data = (d.path() / "data").string();
  fs::create_directories(data);
  fs::create_directories(d.path() / "ld");
  auto first = headless(apptest::gobbleBinary(), data, d.path() / "ld" / "a");
  ASSERT_EQ(first.status, 0) << first.err;
  const fs::path kept = d.path() / "data" / "glyph-metrics-bold.txt";
  const std::string good = slurp(kept);
  // The bold 'A' made far wider than it is, its checksum left as it was.
  std::string bad = good;
  bad.replace(bad.find("\n65 1 "), 6, "\n65 1 9");
  std::ofstream(kept, std::ios::binary | std::ios::trunc) << bad;

  auto second = headless(apptest::gobbleBinary(), data, d.path() / "ld" / "b");
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, first.out);
  EXPECT_EQ(slurp(kept), good);
}

TEST(MediaModule, WindowWithoutTheModuleFailsAsAWindowThatCannotOpen) {
  gametest::TempDir d;
  // The binary alone in a folder of its own: no module beside it, none in ../lib/gobble.
  const fs::path lone = d.path() / "bin" / "gobble";
  fs::create_directories(lone.parent_path());
  std::error_code ec;
  fs::create_hard_link(apptest::gobbleBinary(), lone, ec);
  if (ec) fs::copy_file(apptest::gobbleBinary(), lone);
  const std::string data = (d.path() / "data").string();

  auto window = runShell(quote(lone.string()) + " --frames 1 --data-dir " + quote(data));
  EXPECT_EQ(window.status, 1);
  EXPECT_NE(window.err.find("gobble: no window could be opened"), std::string::npos) << window.err;
  EXPECT_NE(window.err.find("gobble-media.so"), std::string::npos) << window.err;

  // Headless needs no module at all once glyph numbers are kept; without them, the widths are
  // estimated and the start says why on its log, but still runs.
  auto plain = runShell(quote(lone.string()) + " --headless --frames 1 --data-dir " + quote(data));
  EXPECT_EQ(plain.status, 0) << plain.err;
}

// The modules are bound lazily; bound at once, every name they need from the binary must be there.
TEST(MediaModule, EachModuleBindsCompletelyToTheBinary) {
  gametest::TempDir d;
  const std::string data = quote((d.path() / "data").string());
  auto window = runShell("LD_BIND_NOW=1 SDL_VIDEODRIVER=offscreen GOBBLE --frames 2 --data-dir " + data);
  EXPECT_EQ(window.status, 0) << window.err;
  // Nothing listens on port 1: the provider is made (the module opened) and its requests fail.
  auto network = runShell("LD_BIND_NOW=1 GOBBLE --headless --log --frames 2 --services http://127.0.0.1:1 --data-dir " + data);
  EXPECT_EQ(network.status, 0) << network.err;
  EXPECT_NE(network.err.find("leaderboards from http://127.0.0.1:1"), std::string::npos) << network.err;
  EXPECT_EQ(network.err.find("not usable"), std::string::npos) << network.err;
}

}  // namespace
