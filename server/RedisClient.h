#pragma once
// A small synchronous client of one Redis node over hiredis: a pool of connections (one per
// thread that is using it at a moment), commands sent in one round trip, Lua scripts by their
// SHA1 with a fallback to the full source when the node has forgotten them (after a restart).
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct redisContext;

namespace server {

struct RedisValue {
  enum Type { Nil, Integer, String, Array, Error, Status };
  Type type = Nil;
  long long integer = 0;
  std::string str;  // String, Error, Status
  std::vector<RedisValue> elements;

  bool isNil() const { return type == Nil; }
};

class RedisScript {
 public:
  explicit RedisScript(std::string source) : source_(std::move(source)) {}
  const std::string& source() const { return source_; }
  std::string sha() const;
  void setSha(const std::string& sha) const;

 private:
  std::string source_;
  mutable std::mutex mu_;
  mutable std::string sha_;
};

struct RedisCommand {
  std::vector<std::string> argv;  // a command, or for a script: numkeys, keys..., args...
  const RedisScript* script = nullptr;

  static RedisCommand of(std::vector<std::string> argv) { return {std::move(argv), nullptr}; }
  static RedisCommand eval(const RedisScript& s, const std::vector<std::string>& keys,
                           const std::vector<std::string>& args);
};

class RedisClient {
 public:
  RedisClient(std::string host, int port, int maxConnections, int timeoutMs = 2000);
  ~RedisClient();
  RedisClient(const RedisClient&) = delete;
  RedisClient& operator=(const RedisClient&) = delete;

  // Sends every command, then reads every reply: one round trip. nullopt when the connection
  // failed (the connection is dropped and the next call makes a new one). Error replies are values.
  // A script the node did not know is loaded and sent again after the rest of the batch, so a
  // batch must not depend on the order of a script and the commands after it.
  std::optional<std::vector<RedisValue>> run(const std::vector<RedisCommand>& commands);
  std::optional<RedisValue> run(const RedisCommand& command);

  std::string lastError() const;

 private:
  redisContext* acquire();
  void release(redisContext* c, bool broken);
  void fail(const std::string& why);

  std::string host_;
  int port_;
  int maxConnections_;
  int timeoutMs_;
  mutable std::mutex mu_;
  std::condition_variable freed_;
  std::vector<redisContext*> idle_;
  int open_ = 0;
  std::string lastError_;
};

}  // namespace server
