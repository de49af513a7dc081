/*
 * Keeps accounts, tokens and report buckets in Redis. Operations that read and then write are
 * single Lua scripts, which Redis runs atomically, so servers sharing the database cannot
 * interleave halfway through one. The methods build keys from the prefix, run a command or script,
 * and pass the reply through ok, which records a failure for lastError. Callers can thus tell a
 * storage failure from a record that is absent.
 */
#include "server/RedisAccountStore.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include "server/RedisClient.h"

namespace server {

namespace {

// KEYS: device key, account hash. ARGV: candidate id, device hash, now.
const RedisScript kClaim(R"lua(
local owner = redis.call('GET', KEYS[1])
if owner then return {owner, 0} end
if redis.call('EXISTS', KEYS[2]) == 1 then return {'', 2} end
redis.call('HSET', KEYS[2], 'device', ARGV[2], 'created', ARGV[3])
redis.call('SET', KEYS[1], ARGV[1])
return {ARGV[1], 1}
)lua");

// KEYS: token hash, account's token set. ARGV: selector, player, verifier, expiry, ttl ms.
const RedisScript kPutToken(R"lua(
redis.call('HSET', KEYS[1], 'p', ARGV[2], 'v', ARGV[3], 'x', ARGV[4])
redis.call('PEXPIRE', KEYS[1], ARGV[5])
redis.call('SADD', KEYS[2], ARGV[1])
-- The set goes when the last token in it would have expired.
if redis.call('PTTL', KEYS[2]) < tonumber(ARGV[5]) then redis.call('PEXPIRE', KEYS[2], ARGV[5]) end
return 1
)lua");

// KEYS: token hash. ARGV: prefix, selector.
const RedisScript kRevoke(R"lua(
local p = redis.call('HGET', KEYS[1], 'p')
redis.call('DEL', KEYS[1])
if p then redis.call('SREM', ARGV[1] .. 'a:{' .. p .. '}:t', ARGV[2]) end
return 1
)lua");

// KEYS: account hash, token set, bucket. ARGV: prefix.
const RedisScript kDeleteAccount(R"lua(
local dev = redis.call('HGET', KEYS[1], 'device')
if dev then redis.call('DEL', ARGV[1] .. 'd:' .. dev) end
for _, s in ipairs(redis.call('SMEMBERS', KEYS[2])) do redis.call('DEL', ARGV[1] .. 't:' .. s) end
redis.call('DEL', KEYS[1], KEYS[2], KEYS[3])
return 1
)lua");

// The arithmetic of TokenBucket::take, as a Lua function of the bucket's key. The buckets are
// kept out of the append-only file and the replicas: a bucket is worth no fsync, and one lost in
// a restart only lets a player send one more burst.
const char* const kTakeFunction = R"lua(
redis.set_repl(redis.REPL_NONE)
local function take(key, rate, burst, now)
  local b = redis.call('HMGET', key, 'tokens', 't')
  local tokens, t = tonumber(b[1]), tonumber(b[2])
  if not tokens or not t then tokens, t = burst, now end
  if now > t then
    tokens = math.min(burst, tokens + (now - t) * rate / 1000)
    t = now
  end
  local wait = 0
  if tokens >= 1 then tokens = tokens - 1 else wait = math.max(1, math.ceil((1 - tokens) * 1000 / rate)) end
  redis.call('HSET', key, 'tokens', string.format('%.17g', tokens), 't', string.format('%d', t))
  redis.call('PEXPIRE', key, math.ceil((burst - tokens) * 1000 / rate) + 1000)
  return wait
end
)lua";

// KEYS: bucket. ARGV: rate per second, burst, now ms.
const RedisScript kTake(std::string(kTakeFunction) + R"lua(
return take(KEYS[1], tonumber(ARGV[1]), tonumber(ARGV[2]), tonumber(ARGV[3]))
)lua");

// The token, then the bucket of its player. KEYS: token hash. ARGV: prefix, rate, burst, now.
const RedisScript kTokenForReport(std::string(kTakeFunction) + R"lua(
local t = redis.call('HMGET', KEYS[1], 'p', 'v', 'x')
if not t[1] or not t[2] then return false end
local wait = take(ARGV[1] .. 'rl:{' .. t[1] .. '}', tonumber(ARGV[2]), tonumber(ARGV[3]), tonumber(ARGV[4]))
return {t[1], t[2], t[3] or '0', wait}
)lua");

// 17 significant digits bring a double back exactly when Lua parses it.
std::string fmtDouble(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// Under the prefix, "d:" plus a device hash holds a player id, "a:{id}" is the account hash,
// "a:{id}:t" the set of its token selectors, "t:" plus a selector the token hash, and "rl:{id}"
// the bucket. The scripts spell some of these forms out themselves, so a change of layout must be
// made in both places.
class RedisAccountStore final : public AccountStore {
 public:
  RedisAccountStore(std::shared_ptr<RedisClient> client, std::string prefix)
      : redis_(std::move(client)), pre_(std::move(prefix)) {}

  // A device that already has an owner gets that id back and the candidate is ignored. Otherwise
  // the candidate is claimed, unless an account of that id exists: then nothing is written,
  // playerId is empty and idTaken is set, so the caller can try again with another id.
  std::optional<DeviceClaim> claimDevice(const std::string& deviceHash, const std::string& candidateId,
                                         int64_t nowMs) override {
    auto r = redis_->run(RedisCommand::eval(kClaim, {pre_ + "d:" + deviceHash, accountKey(candidateId)},
                                            {candidateId, deviceHash, std::to_string(nowMs)}));
    if (!ok(r, "claim") || r->elements.size() != 2) return std::nullopt;
    DeviceClaim c;
    c.playerId = r->elements[0].str;
    c.created = r->elements[1].integer == 1;
    c.idTaken = r->elements[1].integer == 2;
    return c;
  }

  bool putToken(const std::string& selector, const TokenRecord& rec, int64_t nowMs) override {
    // A record expiring at 5000 stored at 2000 lives 3000 ms. One already past gets 1 ms, keeping
    // the time given to PEXPIRE positive. The script only ever lengthens the life of the account's
    // token set, so a short-lived token does not cut it below that of a longer one.
    const int64_t ttl = rec.expiresMs > nowMs ? rec.expiresMs - nowMs : 1;
    auto r = redis_->run(RedisCommand::eval(kPutToken, {pre_ + "t:" + selector, accountKey(rec.playerId) + ":t"},
                                            {selector, rec.playerId, rec.verifier, std::to_string(rec.expiresMs),
                                             std::to_string(ttl)}));
    return ok(r, "token");
  }

  // Does not compare the expiry with the clock or check the verifier; both go back to the caller.
  // Use out only on Found, as it may be partly filled otherwise.
  Lookup token(const std::string& selector, TokenRecord* out) override {
    auto r = redis_->run(RedisCommand::of({"HMGET", pre_ + "t:" + selector, "p", "v", "x"}));
    // HMGET answers three elements even when the key does not exist, each of them nil, so another
    // count is a failure and not a missing token.
    if (!ok(r, "token") || r->elements.size() != 3) return Lookup::Failed;
    if (r->elements[0].isNil() || r->elements[1].isNil()) return Lookup::Missing;
    out->playerId = r->elements[0].str;
    out->verifier = r->elements[1].str;
    try {
      out->expiresMs = std::stoll(r->elements[2].str);
    } catch (const std::exception&) {
      return Lookup::Missing;
    }
    return Lookup::Found;
  }

  // Reads the token and charges its player's bucket in one round trip. An unknown token leaves
  // every bucket untouched. Found says only that the record exists: waitMs may still be above 0,
  // meaning no report was taken.
  Lookup tokenForReport(const std::string& selector, int64_t nowMs, const RateLimit& limit, TokenRecord* out,
                        int64_t* waitMs) override {
    auto r = redis_->run(RedisCommand::eval(kTokenForReport, {pre_ + "t:" + selector},
                                            {pre_, fmtDouble(limit.rate), fmtDouble(limit.burst), std::to_string(nowMs)}));
    if (!ok(r, "token")) return Lookup::Failed;
    // A Lua false arrives as a nil reply, which is how the script reports a missing token.
    if (r->isNil()) return Lookup::Missing;
    if (r->elements.size() != 4) return Lookup::Failed;
    out->playerId = r->elements[0].str;
    out->verifier = r->elements[1].str;
    try {
      out->expiresMs = std::stoll(r->elements[2].str);
    } catch (const std::exception&) {
      return Lookup::Missing;
    }
    *waitMs = r->elements[3].integer;
    return Lookup::Found;
  }

  // The script reads the player before deleting the token, because the selector must also leave
  // that player's set. Revoking an unknown token succeeds too.
  bool revokeToken(const std::string& selector) override {
    return ok(redis_->run(RedisCommand::eval(kRevoke, {pre_ + "t:" + selector}, {pre_, selector})), "revoke");
  }

  // The device key and the tokens can be found only through the account hash and the token set, so
  // the script deletes those two last. An account that does not exist also gives true.
  bool deleteAccount(const std::string& playerId) override {
    return ok(redis_->run(RedisCommand::eval(
                  kDeleteAccount, {accountKey(playerId), accountKey(playerId) + ":t", pre_ + "rl:{" + playerId + "}"},
                  {pre_})),
              "delete account");
  }

  // Answers 0 when a report was taken, otherwise the milliseconds until a whole token is there:
  // with rate 0.5 and 0.25 tokens left, 0.75 * 1000 / 0.5 = 1500. A missing bucket counts as full,
  // so the script lets one expire a second after it would have refilled. A clock that steps back
  // adds no tokens.
  std::optional<int64_t> takeReport(const std::string& playerId, int64_t nowMs, const RateLimit& limit) override {
    auto r = redis_->run(RedisCommand::eval(kTake, {pre_ + "rl:{" + playerId + "}"},
                                            {fmtDouble(limit.rate), fmtDouble(limit.burst), std::to_string(nowMs)}));
    if (!ok(r, "rate limit") || r->type != RedisValue::Integer) return std::nullopt;
    return r->integer;
  }

  bool healthy() override {
    auto r = redis_->run(RedisCommand::of({"PING"}));
    return ok(r, "ping");
  }

  std::string lastError() const override {
    std::lock_guard<std::mutex> lock(mu_);
    return lastError_;
  }

 private:
  std::string accountKey(const std::string& id) const { return pre_ + "a:{" + id + "}"; }

  // Must come before any use of the reply: true means r holds a value that is not an error, though
  // its shape is still unchecked. A success does not clear the previous error.
  bool ok(const std::optional<RedisValue>& r, const char* what) {
    std::string why;
    if (!r) why = redis_->lastError();
    else if (r->type == RedisValue::Error) why = r->str;
    else return true;
    std::lock_guard<std::mutex> lock(mu_);
    lastError_ = std::string(what) + ": " + why;
    return false;
  }

  std::shared_ptr<RedisClient> redis_;
  std::string pre_;
  // Guards lastError_ alone; mutable so that the const lastError can lock it.
  mutable std::mutex mu_;
  std::string lastError_;
};

}  // namespace

// The client is shared, so other stores can use the same one. The prefix goes in front of every
// key as given, with no separator added.
std::unique_ptr<AccountStore> makeRedisAccountStore(std::shared_ptr<RedisClient> client, std::string prefix) {
  return std::make_unique<RedisAccountStore>(std::move(client), std::move(prefix));
}

}  // namespace server
