// libFuzzer target: the script parser (see ScriptParserFuzz.h).
#include <cstdio>
#include <cstdlib>

#include "ScriptParserFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (const char* broken = fuzz::scriptParserOne(data, size)) {
    std::fprintf(stderr, "script_parser: %s\n", broken);
    std::abort();
  }
  return 0;
}
