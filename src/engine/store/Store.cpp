#include "engine/store/Store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cctype>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <limits>
#include <system_error>

#include "engine/core/Log.h"
#include "engine/store/SqliteMemory.h"

namespace eng {

namespace fs = std::filesystem;

namespace {

// The companions SQLite may keep beside a database; they belong to it and move with it.
constexpr const char* kCompanionSuffixes[] = {"-journal", "-wal", "-shm"};

std::string utcStamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%S", &tm);
  return buf;
}

bool exists(const std::string& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

uintmax_t sizeOf(const std::string& p) {
  std::error_code ec;
  const uintmax_t n = fs::file_size(p, ec);
  return ec ? 0 : n;
}

std::string parentOf(const std::string& p) {
  const fs::path parent = fs::path(p).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

// A rename or a new file is lasting only once its directory is synced too.
void syncPath(const std::string& p) {
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

int primary(int rc) { return rc & 0xff; }
bool isBusy(int rc) { return primary(rc) == SQLITE_BUSY || primary(rc) == SQLITE_LOCKED; }
// Faults of the machine rather than of the file (a disk error, no memory, no permission): they say
// nothing about whether the file is a store, so it must not be put aside for them.
bool isEnvironmentFault(int rc) {
  switch (primary(rc)) {
    case SQLITE_IOERR: case SQLITE_CANTOPEN: case SQLITE_NOMEM: case SQLITE_PERM: case SQLITE_AUTH:
    case SQLITE_FULL: case SQLITE_READONLY: case SQLITE_INTERRUPT: case SQLITE_NOLFS:
      return true;
    default:
      return false;
  }
}

// Runs a statement that may return rows, ignoring them. The SQLite result code; the reason on failure.
int execute(sqlite3* db, const char* sql, std::string* whyNot) {
  char* err = nullptr;
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
  if (rc != SQLITE_OK) *whyNot = std::string(sql) + ": " + (err ? err : sqlite3_errstr(rc));
  sqlite3_free(err);
  return rc;
}

// Steps a one-column query and collects the text of every row. SQLITE_OK when every row was read.
int queryTexts(sqlite3* db, const char* sql, std::vector<std::string>* out, std::string* whyNot) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
  if (rc != SQLITE_OK) {
    *whyNot = std::string(sql) + ": " + sqlite3_errmsg(db);
    sqlite3_finalize(st);
    return rc;
  }
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    const unsigned char* t = sqlite3_column_text(st, 0);
    out->push_back(t ? reinterpret_cast<const char*>(t) : "");
  }
  if (rc != SQLITE_DONE) *whyNot = std::string(sql) + ": " + sqlite3_errmsg(db);
  sqlite3_finalize(st);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// kv must be exactly (key TEXT PRIMARY KEY, value INTEGER NOT NULL-compatible); anything else is
// not ours and must not be written into. SQLITE_OK with *matches set, or the error of the read.
int kvSchema(sqlite3* db, bool* present, bool* matches, std::string* whyNot) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, "PRAGMA table_info(kv)", -1, &st, nullptr);
  if (rc != SQLITE_OK) {
    *whyNot = std::string("PRAGMA table_info(kv): ") + sqlite3_errmsg(db);
    sqlite3_finalize(st);
    return rc;
  }
  int columns = 0;
  bool keyOk = false, valueOk = false;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    ++columns;
    const unsigned char* n = sqlite3_column_text(st, 1);
    const unsigned char* t = sqlite3_column_text(st, 2);
    std::string name = n ? reinterpret_cast<const char*>(n) : "";
    std::string type = t ? reinterpret_cast<const char*>(t) : "";
    for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const int pk = sqlite3_column_int(st, 5);
    if (name == "key" && type == "TEXT" && pk == 1) keyOk = true;
    if (name == "value" && type == "INTEGER" && pk == 0) valueOk = true;
  }
  if (rc != SQLITE_DONE) *whyNot = std::string("PRAGMA table_info(kv): ") + sqlite3_errmsg(db);
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) return rc;
  *present = columns > 0;
  *matches = !*present || (columns == 2 && keyOk && valueOk);
  if (!*matches) *whyNot = "table kv does not have the columns (key TEXT PRIMARY KEY, value INTEGER)";
  return SQLITE_OK;
}

// Reads every (key, value) row of kv by a scan of the table itself, not of its key index, so that a
// damaged index does not hide rows. Rows whose value is not a 32-bit integer are counted in *skipped.
int scanRows(sqlite3* db, Store::Entries* out, int* skipped, std::string* whyNot) {
  static const char* kSql = "SELECT key, value, typeof(value) FROM kv NOT INDEXED";
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, kSql, -1, &st, nullptr);
  if (rc != SQLITE_OK) {
    *whyNot = std::string(kSql) + ": " + sqlite3_errmsg(db);
    sqlite3_finalize(st);
    return rc;
  }
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    const char* k = reinterpret_cast<const char*>(sqlite3_column_blob(st, 0));
    std::string key = k ? std::string(k, static_cast<size_t>(sqlite3_column_bytes(st, 0))) : std::string();
    const bool isInteger = sqlite3_column_type(st, 1) == SQLITE_INTEGER;
    const sqlite3_int64 v = sqlite3_column_int64(st, 1);
    if (isInteger && v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
      out->emplace_back(std::move(key), static_cast<int32_t>(v));
    else
      ++*skipped;
  }
  if (rc != SQLITE_DONE) *whyNot = std::string(kSql) + ": " + sqlite3_errmsg(db);
  sqlite3_finalize(st);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

bool dirWritable(const std::string& path) { return ::access(parentOf(path).c_str(), W_OK) == 0; }

}  // namespace

// Whether the file and its companions were at the path before open() touched it.
struct Store::PriorFiles {
  bool existed = false;
  bool companionExisted[std::size(kCompanionSuffixes)] = {};

  static PriorFiles at(const std::string& path) {
    PriorFiles prior;
    prior.existed = exists(path);
    for (size_t i = 0; i < std::size(kCompanionSuffixes); ++i) prior.companionExisted[i] = exists(path + kCompanionSuffixes[i]);
    return prior;
  }
};

Store::~Store() { close(); }

Store& Store::global() {
  static Store s;
  return s;
}

Store::Verdict Store::openFile(bool mayCreate, std::string* whyNot) {
  const int flags = SQLITE_OPEN_READWRITE | (mayCreate ? SQLITE_OPEN_CREATE : 0);
  const int rc = sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    *whyNot = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    return Verdict::CannotOpen;
  }
  sqlite3_busy_timeout(db_, busyTimeoutMs_);
  noteWritability();
  bool damaged = false;
  Verdict v = checkIntegrity(&damaged, whyNot);
  if (v != Verdict::Ok) return v;
  v = checkSchema(damaged, whyNot);
  if (v != Verdict::Ok) return v;
  if (damaged) return readDamagedRows(whyNot);
  if (!readOnly_) {
    v = prepareForWrites(whyNot);
    if (v != Verdict::Ok) return v;
  }
  if (!prepareStatements(whyNot)) return Verdict::CannotOpen;
  // Past the open, a lock held elsewhere must not freeze the game for long.
  sqlite3_busy_timeout(db_, writeWaitMs_);
  return Verdict::Ok;
}

void Store::noteWritability() {
  // SQLite opens a file read-only by itself when it may not write it (mode, owner, read-only file
  // system); a directory it may not write leaves no room for the rollback journal.
  readOnly_ = false;
  if (sqlite3_db_readonly(db_, "main") == 1) {
    readOnly_ = true;
    notWritableWhy_ = "'" + path_ + "' cannot be written";
  } else if (!dirWritable(path_)) {
    readOnly_ = true;
    notWritableWhy_ = "the directory of '" + path_ + "' cannot be written";
  }
}

// Ok when the file reads as a database; *damaged tells whether it is a damaged one.
Store::Verdict Store::checkIntegrity(bool* damaged, std::string* whyNot) {
  // SQLite opens lazily: the first read below is what finds a file that is not a database at all.
  // The full check, not quick_check: the store holds a handful of rows, and only the full check
  // sees a key index that disagrees with its table.
  std::vector<std::string> check;
  const int rc = queryTexts(db_, "PRAGMA integrity_check", &check, whyNot);
  if (isBusy(rc)) return Verdict::Busy;
  if (isEnvironmentFault(rc)) return Verdict::CannotOpen;
  if (primary(rc) == SQLITE_CORRUPT) {
    *damaged = true;
  } else if (rc != SQLITE_OK) {
    return Verdict::NotAStore;  // not a database, or one of a form SQLite cannot read
  } else if (check.empty() || check.front() != "ok") {
    *damaged = true;
    *whyNot = "integrity_check: " + (check.empty() ? std::string("no answer") : check.front());
  }
  return Verdict::Ok;
}

// Ok when the file holds the store's table or nothing at all; sets hasTable_.
Store::Verdict Store::checkSchema(bool damaged, std::string* whyNot) {
  bool present = false, matches = false;
  std::string schemaWhy;
  int rc = kvSchema(db_, &present, &matches, &schemaWhy);
  if (isBusy(rc)) return *whyNot = schemaWhy, Verdict::Busy;
  if (rc != SQLITE_OK) {
    if (!damaged) *whyNot = schemaWhy;
    return Verdict::NotAStore;
  }
  if (!matches) return *whyNot = schemaWhy, Verdict::NotAStore;
  // Nothing but kv (and its key index, an sqlite_ name): another table, a view, an index or a
  // trigger means the file is someone else's, and a trigger would even act on our writes.
  std::vector<std::string> others;
  rc = queryTexts(db_, "SELECT type || ' ' || name FROM sqlite_master WHERE name <> 'kv' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'",
                  &others, &schemaWhy);
  if (isBusy(rc)) return *whyNot = schemaWhy, Verdict::Busy;
  if (rc != SQLITE_OK) {
    if (!damaged) *whyNot = schemaWhy;
    return Verdict::NotAStore;
  }
  if (!others.empty())
    return *whyNot = "it holds more than the store's table (" + others.front() + (others.size() > 1 ? ", ...)" : ")"),
           Verdict::NotAStore;
  if (!present && damaged) return Verdict::NotAStore;
  hasTable_ = present;
  return Verdict::Ok;
}

// Keeps what a damaged file still gives in damagedRows_: Damaged, or why the rows cannot be had.
Store::Verdict Store::readDamagedRows(std::string* whyNot) {
  damagedRows_.clear();
  int skipped = 0;
  std::string scanWhy;
  const int rc = scanRows(db_, &damagedRows_, &skipped, &scanWhy);
  if (isBusy(rc)) return *whyNot = scanWhy, Verdict::Busy;
  if (rc != SQLITE_OK) {
    *whyNot += "; its rows cannot be read either (" + scanWhy + ")";
    return Verdict::NotAStore;
  }
  if (skipped > 0)
    Log::warning("Store: " + std::to_string(skipped) + " row(s) of damaged '" + path_ +
                 "' do not hold a 32-bit integer and are not carried over");
  return Verdict::Damaged;
}

Store::Verdict Store::prepareForWrites(std::string* whyNot) {
  // A rollback journal keeps the store one file at rest; FULL syncs the journal and the database
  // before a write counts as done.
  for (const char* sql : {"PRAGMA journal_mode=DELETE", "PRAGMA synchronous=FULL",
                          "CREATE TABLE IF NOT EXISTS kv(key TEXT PRIMARY KEY, value INTEGER NOT NULL)"}) {
    const int rc = execute(db_, sql, whyNot);
    if (isBusy(rc)) return Verdict::Busy;
    if (rc != SQLITE_OK) return Verdict::CannotWrite;
  }
  hasTable_ = true;
  return Verdict::Ok;
}

bool Store::prepareStatements(std::string* whyNot) {
  if (!hasTable_) return true;
  struct {
    sqlite3_stmt** stmt;
    const char* sql;
  } statements[] = {
      {&getStmt_, "SELECT value FROM kv WHERE key = ?1"},
      {&setStmt_, "INSERT INTO kv(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value"},
      {&removeStmt_, "DELETE FROM kv WHERE key = ?1"},
      {&keysStmt_, "SELECT key FROM kv ORDER BY key"},
      {&allStmt_, "SELECT key, value FROM kv"},
      {&beginStmt_, "BEGIN IMMEDIATE"},
      {&commitStmt_, "COMMIT"},
      {&rollbackStmt_, "ROLLBACK"},
  };
  for (auto& s : statements) {
    if (sqlite3_prepare_v3(db_, s.sql, -1, SQLITE_PREPARE_PERSISTENT, s.stmt, nullptr) != SQLITE_OK) {
      *whyNot = std::string(s.sql) + ": " + sqlite3_errmsg(db_);
      return false;
    }
  }
  return true;
}

void Store::closeDb() {
  for (sqlite3_stmt** s : {&getStmt_, &setStmt_, &removeStmt_, &keysStmt_, &allStmt_, &beginStmt_, &commitStmt_, &rollbackStmt_}) {
    sqlite3_finalize(*s);
    *s = nullptr;
  }
  for (sqlite3_stmt*& s : batchStmts_) {
    sqlite3_finalize(s);
    s = nullptr;
  }
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
  hasTable_ = false;
}

bool Store::moveAside(const std::string& whyNot) {
  std::error_code ec;
  const std::string base = path_ + ".corrupt-" + utcStamp();
  std::string aside = base;
  for (int n = 2; exists(aside); ++n) aside = base + "-" + std::to_string(n);
  fs::rename(path_, aside, ec);
  if (ec) {
    notWritableWhy_ = "'" + path_ + "' is not a readable store and cannot be moved aside (" + ec.message() + ")";
    Log::error("Store: '" + path_ + "' is not a readable store (" + whyNot + ") and cannot be moved to '" + aside +
               "' (" + ec.message() + "); running without a store");
    return false;
  }
  for (const char* suffix : kCompanionSuffixes) {
    const std::string companion = path_ + suffix;
    // A stale journal beside the fresh file would be replayed into it: it must go with its database.
    if (exists(companion)) fs::rename(companion, aside + suffix, ec);
  }
  syncPath(parentOf(path_));
  recovered_ = true;
  movedAside_ = aside;
  Log::error("Store: '" + path_ + "' is not a readable store (" + whyNot + "); moved it aside to '" + aside +
             "' and started a fresh store");
  return true;
}

// Builds the fresh store beside the damaged one and renames it over it, so that at every moment
// the path holds either the damaged file (still readable) or the repaired one.
bool Store::recoverInto(const Entries& rows, const std::string& whyDamaged) {
  std::error_code ec;
  const std::string tmp = path_ + ".recovering";
  auto dropTmp = [&] {
    fs::remove(tmp, ec);
    fs::remove(tmp + "-journal", ec);
  };
  auto fail = [&](const std::string& why) {
    dropTmp();
    Log::error("Store: '" + path_ + "' is damaged (" + whyDamaged + ") and could not be repaired (" + why + ")");
    return false;
  };
  dropTmp();  // left over from an attempt that was cut short

  sqlite3* db = nullptr;
  std::string why;
  bool ok = sqlite3_open_v2(tmp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
  if (!ok) why = db ? sqlite3_errmsg(db) : "cannot create '" + tmp + "'";
  for (const char* sql : {"PRAGMA journal_mode=DELETE", "PRAGMA synchronous=FULL",
                          "CREATE TABLE kv(key TEXT PRIMARY KEY, value INTEGER NOT NULL)", "BEGIN"})
    ok = ok && execute(db, sql, &why) == SQLITE_OK;
  sqlite3_stmt* ins = nullptr;
  ok = ok && sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO kv(key, value) VALUES(?1, ?2)", -1, &ins, nullptr) == SQLITE_OK;
  for (const auto& [key, value] : rows) {
    if (!ok) break;
    sqlite3_bind_text(ins, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(ins, 2, value);
    ok = sqlite3_step(ins) == SQLITE_DONE;
    if (!ok) why = sqlite3_errmsg(db);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  ok = ok && execute(db, "COMMIT", &why) == SQLITE_OK;
  sqlite3_close_v2(db);
  if (!ok) return fail(why);

  const std::string base = path_ + ".corrupt-" + utcStamp();
  std::string aside = base;
  for (int n = 2; exists(aside); ++n) aside = base + "-" + std::to_string(n);
  fs::copy_file(path_, aside, fs::copy_options::none, ec);
  if (ec) return fail("cannot copy it to '" + aside + "': " + ec.message());
  syncPath(aside);
  for (const char* suffix : kCompanionSuffixes)
    if (exists(path_ + suffix)) fs::rename(path_ + suffix, aside + suffix, ec);
  fs::rename(tmp, path_, ec);
  if (ec) return fail("cannot put the repaired file in its place: " + ec.message());
  syncPath(parentOf(path_));
  recovered_ = true;
  movedAside_ = aside;
  recoveredRows_ = static_cast<int>(rows.size());
  Log::error("Store: '" + path_ + "' is damaged (" + whyDamaged + "), but its rows could be read: kept a copy at '" +
             aside + "' and carried " + std::to_string(rows.size()) + " row(s) into a fresh store");
  return true;
}

bool Store::open(const std::string& path) {
  close();
  // SQLite's allocator must be chosen before its first database opens: the game's runner chooses
  // it at start, and a store opened without the runner (a tool, a test) chooses it here.
  installSqliteMemory();
  path_ = path;
  recovered_ = false;
  readOnly_ = false;
  recoveredRows_ = -1;
  movedAside_.clear();
  notWritableWhy_.clear();
  damagedRows_.clear();
  if (!preparePath()) return false;

  const PriorFiles prior = PriorFiles::at(path);
  std::string whyNot;
  switch (openWithRetries(&whyNot)) {
    case Verdict::Ok:
      if (readOnly_) Log::warning("Store: " + notWritableWhy_ + "; its values are read and nothing is saved");
      return true;
    case Verdict::Busy:
      closeDb();
      notWritableWhy_ = "'" + path + "' stays locked by another program";
      Log::error("Store: " + notWritableWhy_ + " (" + whyNot + "); left as it is, nothing is read or saved");
      return false;
    case Verdict::CannotOpen:
      closeDb();
      removeCreated(prior);
      notWritableWhy_ = "cannot open '" + path + "' (" + whyNot + ")";
      Log::error("Store: " + notWritableWhy_ + "; running without a store");
      return false;
    case Verdict::CannotWrite:
      return openUnwritable(prior, whyNot);
    case Verdict::Damaged:
      return openDamaged(whyNot);
    case Verdict::NotAStore:
      break;
  }
  return replaceNotAStore(whyNot);
}

// What this call created and could not make into a store goes again: nothing empty stays behind.
void Store::removeCreated(const PriorFiles& prior) const {
  if (prior.existed || sizeOf(path_) != 0) return;
  std::error_code ec;
  fs::remove(path_, ec);
  for (size_t i = 0; i < std::size(kCompanionSuffixes); ++i)
    if (!prior.companionExisted[i]) fs::remove(path_ + kCompanionSuffixes[i], ec);
}

// The path can hold a store: it is named, its directory is there (made when missing) and nothing
// but a regular file is at it. Otherwise says why and logs it.
bool Store::preparePath() {
  if (path_.empty()) {
    notWritableWhy_ = "no file path given";
    Log::error("Store: no file path given; running without a store");
    return false;
  }
  std::error_code ec;
  const fs::path parent = fs::path(path_).parent_path();
  if (!parent.empty() && !fs::exists(parent, ec)) {
    fs::create_directories(parent, ec);
    if (ec) {
      notWritableWhy_ = "cannot create the directory '" + parent.string() + "' (" + ec.message() + ")";
      Log::error("Store: " + notWritableWhy_ + "; running without a store");
      return false;
    }
  }
  if (exists(path_) && !fs::is_regular_file(path_, ec)) {
    // A directory or device at the path is nothing we may move or open.
    notWritableWhy_ = "'" + path_ + "' is not a regular file";
    Log::error("Store: " + notWritableWhy_ + "; running without a store");
    return false;
  }
  return true;
}

Store::Verdict Store::openWithRetries(std::string* whyNot) {
  Verdict v = Verdict::Busy;
  for (int attempt = 1; attempt <= kOpenAttempts; ++attempt) {
    whyNot->clear();
    v = openFile(/*mayCreate=*/true, whyNot);
    if (v != Verdict::Busy) break;
    closeDb();
    Log::warning("Store: '" + path_ + "' is locked by another program (" + *whyNot + "); waited, attempt " +
                 std::to_string(attempt) + " of " + std::to_string(kOpenAttempts));
  }
  return v;
}

// The file opened but takes no writes (a full disk, say): read it when it is one of ours.
bool Store::openUnwritable(const PriorFiles& prior, std::string whyNot) {
  if (!prior.existed || sizeOf(path_) == 0) {
    closeDb();
    removeCreated(prior);
    notWritableWhy_ = "cannot create a store at '" + path_ + "' (" + whyNot + ")";
    Log::error("Store: " + notWritableWhy_ + "; running without a store");
    return false;
  }
  // The file is there and its values can be read; only writing fails (a full disk, say).
  readOnly_ = true;
  notWritableWhy_ = "'" + path_ + "' cannot be written (" + whyNot + ")";
  if (!prepareStatements(&whyNot)) {
    closeDb();
    Log::error("Store: cannot read '" + path_ + "' (" + whyNot + "); running without a store");
    return false;
  }
  Log::error("Store: " + notWritableWhy_ + "; its values are read and nothing is saved");
  return true;
}

bool Store::openDamaged(const std::string& whyNot) {
  const Entries rows = std::move(damagedRows_);
  damagedRows_.clear();
  const bool couldWrite = !readOnly_;
  closeDb();
  if (couldWrite && recoverInto(rows, whyNot)) {
    std::string again;
    if (openFile(/*mayCreate=*/false, &again) == Verdict::Ok) return true;
    closeDb();
    Log::error("Store: cannot open the repaired '" + path_ + "' (" + again + ")");
  }
  // Not repaired: the damaged file still reads, so it is used as it is, without saving.
  if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db_, writeWaitMs_);
    hasTable_ = true;
    readOnly_ = true;
    notWritableWhy_ = "'" + path_ + "' is damaged and could not be repaired";
    std::string prepWhy;
    if (prepareStatements(&prepWhy)) {
      Log::error("Store: " + notWritableWhy_ + "; its values are read and nothing is saved");
      return true;
    }
  }
  closeDb();
  notWritableWhy_ = "'" + path_ + "' is damaged and cannot be read";
  Log::error("Store: " + notWritableWhy_ + "; running without a store");
  return false;
}

// The file is not a store: it is moved aside (kept) and a fresh store takes its place.
bool Store::replaceNotAStore(std::string whyNot) {
  closeDb();
  if (readOnly_ && !dirWritable(path_)) {
    notWritableWhy_ = "'" + path_ + "' is not a readable store, and its directory cannot be written";
    Log::error("Store: '" + path_ + "' is not a readable store (" + whyNot +
               ") and cannot be moved aside (its directory cannot be written); running without a store");
    return false;
  }
  readOnly_ = false;
  if (!moveAside(whyNot)) return false;
  whyNot.clear();
  const Verdict fresh = openFile(/*mayCreate=*/true, &whyNot);
  if (fresh == Verdict::Ok) return true;
  closeDb();
  // The bad file is kept aside; an empty file of our own making is not.
  std::error_code ec;
  if (sizeOf(path_) == 0) fs::remove(path_, ec);
  notWritableWhy_ = "cannot create a fresh store at '" + path_ + "' (" + whyNot + ")";
  Log::error("Store: " + notWritableWhy_ + "; running without a store");
  return false;
}

void Store::close() { closeDb(); }

bool Store::readRow(const std::string& key, int32_t* value, bool* present) const {
  *present = false;
  if (!db_ || !hasTable_) return db_ != nullptr;
  sqlite3_bind_text(getStmt_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  const int rc = sqlite3_step(getStmt_);
  bool ok = true;
  if (rc == SQLITE_ROW) {
    *present = true;
    // The type must be read before the value: reading converts it.
    const bool isInteger = sqlite3_column_type(getStmt_, 0) == SQLITE_INTEGER;
    const sqlite3_int64 v = sqlite3_column_int64(getStmt_, 0);
    if (isInteger && v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) {
      *value = static_cast<int32_t>(v);
    } else {
      Log::warning("Store: the value of '" + key + "' in '" + path_ + "' is not a 32-bit integer");
      ok = false;
    }
  } else if (rc != SQLITE_DONE) {
    Log::error("Store: cannot read '" + key + "' from '" + path_ + "': " + sqlite3_errmsg(db_));
    ok = false;
  }
  sqlite3_reset(getStmt_);
  sqlite3_clear_bindings(getStmt_);
  return ok;
}

bool Store::has(const std::string& key) const {
  int32_t v = 0;
  bool present = false;
  readRow(key, &v, &present);
  return present;
}

int32_t Store::get(const std::string& key, int32_t fallback) const {
  int32_t v = fallback;
  bool present = false;
  if (!readRow(key, &v, &present) || !present) return fallback;
  return v;
}

bool Store::readAll(std::map<std::string, int32_t>& out, std::string* why) const {
  if (!db_) {
    if (why) *why = notWritableWhy_.empty() ? std::string("no store is open") : notWritableWhy_;
    return false;
  }
  std::map<std::string, int32_t> rows;
  if (hasTable_) {
    int rc;
    while ((rc = sqlite3_step(allStmt_)) == SQLITE_ROW) {
      const char* k = reinterpret_cast<const char*>(sqlite3_column_blob(allStmt_, 0));
      std::string key = k ? std::string(k, static_cast<size_t>(sqlite3_column_bytes(allStmt_, 0))) : std::string();
      const bool isInteger = sqlite3_column_type(allStmt_, 1) == SQLITE_INTEGER;
      const sqlite3_int64 v = sqlite3_column_int64(allStmt_, 1);
      if (isInteger && v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
        rows[key] = static_cast<int32_t>(v);
      else
        Log::warning("Store: the value of '" + key + "' in '" + path_ + "' is not a 32-bit integer; left out");
    }
    const std::string err = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(db_);
    sqlite3_reset(allStmt_);
    if (rc != SQLITE_DONE) {
      const std::string reason = "cannot read the values of '" + path_ + "': " + err;
      Log::error("Store: " + reason);
      if (why) *why = reason;
      return false;
    }
  }
  out = std::move(rows);
  return true;
}

bool Store::setAll(const Entries& entries, std::string* why) {
  if (!db_ || readOnly_) {
    // Already said at open(); the caller decides how often to repeat it.
    if (why) *why = notWritableWhy_.empty() ? std::string("no store is open") : notWritableWhy_;
    return false;
  }
  // One step of a prepared statement without rows; SQLITE_OK when it is done.
  auto run = [](sqlite3_stmt* st) {
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
  };
  std::string reason;
  auto fail = [&](const std::string& r) {
    if (!sqlite3_get_autocommit(db_)) run(rollbackStmt_);
    reason = "cannot write to '" + path_ + "': " + r;
    Log::error("Store: " + reason);
    if (why) *why = reason;
    return false;
  };
  auto failed = [&](const char* sql, int rc) {
    return isBusy(rc) ? std::string("it is locked by another program") : std::string(sql) + ": " + sqlite3_errmsg(db_);
  };
  // IMMEDIATE takes the write lock at once, so a lock held elsewhere fails here, before any row.
  if (int rc = run(beginStmt_); rc != SQLITE_OK) return fail(failed("BEGIN IMMEDIATE", rc));
  if (sqlite3_stmt* batch = batchStmt(entries.size())) {
    int i = 0;
    for (const auto& [key, value] : entries) {
      sqlite3_bind_text(batch, 2 * i + 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
      sqlite3_bind_int64(batch, 2 * i + 2, value);
      ++i;
    }
    const int rc = sqlite3_step(batch);
    sqlite3_reset(batch);
    sqlite3_clear_bindings(batch);
    if (rc == SQLITE_DONE) {
      if (int c = run(commitStmt_); c != SQLITE_OK) return fail(failed("COMMIT", c));
      return true;
    }
    // Again row by row in a fresh transaction, so that a failure names its key as it always has.
    if (!sqlite3_get_autocommit(db_)) run(rollbackStmt_);
    if (int b = run(beginStmt_); b != SQLITE_OK) return fail(failed("BEGIN IMMEDIATE", b));
  }
  for (const auto& [key, value] : entries) {
    // The key outlives the step, and the bindings are cleared after it: no copy needed.
    sqlite3_bind_text(setStmt_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_int64(setStmt_, 2, value);
    const int rc = sqlite3_step(setStmt_);
    sqlite3_reset(setStmt_);
    sqlite3_clear_bindings(setStmt_);
    if (rc != SQLITE_DONE) return fail("'" + key + "': " + sqlite3_errmsg(db_));
  }
  if (int rc = run(commitStmt_); rc != SQLITE_OK) return fail(failed("COMMIT", rc));
  return true;
}

sqlite3_stmt* Store::batchStmt(size_t n) {
  if (n < 2 || n > kBatchRows || !db_ || !hasTable_) return nullptr;
  if (!batchStmts_[n]) {
    // Later rows win over earlier ones with the same key, as they do row by row.
    std::string sql = "INSERT INTO kv(key, value) VALUES";
    for (size_t i = 0; i < n; ++i)
      sql += (i ? ",(?" : "(?") + std::to_string(2 * i + 1) + ", ?" + std::to_string(2 * i + 2) + ")";
    sql += " ON CONFLICT(key) DO UPDATE SET value = excluded.value";
    if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &batchStmts_[n], nullptr) != SQLITE_OK) {
      sqlite3_finalize(batchStmts_[n]);
      batchStmts_[n] = nullptr;
    }
  }
  return batchStmts_[n];
}

bool Store::set(const std::string& key, int32_t value) { return setAll({{key, value}}); }

bool Store::remove(const std::string& key) {
  if (!db_ || readOnly_) return false;
  sqlite3_bind_text(removeStmt_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  const bool ok = sqlite3_step(removeStmt_) == SQLITE_DONE;
  if (!ok) Log::error("Store: cannot remove '" + key + "' from '" + path_ + "': " + sqlite3_errmsg(db_));
  sqlite3_reset(removeStmt_);
  sqlite3_clear_bindings(removeStmt_);
  return ok;
}

std::vector<std::string> Store::keys() const {
  std::vector<std::string> out;
  if (!db_ || !hasTable_) return out;
  int rc;
  while ((rc = sqlite3_step(keysStmt_)) == SQLITE_ROW) {
    const char* t = reinterpret_cast<const char*>(sqlite3_column_blob(keysStmt_, 0));
    out.emplace_back(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(keysStmt_, 0)));
  }
  if (rc != SQLITE_DONE) Log::error("Store: cannot list the keys of '" + path_ + "': " + sqlite3_errmsg(db_));
  sqlite3_reset(keysStmt_);
  return out;
}

}  // namespace eng
