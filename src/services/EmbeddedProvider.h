#pragma once
// The embedded provider, the default: both boards in their own SQLite file, <dataDir>/boards.db,
// and this device's player as a profile in it (a random id made once and kept, and a display
// name). Everything runs on the calling thread and completes inside the call; the Platform defers
// the completions. It never logs: the game reads lastError() and movedAside() and logs them.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "boards/BoardStore.h"
#include "services/Provider.h"

namespace services {

// Display names are 1 to 24 characters (Unicode code points) of valid UTF-8 without control
// characters, with no space at either end.
constexpr int kMaxDisplayNameChars = 24;

// `raw` made into a display name: broken UTF-8 and control characters dropped, trimmed, cut to 24
// characters (never inside one), trimmed again. Empty when nothing is left.
std::string cleanDisplayName(const std::string& raw);
// Whether `name` is acceptable as it was typed: trimmed, 1 to 24 characters, no control character,
// valid UTF-8. On success `*trimmed` is the name to keep; otherwise `*why` says what is wrong.
bool checkDisplayName(const std::string& name, std::string* trimmed, std::string* why);
// The system user's login name (else $USER), cleaned as
// above, or "Player" when none is left.
std::string defaultDisplayName();

class EmbeddedProvider final : public Provider {
 public:
  // Opens (or creates) <dataDir>/boards.db at once; a broken file is moved aside and the boards
  // start empty. When the file cannot be opened at all, every request fails and the next one
  // tries again.
  explicit EmbeddedProvider(std::string dataDir);
  ~EmbeddedProvider() override;

  std::string name() const override { return "embedded"; }
  void authenticate(std::function<void(bool ok, UserProfile me)> done) override;
  void signOut() override;
  void loadFriends(std::function<void(bool ok, std::vector<UserProfile> friends)> done) override;
  void addFriend(const std::string& playerId, std::function<void(bool ok)> done) override;
  void removeFriend(const std::string& playerId, std::function<void(bool ok)> done) override;
  void loadScores(const QuerySpec& spec, std::function<void(bool ok, QueryResult result)> done) override;
  bool loadScoresInto(const QuerySpec& spec, bool& ok, QueryResult& out) override;
  // A negative score is refused: no game of Gobble ends below zero.
  void reportScore(const std::string& boardId, int64_t value, std::function<void(bool ok)> done) override;
  void loadProfiles(const std::vector<std::string>& ids,
                    std::function<void(std::vector<UserProfile> profiles)> done) override;
  void setDisplayName(const std::string& name, std::function<void(bool ok, UserProfile me)> done) override;

  // What went wrong most recently (opening the file, a refused or failed request), or what opening
  // recovered from; empty when all went well.
  std::string lastError() const { return lastError_; }
  // Where a broken boards file was kept when this provider opened the data dir; empty otherwise.
  std::string movedAside() const { return movedAside_; }
  std::string boardsPath() const { return path_; }
  // The local player as stored; the id is empty while the file cannot be opened.
  UserProfile localPlayer() const { return me_; }

  // --- test hooks behind the script commands `board` and `friend`
  // Puts a rival's best on a board (any of its names): makes or renames the player and keeps the
  // better of their stored best and `score`. Player ids are 1 to 64 of [A-Za-z0-9_-]; names follow
  // the display-name rules; scores are 0 or more.
  bool seedScore(const std::string& board, const std::string& playerId, const std::string& name, int64_t score,
                 std::string* why);
  // Makes or renames the player and makes them a friend of the local player.
  bool seedFriend(const std::string& playerId, const std::string& name, std::string* why);
  // The clock of report times and of the current week and day, in Unix milliseconds (tests).
  void setClock(std::function<int64_t()> nowMs);

  // Moves on every write to the boards through this provider (scores, players, friends, the local
  // player's id) and when the file is opened. An all-time read asked again at the same revision is
  // answered from the kept result of the last one: a rank changes only when a board is written.
  // (Another program writing the same file meanwhile is not seen until this provider writes.)
  uint64_t revision() const { return revision_; }
  // Reads answered from SQLite so far (the others came from the kept result).
  long boardReads() const { return boardReads_; }

 private:
  // Opens the file if it is not open and makes sure the local player exists. False when the
  // boards cannot be used; lastError_ says why.
  bool ready();
  bool fail(std::string why);
  int64_t now() const;

  std::string dataDir_;
  std::string path_;
  std::unique_ptr<boards::BoardStore> store_;
  UserProfile me_;
  bool signedIn_ = false;
  std::string lastError_;
  std::string movedAside_;
  std::function<int64_t()> clock_;

  // The store, for a write: the kept read is stale from here on.
  boards::BoardStore& writing() {
    ++revision_;
    return *store_;
  }
  // The last all-time read, its request (the clock aside), the board's name as asked, and the
  // revision it was made at.
  struct KeptRead {
    bool valid = false;
    uint64_t revision = 0;
    boards::WindowRequest request;
    std::string boardId;
    QueryResult result;
  };
  bool keptAnswers(const boards::WindowRequest& r, const std::string& boardId) const;
  uint64_t revision_ = 0;
  long boardReads_ = 0;
  KeptRead kept_;
  boards::WindowRequest request_;  // the read being made (kept for its room)
};

}  // namespace services
