/*
 * Serves sign-in, friends, scores and profiles from one board store, calling each completion
 * before the request returns. Requests pass through ready(), which opens the store and settles the
 * local player on first use and tries again after a failure. Writes take the store through
 * writing(), which moves the revision and so retires the kept all-time read. Failures leave their
 * reason in lastError_, and the friend, score and name requests also need a prior authenticate().
 */
#include "services/EmbeddedProvider.h"

#include "boards/DisplayName.h"

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <random>
#include <utility>

#include "boards/Catalog.h"

namespace services {

namespace {

// Where the local player's id is kept among the store's named values.
constexpr const char* kLocalPlayerKey = "local_player_id";
constexpr size_t kLocalIdLength = 22;  // 22 characters of 6 bits: 132 random bits
constexpr size_t kMaxPlayerIdLength = 64;
constexpr const char* kBadPlayerId = "a player id is 1 to 64 characters of A-Z, a-z, 0-9, '_' and '-'";
// Exactly 64 characters (26 + 26 + 10 + 2), matching the 0 to 63 drawn in newPlayerId(). Each must
// also pass validPlayerId(), or ready() would reject its own id at the next opening and make
// another player.
constexpr const char* kIdAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

bool validPlayerId(const std::string& id) {
  if (id.empty() || id.size() > kMaxPlayerIdLength) return false;
  for (char c : id)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
      return false;
  return true;
}

std::string newPlayerId() {
  std::random_device rd;
  std::uniform_int_distribution<int> pick(0, 63);
  std::string id;
  for (size_t i = 0; i < kLocalIdLength; ++i) id += kIdAlphabet[pick(rd)];
  return id;
}

// Empty only for a value outside the three scopes, which loadScoresInto() turns into a failed
// request.
std::optional<boards::Period> periodOf(TimeScope t) {
  switch (t) {
    case TimeScope::AllTime:
      return boards::Period::All;
    case TimeScope::Week:
      return boards::Period::Week;
    case TimeScope::Today:
      return boards::Period::Day;
  }
  return std::nullopt;
}

Score toScore(const boards::Entry& e, const std::string& boardId) {
  Score s;
  s.leaderboardID = boardId;
  s.value = e.score;
  s.userID = e.playerId;
  // The rank is capped before the cast, so one beyond the int range reads as INT_MAX instead of
  // wrapping.
  s.rank = e.rank > INT_MAX ? INT_MAX : static_cast<int>(e.rank);
  return s;
}

std::vector<UserProfile> toProfiles(const std::vector<boards::Player>& ps) {
  std::vector<UserProfile> out;
  out.reserve(ps.size());
  for (const boards::Player& p : ps) out.push_back({p.id, p.name});
  return out;
}

}  // namespace

std::string cleanDisplayName(const std::string& raw) { return boards::clipName(raw); }

// `why` may be null but `trimmed` may not; `trimmed` is left untouched when the name is refused.
bool checkDisplayName(const std::string& name, std::string* trimmed, std::string* why) {
  std::string problem;
  std::optional<std::string> kept = boards::normalizeName(name, &problem);
  if (!kept) {
    if (why) *why = "the " + problem;
    return false;
  }
  *trimmed = *kept;
  return true;
}

std::string defaultDisplayName() {
  std::vector<std::string> candidates;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf() gives -1 when the system states no size, hence the fallback of 16384 bytes. The
  // buffer holds the strings that `pw` points to, so it must outlive the use of pw_name.
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found) {
    // The login name, not the account's full name: with a server the name is shown to everybody,
    // and nobody should find their real name published without having typed it.
    if (found->pw_name) candidates.push_back(found->pw_name);
  }
  if (const char* user = std::getenv("USER")) candidates.push_back(user);
  for (const std::string& c : candidates) {
    std::string name = cleanDisplayName(c);
    if (!name.empty()) return name;
  }
  return "Player";
}

EmbeddedProvider::EmbeddedProvider(std::string dataDir)
    : dataDir_(std::move(dataDir)), path_(dataDir_.empty() ? std::string("boards.db") : dataDir_ + "/boards.db") {
  // The result is ignored on purpose: a failure is kept in lastError_ and the next request calls
  // ready() again.
  ready();
}

EmbeddedProvider::~EmbeddedProvider() = default;

void EmbeddedProvider::setClock(std::function<int64_t()> nowMs) { clock_ = std::move(nowMs); }

int64_t EmbeddedProvider::now() const {
  if (clock_) return clock_();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Returns false so that a caller can record the reason and set its result in one expression, as in
// `ok = fail(...)`.
bool EmbeddedProvider::fail(std::string why) {
  lastError_ = std::move(why);
  return false;
}

bool EmbeddedProvider::ready() {
  if (!store_) {
    boards::OpenResult r = boards::openSqliteBoardStore(path_);
    // Only the first opening can find a broken file; a later retry must not forget it.
    if (!r.movedAside.empty()) movedAside_ = r.movedAside;
    // Set on success too: this clears the error of an earlier failed try, or keeps what the
    // opening had to recover from.
    lastError_ = r.error;
    if (!r.store) return false;
    store_ = std::move(r.store);
    ++revision_;
  }
  if (!me_.id.empty()) return true;

  std::optional<std::string> id = store_->meta(kLocalPlayerKey);
  // A stored id that breaks the id rules is treated like a missing one and replaced, which starts
  // a new local player.
  if (!id || !validPlayerId(*id)) {
    const std::string fresh = newPlayerId();
    if (!writing().setMeta(kLocalPlayerKey, fresh)) return fail("cannot keep the local player's id: " + store_->lastError());
    id = fresh;
  }
  std::optional<boards::Player> stored = store_->player(*id);
  if (stored) {
    me_ = {stored->id, stored->name};
    return true;
  }
  UserProfile made{*id, defaultDisplayName()};
  // A read-only file may hold the id but not the profile: the default name stands in, unsaved.
  if (!writing().putPlayer({made.id, made.userName})) lastError_ = "cannot save the local player: " + store_->lastError();
  me_ = made;
  return true;
}

void EmbeddedProvider::authenticate(std::function<void(bool ok, UserProfile me)> done) {
  signedIn_ = ready();
  if (done) done(signedIn_, signedIn_ ? me_ : UserProfile{});
}

// The store and me_ stay loaded, so signing in again needs no reopening.
void EmbeddedProvider::signOut() { signedIn_ = false; }

void EmbeddedProvider::loadFriends(std::function<void(bool ok, std::vector<UserProfile> friends)> done) {
  if (!signedIn_ || !ready()) {
    if (done) done(false, {});
    return;
  }
  std::optional<std::vector<boards::Player>> list = store_->friends(me_.id);
  if (!list) fail("cannot read the friends: " + store_->lastError());
  if (done) done(list.has_value(), list ? toProfiles(*list) : std::vector<UserProfile>{});
}

void EmbeddedProvider::addFriend(const std::string& playerId, std::function<void(bool ok)> done) {
  bool ok = signedIn_ && ready();
  // Each step runs only while `ok` holds, so the first failure sets lastError_ and `done` is still
  // called once. The other writing requests follow the same pattern.
  if (ok && !writing().addFriend(me_.id, playerId)) ok = fail("cannot add the friend: " + store_->lastError());
  if (done) done(ok);
}

void EmbeddedProvider::removeFriend(const std::string& playerId, std::function<void(bool ok)> done) {
  bool ok = signedIn_ && ready();
  if (ok && !writing().removeFriend(me_.id, playerId)) ok = fail("cannot remove the friend: " + store_->lastError());
  if (done) done(ok);
}

void EmbeddedProvider::loadScores(const QuerySpec& spec, std::function<void(bool ok, QueryResult result)> done) {
  bool ok = false;
  QueryResult result;
  loadScoresInto(spec, ok, result);
  if (done) done(ok, std::move(result));
}

// The outcome is in `ok`, not in the return value, which is true on every path. A failure also
// empties `out`, so no rows of an earlier read remain in it.
bool EmbeddedProvider::loadScoresInto(const QuerySpec& spec, bool& ok, QueryResult& out) {
  auto failed = [&](std::string why) {
    fail(std::move(why));
    ok = false;
    out = {};
    return true;
  };
  // When nobody is signed in, ready() is not called and lastError_ may belong to something older,
  // so that case has its own text.
  if (!signedIn_ || !ready()) return failed(signedIn_ ? lastError_ : "nobody is signed in");
  const boards::BoardInfo* board = boards::findBoard(spec.boardId);
  if (!board) return failed("no board is called '" + spec.boardId + "'");
  std::optional<boards::Period> period = periodOf(spec.timeScope);
  if (!period) return failed("unknown time scope");

  boards::WindowRequest& r = request_;
  r.board = board->key;
  r.period = *period;
  r.from = spec.range.from;
  r.count = spec.range.count;
  r.friendsOnly = spec.userScope == UserScope::FriendsOnly;
  r.viewer = me_.id;
  r.nowMs = now();
  ok = true;
  // Checked after the request is filled in, because the comparison needs all its fields. A kept
  // answer leaves boardReads_ unchanged.
  if (keptAnswers(r, spec.boardId)) {
    out = kept_.result;
    return true;
  }
  // Dropped before reading, so a failed read leaves nothing kept. A week or day read drops it as
  // well: all-time, week, all-time makes three reads of the store.
  kept_.valid = false;
  ++boardReads_;
  std::optional<boards::Window> w = store_->window(r);
  if (!w) return failed("cannot read the board: " + store_->lastError());

  QueryResult result;
  result.total = w->total;
  result.scores.reserve(w->entries.size());
  for (const boards::Entry& e : w->entries) result.scores.push_back(toScore(e, spec.boardId));
  if (w->me) result.localUserScore = toScore(*w->me, spec.boardId);
  // Week and day windows move with the clock; only all-time reads are kept.
  if (r.period == boards::Period::All) {
    kept_.valid = true;
    // A read kept at revision 5 stops matching once a reported score moves the revision to 6.
    kept_.revision = revision_;
    kept_.request = r;
    kept_.boardId = spec.boardId;
    kept_.result = result;
  }
  out = std::move(result);
  return true;
}

// The request's nowMs is left out, as it differs between calls and would defeat the match. The
// board's name as asked is compared besides its key, because the kept scores carry that name as
// their leaderboardID.
bool EmbeddedProvider::keptAnswers(const boards::WindowRequest& r, const std::string& boardId) const {
  const boards::WindowRequest& k = kept_.request;
  return kept_.valid && kept_.revision == revision_ && r.period == boards::Period::All && k.period == r.period &&
         k.board == r.board && k.from == r.from && k.count == r.count && k.friendsOnly == r.friendsOnly &&
         k.viewer == r.viewer && kept_.boardId == boardId;
}

void EmbeddedProvider::reportScore(const std::string& boardId, int64_t value, std::function<void(bool ok)> done) {
  bool ok = signedIn_ && ready();
  // A null board always comes with `ok` false from the next check on, so the submit below never
  // dereferences it.
  const boards::BoardInfo* board = ok ? boards::findBoard(boardId) : nullptr;
  if (ok && !board) ok = fail("no board is called '" + boardId + "'");
  if (ok && value < 0) ok = fail("a score cannot be negative");
  // The revision moves before the outcome is known; a failed write costs at most one extra read of
  // the board.
  if (ok && !writing().submit(board->key, me_.id, value, now())) ok = fail("cannot keep the score: " + store_->lastError());
  if (done) done(ok);
}

void EmbeddedProvider::loadProfiles(const std::vector<std::string>& ids,
                                    std::function<void(std::vector<UserProfile> profiles)> done) {
  std::vector<UserProfile> out;
  // Needs the store but no sign-in; when the store cannot be opened the caller gets an empty list,
  // and the reason is in lastError_.
  if (ready()) out = toProfiles(store_->players(ids));
  if (done) done(std::move(out));
}

void EmbeddedProvider::setDisplayName(const std::string& name, std::function<void(bool ok, UserProfile me)> done) {
  std::string trimmed, why;
  bool ok = signedIn_ && ready();
  if (ok && !checkDisplayName(name, &trimmed, &why)) ok = fail(why);
  if (ok && !writing().putPlayer({me_.id, trimmed})) ok = fail("cannot save the name: " + store_->lastError());
  // The name in memory changes only after the store has accepted it, so on failure `done` receives
  // the previous name.
  if (ok) me_.userName = trimmed;
  if (done) done(ok, me_);
}

bool EmbeddedProvider::seedScore(const std::string& board, const std::string& playerId, const std::string& name,
                                 int64_t score, std::string* why) {
  auto refuse = [&](std::string bad) {
    // `why` is filled before the text is moved into lastError_; the other order would hand the
    // caller a moved-from string.
    if (why) *why = bad;
    return fail(std::move(bad));
  };
  std::string trimmed, bad;
  const boards::BoardInfo* info = boards::findBoard(board);
  if (!info) return refuse("no board is called '" + board + "'");
  if (!validPlayerId(playerId)) return refuse(kBadPlayerId);
  if (!checkDisplayName(name, &trimmed, &bad)) return refuse(bad);
  if (score < 0) return refuse("a score cannot be negative");
  // All the arguments are checked before the store is touched, so a refused one writes nothing. No
  // sign-in is needed.
  if (!ready()) return refuse(lastError_);
  if (!writing().putPlayer({playerId, trimmed})) return refuse("cannot save the player: " + store_->lastError());
  // The player has been saved by now, so a failure here leaves the new or renamed player without
  // this score.
  if (!writing().submit(info->key, playerId, score, now()))
    return refuse("cannot keep the score: " + store_->lastError());
  // Seeding the local player's own id renames them in the store, so the copy in memory has to
  // follow.
  if (playerId == me_.id) me_.userName = trimmed;
  return true;
}

bool EmbeddedProvider::seedFriend(const std::string& playerId, const std::string& name, std::string* why) {
  auto refuse = [&](std::string bad) {
    if (why) *why = bad;
    return fail(std::move(bad));
  };
  std::string trimmed, bad;
  if (!validPlayerId(playerId)) return refuse(kBadPlayerId);
  if (!checkDisplayName(name, &trimmed, &bad)) return refuse(bad);
  if (!ready()) return refuse(lastError_);
  // Has to come after ready(): until then me_.id may be empty and the comparison would let the
  // local player through.
  if (playerId == me_.id) return refuse("the local player cannot be their own friend");
  if (!writing().putPlayer({playerId, trimmed})) return refuse("cannot save the player: " + store_->lastError());
  if (!writing().addFriend(me_.id, playerId)) return refuse("cannot add the friend: " + store_->lastError());
  return true;
}

}  // namespace services
