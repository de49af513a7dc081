// libFuzzer target: the string-table loader (see StringTableFuzz.h).
#include <cstdio>
#include <cstdlib>

#include "StringTableFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (const char* broken = fuzz::stringTableOne(data, size)) {
    std::fprintf(stderr, "string_table: %s\n", broken);
    std::abort();
  }
  return 0;
}
