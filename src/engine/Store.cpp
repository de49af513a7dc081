/*
 * Keeps named integers in a SQLite table and makes sure the file is usable before anything reads
 * or writes it. open() runs openFile() on the path; if that fails and something exists there, the
 * file is renamed and openFile() runs once more on the freed path. openFile() checks the file,
 * sets its journal rules and prepares four statements, which the accessors then step and reset on
 * each call. A null db_ means closed, and the accessors test it first, so a failed openFile() must
 * be followed by closeDb().
 */
#include "engine/Store.h"

#include <sqlite3.h>

#include <cctype>
#include <ctime>
#include <filesystem>
#include <limits>
#include <system_error>

#include "engine/Log.h"

namespace eng {

namespace fs = std::filesystem;

namespace {

// The companions SQLite may keep beside a database; they belong to it and move with it.
constexpr const char* kCompanionSuffixes[] = {"-journal", "-wal", "-shm"};

// Resolution is one second, so two calls within the same second give the same text; open()
// therefore still has to probe for a free name.
std::string utcStamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%S", &tm);
  return buf;
}

// Links are not followed, so a dangling link counts as existing and its name as taken. A lookup
// that fails counts as absent instead of throwing.
bool exists(const std::string& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// Runs a statement that may return rows, ignoring them. False with the reason on failure.
bool execute(sqlite3* db, const char* sql, std::string* whyNot) {
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
  if (rc == SQLITE_OK) return true;
  *whyNot = std::string(sql) + ": " + (err ? err : sqlite3_errstr(rc));
  // The message was allocated by SQLite, so it goes back through sqlite3_free, and only after its
  // text has been copied into whyNot.
  sqlite3_free(err);
  return false;
}

// Steps a prepared one-column query and collects the text of every row.
bool queryTexts(sqlite3* db, const char* sql, std::vector<std::string>* out, std::string* whyNot) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
  if (rc != SQLITE_OK) {
    *whyNot = std::string(sql) + ": " + sqlite3_errmsg(db);
    return false;
  }
  // The text pointer is valid only until the next step, so each row is copied at once. A NULL
  // becomes an empty string.
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    const unsigned char* t = sqlite3_column_text(st, 0);
    out->push_back(t ? reinterpret_cast<const char*>(t) : "");
  }
  // The message is read before finalize, while the failed step is still the connection's latest
  // error. Rows collected before a failure stay in out.
  if (rc != SQLITE_DONE) *whyNot = std::string(sql) + ": " + sqlite3_errmsg(db);
  sqlite3_finalize(st);
  return rc == SQLITE_DONE;
}

// kv must be exactly (key TEXT PRIMARY KEY, value INTEGER NOT NULL-compatible); anything else is
// not ours and must not be written into.
bool kvSchemaMatches(sqlite3* db, bool* present, std::string* whyNot) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA table_info(kv)", -1, &st, nullptr) != SQLITE_OK) {
    *whyNot = std::string("PRAGMA table_info(kv): ") + sqlite3_errmsg(db);
    return false;
  }
  int columns = 0;
  bool keyOk = false, valueOk = false;
  int rc;
  // table_info gives one row per column: 1 is the name, 2 the declared type, 5 the 1-based place
  // in the primary key, or 0 outside it. A missing table gives no rows rather than an error, which
  // is how *present becomes false.
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    ++columns;
    std::string name = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    std::string type = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
    // The declared type comes back as it was written, so "integer" has to match too. The unsigned
    // char cast is needed because toupper is undefined for negative values.
    for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    int pk = sqlite3_column_int(st, 5);
    if (name == "key" && type == "TEXT" && pk == 1) keyOk = true;
    if (name == "value" && type == "INTEGER" && pk == 0) valueOk = true;
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) {
    *whyNot = std::string("PRAGMA table_info(kv): ") + sqlite3_errmsg(db);
    return false;
  }
  *present = columns > 0;
  // The count matters as well as the two flags: a table with good key and value columns plus a
  // third one has columns == 3 and is refused.
  if (*present && !(columns == 2 && keyOk && valueOk)) {
    *whyNot = "table kv does not have the columns (key TEXT PRIMARY KEY, value INTEGER)";
    return false;
  }
  return true;
}

}  // namespace

Store::~Store() { close(); }

Store& Store::global() {
  static Store s;
  return s;
}

// On failure this leaves db_ and any statements already prepared as they are; the caller cleans up
// with closeDb(). The checks come before the first statement that may change the file, so a
// database refused by them is not converted or given a kv table.
bool Store::openFile(std::string* whyNot) {
  int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    *whyNot = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    return false;
  }
  // Must be set before the first read, which is already the point where another connection's lock
  // can be met.
  sqlite3_busy_timeout(db_, busyTimeoutMs_);
  // SQLite opens lazily: the first read below is what finds a file that is not a database at all.
  // The full check, not quick_check: the store holds a handful of rows, and only the full check
  // sees a key index that disagrees with its table.
  std::vector<std::string> check;
  if (!queryTexts(db_, "PRAGMA integrity_check", &check, whyNot)) return false;
  if (check.empty() || check.front() != "ok") {
    *whyNot = "integrity_check: " + (check.empty() ? std::string("no answer") : check.front());
    return false;
  }
  // SQLite may fall back to a read-only connection when a read-write open is not permitted, so a
  // successful open does not prove that writes will work.
  if (sqlite3_db_readonly(db_, "main") == 1) {
    *whyNot = "the file cannot be written";
    return false;
  }
  bool kvPresent = false;
  if (!kvSchemaMatches(db_, &kvPresent, whyNot)) return false;
  // No kv table is fine only in a database without other tables, as a newly created file is;
  // SQLite's own tables are not counted.
  if (!kvPresent) {
    std::vector<std::string> tables;
    if (!queryTexts(db_, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'", &tables,
                    whyNot))
      return false;
    if (!tables.empty()) {
      *whyNot = "it holds other tables (" + tables.front() + ", ...) and no kv table";
      return false;
    }
  }
  // A rollback journal keeps the store one file at rest; FULL syncs the journal and the database
  // before a write counts as done.
  if (!execute(db_, "PRAGMA journal_mode=DELETE", whyNot)) return false;
  if (!execute(db_, "PRAGMA synchronous=FULL", whyNot)) return false;
  if (!execute(db_, "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, value INTEGER NOT NULL)", whyNot))
    return false;

  struct {
    sqlite3_stmt** stmt;
    const char* sql;
  } statements[] = {
      {&getStmt_, "SELECT value FROM kv WHERE key = ?1"},
      {&setStmt_, "INSERT INTO kv(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value"},
      {&removeStmt_, "DELETE FROM kv WHERE key = ?1"},
      {&keysStmt_, "SELECT key FROM kv ORDER BY key"},
  };
  // Preparing compiles against the existing schema, so this has to follow the CREATE TABLE above.
  // The persistent flag tells SQLite that the statements will be kept and reused.
  for (auto& s : statements) {
    if (sqlite3_prepare_v3(db_, s.sql, -1, SQLITE_PREPARE_PERSISTENT, s.stmt, nullptr) != SQLITE_OK) {
      *whyNot = std::string(s.sql) + ": " + sqlite3_errmsg(db_);
      return false;
    }
  }
  return true;
}

// Statements are finalized before their connection closes. Finalizing null does nothing and each
// pointer is nulled, so this works after a half-finished openFile() and when called twice.
void Store::closeDb() {
  for (sqlite3_stmt** s : {&getStmt_, &setStmt_, &removeStmt_, &keysStmt_}) {
    sqlite3_finalize(*s);
    *s = nullptr;
  }
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

bool Store::open(const std::string& path) {
  close();
  path_ = path;
  recovered_ = false;
  movedAside_.clear();
  if (path.empty()) {
    Log::error("Store: no file path given; running without a store");
    return false;
  }

  std::error_code ec;
  const fs::path parent = fs::path(path).parent_path();
  if (!parent.empty() && !fs::exists(parent, ec)) {
    fs::create_directories(parent, ec);
    if (ec) {
      Log::error("Store: cannot create the directory '" + parent.string() + "' (" + ec.message() +
                 "); running without a store");
      return false;
    }
  }
  if (exists(path) && !fs::is_regular_file(path, ec)) {
    // A directory or device at the path is nothing we may move or open.
    Log::error("Store: '" + path + "' is not a regular file; running without a store");
    return false;
  }

  std::string whyNot;
  if (openFile(&whyNot)) return true;
  closeDb();

  // With nothing at the path there is no bad file to move, so a second attempt would meet the same
  // obstacle.
  if (!exists(path)) {
    Log::error("Store: cannot create '" + path + "' (" + whyNot + "); running without a store");
    return false;
  }

  const std::string base = path + ".corrupt-" + utcStamp();
  std::string aside = base;
  // If base is taken the next tries are base-2, then base-3, so an earlier file that was set aside
  // is not overwritten.
  for (int n = 2; exists(aside); ++n) aside = base + "-" + std::to_string(n);
  fs::rename(path, aside, ec);
  if (ec) {
    Log::error("Store: '" + path + "' is not a readable store (" + whyNot + ") and cannot be moved to '" + aside +
               "' (" + ec.message() + "); running without a store");
    return false;
  }
  for (const char* suffix : kCompanionSuffixes) {
    const std::string companion = path + suffix;
    // A stale journal beside the fresh file would be replayed into it: it must go with its database.
    if (exists(companion)) fs::rename(companion, aside + suffix, ec);
  }
  // Set before the second attempt, so both fields still tell where the old file went even if the
  // fresh store cannot be made.
  recovered_ = true;
  movedAside_ = aside;
  Log::error("Store: '" + path + "' is not a readable store (" + whyNot + "); moved it aside to '" + aside +
             "' and started a fresh store");

  whyNot.clear();
  if (openFile(&whyNot)) return true;
  closeDb();
  Log::error("Store: cannot create a fresh store at '" + path + "' (" + whyNot + "); running without a store");
  return false;
}

void Store::close() { closeDb(); }

// Tests only that a row exists, whatever its value's type, so it can be true for a key whose get()
// returns the fallback.
bool Store::has(const std::string& key) const {
  if (!db_) return false;
  sqlite3_bind_text(getStmt_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  int rc = sqlite3_step(getStmt_);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE)
    Log::error("Store: cannot read '" + key + "' from '" + path_ + "': " + sqlite3_errmsg(db_));
  // The reset ends the read and lets the statement, shared with get(), be bound again. It comes
  // after the error message has been fetched.
  sqlite3_reset(getStmt_);
  sqlite3_clear_bindings(getStmt_);
  return rc == SQLITE_ROW;
}

int32_t Store::get(const std::string& key, int32_t fallback) const {
  if (!db_) return fallback;
  sqlite3_bind_text(getStmt_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  int32_t result = fallback;
  int rc = sqlite3_step(getStmt_);
  if (rc == SQLITE_ROW) {
    // The type must be read before the value: reading converts it.
    const bool isInteger = sqlite3_column_type(getStmt_, 0) == SQLITE_INTEGER;
    const sqlite3_int64 v = sqlite3_column_int64(getStmt_, 0);
    // SQLite integers are 64-bit: 3000000000 is above the limit of 2147483647, so it yields the
    // fallback instead of a wrapped number.
    if (isInteger && v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) {
      result = static_cast<int32_t>(v);
    } else {
      Log::warning("Store: the value of '" + key + "' in '" + path_ + "' is not a 32-bit integer; using " +
                   std::to_string(fallback));
    }
  } else if (rc != SQLITE_DONE) {
    Log::error("Store: cannot read '" + key + "' from '" + path_ + "': " + sqlite3_errmsg(db_));
  }
  sqlite3_reset(getStmt_);
  sqlite3_clear_bindings(getStmt_);
  return result;
}

void Store::set(const std::string& key, int32_t value) {
  if (!db_) return;
  sqlite3_bind_text(setStmt_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int64(setStmt_, 2, value);
  // No transaction is open around the step, so SQLite commits the insert or update by itself
  // before reporting SQLITE_DONE.
  if (sqlite3_step(setStmt_) != SQLITE_DONE)
    Log::error("Store: cannot write '" + key + "' to '" + path_ + "': " + sqlite3_errmsg(db_));
  sqlite3_reset(setStmt_);
  sqlite3_clear_bindings(setStmt_);
}

void Store::remove(const std::string& key) {
  if (!db_) return;
  sqlite3_bind_text(removeStmt_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  // Deleting a key that is absent also ends in SQLITE_DONE, so it passes silently.
  if (sqlite3_step(removeStmt_) != SQLITE_DONE)
    Log::error("Store: cannot remove '" + key + "' from '" + path_ + "': " + sqlite3_errmsg(db_));
  sqlite3_reset(removeStmt_);
  sqlite3_clear_bindings(removeStmt_);
}

std::vector<std::string> Store::keys() const {
  std::vector<std::string> out;
  if (!db_) return out;
  int rc;
  while ((rc = sqlite3_step(keysStmt_)) == SQLITE_ROW) {
    const char* t = reinterpret_cast<const char*>(sqlite3_column_text(keysStmt_, 0));
    // The length is asked for after the text, since fetching the text may convert the value; using
    // it keeps keys with embedded zero bytes whole.
    out.emplace_back(t, static_cast<size_t>(sqlite3_column_bytes(keysStmt_, 0)));
  }
  if (rc != SQLITE_DONE) Log::error("Store: cannot list the keys of '" + path_ + "': " + sqlite3_errmsg(db_));
  sqlite3_reset(keysStmt_);
  return out;
}

}  // namespace eng
