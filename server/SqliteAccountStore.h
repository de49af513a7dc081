#pragma once
// Accounts in the server's SQLite file, in tables of their own beside the boards' (a separate
// connection; WAL lets the two interleave). The file must already be a board file: open the board
// store first, since it refuses a file that holds tables it does not know and is not its own.
// Rate-limit buckets live in this process's memory: a SQLite file serves one process anyway.
#include <memory>
#include <string>

#include "server/AccountStore.h"

namespace server {

struct SqliteAccountsOpen {
  std::unique_ptr<AccountStore> store;
  std::string error;
};

SqliteAccountsOpen openSqliteAccountStore(const std::string& path);

}  // namespace server
