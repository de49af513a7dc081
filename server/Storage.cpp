/*
 * Opens both stores of the chosen backend and reports failure through Storage::error, which
 * callers must check before using the stores.
 */
#include "server/Storage.h"

#include "server/RedisAccountStore.h"
#include "server/RedisBoardStore.h"
#include "server/RedisClient.h"
#include "server/SqliteAccountStore.h"

namespace server {

Storage openSqliteStorage(const std::string& path) {
  Storage s;
  // The board store first: it makes the file its own, and refuses one holding only other tables.
  boards::OpenResult b = boards::openSqliteBoardStore(path);
  if (!b.store) {
    s.error = b.error;
    return s;
  }
  // A store together with movedAside means the open recovered, and b.error is then a notice, not a
  // failure.
  if (!b.movedAside.empty()) s.warning = b.error;
  SqliteAccountsOpen a = openSqliteAccountStore(path);
  if (!a.store) {
    s.error = a.error;
    return s;
  }
  s.boards = std::move(b.store);
  s.accounts = std::move(a.store);
  s.description = "SQLite file " + path;
  return s;
}

Storage openRedisStorage(const std::string& host, int port, int connections, const std::string& prefix) {
  Storage s;
  s.redis = std::make_shared<RedisClient>(host, port, connections);
  s.boards = makeRedisBoardStore(s.redis, prefix);
  s.accounts = makeRedisAccountStore(s.redis, prefix);
  s.description = "Redis at " + host + ":" + std::to_string(port);
  // The stores stay set even when this check fails, so error, not a null pointer, marks the
  // failure.
  if (!s.accounts->healthy()) s.error = s.accounts->lastError();
  return s;
}

}  // namespace server
