/*
 * Passes leaderboard requests to services::Platform and turns the answers into the display rows
 * inherited from LeaderboardClient. A window load has two stages: ShowScoresInGame writes rows
 * holding user ids, then the profile answer swaps those ids for names and raises the loaded flags.
 * getStartRank refreshes the rank from which a later window is placed. The callbacks here that use
 * the client hold a reference and stop if it is gone when the answer arrives.
 */
#include "game/services/AndroidLeaderboardManager.h"

#include <algorithm>

#include "boards/Catalog.h"

namespace game {

using eng::Log;

namespace {
constexpr double kSignInDelaySeconds = 1.0;
// The window of ranks loaded around the player: 50 ranks starting 50 above the last known rank.
constexpr int kWindowRanks = 50;
}  // namespace

AndroidLeaderboardManager::AndroidLeaderboardManager() {
  // Depends on the catalog's order: entry 0 is normal play, entry 1 timed play. at() throws if
  // either is absent.
  const auto& all = boards::standardBoards();
  leaderboardID = all.at(0).consoleId;
  leaderboardID_5 = all.at(1).consoleId;
}

void AndroidLeaderboardManager::start() { services::Platform::get().activate(); }

void AndroidLeaderboardManager::Login() { invoke(&AndroidLeaderboardManager::authenticateUser, kSignInDelaySeconds); }

void AndroidLeaderboardManager::authenticateUser() {
  services::Platform::get().authenticate([self = refAs<AndroidLeaderboardManager>()](bool ok) {
    if (AndroidLeaderboardManager* me = self.get()) me->ProcessAuthentication(ok);
  });
}

void AndroidLeaderboardManager::ProcessAuthentication(bool success) {
  if (!success) Log::info("Failed to authenticate");
}

void AndroidLeaderboardManager::displayLeaderboard() {
  if (!isAuthenticated()) Login();
  services::Platform::get().showLeaderboardScreen();
}

void AndroidLeaderboardManager::reportScore(int64_t score) {
  if (!isAuthenticated()) return;
  services::Platform::get().reportScore(score, board(), [](bool) {});
}

void AndroidLeaderboardManager::OnLogOut() { services::Platform::get().signOut(); }

// The return value is still -1 here; the rank itself arrives later in userRank.
int AndroidLeaderboardManager::getStartRank() { return startRankOn(board()); }

void AndroidLeaderboardManager::ShowScoresInGame(int) {
  Log::info("ShowScoresInGame");
  auto q = services::Platform::get().createQuery();
  q->spec.boardId = board();
  q->spec.timeScope = services::TimeScope::AllTime;
  GameManager* gm = GameManager::Instance();
  const int last = gm ? gm->userRank : -1;
  // Keeps the start at 1 or above: rank 120 starts at 70, rank 51 at 1, and lower ranks or the
  // unknown -1 also at 1.
  q->spec.range = {last >= kWindowRanks + 1 ? last - kWindowRanks : 1, kWindowRanks};
  // The success flag is ignored; the number of entries decides what happens. Capturing q keeps the
  // query readable in the callback.
  services::Platform::get().loadScores(q, [self = refAs<AndroidLeaderboardManager>(), q](bool) {
    AndroidLeaderboardManager* me = self.get();
    if (!me) return;
    const std::vector<services::Score>& entries = q->scores();
    const int n = static_cast<int>(entries.size());
    me->scoresLength = n;
    // An empty answer leaves rows and maxScores from an earlier load in place, and rowLoads does
    // not advance.
    if (n == 0) {
      Log::info("No scores loaded");
      me->scoresAvailable = false;
      return;
    }
    Log::info("0 Got " + std::to_string(n) + " scores");
    const std::optional<services::Score>& local = q->localUserScore();
    // Four entries give maxScores 4; the rows beyond keep their old contents, so readers must stop
    // at maxScores.
    me->maxScores = std::min(n, kLeaderboardRows);
    std::vector<std::string> ids;
    for (int i = 0; i < me->maxScores; ++i) {
      me->writeRow(i, entries[static_cast<size_t>(i)]);
      addDistinct(ids, entries[static_cast<size_t>(i)].userID);
      Log::info("0 displayScoresUserID[" + std::to_string(i) + "] =  " + entries[static_cast<size_t>(i)].userID);
    }
    // Puts the player in the last used row when ranked below the row count: with 10 rows and rank
    // 57, index 9 is overwritten. n is above zero here, so lastRow is never negative.
    if (local && local->rank > me->maxScores) {
      const int lastRow = me->maxScores - 1;
      me->writeRow(lastRow, *local);
      addDistinct(ids, local->userID);
      Log::info("0 displayScoresUserID[" + std::to_string(lastRow) + "] =  " + local->userID);
    }
    // Absent rather than empty, so that resolveNames treats no row as the local player's.
    std::optional<std::string> localId = local ? std::optional<std::string>(local->userID) : std::nullopt;
    services::Platform::get().loadProfiles(ids, [self, localId](std::vector<services::UserProfile> profiles) {
      AndroidLeaderboardManager* me2 = self.get();
      if (!me2) return;
      // Names go in before finishRows raises the flags and counts the load, so a reader that waits
      // for those finds names, not ids, wherever a profile came back.
      me2->resolveNames(profiles, localId, true);
      me2->finishRows();
    });
  });
}

void AndroidLeaderboardManager::reflect(eng::Reflector& r) {
  r.field("leaderboardID", leaderboardID);
  r.field("leaderboardID_5", leaderboardID_5);
  reflectRows(r);
  r.op0("Login", [this] { Login(); });
  r.op0("authenticateUser", this, &AndroidLeaderboardManager::authenticateUser);
  // Only the exact text "true" counts as success; a missing argument is a failure.
  r.op("ProcessAuthentication", [this](const eng::Args& a) { ProcessAuthentication(!a.empty() && a[0] == "true"); });
  r.op0("displayLeaderboard", [this] { displayLeaderboard(); });
  r.op("reportScore", [this](const eng::Args& a) { reportScore(a.empty() ? 0 : std::stoll(a[0])); });
  r.op0("OnLogOut", [this] { OnLogOut(); });
  r.op0("getStartRank", [this] { getStartRank(); });
  r.op("ShowScoresInGame", [this](const eng::Args& a) { ShowScoresInGame(a.empty() ? 0 : std::stoi(a[0])); });
}

}  // namespace game
