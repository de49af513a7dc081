// The network module's one entry function, looked up by name when the binary opens the module.
#include "services/NetworkProvider.h"

extern "C" __attribute__((visibility("default"))) services::NetworkFactory gobble_network_entry(int abi) {
  return abi == services::kNetworkModuleAbi ? &services::makeNetworkProvider : nullptr;
}
