#include "app/Preflight.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "app/RequiredAssets.h"
#include "engine/render/Assets.h"
#include "engine/platform/Paths.h"

namespace app {

namespace fs = std::filesystem;

namespace {

std::string parentDir(const std::string& file) {
  const fs::path p = fs::path(file).parent_path();
  return p.empty() ? std::string(".") : p.string();
}

bool checkScript(const std::string& script, std::string& why) {
  if (script.empty() || script == "-") return true;
  std::error_code ec;
  if (fs::is_directory(script, ec)) return why = "cannot read script '" + script + "': it is a directory", false;
  std::ifstream in(script, std::ios::binary);
  if (!in) return why = "cannot read script '" + script + "'", false;
  return true;
}

// A file the game will write at the end (or all along): its directory must take it now.
bool checkWritableFile(const char* option, const std::string& file, std::string& why) {
  std::error_code ec;
  if (fs::is_directory(file, ec)) return why = std::string(option) + " '" + file + "' is a directory", false;
  const std::string dir = parentDir(file);
  if (!fs::is_directory(dir, ec)) return why = std::string(option) + " '" + file + "': no directory '" + dir + "'", false;
  // Tried for real: permission bits do not tell root, or a special file system, the whole story.
  // An existing file is opened for appending (left as it is); a new one is made and removed again.
  const bool existed = fs::exists(file, ec);
  const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC | (existed ? O_APPEND : O_CREAT | O_EXCL), 0644);
  if (fd < 0) return why = std::string(option) + " '" + file + "' cannot be written: " + std::strerror(errno), false;
  ::close(fd);
  if (!existed) ::unlink(file.c_str());
  return true;
}

}  // namespace

bool preflight(const Options& opts, InstanceLock& lock, std::string& why) {
  if (!checkScript(opts.script, why)) return false;
  if (!opts.trace.empty() && !checkWritableFile("--trace", opts.trace, why)) return false;
  if (!opts.headless && !opts.screenshot.empty() && !checkWritableFile("--screenshot", opts.screenshot, why))
    return false;

  if (!opts.assetsDir.empty()) eng::Assets::setRoot(opts.assetsDir);
  if (!checkRequiredAssets(why)) return false;

  // The data directory: a file in its place is a mistake to report; a directory that cannot be
  // made is one only when it was asked for by name (the default then runs without saving).
  const bool named = !opts.dataDir.empty();
  const std::string dir = named ? opts.dataDir : eng::Paths::dataDir();
  const std::string label = named ? "--data-dir '" + dir + "'" : "the data directory '" + dir + "'";
  std::error_code ec;
  if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) return why = label + " is not a directory", false;
  if (!fs::exists(dir, ec)) {
    fs::create_directories(dir, ec);
    if (ec && named) return why = "cannot create " + label + ": " + ec.message(), false;
  }
  if (fs::is_directory(dir, ec) && lock.acquire(dir, why) == InstanceLock::Result::Busy) {
    why += "; only one game may use it at a time";
    return false;
  }
  why.clear();
  return true;
}

}  // namespace app
