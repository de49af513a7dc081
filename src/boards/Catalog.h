#pragma once
// The game's two boards and their names. Each board is known by three names: the readable id the
// social-platform client uses, the console id the game-services client uses, and a short key for
// scripts, the server's page and its URLs. Any of the three addresses the same board.
#include <cstdint>
#include <string>
#include <vector>

namespace boards {

struct BoardInfo {
  std::string key;         // "endless", "timed"
  std::string readableId;  // "VoraxIt_Leaderboard_1"
  std::string consoleId;   // 16-character opaque id
  std::string title;       // "Endless", "5 minutes"
};

// The two boards: endless play first, then five-minute timed play.
const std::vector<BoardInfo>& standardBoards();
// The board that `name` (key, readable id or console id; exact, case-sensitive) names, or null.
const BoardInfo* findBoard(const std::string& name);

// Score text with thousands grouped the way the language writes them: "12,345" (en), "12.345" (de,
// es), "12 345" (fr, with a narrow no-break space). Unknown languages group as English does.
std::string formatScore(int64_t value, const std::string& language);

}  // namespace boards
