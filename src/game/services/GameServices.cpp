/*
 * Counts sign-in and score requests, logs just the first of each kind, and holds the leaderboard
 * flags in state shared by the whole program.
 */
#include "game/services/GameServices.h"

#include "engine/Log.h"

namespace game::services {

namespace {
LeaderboardFlags g_flags;
int g_logins = 0;
int g_reports = 0;
bool g_saidLogin = false;
bool g_saidReport = false;
}  // namespace

void login() {
  ++g_logins;
  if (!g_saidLogin) {
    g_saidLogin = true;
    eng::Log::info("Game services: no leaderboard client on this build; sign-in skipped");
  }
}

void reportScore(int64_t score) {
  ++g_reports;
  if (!g_saidReport) {
    g_saidReport = true;
    eng::Log::info("Game services: no leaderboard client on this build; score " + std::to_string(score) +
                   " not reported (nobody is signed in)");
  }
}

LeaderboardFlags& leaderboardFlags() { return g_flags; }

// Assigns in place, so references obtained from leaderboardFlags() stay valid and see the cleared
// values.
void clearLeaderboardFlags() { g_flags = LeaderboardFlags{}; }

int loginRequests() { return g_logins; }
int scoreReports() { return g_reports; }

void resetForTests() {
  g_flags = {};
  g_logins = g_reports = 0;
  // Lets the one-time messages appear again in the next test.
  g_saidLogin = g_saidReport = false;
}

}  // namespace game::services
