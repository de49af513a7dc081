#pragma once
// Board storage behind one interface, shared by the game's embedded provider (SQLite in the data
// dir) and the leaderboard server (SQLite by default, Redis at scale). Every backend gives the same
// answers on the same data:
//   - a board keeps each player's best score per period: all time, the UTC week, the UTC day;
//   - ranks start at 1; equal scores rank by who reached them first (then by player id);
//   - a friends-only window holds the viewer's friends' entries (never the viewer's own), each
//     with its rank on the whole board; `total` counts the entries of that scope and period.
// Boards are addressed by their key ("endless", "timed"); callers resolve other names first
// (Catalog.h). Scores are 64-bit; the range a caller accepts is the caller's business.
// A method that cannot reach its storage returns nullopt / false and changes nothing.
// The finer points every backend keeps alike (tests/boards/BoardStoreContract.h checks them):
//   - an empty player id, board key or meta key is refused (false / nullopt);
//   - submit refuses a player that putPlayer has not made; addFriend refuses an unknown player or
//     friend and a player following themselves; adding a friend twice or removing one that is not
//     a friend is no error (true), nor is deleting a player that does not exist;
//   - friends() lists in player-id order; an unknown player has none (an empty list);
//   - a window's `from` below 1 counts as 1, a `count` of 0 or less asks for no entries (`total`
//     and `me` still come back); a board nobody has played is an empty board, not an error;
//   - equal scores: the earlier reachedAtMs ranks first, then the lower player id (byte order).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace boards {

enum class Period { All, Week, Day };

// The storage key of the period that contains `unixMillis` (UTC): "all", "w2026-52" (ISO week),
// "d2026-12-24".
std::string periodKey(Period p, int64_t unixMillis);
const char* periodName(Period p);  // "all", "week", "day"
std::optional<Period> parsePeriod(const std::string& s);

struct Player {
  std::string id;
  std::string name;
};

struct Entry {
  int64_t rank = 0;
  std::string playerId;
  std::string name;
  int64_t score = 0;
  int64_t reachedAtMs = 0;  // when this best was first reached
};

struct WindowRequest {
  std::string board;  // key
  Period period = Period::All;
  int64_t from = 1;   // first rank (1-based) of the scope's ordering
  int count = 10;
  bool friendsOnly = false;
  std::string viewer;  // whose `me` entry and friends; may be empty
  int64_t nowMs = 0;   // picks the week and day
};

struct Window {
  int64_t total = 0;
  std::vector<Entry> entries;
  std::optional<Entry> me;  // the viewer's entry on the whole board in that period
};

struct SubmitResult {
  int64_t rank = 0;    // all-time rank after the report
  int64_t best = 0;    // all-time best after the report
  bool improved = false;  // the all-time best rose
};

class BoardStore {
 public:
  virtual ~BoardStore() = default;

  // --- players
  // Inserts the player or renames it.
  virtual bool putPlayer(const Player& p) = 0;
  virtual std::optional<Player> player(const std::string& id) = 0;
  // The players of `ids` that exist, in the order of `ids`, each once.
  virtual std::vector<Player> players(const std::vector<std::string>& ids) = 0;
  // Removes the player, every entry of theirs and every friendship either way.
  virtual bool deletePlayer(const std::string& id) = 0;

  // --- friends (one way: `player` follows `friendId`)
  virtual bool addFriend(const std::string& player, const std::string& friendId) = 0;
  virtual bool removeFriend(const std::string& player, const std::string& friendId) = 0;
  virtual std::optional<std::vector<Player>> friends(const std::string& player) = 0;

  // --- scores
  // Keeps the better of the stored best and `score` in each period containing nowMs.
  virtual std::optional<SubmitResult> submit(const std::string& board, const std::string& playerId, int64_t score,
                                             int64_t nowMs) = 0;
  virtual std::optional<Window> window(const WindowRequest& r) = 0;

  // --- small named values kept with the boards (the embedded provider's local player id)
  virtual std::optional<std::string> meta(const std::string& key) = 0;
  virtual bool setMeta(const std::string& key, const std::string& value) = 0;

  // Why the last call that failed did so, for the caller's log; empty when nothing failed yet.
  virtual std::string lastError() const { return {}; }
};

struct OpenResult {
  std::unique_ptr<BoardStore> store;  // null when no store could be opened at all
  std::string movedAside;             // path of a broken file that was kept aside, if any
  std::string error;                  // why opening failed or what was recovered
};

// Opens (creating if needed) a SQLite board file: WAL, synchronous FULL, every write one
// transaction committed before the call returns. A file that is not a board store is moved aside
// to PATH.corrupt-<unix seconds> (with "-2", "-3"... when that name is taken) together with its
// write-ahead log, and a fresh one is started.
// A file that cannot be read or written (permissions, a read-only file system) is not broken: it
// opens read-only when it can be read, and every write then fails. A file another program holds
// locked is waited for up to busyTimeoutMs (default 5000) per statement, then the call fails
// without touching it.
// A file of this format made by a newer version is left alone and not opened. The store serialises
// calls from several threads.
OpenResult openSqliteBoardStore(const std::string& path);
OpenResult openSqliteBoardStore(const std::string& path, int busyTimeoutMs);

}  // namespace boards
