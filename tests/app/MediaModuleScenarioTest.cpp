// SDL lives in the media module: a headless start, even the very first with the glyph numbers the
// build shipped, maps none of SDL's libraries and prints what a start that measured with SDL_ttf
// printed; numbers that do not fit the font are measured again; and a window without the module
// fails as a window that cannot open does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "RunGobble.h"
#include "engine/render/Assets.h"
#include "engine/render/GlyphMetrics.h"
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

const char* const kSdlLibs[] = {"libSDL2", "gobble-media", "libharfbuzz", "libpulse", "libX11"};

fs::path builtNextTo(const char* file) { return fs::path(apptest::gobbleBinary()).parent_path() / file; }

void linkOrCopy(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::create_hard_link(from, to, ec);
  if (ec) fs::copy_file(from, to);
}

// The build's binary in a folder of its own with the media module beside it, and no glyph numbers
// shipped unless the caller puts some there.
fs::path gameWithModuleOnly(const fs::path& dir) {
  fs::create_directories(dir);
  linkOrCopy(apptest::gobbleBinary(), dir / "gobble");
  linkOrCopy(builtNextTo("gobble-media.so"), dir / "gobble-media.so");
  return dir / "gobble";
}

bool keptGlyphs(const fs::path& data) {
  return fs::exists(data / "glyph-metrics-regular.txt") || fs::exists(data / "glyph-metrics-bold.txt");
}

TEST(MediaModule, VeryFirstHeadlessStartMapsNoSdl) {
  gametest::TempDir d;
  for (const char* sub : {"data", "measured", "first", "second", "module"}) fs::create_directories(d.path() / sub);
  auto first = headless(apptest::gobbleBinary(), (d.path() / "data").string(), d.path() / "first" / "ld");
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string libs = mapped(d.path() / "first" / "ld");
  ASSERT_NE(libs.find("libsqlite3"), std::string::npos) << "the loader's list is not where it was asked for";
  for (const char* lib : kSdlLibs)
    EXPECT_EQ(libs.find(lib), std::string::npos) << lib << " was mapped by the very first headless start";
  // The shipped numbers held every width the start needed: nothing to keep.
  EXPECT_FALSE(keptGlyphs(d.path() / "data"));

  // The same start measuring with SDL_ttf (no numbers shipped beside this copy) prints the same.
  const fs::path lone = gameWithModuleOnly(d.path() / "lone");
  auto measured = headless(lone.string(), (d.path() / "measured").string(), d.path() / "module" / "ld");
  ASSERT_EQ(measured.status, 0) << measured.err;
  EXPECT_EQ(measured.out, first.out);
  EXPECT_NE(mapped(d.path() / "module" / "ld").find("libSDL2_ttf"), std::string::npos);
  ASSERT_TRUE(fs::exists(d.path() / "measured" / "glyph-metrics-regular.txt"));
  ASSERT_TRUE(fs::exists(d.path() / "measured" / "glyph-metrics-bold.txt"));

  // What it kept is enough for the next start of that copy: no SDL either.
  auto second = headless(lone.string(), (d.path() / "measured").string(), d.path() / "second" / "ld");
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, first.out);
  const std::string again = mapped(d.path() / "second" / "ld");
  for (const char* lib : kSdlLibs)
    EXPECT_EQ(again.find(lib), std::string::npos) << lib << " was mapped by a headless start with kept glyphs";
}

TEST(MediaModule, ShippedGlyphsThatDoNotFitAreMeasuredAgain) {
  struct Case {
    const char* what;
    // Puts (or not) a regular weight's file beside the copy of the binary in `dir`.
    std::function<void(const fs::path& dir)> ship;
  };
  const fs::path shipped = builtNextTo("glyph-metrics-regular.txt");
  const Case cases[] = {
      {"none shipped", [](const fs::path&) {}},
      {"measured with another font file", [&](const fs::path& dir) {
         // The build's very numbers, lines and all, but written for a copy of the font elsewhere.
         const std::string font = eng::Assets::fontPath(false), other = (dir / "font.ttf").string();
         fs::copy_file(font, other);
         eng::GlyphMetrics m;
         ASSERT_TRUE(m.load(shipped.string(), font, eng::GlyphMetrics::kMeasuringPx));
         ASSERT_TRUE(m.store((dir / "glyph-metrics-regular.txt").string(), other, eng::GlyphMetrics::kMeasuringPx));
       }},
      {"damaged", [&](const fs::path& dir) {
         std::string bad = slurp(shipped);
         bad.replace(bad.find("\n65 1 "), 6, "\n65 1 9");
         std::ofstream(dir / "glyph-metrics-regular.txt", std::ios::binary) << bad;
       }},
  };
  gametest::TempDir d;
  fs::create_directories(d.path() / "clean");
  auto clean = headless(apptest::gobbleBinary(), (d.path() / "clean").string(), d.path() / "clean-ld");
  ASSERT_EQ(clean.status, 0) << clean.err;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = d.path() / std::to_string(++n);
    const fs::path game = gameWithModuleOnly(dir / "bin");
    // The bold weight shipped as built, so that only the regular one is in question.
    linkOrCopy(builtNextTo("glyph-metrics-bold.txt"), dir / "bin" / "glyph-metrics-bold.txt");
    c.ship(dir / "bin");
    fs::create_directories(dir / "data");
    fs::create_directories(dir / "ld");
    auto run = headless(game.string(), (dir / "data").string(), dir / "ld" / "ld");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, clean.out);
    EXPECT_NE(mapped(dir / "ld" / "ld").find("libSDL2_ttf"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir / "data" / "glyph-metrics-regular.txt"));
    EXPECT_FALSE(fs::exists(dir / "data" / "glyph-metrics-bold.txt")) << "the shipped bold numbers were not used";
  }
}

TEST(MediaModule, DamagedGlyphFileIsMeasuredAgainAndRewritten) {
  gametest::TempDir d;
  const std::string data = (d.path() / "data").string();
  fs::create_directories(data);
  fs::create_directories(d.path() / "ld");
  // Measured with SDL_ttf: a copy of the binary with no numbers shipped beside it.
  const std::string lone = gameWithModuleOnly(d.path() / "lone").string();
  auto first = headless(lone, data, d.path() / "ld" / "a");
  ASSERT_EQ(first.status, 0) << first.err;
  const fs::path kept = d.path() / "data" / "glyph-metrics-bold.txt";
  const std::string good = slurp(kept);
  // The bold 'A' made far wider than it is, its checksum left as it was.
  std::string bad = good;
  bad.replace(bad.find("\n65 1 "), 6, "\n65 1 9");
  std::ofstream(kept, std::ios::binary | std::ios::trunc) << bad;

  auto second = headless(lone, data, d.path() / "ld" / "b");
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, first.out);
  EXPECT_EQ(slurp(kept), good);

  // With numbers shipped, the damaged file gives way to them, and to a copy of them.
  std::ofstream(kept, std::ios::binary | std::ios::trunc) << bad;
  auto shipped = headless(apptest::gobbleBinary(), data, d.path() / "ld" / "c");
  ASSERT_EQ(shipped.status, 0) << shipped.err;
  EXPECT_EQ(shipped.out, first.out);
  EXPECT_EQ(slurp(kept), slurp(builtNextTo("glyph-metrics-bold.txt")));
}

TEST(MediaModule, WindowWithoutTheModuleFailsAsAWindowThatCannotOpen) {
  gametest::TempDir d;
  // The binary alone in a folder of its own: no module beside it, none in ../lib/gobble.
  const fs::path lone = d.path() / "bin" / "gobble";
  fs::create_directories(lone.parent_path());
  linkOrCopy(apptest::gobbleBinary(), lone);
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
