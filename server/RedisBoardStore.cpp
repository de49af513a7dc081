/*
 * Answers board, player and follow-list calls by building Redis keys and commands, sending them
 * through the shared client and decoding the replies. Changes that span several keys run as one
 * Lua script or one transaction, so other clients don't see them half done. A score report packs
 * score, time and player id into one member string, which the script stores in both the period's
 * sorted set and its hash; window reads unpack it again. Names live only in the player hashes and
 * are fetched in a later step. A failure leaves its text in a mutex-guarded last error.
 */
#include "server/RedisBoardStore.h"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <set>
#include <utility>

#include "server/RedisClient.h"

namespace server {

namespace {

using boards::Entry;
using boards::Period;
using boards::Player;
using boards::SubmitResult;
using boards::Window;
using boards::WindowRequest;

// Flipping the top bit maps signed order onto unsigned order: the lowest int64 becomes 0, -1
// becomes 7fffffffffffffff and 0 becomes 8000000000000000. Without it, negative numbers would sort
// after positive ones in the hex digits.
constexpr uint64_t kSignBit = 0x8000000000000000ULL;

// The periods of a report, the all-time one first (its rank and best are the report's answer).
constexpr Period kPeriods[] = {Period::All, Period::Week, Period::Day};

// KEYS: player hash, player's period set, then (sorted set, member hash) per period, all time first.
// ARGV: player id, member, sorted-set score, then the BOARD:PERIOD tag per period.
const RedisScript kSubmit(R"lua(
if redis.call('EXISTS', KEYS[1]) == 0 then return false end
local pid, member, zscore = ARGV[1], ARGV[2], ARGV[3]
-- Exact comparison of the 64-bit score digits, in 32-bit halves (Lua numbers are doubles).
local function beats(a, b)
  local ah, bh = tonumber(string.sub(a, 1, 8), 16), tonumber(string.sub(b, 1, 8), 16)
  if ah ~= bh then return ah < bh end
  return tonumber(string.sub(a, 9, 16), 16) < tonumber(string.sub(b, 9, 16), 16)
end
local result
for i = 0, (#KEYS - 2) / 2 - 1 do
  local z, m = KEYS[3 + 2 * i], KEYS[4 + 2 * i]
  local old = redis.call('HGET', m, pid)
  local improved = 0
  if not old then
    improved = 1
    redis.call('SADD', KEYS[2], ARGV[4 + i])
  elseif beats(member, old) then
    improved = 1
    redis.call('ZREM', z, old)
  end
  if improved == 1 then
    redis.call('ZADD', z, zscore, member)
    redis.call('HSET', m, pid, member)
  end
  if i == 0 then
    local cur = old
    if improved == 1 then cur = member end
    result = {improved, redis.call('ZRANK', z, cur), cur}
  end
end
return result
)lua");

// KEYS: sorted set, member hash. ARGV: first index, count, viewer ('' for none).
const RedisScript kWindow(R"lua(
local total = redis.call('ZCARD', KEYS[1])
local start, count = tonumber(ARGV[1]), tonumber(ARGV[2])
local rows = {}
if count > 0 and start < total then rows = redis.call('ZRANGE', KEYS[1], start, start + count - 1) end
local me, rank = false, false
if ARGV[3] ~= '' then
  me = redis.call('HGET', KEYS[2], ARGV[3])
  if me then rank = redis.call('ZRANK', KEYS[1], me) end
end
return {total, rows, me, rank}
)lua");

// KEYS: sorted set, member hash. ARGV: viewer, then the ids whose members and ranks are wanted.
const RedisScript kMembers(R"lua(
local out = {}
for i = 2, #ARGV do
  local m = redis.call('HGET', KEYS[2], ARGV[i])
  if m then
    out[#out + 1] = m
    out[#out + 1] = redis.call('ZRANK', KEYS[1], m)
  end
end
local me, rank = false, false
if ARGV[1] ~= '' then
  me = redis.call('HGET', KEYS[2], ARGV[1])
  if me then rank = redis.call('ZRANK', KEYS[1], me) end
end
return {out, me, rank}
)lua");

// KEYS: player hash, friend hash, player's following set, friend's followers set. ARGV: both ids.
const RedisScript kAddFriend(R"lua(
if redis.call('EXISTS', KEYS[1]) == 0 or redis.call('EXISTS', KEYS[2]) == 0 then return 0 end
redis.call('SADD', KEYS[3], ARGV[2])
redis.call('SADD', KEYS[4], ARGV[1])
return 1
)lua");

// KEYS: player hash, following, followers, period set. ARGV: id, key prefix.
const RedisScript kDelete(R"lua(
local id, pre = ARGV[1], ARGV[2]
for _, tag in ipairs(redis.call('SMEMBERS', KEYS[4])) do
  local m = pre .. 'b:{' .. tag .. '}:m'
  local member = redis.call('HGET', m, id)
  if member then
    redis.call('ZREM', pre .. 'b:{' .. tag .. '}:z', member)
    redis.call('HDEL', m, id)
  end
end
for _, f in ipairs(redis.call('SMEMBERS', KEYS[2])) do redis.call('SREM', pre .. 'p:{' .. f .. '}:r', id) end
for _, f in ipairs(redis.call('SMEMBERS', KEYS[3])) do redis.call('SREM', pre .. 'p:{' .. f .. '}:f', id) end
redis.call('DEL', KEYS[1], KEYS[2], KEYS[3], KEYS[4])
return 1
)lua");

// Appends exactly 16 lower-case digits, highest four bits first. The fixed width and the leading
// zeros make byte order equal numeric order, which the sorted set relies on to break ties.
void hex16(uint64_t v, std::string* out) {
  static const char* kHex = "0123456789abcdef";
  for (int shift = 60; shift >= 0; shift -= 4) *out += kHex[(v >> shift) & 15];
}

// Reads back what hex16 wrote. The caller must make sure that s holds 16 characters from at
// onward, since there is no length check here. Upper-case digits are rejected, and *out is left
// alone on failure.
bool unhex16(const std::string& s, size_t at, uint64_t* out) {
  uint64_t v = 0;
  for (size_t i = at; i < at + 16; ++i) {
    const char c = s[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else return false;
    v = (v << 4) | static_cast<uint64_t>(d);
  }
  *out = v;
  return true;
}

// Negated because Redis sorts ascending and the best score must come first: 100 becomes "-100" and
// ranks before "-80". Beyond 2^53 neighbouring scores can share a double, for example
// 9007199254740992 and 9007199254740993; the member's digits then decide. The shortest form of a
// double fits easily in the buffer, so the error code is dropped.
std::string zscore(int64_t score) {
  char buf[64];
  const auto [p, ec] = std::to_chars(buf, buf + sizeof buf, -static_cast<double>(score));
  (void)ec;
  return std::string(buf, p);
}

// Holds no board data in the process: each call goes to Redis. The client and the prefix are not
// changed after construction, so the mutex has only the error text to guard.
class RedisBoardStore final : public boards::BoardStore {
 public:
  RedisBoardStore(std::shared_ptr<RedisClient> client, std::string prefix)
      : redis_(std::move(client)), pre_(std::move(prefix)) {}

  // HSET creates the player or overwrites the name. Its integer reply only tells whether the field
  // was new, so a rename answers 0 and still counts as success. The hash made here is what submit
  // and addFriend test for when they decide whether a player exists.
  bool putPlayer(const Player& p) override {
    if (p.id.empty()) return refuse("putPlayer: empty player id");
    return ok(redis_->run(RedisCommand::of({"HSET", playerKey(p.id), "name", p.name})), "putPlayer");
  }

  // Gives nullopt both for an unknown player and for a failed call; only the failure writes the
  // last error.
  std::optional<Player> player(const std::string& id) override {
    if (id.empty()) return refuseNone("player: empty player id");
    auto r = redis_->run(RedisCommand::of({"HGET", playerKey(id), "name"}));
    if (!ok(r, "player") || r->isNil()) return std::nullopt;
    return Player{id, r->str};
  }

  // Drops empty and repeated ids but keeps the order of first appearance: "b", "a", "b" is looked
  // up as "b", "a". Unknown players are left out, so the result can be shorter than the request
  // and must be matched by id, not by position. A failed lookup gives an empty list.
  std::vector<Player> players(const std::vector<std::string>& ids) override {
    std::vector<std::string> unique;
    std::set<std::string> seen;
    for (const std::string& id : ids)
      if (!id.empty() && seen.insert(id).second) unique.push_back(id);
    std::vector<Player> out;
    if (unique.empty()) return out;
    std::vector<std::optional<std::string>> names;
    if (!namesOf(unique, &names)) return {};
    for (size_t i = 0; i < unique.size(); ++i)
      if (names[i]) out.push_back({unique[i], *names[i]});
    return out;
  }

  // The script finds the player's entries through the period set and the other players' lists
  // through the two follow sets, so it deletes those four keys last. It gets the prefix as an
  // argument because it builds the names of board keys and of other players' keys itself. Deleting
  // an unknown player succeeds and changes nothing.
  bool deletePlayer(const std::string& id) override {
    if (id.empty()) return refuse("deletePlayer: empty player id");
    auto r = redis_->run(RedisCommand::eval(
        kDelete, {playerKey(id), playerKey(id) + ":f", playerKey(id) + ":r", playerKey(id) + ":e"}, {id, pre_}));
    return ok(r, "deletePlayer");
  }

  // Following is one-way but is written on both sides: the friend joins the player's ":f" set and
  // the player joins the friend's ":r" set. deletePlayer needs the second set to find the
  // followers of a removed player. Adding the same friend again succeeds, as sets ignore
  // duplicates.
  bool addFriend(const std::string& player, const std::string& friendId) override {
    if (player.empty() || friendId.empty()) return refuse("addFriend: empty player id");
    if (player == friendId) return refuse("addFriend: a player cannot follow themselves");
    auto r = redis_->run(RedisCommand::eval(
        kAddFriend, {playerKey(player), playerKey(friendId), playerKey(player) + ":f", playerKey(friendId) + ":r"},
        {player, friendId}));
    if (!ok(r, "addFriend")) return false;
    // The script answers 0, and writes nothing, when either of the two player hashes is missing.
    if (r->integer != 1) return refuse("addFriend: unknown player");
    return true;
  }

  bool removeFriend(const std::string& player, const std::string& friendId) override {
    if (player.empty() || friendId.empty()) return refuse("removeFriend: empty player id");
    // MULTI and EXEC make the two removals take effect together, so the following and follower
    // sets stay mirror images. Removing a friend who was not followed is not an error.
    auto r = redis_->run({RedisCommand::of({"MULTI"}), RedisCommand::of({"SREM", playerKey(player) + ":f", friendId}),
                          RedisCommand::of({"SREM", playerKey(friendId) + ":r", player}),
                          RedisCommand::of({"EXEC"})});
    return allOk(r, "removeFriend");
  }

  std::optional<std::vector<Player>> friends(const std::string& player) override {
    if (player.empty()) return refuseNone("friends: empty player id");
    auto r = redis_->run(RedisCommand::of({"SMEMBERS", playerKey(player) + ":f"}));
    if (!ok(r, "friends")) return std::nullopt;
    std::vector<std::string> ids;
    for (const RedisValue& v : r->elements) ids.push_back(v.str);
    // SMEMBERS returns ids in no defined order; sorting makes the answer the same from call to
    // call.
    std::sort(ids.begin(), ids.end());
    std::vector<std::optional<std::string>> names;
    if (!namesOf(ids, &names)) return std::nullopt;
    std::vector<Player> out;
    // namesOf keeps the order of its input, so names[i] belongs to ids[i]. Ids without a player
    // hash are skipped.
    for (size_t i = 0; i < ids.size(); ++i)
      if (names[i]) out.push_back({ids[i], *names[i]});
    return out;
  }

  // Enters one score in the all-time, week and day boards in a single script call. Each period is
  // judged separately: with an all-time best of 100, the first 80 of a new day enters the day
  // board, yet the answer says not improved, best 100, and gives the rank of that 100.
  std::optional<SubmitResult> submit(const std::string& board, const std::string& playerId, int64_t score,
                                     int64_t nowMs) override {
    if (board.empty() || playerId.empty()) return refuseNone("submit: empty board key or player id");
    std::vector<std::string> keys = {playerKey(playerId), playerKey(playerId) + ":e"};
    std::vector<std::string> args = {playerId, redisMember(score, nowMs, playerId), zscore(score)};
    // The script pairs these by position: period i uses KEYS[3 + 2i] and KEYS[4 + 2i] with tag
    // ARGV[4 + i]. Three periods give 8 keys and 6 arguments, and the script derives its loop
    // count from the number of keys. Changing the order or adding a key here means changing the
    // script as well.
    for (Period p : kPeriods) {
      const std::string tag = board + ":" + boards::periodKey(p, nowMs);
      keys.push_back(boardKey(tag) + ":z");
      keys.push_back(boardKey(tag) + ":m");
      args.push_back(tag);
    }
    // A stored entry gives way only to a strictly higher score. An equal score keeps the old
    // member, and with it the time at which the score was first reached.
    auto r = redis_->run(RedisCommand::eval(kSubmit, keys, args));
    if (!ok(r, "submit")) return std::nullopt;
    // The script returns false when the player hash is missing, which Redis sends as nil. Nothing
    // has been written in that case.
    if (r->isNil()) return refuseNone("submit: unknown player '" + playerId + "'");
    SubmitResult out;
    int64_t best = 0, at = 0;
    std::string who;
    // The third element is the member that now stands in the all-time board, either the new one or
    // the old one, so best comes from decoding it rather than from the score argument.
    if (r->elements.size() != 3 || !parseRedisMember(r->elements[2].str, &best, &at, &who))
      return refuseNone("submit: unexpected reply");
    out.improved = r->elements[0].integer == 1;
    // ZRANK counts from zero, while ranks in the answers start at 1.
    out.rank = r->elements[1].integer + 1;
    out.best = best;
    return out;
  }

  // Returns a page of the board plus the viewer's own entry, which is looked up separately and so
  // is present even when it lies outside the page. A viewer without an entry in the period leaves
  // me unset.
  std::optional<Window> window(const WindowRequest& req) override {
    if (req.board.empty()) return refuseNone("window: empty board key");
    // From is a rank starting at 1, and lower values are raised to 1. A negative count becomes 0,
    // which gives no rows but still the total and the viewer's entry.
    const int64_t from = req.from < 1 ? 1 : req.from;
    const int64_t count = req.count < 0 ? 0 : req.count;
    const std::string tag = req.board + ":" + boards::periodKey(req.period, req.nowMs);
    const std::vector<std::string> keys = {boardKey(tag) + ":z", boardKey(tag) + ":m"};
    Window w;
    std::optional<std::pair<std::string, int64_t>> me;  // member and zero-based rank

    if (req.friendsOnly) {
      if (!req.viewer.empty()) {
        auto f = redis_->run(RedisCommand::of({"SMEMBERS", playerKey(req.viewer) + ":f"}));
        if (!ok(f, "window")) return std::nullopt;
        std::vector<std::string> args = {req.viewer};
        for (const RedisValue& v : f->elements)
          if (v.str != req.viewer) args.push_back(v.str);
        auto r = redis_->run(RedisCommand::eval(kMembers, keys, args));
        if (!ok(r, "window") || r->elements.size() != 3) return refuseNone("window: unexpected reply");
        // The script returns a flat list of member, rank, member, rank. Putting the rank first in
        // each pair lets the plain sort bring the rows into board order.
        std::vector<std::pair<int64_t, std::string>> ranked;  // zero-based rank, member
        const auto& rows = r->elements[0].elements;
        for (size_t i = 0; i + 1 < rows.size(); i += 2) ranked.emplace_back(rows[i + 1].integer, rows[i].str);
        std::sort(ranked.begin(), ranked.end());
        w.total = static_cast<int64_t>(ranked.size());
        // From and count select positions among the sorted friends, while each entry keeps its
        // rank on the whole board. With friends at zero-based ranks 9, 0 and 4, from 2 and count 1
        // select the middle one, shown as rank 5.
        for (int64_t i = from - 1; i < w.total && i - (from - 1) < count; ++i) {
          Entry e;
          if (!decode(ranked[static_cast<size_t>(i)].second, &e)) return refuseNone("window: unreadable member");
          e.rank = ranked[static_cast<size_t>(i)].first + 1;
          w.entries.push_back(std::move(e));
        }
        if (!r->elements[1].isNil()) me.emplace(r->elements[1].str, r->elements[2].integer);
      }
    } else {
      auto r = redis_->run(
          RedisCommand::eval(kWindow, keys, {std::to_string(from - 1), std::to_string(count), req.viewer}));
      if (!ok(r, "window") || r->elements.size() != 4) return refuseNone("window: unexpected reply");
      w.total = r->elements[0].integer;
      // ZRANGE returns neighbouring members, so ranks can be counted up from the first row. From
      // 11 with count 10 reads indexes 10 to 19 and gives ranks 11 to 20.
      int64_t rank = from;
      for (const RedisValue& m : r->elements[1].elements) {
        Entry e;
        if (!decode(m.str, &e)) return refuseNone("window: unreadable member");
        e.rank = rank++;
        w.entries.push_back(std::move(e));
      }
      if (!r->elements[2].isNil()) me.emplace(r->elements[2].str, r->elements[3].integer);
    }

    if (me) {
      Entry e;
      if (!decode(me->first, &e)) return refuseNone("window: unreadable member");
      e.rank = me->second + 1;
      w.me = std::move(e);
    }
    // Names are read at the end, so a rename shows at once and entries keep no copy of them.
    std::vector<std::string> ids;
    for (const Entry& e : w.entries) ids.push_back(e.playerId);
    // The viewer goes last so that names.back() below is the viewer's name. An id may occur twice,
    // once as a row and once as the viewer; namesOf answers each position.
    if (w.me) ids.push_back(w.me->playerId);
    if (!ids.empty()) {
      std::vector<std::optional<std::string>> names;
      if (!namesOf(ids, &names)) return std::nullopt;
      // A player deleted between the script and this lookup has no name left, and the entry is
      // returned with an empty one.
      for (size_t i = 0; i < w.entries.size(); ++i) w.entries[i].name = names[i].value_or("");
      if (w.me) w.me->name = names.back().value_or("");
    }
    return w;
  }

  // A missing value and a failed call both give nullopt, but only the failure sets the last error.
  std::optional<std::string> meta(const std::string& key) override {
    if (key.empty()) return refuseNone("meta: empty key");
    auto r = redis_->run(RedisCommand::of({"HGET", pre_ + "meta", key}));
    if (!ok(r, "meta") || r->isNil()) return std::nullopt;
    return r->str;
  }

  bool setMeta(const std::string& key, const std::string& value) override {
    if (key.empty()) return refuse("setMeta: empty key");
    return ok(redis_->run(RedisCommand::of({"HSET", pre_ + "meta", key, value})), "setMeta");
  }

  // Returns a copy made under the lock, since another thread may replace the text. Successful
  // calls do not clear it, so it means something only after a call has failed.
  std::string lastError() const override {
    std::lock_guard<std::mutex> lock(mu_);
    return lastError_;
  }

 private:
  // The suffixes are added after the closing brace, so a player's keys share one hash tag. kDelete
  // builds the same player and board names in Lua; a change to either format must be made there
  // too.
  std::string playerKey(const std::string& id) const { return pre_ + "p:{" + id + "}"; }
  std::string boardKey(const std::string& tag) const { return pre_ + "b:{" + tag + "}"; }

  // Fills score, time and player id only. The caller must set the rank, and the name is looked up
  // later.
  static bool decode(const std::string& member, Entry* e) {
    return parseRedisMember(member, &e->score, &e->reachedAtMs, &e->playerId);
  }

  // One pipelined round trip; nullopt names for players that do not exist.
  bool namesOf(const std::vector<std::string>& ids, std::vector<std::optional<std::string>>* out) {
    std::vector<RedisCommand> cmds;
    cmds.reserve(ids.size());
    for (const std::string& id : ids) cmds.push_back(RedisCommand::of({"HGET", playerKey(id), "name"}));
    auto r = redis_->run(cmds);
    if (!allOk(r, "names")) return false;
    out->clear();
    for (const RedisValue& v : *r) out->push_back(v.isNil() ? std::nullopt : std::optional<std::string>(v.str));
    return true;
  }

  // Covers both ways a call can fail: no reply at all, where the reason comes from the client, and
  // an error reply, which carries its own text. Nil passes as success, so callers for whom it
  // matters check it themselves.
  template <typename T>
  bool ok(const std::optional<T>& r, const char* what) {
    if (!r) return refuse(std::string(what) + ": " + redis_->lastError());
    if (r->type == RedisValue::Error) return refuse(std::string(what) + ": " + r->str);
    return true;
  }

  bool allOk(const std::optional<std::vector<RedisValue>>& r, const char* what) {
    if (!r) return refuse(std::string(what) + ": " + redis_->lastError());
    for (const RedisValue& v : *r)
      if (v.type == RedisValue::Error) return refuse(std::string(what) + ": " + v.str);
    return true;
  }

  // Returns false so that a caller can record the reason and leave in one statement; refuseNone
  // does the same for optional results. It takes the mutex, which is not recursive, so it must not
  // be called with mu_ held.
  bool refuse(std::string why) {
    std::lock_guard<std::mutex> lock(mu_);
    lastError_ = std::move(why);
    return false;
  }
  std::nullopt_t refuseNone(std::string why) {
    refuse(std::move(why));
    return std::nullopt;
  }

  std::shared_ptr<RedisClient> redis_;
  std::string pre_;
  mutable std::mutex mu_;
  std::string lastError_;
};

}  // namespace

// Inverting the score bits makes higher scores sort first: 5 gives 7ffffffffffffffa and 6 gives
// 7ffffffffffffff9. The time is not inverted, so of two equal scores the earlier one leads, and
// the id at the end keeps members of different players distinct.
std::string redisMember(int64_t score, int64_t reachedAtMs, const std::string& playerId) {
  std::string m;
  m.reserve(32 + playerId.size());
  hex16(~(static_cast<uint64_t>(score) ^ kSignBit), &m);
  hex16(static_cast<uint64_t>(reachedAtMs) ^ kSignBit, &m);
  m += playerId;
  return m;
}

// Undoes redisMember: 7ffffffffffffffa inverts to 8000000000000005, and flipping the top bit gives
// 5. The length check must come first because unhex16 reads without one. The outputs are written
// only when both numbers parse; an empty id is accepted.
bool parseRedisMember(const std::string& member, int64_t* score, int64_t* reachedAtMs, std::string* playerId) {
  uint64_t s = 0, t = 0;
  if (member.size() < 32 || !unhex16(member, 0, &s) || !unhex16(member, 16, &t)) return false;
  *score = static_cast<int64_t>(~s ^ kSignBit);
  *reachedAtMs = static_cast<int64_t>(t ^ kSignBit);
  *playerId = member.substr(32);
  return true;
}

std::unique_ptr<boards::BoardStore> makeRedisBoardStore(std::shared_ptr<RedisClient> client, std::string prefix) {
  return std::make_unique<RedisBoardStore>(std::move(client), std::move(prefix));
}

}  // namespace server
