/*
 * Asks the platform for scores and copies the answers into row arrays and flags inherited from the
 * base class. The table is loaded as a chain: ShowScoresForToday() clears the flags and requests
 * the top list, todayTopLoaded() decides how many top rows to keep, todayNamesLoaded() resolves
 * their names, and todayFriendsLoaded() fills the rows below. Boards of up to 10 entries stop
 * after the names. Answers come by callback, so the handlers hold a ref to the manager and do
 * nothing once it has gone.
 */
#include "game/services/LeaderboardManager.h"

#include <algorithm>

namespace game {

using eng::Log;

namespace {

// Callbacks capture this ref in place of a bare this; get() gives null once the manager is gone.
// The inner word template is needed because T is a template parameter, so the compiler cannot tell
// that refAs is a template.
template <class T>
eng::Ref<T> selfRef(T* c) {
  return c->template refAs<T>();
}

std::string rowLog(int i, const std::string& id) { return "0 displayScoresUserID[" + std::to_string(i) + "] =  " + id; }

}  // namespace

void LeaderboardManager::Login() {
  Log::info("Leaderboard logged in");
  services::Platform::get().authenticate([self = selfRef(this)](bool ok) {
    if (LeaderboardManager* me = self.get()) me->ProcessAuthentication(ok);
  });
}

void LeaderboardManager::ProcessAuthentication(bool success) {
  if (!success) {
    Log::info("Failed to authenticate");
    return;
  }
  Log::info("Authenticated");
  // The returned rank is dropped; the call is made to start the request.
  getStartRank();
}

bool LeaderboardManager::isUserAuthenticated() {
  Log::info("User authenticated = " + eng::boolText(false));
  return false;
}

void LeaderboardManager::displayLeaderboard() { services::Platform::get().showLeaderboardScreen(); }

void LeaderboardManager::reportScore(int64_t score) {
  if (Log::listened()) Log::info("Reporting score " + std::to_string(score) + " on leaderboard " + board());
  services::Platform::get().reportScore(score, board(), [self = selfRef(this)](bool ok) {
    LeaderboardManager* me = self.get();
    if (!me) return;
    Log::info(ok ? "Reported score successfully" : "Failed to report score");
    // Set on failure too: it tells that the platform has answered, not that it took the score.
    me->scoresReported = true;
  });
}

int LeaderboardManager::getStartRank() { return startRankOn(board()); }

void LeaderboardManager::ShowScoresInGame(int) {}

void LeaderboardManager::ShowScoresForToday() {
  showScoresInvoked = true;
  Log::info("Show scores for today called");
  maxScores = kLeaderboardRows;
  // The flags stay false until the new rows are in; an empty answer leaves all three that way.
  scoresLoaded = scoresAvailable = usersLoaded = false;
  auto q = services::Platform::get().createQuery();
  q->spec.boardId = board();
  Log::info("Top score for leaderboard with id: '" + q->spec.boardId + "'");
  q->spec.timeScope = services::TimeScope::AllTime;
  for (auto& id : displayScoresUserID) id.reset();
  // The lambda's copy of q keeps the query alive until its answer comes. The success flag is
  // ignored, as todayTopLoaded() goes by how many entries q holds.
  services::Platform::get().loadScores(q, [self = selfRef(this), q](bool) {
    if (LeaderboardManager* me = self.get()) me->todayTopLoaded(q);
  });
}

void LeaderboardManager::todayTopLoaded(const std::shared_ptr<services::LeaderboardQuery>& q) {
  const std::vector<services::Score>& entries = q->scores();
  const int n = static_cast<int>(entries.size());
  scoresLength = n;
  if (n == 0) {
    Log::info("No scores loaded");
    scoresAvailable = false;
    return;
  }
  Log::info("0 Got " + std::to_string(n) + " scores");
  auto run = std::make_shared<TodayRun>();
  run->local = q->localUserScore();
  std::vector<std::string> ids;
  // A short board shrinks maxScores to what exists. With exactly 10 entries neither this nor the
  // merge below applies, and maxScores stays at kLeaderboardRows.
  if (n <= 9) maxScores = n;
  int rows = maxScores;
  if (n > 10) {
    const std::vector<services::UserProfile>& friends = services::Platform::get().friends();
    const int f = static_cast<int>(friends.size());
    // Splits the table between top rows and friends. The base b shrinks as friends grow in number,
    // and c adds one for the player and for each friend found among the first b. With 2 friends b
    // is 7; the player at rank 3 and one friend in the first 7 make c 2, so numTopScores is 9.
    const int b = f <= 3 ? 9 - f : 1;
    int c = run->local && run->local->rank < b ? 1 : 0;
    for (int i = 0; i < b && i < n; ++i)
      for (const services::UserProfile& fr : friends)
        if (fr.id == entries[static_cast<size_t>(i)].userID) ++c;
    run->numTopScores = b + c;
    run->merge = true;
    rows = std::min({run->numTopScores, n, kLeaderboardRows});
  }
  for (int i = 0; i < rows; ++i) {
    writeRow(i, entries[static_cast<size_t>(i)]);
    addDistinct(ids, entries[static_cast<size_t>(i)].userID);
    Log::info(rowLog(i, entries[static_cast<size_t>(i)].userID));
  }
  services::Platform::get().loadProfiles(ids, [self = selfRef(this), run](std::vector<services::UserProfile> p) {
    if (LeaderboardManager* me = self.get()) me->todayNamesLoaded(run, p);
  });
}

void LeaderboardManager::todayNamesLoaded(const std::shared_ptr<TodayRun>& run,
                                          const std::vector<services::UserProfile>& profiles) {
  resolveNames(profiles, run->local ? std::optional<std::string>(run->local->userID) : std::nullopt, run->merge);
  // Without a merge the table is complete here. The merge path skips finishRows(), since
  // todayFriendsLoaded() sets the flags itself.
  if (!run->merge) {
    finishRows();
    return;
  }
  auto q = services::Platform::get().createQuery();
  q->spec.boardId = board();
  q->spec.timeScope = services::TimeScope::AllTime;
  q->spec.userScope = services::UserScope::FriendsOnly;
  services::Platform::get().loadScores(q, [self = selfRef(this), run, q](bool) {
    if (LeaderboardManager* me = self.get()) me->todayFriendsLoaded(run, q);
  });
}

// Fills row r of three parallel arrays with the player's own entry; a row outside 0 to
// kLeaderboardRows - 1 is dropped silently.
void LeaderboardManager::writeLocalRow(int r, const services::Score& local) {
  if (r < 0 || r >= kLeaderboardRows) return;
  displayScoresRank[static_cast<size_t>(r)] = local.rank;
  displayScoresFormatted[static_cast<size_t>(r)] = local.formattedValue;
  // Rows written before told the name only if the player was among them; the platform knows it
  // anyway, and a row of the player's own with no name would read as nobody's.
  displayScoresUserID[static_cast<size_t>(r)] =
      localUserName.empty() ? services::Platform::get().localUser().userName : localUserName;
}

void LeaderboardManager::todayFriendsLoaded(const std::shared_ptr<TodayRun>& run,
                                            const std::shared_ptr<services::LeaderboardQuery>& q) {
  Log::info("After load scores 1");
  const std::vector<services::Score>& f = q->scores();
  const int m = static_cast<int>(f.size());
  scoresLength = m;
  const int top = run->numTopScores;
  const int limit = std::min(maxScores, kLeaderboardRows);
  if (m > 0) {
    Log::info("1 Got " + std::to_string(m) + " scores");
    int r = top;
    bool localWritten = false;
    for (int j = 0; j < m && r < limit; ++j) {
      const services::Score& e = f[static_cast<size_t>(j)];
      // The player goes in once, just before the first friend ranked below them, and not at all
      // when their rank is under numTopScores, where the top rows cover it. With 8 top rows, the
      // player at 40 and friends at 12 and 55, the rows from index 8 on are 12, the player, 55, as
      // far as limit allows.
      if (!localWritten && run->local && top - 1 < run->local->rank && run->local->rank < e.rank) {
        writeLocalRow(r, *run->local);
        localWritten = true;
        ++r;
        if (r >= limit) break;
      }
      std::string name = e.userID;
      for (const services::UserProfile& fr : services::Platform::get().friends())
        if (fr.id == e.userID) name = fr.userName;
      displayScoresRank[static_cast<size_t>(r)] = e.rank;
      displayScoresFormatted[static_cast<size_t>(r)] = e.formattedValue;
      displayScoresUserID[static_cast<size_t>(r)] = name;
      Log::info("1 displayScoresUserID[" + std::to_string(r) + "] =  " + name);
      ++r;
    }
  } else {
    Log::info("In else");
    // No friends' entries came back, so the player's row follows the top rows directly.
    if (run->local && top < limit) writeLocalRow(top, *run->local);
  }
  usersLoaded = true;
  Log::info("Users loaded successfully maxScore > 6");
  scoresAvailable = true;
  Log::info("Scores available = " + eng::boolText(scoresAvailable));
  scoresLoaded = true;
  Log::info("scores loaded successfully");
  // Raised last, after the rows and flags are set, so a change in it means a finished table.
  ++rowLoads;
}

void LeaderboardManager::reflect(eng::Reflector& r) {
  r.field("leaderboardID1", leaderboardID1);
  r.field("leaderboardID2", leaderboardID2);
  reflectRows(r);
  r.op0("Login", [this] { Login(); });
  r.op("ProcessAuthentication", [this](const eng::Args& a) { ProcessAuthentication(!a.empty() && a[0] == "true"); });
  r.op0("isUserAuthenticated", [this] { isUserAuthenticated(); });
  r.op0("displayLeaderboard", [this] { displayLeaderboard(); });
  // An absent argument reports 0; stoll throws on text that does not begin with a number.
  r.op("reportScore", [this](const eng::Args& a) { reportScore(a.empty() ? 0 : std::stoll(a[0])); });
  r.op0("getStartRank", [this] { getStartRank(); });
  r.op("ShowScoresInGame", [this](const eng::Args& a) { ShowScoresInGame(a.empty() ? 0 : std::stoi(a[0])); });
  r.op0("ShowScoresForToday", [this] { ShowScoresForToday(); });
}

}  // namespace game
