/*
 * Opens a network provider by handing all three arguments straight to the services factory.
 */
#include "app/NetworkModule.h"
#include "services/NetworkProvider.h"

namespace app {

std::unique_ptr<services::Provider> openNetworkProvider(const std::string& url, const std::string& dataDir, std::string* why) {
  return services::makeNetworkProvider(url, dataDir, why);
}

}  // namespace app
