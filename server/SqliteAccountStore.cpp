/*
 * Keeps accounts and sign-in tokens in SQLite and rate-limit buckets in memory, behind the
 * AccountStore interface. openSqliteAccountStore opens the existing file, creates the tables and
 * prepares one statement for each Stmt entry, then hands connection and statements to the store.
 * Changes run as a body inside write(), which commits or rolls back, and done() turns result codes
 * into success or a stored message. mu_ serializes use of the connection; the buckets have a lock
 * of their own.
 */
#include "server/SqliteAccountStore.h"

#include "boards/SqliteStatement.h"

#include <sqlite3.h>

#include <array>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace server {

namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS server_accounts(player TEXT PRIMARY KEY NOT NULL, device TEXT NOT NULL UNIQUE,
                                           created_ms INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS server_tokens(selector TEXT PRIMARY KEY NOT NULL, verifier TEXT NOT NULL,
                                         player TEXT NOT NULL, expires_ms INTEGER NOT NULL) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS server_tokens_by_player ON server_tokens(player);
)sql";

// Indexes both kSql and st_, so the entries must stay in the order of the SQL texts; kStmtCount
// stays last because it sizes the arrays.
enum Stmt {
  kBegin,
  kCommit,
  kRollback,
  kDeviceOwner,
  kIdUsed,
  kInsertAccount,
  kInsertToken,
  kGetToken,
  kDeleteToken,
  kDeleteTokensOf,
  kDeleteAccount,
  kPurgeTokens,
  kPing,
  kStmtCount
};

// BEGIN IMMEDIATE takes the write lock at the start, so what a transaction reads cannot be changed
// by another connection before it writes.
constexpr std::array<const char*, kStmtCount> kSql = {
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    "SELECT player FROM server_accounts WHERE device = ?1",
    "SELECT 1 FROM server_accounts WHERE player = ?1",
    "INSERT INTO server_accounts(player, device, created_ms) VALUES(?1, ?2, ?3)",
    "INSERT OR REPLACE INTO server_tokens(selector, verifier, player, expires_ms) VALUES(?1, ?2, ?3, ?4)",
    "SELECT player, verifier, expires_ms FROM server_tokens WHERE selector = ?1",
    "DELETE FROM server_tokens WHERE selector = ?1",
    "DELETE FROM server_tokens WHERE player = ?1",
    "DELETE FROM server_accounts WHERE player = ?1",
    "DELETE FROM server_tokens WHERE expires_ms <= ?1",
    "SELECT 1",
};

// Expired tokens are swept at most this often, on a sign-in.
constexpr int64_t kPurgeEveryMs = 3600 * 1000;
// The rate-limit map is swept of full buckets when it has grown by this many.
constexpr size_t kBucketSweep = 4096;

using boards::Use;

class SqliteAccountStore final : public AccountStore {
 public:
  SqliteAccountStore(sqlite3* db, std::array<sqlite3_stmt*, kStmtCount> st) : db_(db), st_(st) {}
  ~SqliteAccountStore() override {
    for (sqlite3_stmt* s : st_) sqlite3_finalize(s);
    sqlite3_close_v2(db_);
  }
  SqliteAccountStore(const SqliteAccountStore&) = delete;
  SqliteAccountStore& operator=(const SqliteAccountStore&) = delete;

  // Three outcomes share one transaction: a known device gets its existing player id, a candidate
  // id already in use sets idTaken and writes nothing, and otherwise a new account is inserted.
  // The device is looked up first, so a returning device keeps its account whatever candidate is
  // offered. nullopt means the database failed.
  std::optional<DeviceClaim> claimDevice(const std::string& deviceHash, const std::string& candidateId,
                                         int64_t nowMs) override {
    std::lock_guard<std::mutex> lock(mu_);
    DeviceClaim claim;
    const bool ok = write([&] {
      {
        Use q(st_[kDeviceOwner]);
        q.bind(1, deviceHash);
        const int rc = q.step();
        if (rc == SQLITE_ROW) {
          claim.playerId = q.text(0);
          return true;
        }
        if (!done(rc, "device")) return false;
      }
      {
        Use q(st_[kIdUsed]);
        q.bind(1, candidateId);
        const int rc = q.step();
        if (rc == SQLITE_ROW) {
          claim.idTaken = true;
          return true;
        }
        if (!done(rc, "account id")) return false;
      }
      if (!done(Use(st_[kInsertAccount]).bind(1, candidateId).bind(2, deviceHash).bind(3, nowMs).step(), "account"))
        return false;
      claim.playerId = candidateId;
      claim.created = true;
      return true;
    });
    // claim may already be filled when the commit fails, so it is dropped.
    if (!ok) return std::nullopt;
    return claim;
  }

  bool putToken(const std::string& selector, const TokenRecord& r, int64_t nowMs) override {
    std::lock_guard<std::mutex> lock(mu_);
    return write([&] {
      // lastPurgeMs_ starts at 0, so the first sign-in after a start normally sweeps. After a
      // sweep at 10000000 the next is due at 13600000; a clock set back below the last sweep also
      // triggers one, or sweeping would stall until the clock caught up.
      if (nowMs - lastPurgeMs_ >= kPurgeEveryMs || nowMs < lastPurgeMs_) {
        if (!done(Use(st_[kPurgeTokens]).bind(1, nowMs).step(), "purge")) return false;
        lastPurgeMs_ = nowMs;
      }
      return done(Use(st_[kInsertToken]).bind(1, selector).bind(2, r.verifier).bind(3, r.playerId).bind(4, r.expiresMs).step(),
                  "token");
    });
  }

  // Expiry is not checked here: a token past expires_ms but not yet swept is still Found, so the
  // caller must compare expiresMs.
  Lookup token(const std::string& selector, TokenRecord* out) override {
    std::lock_guard<std::mutex> lock(mu_);
    Use q(st_[kGetToken]);
    q.bind(1, selector);
    const int rc = q.step();
    if (rc == SQLITE_ROW) {
      out->playerId = q.text(0);
      out->verifier = q.text(1);
      out->expiresMs = q.integer(2);
      return Lookup::Found;
    }
    return done(rc, "token") ? Lookup::Missing : Lookup::Failed;
  }

  bool revokeToken(const std::string& selector) override {
    std::lock_guard<std::mutex> lock(mu_);
    return write([&] { return done(Use(st_[kDeleteToken]).bind(1, selector).step(), "revoke"); });
  }

  bool deleteAccount(const std::string& playerId) override {
    std::lock_guard<std::mutex> lock(mu_);
    const bool ok = write([&] {
      return done(Use(st_[kDeleteTokensOf]).bind(1, playerId).step(), "delete tokens") &&
             done(Use(st_[kDeleteAccount]).bind(1, playerId).step(), "delete account");
    });
    if (ok) {
      // Taken while mu_ is held. Code holding bucketMu_ must therefore not lock mu_, or two
      // threads could deadlock.
      std::lock_guard<std::mutex> b(bucketMu_);
      buckets_.erase(playerId);
    }
    return ok;
  }

  std::optional<int64_t> takeReport(const std::string& playerId, int64_t nowMs, const RateLimit& limit) override {
    std::lock_guard<std::mutex> lock(bucketMu_);
    // Sweeping visits the whole map, so the threshold moves with what is left: if 1000 buckets
    // remain, the next sweep waits for 5096.
    if (buckets_.size() >= sweepAt_) {
      for (auto it = buckets_.begin(); it != buckets_.end();) {
        if (it->second.full(nowMs, limit)) it = buckets_.erase(it);
        else ++it;
      }
      sweepAt_ = buckets_.size() + kBucketSweep;
    }
    return buckets_[playerId].take(nowMs, limit);
  }

  bool healthy() override {
    std::lock_guard<std::mutex> lock(mu_);
    Use q(st_[kPing]);
    return q.step() == SQLITE_ROW;
  }

  std::string lastError() const override {
    std::lock_guard<std::mutex> lock(mu_);
    return lastError_;
  }

 private:
  // Call it before any other use of db_: sqlite3_errmsg describes the most recent call.
  bool done(int rc, const char* what) {
    if (rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
    lastError_ = std::string(what) + ": " + sqlite3_errmsg(db_);
    return false;
  }

  // One transaction, committed (synchronous FULL: on disk) before it returns.
  template <typename Body>
  bool write(Body body) {
    if (!done(Use(st_[kBegin]).step(), "begin")) return false;
    if (body() && done(Use(st_[kCommit]).step(), "commit")) return true;
    // SQLite ends the transaction itself on some errors, and a ROLLBACK would then fail. Its
    // result bypasses done() so that lastError_ keeps the original cause.
    if (sqlite3_get_autocommit(db_) == 0) Use(st_[kRollback]).step();
    return false;
  }

  mutable std::mutex mu_;
  sqlite3* db_;
  std::array<sqlite3_stmt*, kStmtCount> st_;
  std::string lastError_;
  int64_t lastPurgeMs_ = 0;

  std::mutex bucketMu_;
  std::unordered_map<std::string, TokenBucket> buckets_;
  size_t sweepAt_ = kBucketSweep;
};

}  // namespace

SqliteAccountsOpen openSqliteAccountStore(const std::string& path) {
  SqliteAccountsOpen out;
  sqlite3* db = nullptr;
  // No CREATE: the board store made the file, and a missing one means something is wrong.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the message and must be closed; it
    // is null only when memory ran out.
    out.error = std::string("cannot open '") + path + "': " + (db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close_v2(db);
    return out;
  }
  sqlite3_busy_timeout(db, 5000);
  char* err = nullptr;
  const std::string setup = std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; BEGIN IMMEDIATE;") +
                            kSchema + "COMMIT;";
  if (sqlite3_exec(db, setup.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    out.error = std::string("cannot create the account tables in '") + path + "': " + (err ? err : sqlite3_errmsg(db));
    sqlite3_free(err);
    sqlite3_close_v2(db);
    return out;
  }
  // Zeroed so that the cleanup after a failed prepare can finalize every slot: finalizing null
  // does nothing.
  std::array<sqlite3_stmt*, kStmtCount> st{};
  for (size_t i = 0; i < kStmtCount; ++i) {
    if (sqlite3_prepare_v3(db, kSql[i], -1, SQLITE_PREPARE_PERSISTENT, &st[i], nullptr) != SQLITE_OK) {
      out.error = std::string("cannot prepare the account statements: ") + sqlite3_errmsg(db);
      for (sqlite3_stmt* s : st) sqlite3_finalize(s);
      sqlite3_close_v2(db);
      return out;
    }
  }
  out.store = std::make_unique<SqliteAccountStore>(db, st);
  return out;
}

}  // namespace server
