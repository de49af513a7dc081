/*
 * Finds a board by any of its names in a fixed table, and groups a score's digits for a language.
 */
#include "boards/Catalog.h"

namespace boards {

const std::vector<BoardInfo>& standardBoards() {
  // Built on the first call and never changed, so the pointers findBoard returns stay valid while
  // the program runs.
  static const std::vector<BoardInfo> kBoards = {
      {"endless", "VoraxIt_Leaderboard_1", "CgkIgb0bLe0Endls", "Endless"},
      {"timed", "VoraxIt_Leaderboard_2", "CgkIgb0bLe0Timd5", "5 minutes"},
  };
  return kBoards;
}

const BoardInfo* findBoard(const std::string& name) {
  for (const BoardInfo& b : standardBoards())
    if (name == b.key || name == b.readableId || name == b.consoleId) return &b;
  return nullptr;
}

std::string formatScore(int64_t value, const std::string& language) {
  std::string sep = ",";
  if (language == "de" || language == "es") sep = ".";
  if (language == "fr") sep = "\u202F";
  const bool negative = value < 0;
  // Widened before negating so that the lowest value has a magnitude too.
  unsigned long long magnitude =
      negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  std::string digits = std::to_string(magnitude);
  std::string out;
  const size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    // A separator goes in where the digits left are a multiple of three: 12345 gets one at i = 2.
    // Testing i > 0 keeps 123 from starting with one.
    if (i > 0 && (n - i) % 3 == 0) out += sep;
    out += digits[i];
  }
  return negative ? "-" + out : out;
}

}  // namespace boards
