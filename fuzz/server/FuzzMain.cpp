// libFuzzer entry: scripts/fuzz-server.sh builds and runs it.
#include <cstdio>
#include <cstdlib>

#include "fuzz/server/FuzzTarget.h"

// Feeds each input to a single FuzzTarget kept for the whole process, so its database and clock
// carry over between calls; a failed setup or a reported problem aborts, which libFuzzer records
// as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static server::fuzz::FuzzTarget* target = [] {
    auto* t = new server::fuzz::FuzzTarget();
    if (!t->setupError().empty()) {
      std::fprintf(stderr, "fuzz target: %s\n", t->setupError().c_str());
      std::abort();
    }
    return t;
  }();
  const std::string problem = target->run(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "fuzz target: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
