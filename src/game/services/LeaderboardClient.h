#pragma once
// What the two leaderboard clients share: up to ten display rows in three parallel arrays, the
// count of rows in use, the loading flags, the local player's rank and name, the board choice by
// mode, and the step that turns the rows' user ids into display names.
//
// Both clients are game-wide singletons; every platform completion reaches them at the platform's
// fixed point of the frame and is dropped if the client is gone by then.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/core/Reflect.h"
#include "game/core/GameManager.h"
#include "game/core/Singleton.h"
#include "services/Platform.h"

namespace game {

inline constexpr int kLeaderboardRows = 10;

template <class T>
class LeaderboardClient : public Singleton<T> {
 public:
  LeaderboardClient() : serial_(++lastSerial_) { live_.push_back({serial_, this}); }
  ~LeaderboardClient() override {
    for (size_t i = 0; i < live_.size(); ++i)
      if (live_[i].client == this) {
        live_.erase(live_.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
  }
  LeaderboardClient(const LeaderboardClient&) = delete;
  LeaderboardClient& operator=(const LeaderboardClient&) = delete;

  bool scoresReported = false;
  bool scoresLoaded = false;
  bool scoresAvailable = false;
  bool usersLoaded = false;
  bool showScoresInvoked = false;
  // Absent texts are distinct from the empty text: they equal no id and no name.
  std::array<std::optional<std::string>, kLeaderboardRows> displayScoresFormatted{};
  std::array<int, kLeaderboardRows> displayScoresRank{};
  std::array<std::optional<std::string>, kLeaderboardRows> displayScoresUserID{};
  int scoresLength = 0;
  int maxScores = kLeaderboardRows;
  std::string localUserName;
  int userRank = -1;
  // How many row loads have completed (the screens wait for the next one); not a platform field.
  int rowLoads = 0;

  // The five flags back to false (the play screen's start and the continue path).
  void clearFlags() {
    scoresReported = scoresLoaded = usersLoaded = scoresAvailable = showScoresInvoked = false;
  }

  // The client's fields for the runners' `state` report.
  nlohmann::json report() const {
    auto texts = [](const auto& arr) {
      nlohmann::json a = nlohmann::json::array();
      for (const auto& t : arr) a.push_back(t ? nlohmann::json(*t) : nlohmann::json(nullptr));
      return a;
    };
    nlohmann::json j;
    j["displayScoresRank"] = displayScoresRank;
    j["displayScoresUserID"] = texts(displayScoresUserID);
    j["displayScoresFormatted"] = texts(displayScoresFormatted);
    j["maxScores"] = maxScores;
    j["scoresLength"] = scoresLength;
    j["localUserName"] = localUserName;
    j["userRank"] = userRank;
    j["authenticated"] = services::Platform::get().authenticated();
    j["scoresReported"] = scoresReported;
    j["scoresLoaded"] = scoresLoaded;
    j["scoresAvailable"] = scoresAvailable;
    j["usersLoaded"] = usersLoaded;
    j["showScoresInvoked"] = showScoresInvoked;
    return j;
  }

 protected:
  // The board of the current mode: the timed one while GameManager.timedPlay is set.
  const std::string& currentBoard(const std::string& normal, const std::string& timed) const {
    GameManager* gm = GameManager::Instance();
    return gm && gm->timedPlay ? timed : normal;
  }

  void writeRow(int i, const services::Score& s) {
    if (i < 0 || i >= kLeaderboardRows) return;
    displayScoresRank[static_cast<size_t>(i)] = s.rank;
    displayScoresFormatted[static_cast<size_t>(i)] = s.formattedValue;
    displayScoresUserID[static_cast<size_t>(i)] = s.userID;
  }

  static void addDistinct(std::vector<std::string>& ids, const std::string& id) {
    for (const std::string& have : ids)
      if (have == id) return;
    ids.push_back(id);
  }

  // Replaces the rows' user ids by the profiles' display names, learning localUserName from the row
  // whose id is the local player's. `merge` picks the log wording of the top-and-friends path.
  // localId is absent when the board holds no entry of the local player: no row matches it then.
  void resolveNames(const std::vector<services::UserProfile>& profiles, const std::optional<std::string>& localId,
                    bool merge) {
    using eng::Log;
    const std::string localText = localId ? *localId : std::string();
    Log::info("0 After load users");
    Log::info("0 displayScoresUserID.Length = " + std::to_string(kLeaderboardRows));
    for (int j = 0; j < kLeaderboardRows; ++j) {
      std::optional<std::string>& row = displayScoresUserID[static_cast<size_t>(j)];
      for (const services::UserProfile& p : profiles) {
        if (!row || *row != p.id) continue;
        Log::info("0 User with id '" + p.id + "' is " + p.userName);
        Log::info("0 User with id '" + p.id + "' is " + p.userName);
        const bool isLocal = localId && *row == *localId;
        if (merge) {
          Log::info("i = " + std::to_string(j) + "displayScoresUserID = " + *row);
          Log::info("i =" + std::to_string(j) + "localUserScore.userID = " + localText);
          if (isLocal) Log::info("Found local user ID match");
        } else {
          Log::info("0 displayScoresUserID = " + *row);
          Log::info("0 localUserScore.userID = " + localText);
        }
        if (isLocal) {
          localUserName = p.userName;
          Log::info("Localusername = " + localUserName);
        }
        row = p.userName;
        break;
      }
    }
  }

  void finishRows() {
    usersLoaded = true;
    eng::Log::info("Users loaded successfully maxScore < 6");
    scoresAvailable = true;
    eng::Log::info("Scores available = " + eng::boolText(scoresAvailable));
    scoresLoaded = true;
    eng::Log::info("scores loaded successfully");
    ++rowLoads;
  }

  // Starts loading the local player's rank on `boardId` (all time) and returns userRank as it stands
  // once the request is under way: -1, since the answer always comes in a later frame. The answer
  // sets this client's userRank and the game manager's.
  //
  // The read runs every few seconds of play, so it allocates nothing once warm: the query is kept
  // (a new one only while the last is still under way) and the completion holds plain values (this
  // client's serial, found again among the live clients, and the query the platform keeps alive
  // until the completion has run), small enough for std::function's own room.
  int startRankOn(const std::string& boardId) {
    if (!rankQuery_ || rankQuery_.use_count() > 1) rankQuery_ = services::Platform::get().createQuery();
    services::LeaderboardQuery* q = rankQuery_.get();
    q->spec.boardId = boardId;
    q->spec.timeScope = services::TimeScope::AllTime;
    q->spec.userScope = services::UserScope::Global;
    q->spec.range = {};
    q->loaded = false;
    userRank = -1;
    services::Platform::get().loadScores(rankQuery_, [serial = serial_, q](bool) {
      T* me = liveClient(serial);
      if (!me) return;
      me->scoresLength = static_cast<int>(q->scores().size());
      if (q->scores().empty()) return;
      if (eng::Log::listened()) eng::Log::info("0 Got " + std::to_string(q->scores().size()) + " scores");
      // No entry of the local player on this board yet: the rank stays unknown.
      if (!q->localUserScore()) {
        if (eng::Log::listened()) eng::Log::info("local user has no score on this board yet");
        return;
      }
      me->userRank = q->localUserScore()->rank;
      if (eng::Log::listened()) eng::Log::info("local user rank userRank = " + std::to_string(me->userRank));
      if (GameManager* gm = GameManager::Instance()) gm->userRank = me->userRank;
    });
    return userRank;
  }

  // The client with this serial while it lives, else null.
  static T* liveClient(uint64_t serial) {
    for (const LiveClient& c : live_)
      if (c.serial == serial) return static_cast<T*>(c.client);
    return nullptr;
  }

  // Registers the shared fields for `set` and the state report.
  void reflectRows(eng::Reflector& r) {
    r.field("scoresReported", scoresReported);
    r.field("scoresLoaded", scoresLoaded);
    r.field("scoresAvailable", scoresAvailable);
    r.field("usersLoaded", usersLoaded);
    r.field("showScoresInvoked", showScoresInvoked);
    r.field("scoresLength", scoresLength);
    r.field("maxScores", maxScores);
    r.field("localUserName", localUserName);
    r.field("userRank", userRank);
  }

 private:
  struct LiveClient {
    uint64_t serial;
    LeaderboardClient* client;
  };
  static inline uint64_t lastSerial_ = 0;
  static inline std::vector<LiveClient> live_;
  uint64_t serial_;
  std::shared_ptr<services::LeaderboardQuery> rankQuery_;  // the rank read's, kept
};

}  // namespace game
