// Where an installed game finds the assets installed with it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "engine/platform/Paths.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {

// A scratch prefix laid out as the install rules lay it out (or not, per case).
class InstallPrefix : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix = fs::temp_directory_path() / ("gobble-prefix-" + std::to_string(::getpid()));
    fs::remove_all(prefix);
    fs::create_directories(prefix / "bin");
  }
  void TearDown() override { fs::remove_all(prefix); }

  fs::path prefix;
};

TEST_F(InstallPrefix, AssetsBesideTheBinaryAreFoundOnlyWhereTheyAreADirectory) {
  const fs::path assets = prefix / "share" / "gobble" / "assets";
  EXPECT_EQ(Paths::installedAssetDir((prefix / "bin").string()), "") << "nothing installed yet";

  fs::create_directories(assets.parent_path());
  std::ofstream(assets) << "not a directory";
  EXPECT_EQ(Paths::installedAssetDir((prefix / "bin").string()), "") << "a file in the directory's place";

  fs::remove(assets);
  fs::create_directories(assets);
  EXPECT_EQ(Paths::installedAssetDir((prefix / "bin").string()), assets.string());
  // The ".." is resolved, so that messages name the directory a player can find.
  EXPECT_EQ(Paths::installedAssetDir((prefix / "bin").string()).find(".."), std::string::npos);
  EXPECT_EQ(Paths::installedAssetDir(""), "") << "an unknown binary directory";
}

TEST(Paths, ExecutableDirIsWhereThisBinaryIs) {
  // The name the binary was started by (ctest gives a full path), resolved independently of /proc.
  const fs::path started = fs::canonical(program_invocation_name);
  EXPECT_EQ(Paths::executableDir(), started.parent_path().string());
}

TEST(Paths, BuildTreeBinaryFallsBackToTheSourceTree) {
  // Nothing is installed beside a binary in the build tree, so the recorded directory is used.
  ASSERT_EQ(Paths::installedAssetDir(Paths::executableDir()), "");
  EXPECT_EQ(Paths::defaultAssetDir("/the/source/tree/assets"), "/the/source/tree/assets");
}

}  // namespace
