#include "services/EmbeddedProvider.h"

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
constexpr const char* kIdAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

struct Char {
  char32_t cp;
  std::string bytes;
};

// Splits UTF-8 into characters; a byte that starts no valid sequence becomes a Char with
// bytes empty (overlong forms, surrogates and values past U+10FFFF are not valid).
std::vector<Char> decode(const std::string& s) {
  std::vector<Char> out;
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (b < 0x80) {
      len = 1;
      cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      len = 2;
      cp = b & 0x1F;
      min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3;
      cp = b & 0x0F;
      min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4;
      cp = b & 0x07;
      min = 0x10000;
    }
    bool ok = len > 0 && i + len <= s.size();
    for (size_t k = 1; ok && k < len; ++k) {
      const unsigned char c = static_cast<unsigned char>(s[i + k]);
      ok = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3F);
    }
    ok = ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    if (!ok) {
      out.push_back({0xFFFD, {}});
      ++i;
      continue;
    }
    out.push_back({cp, s.substr(i, len)});
    i += len;
  }
  return out;
}

bool isControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

// Unicode white space that can stand in a name (the controls among it are dropped before).
bool isSpace(char32_t cp) {
  return cp == 0x20 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 ||
         cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

void trim(std::vector<Char>* cs) {
  size_t b = 0, e = cs->size();
  while (b < e && isSpace((*cs)[b].cp)) ++b;
  while (e > b && isSpace((*cs)[e - 1].cp)) --e;
  *cs = std::vector<Char>(cs->begin() + static_cast<std::ptrdiff_t>(b), cs->begin() + static_cast<std::ptrdiff_t>(e));
}

std::string join(const std::vector<Char>& cs) {
  std::string out;
  for (const Char& c : cs) out += c.bytes;
  return out;
}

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

std::string cleanDisplayName(const std::string& raw) {
  std::vector<Char> cs;
  for (Char& c : decode(raw))
    if (!c.bytes.empty() && !isControl(c.cp)) cs.push_back(std::move(c));
  trim(&cs);
  if (cs.size() > static_cast<size_t>(kMaxDisplayNameChars)) cs.resize(kMaxDisplayNameChars);
  trim(&cs);
  return join(cs);
}

bool checkDisplayName(const std::string& name, std::string* trimmed, std::string* why) {
  std::vector<Char> cs = decode(name);
  std::string problem;
  for (const Char& c : cs) {
    if (c.bytes.empty()) problem = "the name is not valid UTF-8";
    else if (isControl(c.cp)) problem = "the name has a control character";
    if (!problem.empty()) break;
  }
  if (problem.empty()) {
    trim(&cs);
    if (cs.empty()) problem = "the name is empty";
    else if (cs.size() > static_cast<size_t>(kMaxDisplayNameChars))
      problem = "the name is longer than " + std::to_string(kMaxDisplayNameChars) + " characters";
  }
  if (!problem.empty()) {
    if (why) *why = problem;
    return false;
  }
  *trimmed = join(cs);
  return true;
}

std::string defaultDisplayName() {
  std::vector<std::string> candidates;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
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
  ready();
}

EmbeddedProvider::~EmbeddedProvider() = default;

void EmbeddedProvider::setClock(std::function<int64_t()> nowMs) { clock_ = std::move(nowMs); }

int64_t EmbeddedProvider::now() const {
  if (clock_) return clock_();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool EmbeddedProvider::fail(std::string why) {
  lastError_ = std::move(why);
  return false;
}

bool EmbeddedProvider::ready() {
  if (!store_) {
    boards::OpenResult r = boards::openSqliteBoardStore(path_);
    // Only the first opening can find a broken file; a later retry must not forget it.
    if (!r.movedAside.empty()) movedAside_ = r.movedAside;
    lastError_ = r.error;
    if (!r.store) return false;
    store_ = std::move(r.store);
  }
  if (!me_.id.empty()) return true;

  std::optional<std::string> id = store_->meta(kLocalPlayerKey);
  if (!id || !validPlayerId(*id)) {
    const std::string fresh = newPlayerId();
    if (!store_->setMeta(kLocalPlayerKey, fresh)) return fail("cannot keep the local player's id: " + store_->lastError());
    id = fresh;
  }
  std::optional<boards::Player> stored = store_->player(*id);
  if (stored) {
    me_ = {stored->id, stored->name};
    return true;
  }
  UserProfile made{*id, defaultDisplayName()};
  // A read-only file may hold the id but not the profile: the default name stands in, unsaved.
  if (!store_->putPlayer({made.id, made.userName})) lastError_ = "cannot save the local player: " + store_->lastError();
  me_ = made;
  return true;
}

void EmbeddedProvider::authenticate(std::function<void(bool ok, UserProfile me)> done) {
  signedIn_ = ready();
  if (done) done(signedIn_, signedIn_ ? me_ : UserProfile{});
}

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
  if (ok && !store_->addFriend(me_.id, playerId)) ok = fail("cannot add the friend: " + store_->lastError());
  if (done) done(ok);
}

void EmbeddedProvider::removeFriend(const std::string& playerId, std::function<void(bool ok)> done) {
  bool ok = signedIn_ && ready();
  if (ok && !store_->removeFriend(me_.id, playerId)) ok = fail("cannot remove the friend: " + store_->lastError());
  if (done) done(ok);
}

void EmbeddedProvider::loadScores(const QuerySpec& spec, std::function<void(bool ok, QueryResult result)> done) {
  auto failed = [&](std::string why) {
    fail(std::move(why));
    if (done) done(false, {});
  };
  if (!signedIn_ || !ready()) return failed(signedIn_ ? lastError_ : "nobody is signed in");
  const boards::BoardInfo* board = boards::findBoard(spec.boardId);
  if (!board) return failed("no board is called '" + spec.boardId + "'");
  std::optional<boards::Period> period = periodOf(spec.timeScope);
  if (!period) return failed("unknown time scope");

  boards::WindowRequest r;
  r.board = board->key;
  r.period = *period;
  r.from = spec.range.from;
  r.count = spec.range.count;
  r.friendsOnly = spec.userScope == UserScope::FriendsOnly;
  r.viewer = me_.id;
  r.nowMs = now();
  std::optional<boards::Window> w = store_->window(r);
  if (!w) return failed("cannot read the board: " + store_->lastError());

  QueryResult result;
  result.total = w->total;
  result.scores.reserve(w->entries.size());
  for (const boards::Entry& e : w->entries) result.scores.push_back(toScore(e, spec.boardId));
  if (w->me) result.localUserScore = toScore(*w->me, spec.boardId);
  if (done) done(true, std::move(result));
}

void EmbeddedProvider::reportScore(const std::string& boardId, int64_t value, std::function<void(bool ok)> done) {
  bool ok = signedIn_ && ready();
  const boards::BoardInfo* board = ok ? boards::findBoard(boardId) : nullptr;
  if (ok && !board) ok = fail("no board is called '" + boardId + "'");
  if (ok && value < 0) ok = fail("a score cannot be negative");
  if (ok && !store_->submit(board->key, me_.id, value, now())) ok = fail("cannot keep the score: " + store_->lastError());
  if (done) done(ok);
}

void EmbeddedProvider::loadProfiles(const std::vector<std::string>& ids,
                                    std::function<void(std::vector<UserProfile> profiles)> done) {
  std::vector<UserProfile> out;
  if (ready()) out = toProfiles(store_->players(ids));
  if (done) done(std::move(out));
}

void EmbeddedProvider::setDisplayName(const std::string& name, std::function<void(bool ok, UserProfile me)> done) {
  std::string trimmed, why;
  bool ok = signedIn_ && ready();
  if (ok && !checkDisplayName(name, &trimmed, &why)) ok = fail(why);
  if (ok && !store_->putPlayer({me_.id, trimmed})) ok = fail("cannot save the name: " + store_->lastError());
  if (ok) me_.userName = trimmed;
  if (done) done(ok, me_);
}

bool EmbeddedProvider::seedScore(const std::string& board, const std::string& playerId, const std::string& name,
                                 int64_t score, std::string* why) {
  auto refuse = [&](std::string bad) {
    if (why) *why = bad;
    return fail(std::move(bad));
  };
  std::string trimmed, bad;
  const boards::BoardInfo* info = boards::findBoard(board);
  if (!info) return refuse("no board is called '" + board + "'");
  if (!validPlayerId(playerId)) return refuse(kBadPlayerId);
  if (!checkDisplayName(name, &trimmed, &bad)) return refuse(bad);
  if (score < 0) return refuse("a score cannot be negative");
  if (!ready()) return refuse(lastError_);
  if (!store_->putPlayer({playerId, trimmed})) return refuse("cannot save the player: " + store_->lastError());
  if (!store_->submit(info->key, playerId, score, now()))
    return refuse("cannot keep the score: " + store_->lastError());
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
  if (playerId == me_.id) return refuse("the local player cannot be their own friend");
  if (!store_->putPlayer({playerId, trimmed})) return refuse("cannot save the player: " + store_->lastError());
  if (!store_->addFriend(me_.id, playerId)) return refuse("cannot add the friend: " + store_->lastError());
  return true;
}

}  // namespace services
