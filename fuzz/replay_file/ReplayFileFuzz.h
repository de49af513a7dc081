#pragma once
// One input of the recording reader's fuzz target: any bytes are read or refused with a one-line
// reason, and what is accepted encodes to a recording that reads back and encodes to the same
// bytes again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/ReplayFormat.h"

namespace fuzz {

inline const char* replayFileOne(const uint8_t* data, size_t size) {
  app::replay::Recording r;
  std::string why;
  if (app::replay::decode(data, size, r, why) != app::replay::ReadResult::Ok)
    return why.empty() || why.find('\n') != std::string::npos || why.size() > 400 ? "refused without a plain reason"
                                                                                    : nullptr;
  const std::vector<uint8_t> once = app::replay::encode(r);
  app::replay::Recording back;
  if (app::replay::decode(once.data(), once.size(), back, why) != app::replay::ReadResult::Ok ||
      app::replay::encode(back) != once)
    return "an accepted recording does not encode back to itself";
  return nullptr;
}

}  // namespace fuzz
