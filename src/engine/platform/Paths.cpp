/*
 * Works out the game's directories from an override, the environment and the running binary's
 * location. The data paths are computed afresh on each call, so setDataDir takes effect at once;
 * the default asset directory is looked up once.
 */
#include "engine/platform/Paths.h"

#include <cstdlib>
#include <filesystem>

namespace eng {

namespace {
std::string& override() {
  static std::string dir;
  return dir;
}
}  // namespace

std::string Paths::dataDir() {
  if (!override().empty()) return override();
  // A variable that is set but empty counts as unset. With XDG_DATA_HOME empty and HOME=/home/u,
  // the result is /home/u/.local/share/gobble.
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/gobble";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/gobble";
  return "./gobble-data";
}

void Paths::setDataDir(const std::string& dir) { override() = dir; }

bool Paths::ensureDataDir(std::string* why) {
  std::error_code ec;
  std::filesystem::create_directories(dataDir(), ec);
  // create_directories also returns false when the directory already exists, so its result is
  // ignored and the error code and the directory itself are checked.
  if (ec || !std::filesystem::is_directory(dataDir())) {
    if (why) *why = "cannot create data directory '" + dataDir() + "': " + ec.message();
    return false;
  }
  return true;
}

std::string Paths::storePath() { return dataDir() + "/store.db"; }

std::string Paths::executableDir() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return "";
  return exe.parent_path().string();
}

std::string Paths::installedAssetDir(const std::string& exeDir) {
  if (exeDir.empty()) return "";
  // Kept in step with cmake/Install.cmake: the binary in BINDIR, the assets in DATADIR/gobble/assets.
  const std::filesystem::path dir = std::filesystem::path(exeDir) / ".." / "share" / "gobble" / "assets";
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return "";
  // For /usr/bin this gives /usr/share/gobble/assets.
  return dir.lexically_normal().string();
}

std::string Paths::defaultAssetDir(const std::string& sourceDir) {
  // Only the installed path is cached; without one, each call returns its own sourceDir.
  static const std::string installed = installedAssetDir(executableDir());
  return installed.empty() ? sourceDir : installed;
}

}  // namespace eng
