/*
 * Runs batches of Redis commands over a bounded pool of hiredis connections. A call to run borrows
 * a connection, queues the commands, reads one reply for each, reloads scripts the node does not
 * know, and returns the connection to the pool. A connection that fails midway is closed instead,
 * because its unread replies could be taken for answers to later commands. One mutex guards the
 * idle list, the count of open connections and the last error; network traffic happens outside it.
 */
#include "server/RedisClient.h"

#include <hiredis/hiredis.h>

#include <utility>

namespace server {

namespace {

// Makes a deep copy, nested arrays included, so the hiredis reply can be freed straight away.
// Reply types without a case of their own become Nil.
RedisValue convert(const redisReply* r) {
  RedisValue v;
  switch (r->type) {
    case REDIS_REPLY_INTEGER:
      v.type = RedisValue::Integer;
      v.integer = r->integer;
      break;
    case REDIS_REPLY_STRING:
    case REDIS_REPLY_STATUS:
    case REDIS_REPLY_ERROR:
      v.type = r->type == REDIS_REPLY_STRING ? RedisValue::String
               : r->type == REDIS_REPLY_STATUS ? RedisValue::Status
                                               : RedisValue::Error;
      // Copied by length, so values that contain zero bytes survive.
      v.str.assign(r->str, r->len);
      break;
    case REDIS_REPLY_ARRAY:
      v.type = RedisValue::Array;
      v.elements.reserve(r->elements);
      for (size_t i = 0; i < r->elements; ++i) v.elements.push_back(convert(r->element[i]));
      break;
    default:
      v.type = RedisValue::Nil;
  }
  return v;
}

// Only queues the command in the connection's output buffer; the first read sends it. Each append
// therefore needs exactly one matching read. Lengths are passed along, so arguments may hold any
// bytes.
bool append(redisContext* c, const std::vector<std::string>& argv) {
  std::vector<const char*> ptrs;
  std::vector<size_t> lens;
  ptrs.reserve(argv.size());
  lens.reserve(argv.size());
  for (const std::string& a : argv) {
    ptrs.push_back(a.data());
    lens.push_back(a.size());
  }
  return redisAppendCommandArgv(c, static_cast<int>(argv.size()), ptrs.data(), lens.data()) == REDIS_OK;
}

std::vector<std::string> withHead(const std::string& a, const std::string& b, const std::vector<std::string>& rest) {
  std::vector<std::string> out;
  out.reserve(rest.size() + 2);
  out.push_back(a);
  out.push_back(b);
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// False means the connection failed. An error reply from Redis is a normal result here and returns
// true.
bool read(redisContext* c, RedisValue* out) {
  void* raw = nullptr;
  if (redisGetReply(c, &raw) != REDIS_OK || raw == nullptr) return false;
  *out = convert(static_cast<redisReply*>(raw));
  freeReplyObject(raw);
  return true;
}

}  // namespace

// Empty until the script has been loaded once. It returns a copy because another thread may be
// setting the value.
std::string RedisScript::sha() const {
  std::lock_guard<std::mutex> lock(mu_);
  return sha_;
}

void RedisScript::setSha(const std::string& sha) const {
  std::lock_guard<std::mutex> lock(mu_);
  sha_ = sha;
}

// Lays out the arguments as EVALSHA expects them after the hash: keys k1, k2 and argument a give
// "2", k1, k2, a. The command keeps only a pointer to the script, so the script must outlive it.
RedisCommand RedisCommand::eval(const RedisScript& s, const std::vector<std::string>& keys,
                                const std::vector<std::string>& args) {
  RedisCommand c;
  c.script = &s;
  c.argv.reserve(1 + keys.size() + args.size());
  c.argv.push_back(std::to_string(keys.size()));
  c.argv.insert(c.argv.end(), keys.begin(), keys.end());
  c.argv.insert(c.argv.end(), args.begin(), args.end());
  return c;
}

// At least one connection is allowed, since with a limit of 0 acquire would wait for ever.
RedisClient::RedisClient(std::string host, int port, int maxConnections, int timeoutMs)
    : host_(std::move(host)), port_(port), maxConnections_(maxConnections < 1 ? 1 : maxConnections),
      timeoutMs_(timeoutMs) {}

// Frees idle connections only. One that is still borrowed is not in the list, so no call may be
// running when the client is destroyed.
RedisClient::~RedisClient() {
  for (redisContext* c : idle_) redisFree(c);
}

std::string RedisClient::lastError() const {
  std::lock_guard<std::mutex> lock(mu_);
  return lastError_;
}

void RedisClient::fail(const std::string& why) {
  std::lock_guard<std::mutex> lock(mu_);
  lastError_ = why;
}

// Returns an idle connection or opens a new one, and blocks while the limit is reached. Each
// non-null result must be handed back through release exactly once.
redisContext* RedisClient::acquire() {
  {
    std::unique_lock<std::mutex> lock(mu_);
    freed_.wait(lock, [&] { return !idle_.empty() || open_ < maxConnections_; });
    if (!idle_.empty()) {
      redisContext* c = idle_.back();
      idle_.pop_back();
      return c;
    }
    // The slot is counted before connecting, so other threads cannot exceed the limit while this
    // one connects without the lock.
    ++open_;
  }
  // Splits milliseconds into seconds and microseconds: 2500 becomes 2 s and 500000 µs.
  const timeval tv{timeoutMs_ / 1000, (timeoutMs_ % 1000) * 1000};
  redisContext* c = redisConnectWithTimeout(host_.c_str(), port_, tv);
  if (c == nullptr || c->err) {
    fail("cannot connect to Redis at " + host_ + ":" + std::to_string(port_) + ": " + (c ? c->errstr : "out of memory"));
    if (c) redisFree(c);
    // Gives back the slot counted above and wakes a waiting thread, which may then try to connect
    // itself.
    release(nullptr, true);
    return nullptr;
  }
  redisSetTimeout(c, tv);
  return c;
}

// A null connection is allowed together with broken, for a connect that failed. Both branches make
// room for one caller, so one waiting thread is woken either way.
void RedisClient::release(redisContext* c, bool broken) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (broken) {
      --open_;
    } else {
      idle_.push_back(c);
    }
  }
  if (broken && c) redisFree(c);
  freed_.notify_one();
}

std::optional<std::vector<RedisValue>> RedisClient::run(const std::vector<RedisCommand>& commands) {
  redisContext* c = acquire();
  if (c == nullptr) return std::nullopt;
  // The error text lives in the context, so it is recorded before release frees it. Replies
  // already read are dropped, and commands may have run on the server even though the caller gets
  // nullopt.
  auto broken = [&](const char* what) -> std::optional<std::vector<RedisValue>> {
    fail(std::string("Redis ") + what + ": " + (c->err ? c->errstr : "connection lost"));
    release(c, true);
    return std::nullopt;
  };

  for (const RedisCommand& cmd : commands) {
    // While the hash is unknown, "0" stands in for it. It cannot match a 40-digit SHA1, so the
    // node answers NOSCRIPT and the loop below loads the script.
    const bool ok = cmd.script ? append(c, withHead("EVALSHA", cmd.script->sha().empty() ? "0" : cmd.script->sha(), cmd.argv))
                               : append(c, cmd.argv);
    if (!ok) return broken("send");
  }
  std::vector<RedisValue> replies(commands.size());
  for (RedisValue& v : replies)
    if (!read(c, &v)) return broken("read");

  // A node that does not know a script has not run it: load it and send that command again.
  for (size_t i = 0; i < commands.size(); ++i) {
    const RedisCommand& cmd = commands[i];
    if (!cmd.script || replies[i].type != RedisValue::Error || replies[i].str.rfind("NOSCRIPT", 0) != 0) continue;
    if (!append(c, {"SCRIPT", "LOAD", cmd.script->source()})) return broken("send");
    RedisValue sha;
    if (!read(c, &sha)) return broken("read");
    // If loading fails, its error reply becomes the answer for this command and the rest of the
    // batch goes on.
    if (sha.type != RedisValue::String) {
      replies[i] = sha;
      continue;
    }
    cmd.script->setSha(sha.str);
    if (!append(c, withHead("EVALSHA", sha.str, cmd.argv))) return broken("send");
    if (!read(c, &replies[i])) return broken("read");
  }
  for (const RedisValue& v : replies)
    if (v.type == RedisValue::Error) fail("Redis error: " + v.str);
  // Error replies have been read in full, so the connection is still in step and can be used
  // again.
  release(c, false);
  return replies;
}

std::optional<RedisValue> RedisClient::run(const RedisCommand& command) {
  auto replies = run(std::vector<RedisCommand>{command});
  if (!replies) return std::nullopt;
  return std::move(replies->front());
}

}  // namespace server
