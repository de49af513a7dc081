#pragma once
// The game-services leaderboard client, the one the game's code uses: it activates the game
// services, signs the player in shortly after the game starts, reports scores, opens the
// leaderboard screen, loads the local player's rank and a window of the board around it into the
// rows that the menu and the play screen show. Boards are named by their console ids.
//
// Mended: each completed window load sets maxScores to the entries it brought (at most 10), so a
// board that grows fills more rows later in the session; a window without the local player's
// entry (no score yet) overwrites no row and leaves the rank unknown.
#include "game/services/LeaderboardClient.h"

namespace game {

class AndroidLeaderboardManager : public LeaderboardClient<AndroidLeaderboardManager> {
 public:
  static constexpr const char* kTypeName = "AndroidLeaderboardManager";
  const char* typeName() const override { return kTypeName; }

  std::string leaderboardID;    // normal play
  std::string leaderboardID_5;  // five-minute timed play

  AndroidLeaderboardManager();
  void start() override;

  // Signs in one second (game time) later; two calls schedule two attempts.
  void Login();
  void ProcessAuthentication(bool success);
  bool isAuthenticated() const { return services::Platform::get().authenticated(); }
  // Signs in first when nobody is, and opens the leaderboard screen at once in either case.
  void displayLeaderboard();
  // Dropped without a word while nobody is signed in; the outcome is not looked at.
  void reportScore(int64_t score);
  void OnLogOut();
  int getStartRank();
  // The argument is not used: the window is placed from GameManager.userRank.
  void ShowScoresInGame(int startrank);

  void reflect(eng::Reflector& r) override;

 private:
  void authenticateUser();
  const std::string& board() const { return currentBoard(leaderboardID, leaderboardID_5); }
};

}  // namespace game
