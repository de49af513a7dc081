// The media module's one entry function, looked up by name when the binary opens the module.
#include "app/WindowLauncher.h"
#include "app/WindowRunner.h"
#include "engine/platform/Media.h"

namespace eng::media {
Backends sdlBackends();
}  // namespace eng::media

extern "C" __attribute__((visibility("default"))) bool gobble_media_entry(int abi) {
  if (abi != eng::media::kModuleAbi) return false;
  eng::media::install(eng::media::sdlBackends());
  app::installWindowRunner(&app::runWindow);
  return true;
}
