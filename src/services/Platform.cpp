/*
 * Puts a queue between the game and the provider: requests that cannot be served are refused here,
 * the others are passed on, and either way the answer is a closure queued for a later pump(). The
 * signed-in flag, profile and friends are changed by direct calls and by those closures, while the
 * mutex ties the queue to the Posted and Claimed stages of score loads. A session counter, bumped
 * by setProvider, signOut and reset, lets a late closure see that it is out of date. Score loads
 * keep their data in reused records instead of in closures.
 */
#include "services/Platform.h"

#include <utility>

namespace services {

Platform& Platform::get() {
  static Platform platform;
  return platform;
}

// The new provider starts with nobody signed in. Sign-ins, friend lists and renames asked of the
// old one may still arrive, but they carry an earlier session number and no longer change the
// state.
void Platform::setProvider(std::unique_ptr<Provider> p) {
  provider_ = std::move(p);
  authenticated_ = false;
  localUser_ = {};
  friends_.clear();
  ++session_;
}

void Platform::reset() {
  // The provider goes first: while it stops (joining its worker, failing what is in flight) it may
  // still post, and those completions belong to the session being dropped.
  provider_.reset();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
    // Loads whose delivery was dropped with the queue (or never comes) are free again; one that a
    // running pump() has taken is still delivered, as every completion it took is.
    for (auto& load : loads_)
      if (load->stage == ScoreLoad::Stage::Asked || load->stage == ScoreLoad::Stage::Posted) freeLoad(*load);
  }
  active_ = false;
  authenticated_ = false;
  localUser_ = {};
  friends_.clear();
  language_ = "en";
  nextSignIn_.reset();
  offline_ = false;
  presenter_ = nullptr;
  ++session_;
}

void Platform::activate() { active_ = true; }

void Platform::post(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.push_back(std::move(fn));
}

size_t Platform::pending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.size();
}

void Platform::pump() {
  // Polled before the queue is taken, so what the provider posts from inside poll() goes out in
  // this same pump.
  if (provider_) provider_->poll();
  // A pump inside a completion (tests) delivers through a list of its own.
  std::vector<std::function<void()>> nested;
  std::vector<std::function<void()>>& now = pumping_ ? nested : delivering_;
  const bool outer = !pumping_;
  {
    // The queue is emptied under the lock but run after its release: completions may call post(),
    // which locks the same mutex and would hang. What they post lands in queue_ and waits for the
    // next pump.
    std::lock_guard<std::mutex> lock(mutex_);
    now.reserve(queue_.size());
    for (auto& fn : queue_) now.push_back(std::move(fn));
    queue_.clear();
    // Marked under the lock that empties the queue. If a completion calls reset(), a record whose
    // delivery is already in `now` must not be freed, or deliver() would find its query gone.
    for (auto& load : loads_)
      if (load->stage == ScoreLoad::Stage::Posted) load->stage = ScoreLoad::Stage::Claimed;
  }
  pumping_ = true;
  for (auto& fn : now)
    if (fn) fn();
  now.clear();
  if (outer) pumping_ = false;
}

void Platform::authenticate(std::function<void(bool)> done) {
  // Used up even when the request is refused, so the switch covers one call. A forced ok acts like
  // no switch at all: the provider still decides.
  std::optional<bool> forced = std::exchange(nextSignIn_, std::nullopt);
  if (refuse() || (forced && !*forced)) {
    post([this, done] {
      authenticated_ = false;
      if (done) done(false);
    });
    return;
  }
  const unsigned session = session_;
  provider_->authenticate([this, done, session](bool ok, UserProfile me) {
    post([this, done, session, ok, me = std::move(me)]() mutable {
      // Asked in session 3 and followed by signOut(), the answer finds session_ at 4: it reports
      // failure and leaves the state alone.
      if (session != session_) {
        if (done) done(false);
        return;
      }
      authenticated_ = ok;
      if (ok) localUser_ = std::move(me);
      // Must come after authenticated_ is set, or it would be refused. The list arrives in a later
      // pump, so `done` still sees the earlier friends().
      if (ok) refreshFriends();
      if (done) done(ok);
    });
  });
}

// Score loads in flight are still delivered afterwards; the session bump only keeps late sign-ins,
// friend lists and renames from changing the state.
void Platform::signOut() {
  if (provider_) provider_->signOut();
  authenticated_ = false;
  friends_.clear();
  ++session_;
}

void Platform::refreshFriends(std::function<void(bool)> done) {
  if (refuse() || !authenticated_) {
    post([done] {
      if (done) done(false);
    });
    return;
  }
  const unsigned session = session_;
  provider_->loadFriends([this, done, session](bool ok, std::vector<UserProfile> list) {
    post([this, done, session, ok, list = std::move(list)]() mutable {
      if (ok && session == session_) friends_ = std::move(list);
      // A list from an earlier session is dropped and reported as a failure, even if the provider
      // succeeded.
      if (done) done(ok && session == session_);
    });
  });
}

void Platform::addFriend(const std::string& playerId, std::function<void(bool)> done) {
  if (refuse() || !authenticated_) {
    post([done] {
      if (done) done(false);
    });
    return;
  }
  provider_->addFriend(playerId, [this, done](bool ok) {
    post([this, done, ok] {
      // The list is loaded again rather than edited here, so friends() shows the change in a later
      // pump than the one that runs `done`.
      if (ok) refreshFriends();
      if (done) done(ok);
    });
  });
}

void Platform::removeFriend(const std::string& playerId, std::function<void(bool)> done) {
  if (refuse() || !authenticated_) {
    post([done] {
      if (done) done(false);
    });
    return;
  }
  provider_->removeFriend(playerId, [this, done](bool ok) {
    post([this, done, ok] {
      if (ok) refreshFriends();
      if (done) done(ok);
    });
  });
}

void Platform::loadScores(std::shared_ptr<LeaderboardQuery> query, std::function<void(bool)> done) {
  // Without a query nothing is queued and `done` is not called.
  if (!query) return;
  query->loading = true;
  if (refuse() || !authenticated_) {
    post([query, done] {
      query->loading = false;
      // Set on failure too: loaded means that the load has finished, not that it succeeded.
      query->loaded = true;
      query->result = {};
      if (done) done(false);
    });
    return;
  }
  // The provider gets references into this record. Its address stays fixed while loads_ grows,
  // because loads_ holds pointers.
  ScoreLoad* load = takeLoad();
  load->board = boards::findBoard(query->spec.boardId);
  load->spec = query->spec;
  load->query = std::move(query);
  load->done = std::move(done);
  // True means that ok and result are filled already; the delivery is queued all the same, so
  // `done` does not run inside this call.
  if (provider_->loadScoresInto(load->spec, load->ok, load->result)) {
    postLoad(load);
    return;
  }
  provider_->loadScores(load->spec, [this, load](bool ok, QueryResult result) {
    load->ok = ok;
    load->result = std::move(result);
    postLoad(load);
  });
}

// Stage and queue entry change under one lock, so pump() and reset() find a record Posted exactly
// when its delivery is in queue_.
void Platform::postLoad(ScoreLoad* load) {
  std::lock_guard<std::mutex> lock(mutex_);
  load->stage = ScoreLoad::Stage::Posted;
  queue_.push_back([this, load] { deliver(*load); });
}

// Lets go of the query and the callback, with whatever the callback captured, but keeps `result`
// and its room for the next load.
void Platform::freeLoad(ScoreLoad& load) {
  load.stage = ScoreLoad::Stage::Free;
  load.query.reset();
  load.done = nullptr;
  freeLoads_.push_back(&load);
}

Platform::ScoreLoad* Platform::takeLoad() {
  if (freeLoads_.empty()) {
    loads_.push_back(std::make_unique<ScoreLoad>());
    // Room for every record made, so the push in freeLoad() needs no allocation.
    freeLoads_.reserve(loads_.size());
    loads_.back()->stage = ScoreLoad::Stage::Asked;
    return loads_.back().get();
  }
  ScoreLoad* load = freeLoads_.back();
  freeLoads_.pop_back();
  load->stage = ScoreLoad::Stage::Asked;
  return load;
}

void Platform::deliver(ScoreLoad& load) {
  // Texts in the language of the moment of delivery, whatever the provider sent.
  LeaderboardQuery& query = *load.query;
  QueryResult& result = load.result;
  for (Score& s : result.scores) {
    s.formattedValue = boards::formatScore(s.value, language_);
    // For a board missing from the catalogue, the id the provider sent is kept.
    if (load.board) s.leaderboardID = query.spec.boardId;
  }
  if (result.localUserScore) {
    result.localUserScore->formattedValue = boards::formatScore(result.localUserScore->value, language_);
    if (load.board) result.localUserScore->leaderboardID = query.spec.boardId;
  }
  // Copied, not moved: both the query's room and the record's stay for the next load.
  if (load.ok)
    query.result = result;
  else
    query.result = QueryResult{};
  query.loading = false;
  query.loaded = true;
  // The record is free before `done` runs (which may load again); the query lives through it.
  const bool ok = load.ok;
  // Both are moved out because freeLoad() clears them, and because a load started by `done` gets
  // this very record: the last one freed is handed out first.
  std::shared_ptr<LeaderboardQuery> held = std::move(load.query);
  std::function<void(bool)> done = std::move(load.done);
  freeLoad(load);
  if (done) done(ok);
}

void Platform::reportScore(int64_t value, const std::string& boardId, std::function<void(bool)> done) {
  // An unknown board fails here, without reaching the provider.
  if (refuse() || !authenticated_ || !boards::findBoard(boardId)) {
    post([done] {
      if (done) done(false);
    });
    return;
  }
  provider_->reportScore(boardId, value, [this, done](bool ok) {
    post([done, ok] {
      if (done) done(ok);
    });
  });
}

// Works without a sign-in. The callback has no ok flag, so a refusal shows as an empty list.
void Platform::loadProfiles(const std::vector<std::string>& ids, std::function<void(std::vector<UserProfile>)> done) {
  if (refuse()) {
    post([done] {
      if (done) done({});
    });
    return;
  }
  provider_->loadProfiles(ids, [this, done](std::vector<UserProfile> profiles) {
    post([done, profiles = std::move(profiles)]() mutable {
      if (done) done(std::move(profiles));
    });
  });
}

void Platform::setDisplayName(const std::string& name, std::function<void(bool)> done) {
  if (refuse() || !authenticated_) {
    post([done] {
      if (done) done(false);
    });
    return;
  }
  const unsigned session = session_;
  provider_->setDisplayName(name, [this, done, session](bool ok, UserProfile me) {
    post([this, done, session, ok, me = std::move(me)]() mutable {
      // After a session change the profile is not stored, yet `done` still hears the provider's
      // own answer.
      if (ok && session == session_) localUser_ = std::move(me);
      if (done) done(ok);
    });
  });
}

void Platform::showLeaderboardScreen() {
  if (presenter_) presenter_();
}

}  // namespace services
