// Where pictures, sounds, string tables and the font are looked up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "engine/render/Assets.h"
#include "engine/core/BuildInfo.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {

// The asset root and the environment belong to the whole process, so the fixture puts both back,
// or later tests would look in a deleted directory. The process ID in the name keeps test programs
// running at the same time apart.
class AssetsDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("gobble-assets-" + std::to_string(::getpid()));
    fs::create_directories(dir / "images");
    fs::create_directories(dir / "audio");
    // The value is copied because unsetenv can invalidate the pointer from getenv. hadEnv tells a
    // variable that was empty from one that was not set.
    if (const char* e = std::getenv("GOBBLE_ASSETS")) savedEnv = e, hadEnv = true;
    ::unsetenv("GOBBLE_ASSETS");
  }
  void TearDown() override {
    Assets::setRoot("");
    if (hadEnv)
      ::setenv("GOBBLE_ASSETS", savedEnv.c_str(), 1);
    else
      ::unsetenv("GOBBLE_ASSETS");
    fs::remove_all(dir);
  }
  void touch(const fs::path& p) { std::ofstream(p) << "x"; }

  fs::path dir;
  std::string savedEnv;
  bool hadEnv = false;
};

TEST_F(AssetsDir, RootPrecedenceIsExplicitThenEnvironmentThenBuild) {
  EXPECT_EQ(Assets::root(), std::string(eng::sourceAssetDir()));
  ::setenv("GOBBLE_ASSETS", "/from/env", 1);
  EXPECT_EQ(Assets::root(), "/from/env");
  Assets::setRoot(dir.string());
  EXPECT_EQ(Assets::root(), dir.string());
  // An empty root removes the explicit choice, and the lookup falls back to the environment, which
  // still ranks above the build default.
  Assets::setRoot("");
  EXPECT_EQ(Assets::root(), "/from/env");
}

TEST_F(AssetsDir, FileKindsByName) {
  Assets::setRoot(dir.string());
  touch(dir / "images" / "both.svg");
  touch(dir / "images" / "both.png");
  touch(dir / "images" / "bitmap.png");
  touch(dir / "audio" / "song.ogg");
  touch(dir / "audio" / "beep.wav");
  const std::string d = dir.string();
  // A missing file still gives a path, with .svg for pictures and .ogg for sounds, so callers must
  // handle a failed open. The string table is not looked for at all: this directory has no strings
  // folder.
  struct Case {
    std::string got, expected;
  } cases[] = {
      {Assets::image("both"), d + "/images/both.svg"},      // the vector form wins
      {Assets::image("bitmap"), d + "/images/bitmap.png"},  // only a PNG exists
      {Assets::image("missing"), d + "/images/missing.svg"},
      {Assets::audio("song"), d + "/audio/song.ogg"},
      {Assets::audio("beep"), d + "/audio/beep.wav"},
      {Assets::audio("missing"), d + "/audio/missing.ogg"},
      {Assets::strings("GTStringTable"), d + "/strings/GTStringTable.json"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(Assets, FontsAreDejaVuFiles) {
  for (bool bold : {false, true}) {
    std::string p = Assets::fontPath(bold);
    EXPECT_TRUE(fs::is_regular_file(p)) << p;
    EXPECT_NE(fs::path(p).filename().string().find(bold ? "DejaVuSans-Bold" : "DejaVuSans"), std::string::npos) << p;
  }
  // The plain name is also a part of the bold one, so the loop alone would accept the bold file
  // for both.
  EXPECT_NE(Assets::fontPath(false), Assets::fontPath(true));
}

TEST(Assets, CommittedPicturesAreFoundFromTheBuildDefault) {
  // Runs without the fixture, so a GOBBLE_ASSETS set outside the test would take the place of the
  // build default.
  EXPECT_TRUE(fs::is_regular_file(Assets::image("ball_color_0"))) << Assets::image("ball_color_0");
}

}  // namespace
