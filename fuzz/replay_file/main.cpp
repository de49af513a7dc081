// libFuzzer target: the recording reader (see ReplayFileFuzz.h).
#include <cstdio>
#include <cstdlib>

#include "ReplayFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (const char* broken = fuzz::replayFileOne(data, size)) {
    std::fprintf(stderr, "replay_file: %s\n", broken);
    std::abort();
  }
  return 0;
}
