#pragma once
// Named 32-bit integers kept in one SQLite file (table kv(key TEXT PRIMARY KEY, value INTEGER NOT NULL)).
// Every write is one committed transaction with synchronous=FULL and a rollback journal
// (journal_mode=DELETE): setAll() writes all its entries or none, so a crash or power cut leaves
// the old or the new set of values, never a mix and never a broken file.
//
// The store never deletes a database file and never takes a good one away:
//   - not a store at all (not SQLite, rows unreadable, someone else's tables): moved aside to
//     "<path>.corrupt-<UTC yyyymmddThhmmss>" (kept) and a fresh store is made;
//   - damaged but every row still readable: a copy goes aside, the rows are carried into a fresh
//     file that then replaces the damaged one in one rename;
//   - locked by another program: open() waits, retries, and at last gives up without touching it;
//   - read-only (file, directory or file system), or a full disk: it is read and takes no writes.
// A failed read is reported as a failure (readAll() false, an Error line), never as an absent key.
// Not thread-safe: the game uses it from the main thread only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace eng {

class Store {
 public:
  // How long one statement waits for another connection's lock, milliseconds.
  static constexpr int kDefaultBusyTimeoutMs = 1000;
  // open() tries this many times (each waiting up to the busy timeout) before it gives a locked file up.
  static constexpr int kOpenAttempts = 3;
  // A write waits at most this long for a lock: the game must not freeze while another program reads.
  static constexpr int kDefaultWriteWaitMs = 500;

  using Entries = std::vector<std::pair<std::string, int32_t>>;

  Store() = default;
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // The game's store, opened by the runner in the data directory.
  static Store& global();

  // Opens (creates) the file, creating missing parent directories, by the rules above. Returns true
  // when the store can be read (writable() tells whether it takes writes); false when there is no
  // usable store (the path is a directory, nothing can be created there, the file stays locked, ...);
  // then every call is a harmless no-op, has() is false, get() returns the fallback and readAll()
  // fails. A file this call created and could not make into a store is removed again, so a full
  // disk leaves nothing behind.
  bool open(const std::string& path);
  void close();
  bool isOpen() const { return db_ != nullptr; }
  bool writable() const { return db_ != nullptr && !readOnly_; }
  // Why the store takes no writes (empty when writable()); after a failed open(), why there is none.
  const std::string& notWritableWhy() const { return notWritableWhy_; }

  bool has(const std::string& key) const;
  // The fallback when the key is absent, when its stored value is not a 32-bit integer (which this
  // store never writes; reported as a Warning), or when the read fails (reported as an Error).
  int32_t get(const std::string& key, int32_t fallback = 0) const;
  // Every row, read in one transaction. False with the reason when anything could not be read: the
  // caller must not take that for an empty store. Rows whose value is not a 32-bit integer are left
  // out with a Warning.
  bool readAll(std::map<std::string, int32_t>& out, std::string* why = nullptr) const;
  // All entries in one transaction, in their order: all are written or none. False with the reason
  // (logged as an Error) on failure, or when the store takes no writes. Any key text is safe.
  bool setAll(const Entries& entries, std::string* why = nullptr);
  bool set(const std::string& key, int32_t value);
  bool remove(const std::string& key);
  // All keys, sorted by byte value.
  std::vector<std::string> keys() const;

  const std::string& path() const { return path_; }
  // True when the last open() had to put a bad or damaged file aside; movedAsidePath() names where.
  bool recoveredFromCorruption() const { return recovered_; }
  std::string movedAsidePath() const { return movedAside_; }
  // Rows carried over from a damaged but readable file by the last open(); -1 when none was.
  int recoveredRows() const { return recoveredRows_; }

  // Takes effect at the next open(). Milliseconds, at least 0.
  void setBusyTimeoutMs(int ms) { busyTimeoutMs_ = ms < 0 ? 0 : ms; }
  void setWriteWaitMs(int ms) { writeWaitMs_ = ms < 0 ? 0 : ms; }

 private:
  enum class Verdict { Ok, Busy, NotAStore, Damaged, CannotWrite, CannotOpen };
  struct PriorFiles;  // what was at the path before open()
  // The steps of open(). The path is checked (false: no store, reason logged), then opened with
  // retries while it is locked; the last three finish open() by the verdict and return its result.
  bool preparePath();
  Verdict openWithRetries(std::string* whyNot);
  bool openUnwritable(const PriorFiles& prior, std::string whyNot);
  bool openDamaged(const std::string& whyNot);
  bool replaceNotAStore(std::string whyNot);
  void removeCreated(const PriorFiles& prior) const;
  Verdict openFile(bool mayCreate, std::string* whyNot);
  // The steps of openFile(): each Ok when the next may follow.
  void noteWritability();
  Verdict checkIntegrity(bool* damaged, std::string* whyNot);
  Verdict checkSchema(bool damaged, std::string* whyNot);
  Verdict readDamagedRows(std::string* whyNot);
  Verdict prepareForWrites(std::string* whyNot);
  bool prepareStatements(std::string* whyNot);
  bool moveAside(const std::string& whyNot);
  bool recoverInto(const Entries& rows, const std::string& whyDamaged);
  void closeDb();
  bool readRow(const std::string& key, int32_t* value, bool* present) const;
  // The statement that writes n rows at once (2 to kBatchRows), made when first needed; null
  // otherwise, or when it cannot be made (the rows are then written one by one).
  sqlite3_stmt* batchStmt(size_t n);

  sqlite3* db_ = nullptr;
  sqlite3_stmt* getStmt_ = nullptr;
  sqlite3_stmt* setStmt_ = nullptr;
  sqlite3_stmt* removeStmt_ = nullptr;
  sqlite3_stmt* keysStmt_ = nullptr;
  sqlite3_stmt* allStmt_ = nullptr;
  // A save's transaction, prepared once: sqlite3_exec would parse (and allocate for) it every save.
  sqlite3_stmt* beginStmt_ = nullptr;
  sqlite3_stmt* commitStmt_ = nullptr;
  sqlite3_stmt* rollbackStmt_ = nullptr;
  // One statement per save: SQLite opens its cursors and builds its records once per statement (a
  // save of ten rows allocated 11 times this way, 50 times row by row, when last measured).
  static constexpr size_t kBatchRows = 16;
  std::array<sqlite3_stmt*, kBatchRows + 1> batchStmts_{};
  std::string path_;
  std::string movedAside_;
  std::string notWritableWhy_;
  Entries damagedRows_;  // what a damaged file still gave, between openFile() and recoverInto()
  bool recovered_ = false;
  bool readOnly_ = false;
  bool hasTable_ = false;  // a read-only file without the kv table reads as empty
  int recoveredRows_ = -1;
  int busyTimeoutMs_ = kDefaultBusyTimeoutMs;
  int writeWaitMs_ = kDefaultWriteWaitMs;
};

}  // namespace eng
