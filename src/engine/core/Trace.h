#pragma once
// The developer trace: one JSON object per line, for balancing and statistical tests.
// Off unless opened; writing while closed costs one branch.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace eng {

class Trace {
 public:
  static bool open(const std::string& path);  // false when the file cannot be written
  static void close();
  static bool enabled();
  static void write(const nlohmann::json& record);
  // Tests collect records in memory instead of a file.
  static void captureInMemory(bool on);
  static std::vector<nlohmann::json>& captured();
};

}  // namespace eng
