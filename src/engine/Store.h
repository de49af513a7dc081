#pragma once
// Named 32-bit integers kept in one SQLite file (table kv(key TEXT PRIMARY KEY, value INTEGER NOT NULL)).
// Every set() and remove() is its own committed transaction with synchronous=FULL and a rollback
// journal (journal_mode=DELETE), so a crash or power cut leaves the old or the new value, never a
// broken file. The store never deletes a database file: a bad one is moved aside and kept.
// Not thread-safe: the game uses it from the main thread only.
#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace eng {

class Store {
 public:
  static constexpr int kDefaultBusyTimeoutMs = 2000;

  Store() = default;
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // The game's store, opened by the runner in the data directory.
  static Store& global();

  // Opens (creates) the file, creating missing parent directories. If the file is not a readable
  // store (not SQLite, damaged, someone else's schema, read-only, or locked beyond the busy timeout),
  // it is renamed to "<path>.corrupt-<UTC yyyymmddThhmmss>" (with "-2", "-3"... if that name is
  // taken; any -journal/-wal/-shm companion SQLite has not already discarded goes along), an Error
  // line naming both paths is logged, and a fresh empty store is made at `path`. Returns false only if no usable store could be made (the
  // directory cannot be created, the path is a directory, the bad file cannot be moved, ...); then
  // every call is a harmless no-op, has() is false and get() returns the fallback.
  bool open(const std::string& path);
  void close();
  bool isOpen() const { return db_ != nullptr; }

  bool has(const std::string& key) const;
  // The fallback when the key is absent, or when its stored value is not a 32-bit integer (which this
  // store never writes; such a row is reported as a Warning at each read).
  int32_t get(const std::string& key, int32_t fallback = 0) const;
  // One atomic write through a prepared statement with bound parameters: any key text is safe.
  // A failed write is logged as an Error and leaves the previous value.
  void set(const std::string& key, int32_t value);
  void remove(const std::string& key);
  // All keys, sorted by byte value.
  std::vector<std::string> keys() const;

  const std::string& path() const { return path_; }
  // True when the last open() had to move a bad file aside; movedAsidePath() then names where it went.
  bool recoveredFromCorruption() const { return recovered_; }
  std::string movedAsidePath() const { return movedAside_; }

  // How long open() waits for another connection's lock before it gives the file up as unusable.
  // Takes effect at the next open(). Milliseconds, at least 0.
  void setBusyTimeoutMs(int ms) { busyTimeoutMs_ = ms < 0 ? 0 : ms; }

 private:
  bool openFile(std::string* whyNot);
  void closeDb();

  sqlite3* db_ = nullptr;
  sqlite3_stmt* getStmt_ = nullptr;
  sqlite3_stmt* setStmt_ = nullptr;
  sqlite3_stmt* removeStmt_ = nullptr;
  sqlite3_stmt* keysStmt_ = nullptr;
  std::string path_;
  std::string movedAside_;
  bool recovered_ = false;
  int busyTimeoutMs_ = kDefaultBusyTimeoutMs;
};

}  // namespace eng
