// The game's binary opens its modules, and reads what else ships with it, from beside itself (a
// build tree) or from the install tree's library folder, and nowhere else: a module from another
// build or another program is not looked for on the library path.
#include <dlfcn.h>

#include <filesystem>

#include "engine/platform/Media.h"
#include "engine/platform/Paths.h"

#ifndef GOBBLE_MEDIA_INSTALL_DIR
#define GOBBLE_MEDIA_INSTALL_DIR "../lib/gobble"
#endif

namespace eng::media {

std::vector<std::string> shippedFileCandidates(const std::string& file) {
  const std::string exeDir = Paths::executableDir();
  if (exeDir.empty()) return {};
  return {(std::filesystem::path(exeDir) / file).string(),
          (std::filesystem::path(exeDir) / GOBBLE_MEDIA_INSTALL_DIR / file).lexically_normal().string()};
}

void* openModuleEntry(const std::string& file, const char* entry, std::string& error) {
  const std::vector<std::string> candidates = shippedFileCandidates(file);
  if (candidates.empty()) {
    error = "the module " + file + " cannot be found: the binary's own folder is unknown";
    return nullptr;
  }
  for (const auto& path : candidates) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) continue;
    // Bound lazily, as the binary's own libraries are: binding SDL's 53 libraries at once costs the
    // window's start about 3 ms. A test opens every module with LD_BIND_NOW, so a name the binary
    // does not export is found there, not in the middle of a frame.
    void* lib = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!lib) {
      const char* why = dlerror();
      error = "the module " + path + " could not be loaded: " + (why ? why : "unknown reason");
      return nullptr;
    }
    void* fn = dlsym(lib, entry);
    if (!fn) error = "the module " + path + " has no entry function " + entry;
    return fn;
  }
  error = "the module " + candidates[0] + " (or " + candidates[1] + ") is missing";
  return nullptr;
}

bool openModule(std::string& error) {
  using Entry = bool (*)(int);
  auto entry = reinterpret_cast<Entry>(openModuleEntry("gobble-media.so", kEntryName, error));
  if (!entry) return false;
  if (!entry(kModuleAbi)) {
    error = "the module gobble-media.so belongs to another build of the game";
    return false;
  }
  return true;
}

}  // namespace eng::media
