// libFuzzer target: the recording reader. Any input is read or refused with a one-line reason;
// what it accepts encodes to a recording that reads back and encodes to the same bytes again.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/ReplayFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  app::replay::Recording r;
  std::string why;
  const app::replay::ReadResult res = app::replay::decode(data, size, r, why);
  if (res != app::replay::ReadResult::Ok) {
    if (why.empty() || why.find('\n') != std::string::npos || why.size() > 400) {
      std::fprintf(stderr, "replay_file: refused without a plain reason\n");
      std::abort();
    }
    return 0;
  }
  const std::vector<uint8_t> once = app::replay::encode(r);
  app::replay::Recording back;
  if (app::replay::decode(once.data(), once.size(), back, why) != app::replay::ReadResult::Ok ||
      app::replay::encode(back) != once) {
    std::fprintf(stderr, "replay_file: an accepted recording does not encode back to itself\n");
    std::abort();
  }
  return 0;
}
