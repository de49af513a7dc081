#pragma once
// The game's calls into the platform's game-services leaderboard client. That client (sign-in, score
// reports, ranks and rows) is not built yet: until it is, these calls are a seam that does nothing
// but say so once in the log. Nothing here pretends that a player is signed in or that a score went
// anywhere.
#include <cstdint>

namespace game::services {

// Asks the client to sign the player in (the game manager's start).
void login();
// Reports a score to the board of the current mode; dropped while nobody is signed in.
void reportScore(int64_t score);
// The client's progress flags that the end of run and the menu read and clear.
struct LeaderboardFlags {
  bool showScoresInvoked = false;
  bool scoresReported = false;
  bool scoresLoaded = false;
  bool usersLoaded = false;
  bool scoresAvailable = false;
};
LeaderboardFlags& leaderboardFlags();
void clearLeaderboardFlags();
// How many calls reached the seam (tests).
int loginRequests();
int scoreReports();
void resetForTests();

}  // namespace game::services
