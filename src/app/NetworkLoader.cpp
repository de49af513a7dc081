/*
 * Opens gobble-net.so on the first call, keeps either the factory it hands out or the reason for
 * failure, and answers later calls from that.
 */
#include "app/NetworkModule.h"
#include "engine/platform/Media.h"
#include "services/NetworkProvider.h"

namespace app {

std::unique_ptr<services::Provider> openNetworkProvider(const std::string& url, const std::string& dataDir, std::string* why) {
  static services::NetworkFactory make = nullptr;
  static std::string failed;  // tried once: the reason it could not be had
  if (!make && failed.empty()) {
    using Entry = services::NetworkFactory (*)(int);
    std::string error;
    if (auto entry = reinterpret_cast<Entry>(eng::media::openModuleEntry("gobble-net.so", services::kNetworkEntryName, error)))
      make = entry(services::kNetworkModuleAbi);
    // Must not stay empty after a failure: the test above reads an empty string as not yet tried.
    if (!make) failed = error.empty() ? "the module gobble-net.so belongs to another build of the game" : error;
  }
  if (!make) {
    if (why) *why = failed;
    return nullptr;
  }
  return make(url, dataDir, why);
}

}  // namespace app
