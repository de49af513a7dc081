#pragma once
// Opens the two stores of a backend: SQLite (boards and accounts in one file) or Redis.
#include <memory>
#include <string>

#include "boards/BoardStore.h"
#include "server/AccountStore.h"

namespace server {

class RedisClient;

struct Storage {
  std::unique_ptr<boards::BoardStore> boards;
  std::unique_ptr<AccountStore> accounts;
  std::shared_ptr<RedisClient> redis;  // shared by both stores with Redis
  std::string description;             // for the start-up line
  std::string warning;                 // something recovered at open (a file moved aside)
  std::string error;                   // empty when both stores are open
};

Storage openSqliteStorage(const std::string& path);
// `connections`: at most this many connections to Redis (one per busy worker thread).
Storage openRedisStorage(const std::string& host, int port, int connections, const std::string& prefix = "gb:");

}  // namespace server
