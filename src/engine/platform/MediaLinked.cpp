// Where the media code is linked into the program (the test and benchmark binaries), "opening the
// module" is installing its backends.
#include "engine/platform/Media.h"

namespace eng::media {

Backends sdlBackends();

std::vector<std::string> shippedFileCandidates(const std::string&) { return {}; }

bool openModule(std::string&) {
  install(sdlBackends());
  return true;
}

}  // namespace eng::media
