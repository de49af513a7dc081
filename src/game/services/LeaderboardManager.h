#pragma once
// The social-platform leaderboard client: names the two boards by their readable ids. The play
// screen asks it every 10 seconds for the local player's rank; its other operations (sign-in, score
// report, the leaderboard screen, the top-and-friends table) are there for the screens to use.
#include <memory>
#include <optional>

#include "game/services/LeaderboardClient.h"

namespace game {

class LeaderboardManager : public LeaderboardClient<LeaderboardManager> {
 public:
  static constexpr const char* kTypeName = "LeaderboardManager";
  const char* typeName() const override { return kTypeName; }

  std::string leaderboardID1 = "VoraxIt_Leaderboard_1";  // normal play
  std::string leaderboardID2 = "VoraxIt_Leaderboard_2";  // five-minute timed play

  void Login();
  void ProcessAuthentication(bool success);
  // Logs and always answers false: the game relies on the game-services client's flag instead.
  bool isUserAuthenticated();
  void displayLeaderboard();
  void reportScore(int64_t score);
  // Starts loading the local player's rank and returns userRank as it stands once the request is
  // under way: -1, since the answer always arrives in a later frame.
  int getStartRank();
  void ShowScoresInGame(int startrank);
  // The top of the board merged with the local player's friends, in up to four stages.
  void ShowScoresForToday();

  void reflect(eng::Reflector& r) override;

 private:
  const std::string& board() const { return currentBoard(leaderboardID1, leaderboardID2); }
  // The stages of ShowScoresForToday after the top list, sharing what the top list told.
  struct TodayRun {
    std::optional<services::Score> local;
    int numTopScores = 0;
    bool merge = false;
  };
  void todayTopLoaded(const std::shared_ptr<services::LeaderboardQuery>& q);
  void todayNamesLoaded(const std::shared_ptr<TodayRun>& run, const std::vector<services::UserProfile>& profiles);
  void todayFriendsLoaded(const std::shared_ptr<TodayRun>& run, const std::shared_ptr<services::LeaderboardQuery>& q);
  void writeLocalRow(int r, const services::Score& local);
};

}  // namespace game
