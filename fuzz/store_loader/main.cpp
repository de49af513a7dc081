// libFuzzer target: the store loader (see StoreLoaderFuzz.h).
#include <cstdio>
#include <cstdlib>

#include "StoreLoaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (const char* broken = fuzz::storeLoaderOne(data, size)) {
    std::fprintf(stderr, "store_loader: %s\n", broken);
    std::abort();
  }
  return 0;
}
