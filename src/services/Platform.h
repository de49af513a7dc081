#pragma once
// The game-services platform: the one interface both leaderboard clients call. It signs the local
// player in, keeps the local player's profile and friends, runs leaderboard queries, reports scores,
// loads profiles and asks for the leaderboard screen.
//
// Every completion is delivered later, on the main thread, inside pump(), which the game calls at
// one fixed point of each frame. A completion is never run inside the call that asked for it, and a
// completion posted while pump() runs waits for the next pump(). This holds whatever the provider
// does, so the game behaves the same on every provider.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "boards/Catalog.h"
#include "services/Provider.h"
#include "services/Types.h"

namespace services {

class Platform {
 public:
  // The process's platform. It has no provider until one is set: every request then completes with
  // a failure (and "no entries") at the next pump.
  static Platform& get();
  // The provider goes before the queue and the load records its last completions may touch.
  ~Platform() { provider_.reset(); }

  void setProvider(std::unique_ptr<Provider> p);
  Provider* provider() { return provider_.get(); }
  // Drops the provider, the queue, the session and the test switches (tests, shutdown).
  void reset();

  // --- the platform's own state
  // Makes the game services the active social platform; until then every request fails.
  void activate();
  bool active() const { return active_; }
  const UserProfile& localUser() const { return localUser_; }
  bool authenticated() const { return authenticated_; }
  // The friends as last loaded (after sign-in, after adding or removing one, or on refreshFriends).
  const std::vector<UserProfile>& friends() const { return friends_; }
  // Language of formatted score texts ("en", "de", "es", "fr").
  void setLanguage(const std::string& language) { language_ = language; }
  const std::string& language() const { return language_; }

  // --- operations; `done` runs in a later pump()
  void authenticate(std::function<void(bool ok)> done);
  void signOut();
  void refreshFriends(std::function<void(bool ok)> done = {});
  void addFriend(const std::string& playerId, std::function<void(bool ok)> done = {});
  void removeFriend(const std::string& playerId, std::function<void(bool ok)> done = {});
  std::shared_ptr<LeaderboardQuery> createQuery() const { return std::make_shared<LeaderboardQuery>(); }
  // Fills query->result (entries in rank order, the local player's own entry) and then calls done.
  void loadScores(std::shared_ptr<LeaderboardQuery> query, std::function<void(bool ok)> done);
  void reportScore(int64_t value, const std::string& boardId, std::function<void(bool ok)> done);
  void loadProfiles(const std::vector<std::string>& ids, std::function<void(std::vector<UserProfile>)> done);
  void setDisplayName(const std::string& name, std::function<void(bool ok)> done = {});
  // Shows the leaderboard screen through the presenter the game installed (none: logged only).
  void showLeaderboardScreen();
  void setScreenPresenter(std::function<void()> presenter) { presenter_ = std::move(presenter); }

  // Delivers the completions queued so far. Main thread only.
  void pump();
  // Thread-safe: queues fn for the next pump (providers' completions come through here).
  void post(std::function<void()> fn);
  size_t pending() const;

  // --- test switches (script commands `services signin ok|fail`, `services offline on|off`)
  // Decides the outcome of the next authentication only; ok still needs the provider to succeed.
  void setNextSignIn(bool ok) { nextSignIn_ = ok; }
  // While on, every request completes with a failure without reaching the provider.
  void setOffline(bool on) { offline_ = on; }
  bool offline() const { return offline_; }

 private:
  bool refuse() const { return !provider_ || !active_ || offline_; }
  std::unique_ptr<Provider> provider_;
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  bool active_ = false;
  bool authenticated_ = false;
  UserProfile localUser_;
  std::vector<UserProfile> friends_;
  std::string language_ = "en";
  std::optional<bool> nextSignIn_;
  bool offline_ = false;
  // Bumped by signOut and reset: completions of an older session must not sign anybody back in.
  unsigned session_ = 0;
  std::function<void()> presenter_;

  // One score load from the request to its delivery. Loads are the one request made during play
  // (the rank, every few seconds), so their records are kept and reused: with a provider that
  // answers into kept room, a load allocates nothing once the first few have run.
  struct ScoreLoad {
    // Free; asked of the provider; its delivery queued; its delivery taken by a running pump()
    // (which will run it even if the platform is reset meanwhile).
    enum class Stage { Free, Asked, Posted, Claimed };
    Stage stage = Stage::Free;
    std::shared_ptr<LeaderboardQuery> query;
    std::function<void(bool ok)> done;
    const boards::BoardInfo* board = nullptr;
    QuerySpec spec;
    bool ok = false;
    QueryResult result;
  };
  ScoreLoad* takeLoad();
  // Thread-safe like post(): queues the load's delivery for the next pump.
  void postLoad(ScoreLoad* load);
  void deliver(ScoreLoad& load);
  void freeLoad(ScoreLoad& load);
  std::vector<std::unique_ptr<ScoreLoad>> loads_;  // every record made
  std::vector<ScoreLoad*> freeLoads_;
  // The completions being delivered by pump() (kept for their room), and whether it is running.
  std::vector<std::function<void()>> delivering_;
  bool pumping_ = false;
};

}  // namespace services
