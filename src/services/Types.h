#pragma once
// Plain data of the game-services platform: profiles, queries and their entries.
// Nothing here knows the engine or the game.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace services {

// Week and day are UTC periods; the game's clients only ever ask for all time.
enum class TimeScope { AllTime, Week, Today };
// Friends only: the local player's friends' entries (with their ranks on the whole board), without
// the local player's own entry.
enum class UserScope { Global, FriendsOnly };

struct UserProfile {
  std::string id;
  std::string userName;
};

// One entry of a board as a query returns it. rank: 1 = best; ties go to whoever reached the score
// first. formattedValue is filled by the platform in the current language ("12,345", "12.345").
struct Score {
  std::string leaderboardID;
  int64_t value = 0;
  std::string formattedValue;
  std::string userID;
  int rank = 0;
};

// Ranks [from, from + count). The default is wide on purpose: the clients expect a plain query to
// bring back more than ten entries when the board has them.
struct Range {
  int from = 1;
  int count = 100;
};

// What a provider is asked for.
struct QuerySpec {
  std::string boardId;  // either name of a board (readable id or console id)
  TimeScope timeScope = TimeScope::AllTime;
  UserScope userScope = UserScope::Global;
  Range range;
};

// What a provider answers. localUserScore is absent when the local player has no entry in that
// period (no score yet); total is the number of players on the board in that period and scope.
struct QueryResult {
  std::vector<Score> scores;
  std::optional<Score> localUserScore;
  int64_t total = 0;
};

// A leaderboard query as the clients build and read it: what is asked, then the result once loaded.
struct LeaderboardQuery {
  QuerySpec spec;
  bool loading = false;
  bool loaded = false;
  QueryResult result;
  const std::vector<Score>& scores() const { return result.scores; }
  const std::optional<Score>& localUserScore() const { return result.localUserScore; }
};

}  // namespace services
