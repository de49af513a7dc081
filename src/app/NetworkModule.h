#pragma once
// The network provider for a chosen server. The game's binary opens it from its module (HTTP and
// TLS are loaded only then); where the provider is linked in, it is made directly.
#include <memory>
#include <string>

#include "services/Provider.h"

namespace app {

// As services::makeNetworkProvider; a module that cannot be opened is one more reason for null.
std::unique_ptr<services::Provider> openNetworkProvider(const std::string& url, const std::string& dataDir, std::string* why);

}  // namespace app
