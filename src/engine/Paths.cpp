/*
 * Works out the directory the game writes to, from an explicit setting or the environment, and
 * creates it on request.
 */
#include "engine/Paths.h"

#include <cstdlib>
#include <filesystem>

namespace eng {

namespace {
std::string& override() {
  // Built on first use, so it is ready even for calls made during static initialisation.
  static std::string dir;
  return dir;
}
}  // namespace

std::string Paths::dataDir() {
  if (!override().empty()) return override();
  // A variable that is set but empty counts as unset.
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/gobble";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share/gobble";
  return "./gobble-data";
}

void Paths::setDataDir(const std::string& dir) { override() = dir; }

bool Paths::ensureDataDir(std::string* why) {
  std::error_code ec;
  std::filesystem::create_directories(dataDir(), ec);
  if (ec || !std::filesystem::is_directory(dataDir())) {
    if (why) *why = "cannot create data directory '" + dataDir() + "': " + ec.message();
    return false;
  }
  return true;
}

std::string Paths::storePath() { return dataDir() + "/store.db"; }

}  // namespace eng
