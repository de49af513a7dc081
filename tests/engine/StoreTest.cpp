/*
 * Checks a store of named 32-bit integers in one SQLite file, above all when that file is damaged,
 * foreign, locked or unwritable. A test prepares the file through a Store, SQLite or raw bytes,
 * opens a Store on it, then compares values, log and bytes on disk. Two outcomes are kept apart: a
 * damaged or foreign file is moved aside and replaced, with its rows where they can be read, while
 * a locked or unwritable one stays as it is. Tests needing file limits or another user run in a
 * forked child and report through its exit status.
 */
#include "engine/store/Store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Log.h"

namespace eng {
namespace {

namespace fs = std::filesystem;

// A missing file reads as an empty string, not as an error.
std::string readAll(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const std::string& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Runs SQL on the file through a connection of its own, as another program would.
void sql(const std::string& file, const std::string& text) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char* err = nullptr;
  EXPECT_EQ(sqlite3_exec(db, text.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
  // sqlite3_free takes null, so no check is needed when the statement succeeded.
  sqlite3_free(err);
  sqlite3_close(db);
}

class StoreTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "gobble-store-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in tmpl, so the path is copied only afterwards.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    path_ = (fs::path(dir_) / "gobble.db").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::vector<std::string> asideFiles() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) {
      std::string name = e.path().filename().string();
      if (name.find(".corrupt-") != std::string::npos) out.push_back(e.path().string());
    }
    // A directory is listed in no fixed order; sorting makes the result comparable.
    std::sort(out.begin(), out.end());
    return out;
  }

  std::string dir_;
  std::string path_;
};

TEST_F(StoreTest, ValuesSurviveCloseAndReopen) {
  {
    Store s;
    ASSERT_TRUE(s.open(path_));
    s.set("maxScoreAchieved", 2071);
    s.set("soundEnabled", 0);
    s.set("timesGamePlayed", 4);
  }
  Store s;
  ASSERT_TRUE(s.open(path_));
  EXPECT_FALSE(s.recoveredFromCorruption());
  EXPECT_EQ(s.get("maxScoreAchieved"), 2071);
  // The fallback of 1 tells a stored 0 from an absent key.
  EXPECT_EQ(s.get("soundEnabled", 1), 0);
  EXPECT_EQ(s.get("timesGamePlayed"), 4);
  EXPECT_EQ(s.keys(), (std::vector<std::string>{"maxScoreAchieved", "soundEnabled", "timesGamePlayed"}));
}

TEST_F(StoreTest, AbsentKeyGivesFallback) {
  Store s;
  ASSERT_TRUE(s.open(path_));
  EXPECT_FALSE(s.has("musicEnabled"));
  EXPECT_EQ(s.get("musicEnabled", 1), 1);
  EXPECT_EQ(s.get("musicEnabled", -7), -7);
  EXPECT_EQ(s.get("musicEnabled"), 0);
}

TEST_F(StoreTest, OverwriteAndRemove) {
  Store s;
  ASSERT_TRUE(s.open(path_));
  s.set("k", 1);
  s.set("k", 2);
  EXPECT_EQ(s.get("k"), 2);
  EXPECT_EQ(s.keys().size(), 1u);
  s.remove("k");
  EXPECT_FALSE(s.has("k"));
  EXPECT_EQ(s.get("k", 9), 9);
  s.remove("never there");
}

TEST_F(StoreTest, FullInt32RangeRoundTrips) {
  const int32_t values[] = {0, 1, -1, INT32_MAX, INT32_MIN, 31};
  {
    Store s;
    ASSERT_TRUE(s.open(path_));
    for (int32_t v : values) s.set("v" + std::to_string(v), v);
  }
  Store s;
  ASSERT_TRUE(s.open(path_));
  // 12345 is none of the values, so a lost row cannot pass for a right one.
  for (int32_t v : values) EXPECT_EQ(s.get("v" + std::to_string(v), 12345), v);
}

TEST_F(StoreTest, KeysWithQuotesAndSqlAreJustKeys) {
  // The length 8 is given with the last key because a string built from the bare literal would end
  // at its NUL.
  const std::vector<std::string> keys = {
      "it's", "\"quoted\"", "x'); DROP TABLE kv; --", "a' OR '1'='1", "", "ünïcødé ✓", std::string("nul\0byte", 8),
  };
  {
    Store s;
    ASSERT_TRUE(s.open(path_));
    int i = 1;
    for (const auto& k : keys) s.set(k, i++);
  }
  Store s;
  ASSERT_TRUE(s.open(path_));
  int i = 1;
  for (const auto& k : keys) EXPECT_EQ(s.get(k, -1), i++) << k;
  EXPECT_EQ(s.keys().size(), keys.size());
  EXPECT_FALSE(s.has("nul"));  // the key with a NUL byte is stored whole, not cut at the NUL
}

TEST_F(StoreTest, EveryWriteIsCommittedAtOnce) {
  Store s;
  ASSERT_TRUE(s.open(path_));
  s.set("maxScoreAchieved_5min", 812);
  // Another connection, while ours stays open: the value is on disk, in the documented table.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT value FROM kv WHERE key = 'maxScoreAchieved_5min'", -1, &st, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(st, 0), 812);
  sqlite3_finalize(st);
  sqlite3_close(db);
  EXPECT_FALSE(fs::exists(path_ + "-journal"));  // no transaction left open
}

TEST_F(StoreTest, CreatesMissingParentDirectories) {
  const std::string nested = (fs::path(dir_) / "a" / "b" / "store.db").string();
  {
    Store s;
    ASSERT_TRUE(s.open(nested));
    s.set("x", 3);
  }
  EXPECT_TRUE(fs::is_regular_file(nested));
  Store s;
  ASSERT_TRUE(s.open(nested));
  EXPECT_EQ(s.get("x"), 3);
}

TEST_F(StoreTest, UnusablePathFailsCleanlyAndCallsAreNoOps) {
  // make prepares the directory and returns the path to open, so each case can build its own
  // obstacle first.
  struct Case {
    const char* name;
    std::function<std::string(const std::string& dir)> make;
  } cases[] = {
      {"directory at the path",
       [](const std::string& d) {
         fs::create_directory(fs::path(d) / "isdir");
         return (fs::path(d) / "isdir").string();
       }},
      {"parent is a file",
       [](const std::string& d) {
         writeAll((fs::path(d) / "plain").string(), "x");
         return (fs::path(d) / "plain" / "store.db").string();
       }},
      {"empty path", [](const std::string&) { return std::string(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string p = c.make(dir_);
    LogCapture log;
    Store s;
    EXPECT_FALSE(s.open(p));
    EXPECT_FALSE(s.isOpen());
    EXPECT_EQ(log.count(LogLevel::Error, "Store"), 1u);
    s.set("k", 1);
    s.remove("k");
    EXPECT_FALSE(s.has("k"));
    EXPECT_EQ(s.get("k", 5), 5);
    EXPECT_TRUE(s.keys().empty());
    EXPECT_FALSE(s.recoveredFromCorruption());
  }
  EXPECT_TRUE(fs::is_directory(fs::path(dir_) / "isdir"));  // never moved or removed
  EXPECT_EQ(readAll((fs::path(dir_) / "plain").string()), "x");
}

TEST_F(StoreTest, ClosedStoreIsHarmless) {
  Store s;
  EXPECT_FALSE(s.isOpen());
  s.set("a", 1);
  EXPECT_EQ(s.get("a", 2), 2);
  ASSERT_TRUE(s.open(path_));
  s.set("a", 1);
  s.close();
  // The row is on disk, but a closed store answers as for an absent key.
  EXPECT_FALSE(s.has("a"));
  EXPECT_EQ(s.get("a", 2), 2);
}

// Files that must be moved aside, unchanged, with a fresh store in their place.
struct BadFile {
  const char* name;
  std::function<void(const std::string& path)> make;
};

void makeDamagedDatabase(const std::string& p) {
  // One transaction around the 3000 inserts: without it each would be committed and synced on its
  // own.
  std::string text = "CREATE TABLE kv(key TEXT PRIMARY KEY, value INTEGER NOT NULL); BEGIN;";
  for (int i = 0; i < 3000; ++i) text += "INSERT INTO kv VALUES('key" + std::to_string(i) + "', " + std::to_string(i) + ");";
  sql(p, text + "COMMIT;");
  std::string bytes = readAll(p);
  // With pages of 4096 bytes the loop damages pages 2 and 3, offsets 4104 to 12287. Page 1 with
  // the header and the schema stays whole, so SQLite still takes the file for a database and meets
  // the damage only in the trees.
  ASSERT_GT(bytes.size(), 4 * 4096u);
  // Scribble over the middle pages: the tree pages no longer parse.
  for (size_t i = 4096 + 8; i < 3 * 4096; ++i) bytes[i] = static_cast<char>(0xA5 ^ (i * 31));
  writeAll(p, bytes);
}

// Every page parses, but one key is out of order in the key index.
void makeInconsistentIndex(const std::string& p) {
  std::string text = "CREATE TABLE kv(key TEXT PRIMARY KEY, value INTEGER NOT NULL); BEGIN;";
  for (int i = 0; i < 3000; ++i) text += "INSERT INTO kv VALUES('key" + std::to_string(i) + "', " + std::to_string(i) + ");";
  sql(p, text + "COMMIT;");
  std::string bytes = readAll(p);
  int replaced = 0;
  // Turns key1500 into kez1500 in both copies, so table and index agree on the text. The index
  // entry now sorts after every other key, yet still sits in the middle of them.
  for (size_t at = bytes.find("key1500"); at != std::string::npos; at = bytes.find("key1500", at + 1)) {
    bytes[at + 2] = 'z';
    ++replaced;
  }
  ASSERT_EQ(replaced, 2);  // once in the table, once in the index
  writeAll(p, bytes);
}

// The entries that only call sql() are sound databases with another schema. They count as bad all
// the same: a table or trigger that is not the store's own means that the file cannot be relied on
// to keep its rows. The trigger, for example, would empty kv right after an insert.
const BadFile kBadFiles[] = {
    {"text garbage", [](const std::string& p) { writeAll(p, "this is not a database, just some words\n"); }},
    {"binary garbage",
     [](const std::string& p) {
       std::string b(8192, '\0');
       for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>(i * 7 + 3);
       writeAll(p, b);
     }},
    {"sqlite header then garbage",
     [](const std::string& p) { writeAll(p, std::string("SQLite format 3\0", 16) + std::string(4000, '\x7f')); }},
    {"damaged pages", makeDamagedDatabase},
    {"kv with other columns", [](const std::string& p) { sql(p, "CREATE TABLE kv(a, b, c); INSERT INTO kv VALUES(1,2,3);"); }},
    {"someone else's tables", [](const std::string& p) { sql(p, "CREATE TABLE songs(title TEXT);"); }},
    {"kv beside someone else's table",
     [](const std::string& p) {
       sql(p, "CREATE TABLE kv(key TEXT PRIMARY KEY, value INTEGER NOT NULL); CREATE TABLE songs(title TEXT);");
     }},
    {"a trigger on kv",
     [](const std::string& p) {
       sql(p, "CREATE TABLE kv(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
              "CREATE TRIGGER wipe AFTER INSERT ON kv BEGIN DELETE FROM kv; END;");
     }},
};

TEST_F(StoreTest, BadFilesAreMovedAsideKeptAndReplaced) {
  for (const BadFile& bad : kBadFiles) {
    SCOPED_TRACE(bad.name);
    // Clears what the previous case left; removing an absent file is no error.
    fs::remove(path_);
    for (const auto& f : asideFiles()) fs::remove(f);
    bad.make(path_);
    // Read before the open, which moves the file away.
    const std::string original = readAll(path_);

    LogCapture log;
    Store s;
    ASSERT_TRUE(s.open(path_));
    ASSERT_TRUE(s.recoveredFromCorruption());
    const std::string aside = s.movedAsidePath();
    const std::string prefix = path_ + ".corrupt-";
    ASSERT_EQ(aside.substr(0, prefix.size()), prefix);
    // Eight digits, a T and six digits, then perhaps a dash and a number.
    EXPECT_TRUE(std::regex_match(aside.substr(prefix.size()), std::regex(R"(\d{8}T\d{6}(-\d+)?)"))) << aside;
    EXPECT_EQ(readAll(aside), original);
    EXPECT_EQ(asideFiles(), std::vector<std::string>{aside});
    // The aside path begins with path_, so counts of 1 for both mean one message that names both
    // files.
    ASSERT_EQ(log.count(LogLevel::Error, path_), 1u);
    EXPECT_EQ(log.count(LogLevel::Error, aside), 1u);

    EXPECT_TRUE(s.keys().empty());
    s.set("hapticEnabled", 1);
    s.close();
    Store again;
    ASSERT_TRUE(again.open(path_));
    EXPECT_FALSE(again.recoveredFromCorruption());
    EXPECT_EQ(again.get("hapticEnabled"), 1);
  }
}

TEST_F(StoreTest, EmptyFileIsAnEmptyStore) {
  // SQLite takes a file of zero bytes for an empty database, so this is no corruption.
  writeAll(path_, "");
  Store s;
  ASSERT_TRUE(s.open(path_));
  EXPECT_FALSE(s.recoveredFromCorruption());
  s.set("a", 1);
  EXPECT_EQ(s.get("a"), 1);
  EXPECT_TRUE(asideFiles().empty());
}

TEST_F(StoreTest, StaleCompanionFilesDoNotReachTheFreshStore) {
  // SQLite discards an invalid -journal and the -wal of a file it cannot read; whatever is left
  // must go with the bad file, never stay beside the fresh one.
  writeAll(path_, "garbage");
  // These are the names SQLite itself would look for beside path_; left there, they could be taken
  // for part of the fresh file's state.
  writeAll(path_ + "-wal", "stale wal");
  writeAll(path_ + "-journal", "stale journal");
  Store s;
  ASSERT_TRUE(s.open(path_));
  ASSERT_TRUE(s.recoveredFromCorruption());
  EXPECT_EQ(readAll(s.movedAsidePath()), "garbage");
  EXPECT_FALSE(fs::exists(path_ + "-wal"));
  s.set("a", 5);
  s.close();
  EXPECT_FALSE(fs::exists(path_ + "-journal"));
  ASSERT_TRUE(s.open(path_));
  EXPECT_FALSE(s.recoveredFromCorruption());
  EXPECT_EQ(s.get("a"), 5);
}

TEST_F(StoreTest, SecondBadFileGetsItsOwnName) {
  writeAll(path_, "first bad");
  Store s;
  ASSERT_TRUE(s.open(path_));
  const std::string first = s.movedAsidePath();
  s.close();
  writeAll(path_, "second bad");
  ASSERT_TRUE(s.open(path_));
  const std::string second = s.movedAsidePath();
  // Both moves can fall within one second, where the time stamp alone would give the same name
  // twice.
  EXPECT_NE(first, second);
  EXPECT_EQ(readAll(first), "first bad");
  EXPECT_EQ(readAll(second), "second bad");
}

// Holds the file the way another program writing to it would: nobody else may read until it ends.
sqlite3* holdExclusive(const std::string& file) {
  // The caller owns the connection and ends the hold with release(). The inserted row is never
  // committed, so the file is to come out unchanged.
  sqlite3* holder = nullptr;
  EXPECT_EQ(sqlite3_open(file.c_str(), &holder), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE; INSERT INTO kv VALUES('pending', 1);", nullptr, nullptr, nullptr),
            SQLITE_OK);
  return holder;
}

void release(sqlite3* holder) {
  sqlite3_exec(holder, "ROLLBACK;", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
}

// Opens read-only so that the check itself changes nothing. On a sound file integrity_check gives
// the single row "ok"; otherwise the first row describes a problem. Each step runs only if the one
// before succeeded, and finalize and close accept the null that a skipped step leaves.
bool integrityOk(const std::string& file) {
  sqlite3* db = nullptr;
  bool ok = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
  sqlite3_stmt* st = nullptr;
  ok = ok && sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK;
  ok = ok && sqlite3_step(st) == SQLITE_ROW &&
       std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "ok";
  sqlite3_finalize(st);
  sqlite3_close(db);
  return ok;
}

// SQLite's file change counter (header bytes 24..27): one more for every committed write transaction.
uint32_t changeCounter(const std::string& file) {
  const std::string b = readAll(file);
  // A file too short to hold the counter gives 0.
  if (b.size() < 28) return 0;
  uint32_t v = 0;
  // The counter is stored with its high byte first: bytes 0, 0, 1, 2 give 258.
  for (size_t i = 24; i < 28; ++i) v = (v << 8) | static_cast<unsigned char>(b[i]);
  return v;
}

// Runs fn in a forked child (its own limits and user) and returns its exit status; -1 if it died.
int inChild(const std::function<int()>& fn) {
  // Output still buffered would be copied into the child and might be printed twice.
  fflush(nullptr);
  const pid_t pid = fork();
  // _exit ends the child without exit handlers and before it could go on with the parent's tests.
  // A gtest failure recorded in the child would be lost with it, so fn reports by number.
  if (pid == 0) _exit(fn());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The store of a player who has played: the ten keys the game keeps.
const std::map<std::string, int32_t> kPlayed = {
    {"soundEnabled", 1},     {"hapticEnabled", 0},         {"musicEnabled", 1},       {"rainbowFirstTime", 0},
    {"killerFirstTime", 0},  {"jellyFirstTime", 1},        {"timesGamePlayed", 41},   {"maxScoreAchieved", 2750},
    {"maxScoreAchieved_5min", 1830}, {"reviewPromptedOn", 12}};

void writePlayed(const std::string& p) {
  // Closed on return, so callers may read, damage or lock the file afterwards.
  Store s;
  ASSERT_TRUE(s.open(p));
  ASSERT_TRUE(s.setAll(Store::Entries(kPlayed.begin(), kPlayed.end())));
}

// The key index's page is overwritten; the table's own page, which holds every row, is intact.
void makeDamagedIndexPage(const std::string& p) {
  writePlayed(p);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(p.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  // SQLite made this index itself for the PRIMARY KEY, so its page is looked up and not assumed.
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE type='index' AND tbl_name='kv'", -1, &st,
                               nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  const int page = sqlite3_column_int(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(db);
  std::string bytes = readAll(p);
  // SQLite counts pages from 1, so page 3 starts at byte 8192.
  const size_t from = static_cast<size_t>(page - 1) * 4096;
  ASSERT_LE(from + 4096, bytes.size());
  for (size_t i = from; i < from + 4096; ++i) bytes[i] = static_cast<char>(0xA5 ^ (i * 13));
  writeAll(p, bytes);
}

TEST_F(StoreTest, SetAllIsOneTransaction) {
  Store s;
  ASSERT_TRUE(s.open(path_));
  // A first write before the counter is read, so that the one step counted belongs to setAll
  // alone.
  ASSERT_TRUE(s.set("warm", 1));
  const uint32_t before = changeCounter(path_);
  ASSERT_TRUE(s.setAll(Store::Entries(kPlayed.begin(), kPlayed.end())));
  EXPECT_EQ(changeCounter(path_), before + 1) << "ten entries, one commit";
  std::map<std::string, int32_t> rows;
  ASSERT_TRUE(s.readAll(rows));
  rows.erase("warm");
  EXPECT_EQ(rows, kPlayed);
}

// Saves of every size, a repeated key among them: one commit each, every row kept, and of two
// entries with the same key the later one wins.
TEST_F(StoreTest, SetAllOfAnySizeKeepsEveryRowAndTheLaterOfTwoEqualKeys) {
  Store s;
  ASSERT_TRUE(s.open(path_));
  for (int n : {1, 2, 3, 10, 16, 17, 40}) {
    SCOPED_TRACE(n);
    Store::Entries entries;
    std::map<std::string, int32_t> want;
    // The size is part of the key, so no two sizes share a row and the final count is a plain sum.
    for (int i = 0; i < n; ++i) {
      const std::string key = "k" + std::to_string(n) + "_" + std::to_string(i);
      entries.push_back({key, i * 7 - n});
      want[key] = i * 7 - n;
    }
    if (n > 1) {
      entries.push_back({entries.front().first, -1});
      want[entries.front().first] = -1;
    }
    const uint32_t before = changeCounter(path_);
    ASSERT_TRUE(s.setAll(entries));
    EXPECT_EQ(changeCounter(path_), before + 1);
    std::map<std::string, int32_t> rows;
    ASSERT_TRUE(s.readAll(rows));
    for (const auto& [key, value] : want) EXPECT_EQ(rows.at(key), value) << key;
    // The same keys again with new values update the rows in place.
    for (auto& e : entries) e.second += 1000;
    ASSERT_TRUE(s.setAll(entries));
    // For n > 1 the last entry is the repeated key: the front now holds 1000 - n and the back 999,
    // and 999 must win.
    EXPECT_EQ(s.get(entries.back().first), entries.back().second);
    EXPECT_EQ(s.get(entries[entries.size() / 2].first), want[entries[entries.size() / 2].first] + 1000);
  }
  Store again;
  ASSERT_TRUE(again.open(path_));
  // The repeated keys add nothing: 89 rows.
  EXPECT_EQ(again.keys().size(), 1u + 2 + 3 + 10 + 16 + 17 + 40);
}

// Another program's lock at launch: the store waits, tries again, and at last leaves the file as it
// is. Nothing is read (so nothing can be taken for a stored 0) and nothing is written.
TEST_F(StoreTest, FileLockedThroughoutIsLeftAloneAndNothingIsWritten) {
  writePlayed(path_);
  // Read before the lock is taken: closing any descriptor of a file drops the POSIX locks this
  // process holds on it, which would end the hold early.
  const std::string original = readAll(path_);
  sqlite3* holder = holdExclusive(path_);
  Store s;
  s.setBusyTimeoutMs(20);
  LogCapture log;
  EXPECT_FALSE(s.open(path_));
  EXPECT_FALSE(s.recoveredFromCorruption());
  EXPECT_TRUE(asideFiles().empty());
  // One warning for each try, then a single error once the store gives up.
  EXPECT_EQ(log.count(LogLevel::Warning, "locked"), static_cast<size_t>(Store::kOpenAttempts));
  EXPECT_EQ(log.count(LogLevel::Error, "locked"), 1u);
  EXPECT_NE(s.notWritableWhy().find("locked"), std::string::npos);
  std::map<std::string, int32_t> rows;
  EXPECT_FALSE(s.readAll(rows)) << "a store that could not be read is no empty store";
  EXPECT_FALSE(s.set("maxScoreAchieved", 0));
  release(holder);
  EXPECT_EQ(readAll(path_), original);
  Store after;
  ASSERT_TRUE(after.open(path_));
  ASSERT_TRUE(after.readAll(rows));
  EXPECT_EQ(rows, kPlayed);
}

TEST_F(StoreTest, LockReleasedWhileWaitingOpensTheStoreAsItIs) {
  writePlayed(path_);
  sqlite3* holder = holdExclusive(path_);
  std::thread other([holder] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    release(holder);
  });
  Store s;
  s.setBusyTimeoutMs(100);  // three tries of 100 ms outlast the 150 ms lock
  const bool opened = s.open(path_);
  // Joined before the assertion: ASSERT_TRUE leaves the function on failure, and destroying a
  // thread that is still joinable ends the program.
  other.join();
  ASSERT_TRUE(opened);
  EXPECT_TRUE(s.writable());
  EXPECT_FALSE(s.recoveredFromCorruption());
  std::map<std::string, int32_t> rows;
  ASSERT_TRUE(s.readAll(rows));
  EXPECT_EQ(rows, kPlayed);
  EXPECT_TRUE(asideFiles().empty());
}

// A lock taken after the launch makes a read fail; it must say so rather than answer "absent".
TEST_F(StoreTest, FailedReadIsAFailureNotAnEmptyStore) {
  writePlayed(path_);
  Store s;
  s.setWriteWaitMs(20);
  ASSERT_TRUE(s.open(path_));
  sqlite3* holder = holdExclusive(path_);
  LogCapture log;
  // Holds a row beforehand to show that a failed read leaves the map alone; the later good read
  // replaces that row instead of adding to it.
  std::map<std::string, int32_t> rows = {{"untouched", 5}};
  std::string why;
  EXPECT_FALSE(s.readAll(rows, &why));
  EXPECT_EQ(rows.size(), 1u);
  EXPECT_FALSE(why.empty());
  // get returns only a number, so the log is what tells this -1 from an absent key; hence at least
  // two messages below, from readAll and get.
  EXPECT_EQ(s.get("maxScoreAchieved", -1), -1);
  EXPECT_GE(log.count(LogLevel::Error, "cannot read"), 2u);
  EXPECT_FALSE(s.setAll({{"maxScoreAchieved", 0}}, &why));
  EXPECT_NE(why.find("locked"), std::string::npos) << why;
  release(holder);
  ASSERT_TRUE(s.readAll(rows));
  EXPECT_EQ(rows, kPlayed);
}

// One damaged page where every row can still be read: the rows go into a fresh file that takes the
// place of the damaged one, whose copy is kept aside.
TEST_F(StoreTest, DamagedButReadableFilesAreRepairedWithEveryRow) {
  std::map<std::string, int32_t> outOfOrder;
  // The damaging helper renamed key1500, and the repair keeps the text as found: kez1500 with the
  // value 1500.
  for (int i = 0; i < 3000; ++i) outOfOrder[(i == 1500 ? "kez" : "key") + std::to_string(i)] = i;
  const struct {
    const char* name;
    std::function<void(const std::string&)> make;
    std::map<std::string, int32_t> rows;
  } cases[] = {
      {"key index page overwritten", makeDamagedIndexPage, kPlayed},
      {"key index out of order", makeInconsistentIndex, outOfOrder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(path_);
    for (const auto& f : asideFiles()) fs::remove(f);
    c.make(path_);
    // Makes sure that the helper did harm; otherwise the repair would have nothing to prove.
    ASSERT_FALSE(integrityOk(path_));
    const std::string original = readAll(path_);

    LogCapture log;
    Store s;
    ASSERT_TRUE(s.open(path_));
    EXPECT_TRUE(s.writable());
    ASSERT_TRUE(s.recoveredFromCorruption());
    EXPECT_EQ(s.recoveredRows(), static_cast<int>(c.rows.size()));
    std::map<std::string, int32_t> rows;
    ASSERT_TRUE(s.readAll(rows));
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(readAll(s.movedAsidePath()), original);
    EXPECT_EQ(asideFiles(), std::vector<std::string>{s.movedAsidePath()});
    // No work file of the repair may be left under this name.
    EXPECT_FALSE(fs::exists(path_ + ".recovering"));
    EXPECT_EQ(log.count(LogLevel::Error, s.movedAsidePath()), 1u);
    ASSERT_TRUE(s.set("maxScoreAchieved", 3001));
    s.close();
    EXPECT_TRUE(integrityOk(path_));
    Store again;
    ASSERT_TRUE(again.open(path_));
    EXPECT_FALSE(again.recoveredFromCorruption());
    EXPECT_EQ(again.get("maxScoreAchieved"), 3001);
  }
}

// A store the game may not write (mode, owner, directory) is read and left exactly as it was.
TEST_F(StoreTest, ReadOnlyStoresAreReadAndNeverWritten) {
  // Mode bits do not stop root, so under root the child changes to another user.
  const bool root = geteuid() == 0;
  constexpr uid_t kNobody = 65534;
  // mkdtemp opens the directory to its owner alone; another user must be able to pass through it
  // to reach the store.
  fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  const struct {
    const char* name;
    bool dirWritable;  // for the user who runs the game
  } cases[] = {{"file not writable (mode or owner)", true}, {"directory not writable", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string sub = (fs::path(dir_) / (c.dirWritable ? "a" : "b")).string();
    fs::create_directory(sub);
    const std::string file = sub + "/store.db";
    writePlayed(file);
    // As root the game runs as another user; otherwise the modes alone take writing away.
    if (root) {
      // In the first case the user owns the directory but not the file; in the second the file but
      // not the directory. The second blocks writing as well, since SQLite has to create its
      // journal beside the file.
      if (c.dirWritable) ASSERT_EQ(chown(sub.c_str(), kNobody, kNobody), 0);
      else ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0);
    } else {
      if (c.dirWritable) fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
      else fs::permissions(sub, fs::perms::owner_read | fs::perms::owner_exec);
    }
    const std::string original = readAll(file);
    const int status = inChild([&] {
      // The group goes first: once the user id is given up, the right to change the group goes
      // with it. Each return below has its own number, so a failing status names the step.
      if (root && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) return 10;
      Store s;
      if (!s.open(file)) return 11;
      if (s.writable() || s.notWritableWhy().empty()) return 12;
      std::map<std::string, int32_t> rows;
      if (!s.readAll(rows) || rows != kPlayed) return 13;
      if (s.set("maxScoreAchieved", 1) || s.setAll({{"soundEnabled", 0}}) || s.remove("soundEnabled")) return 14;
      if (s.recoveredFromCorruption()) return 15;
      return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readAll(file), original);
    for (const auto& e : fs::directory_iterator(sub)) EXPECT_EQ(e.path().string(), file) << "nothing else appears";
    // Gives writing back, or TearDown could not delete what lies in the directory.
    fs::permissions(sub, fs::perms::owner_all);
  }
}

// A full disk before the first save: no store can be made, and no empty file stays behind,
// neither at the path nor moved aside.
TEST_F(StoreTest, FullDiskWithoutAStoreLeavesNothingBehind) {
  // The directory "fresh" does not exist yet. Opening creates it, which the size limit does not
  // prevent, and it is the only thing that may remain.
  const std::string file = (fs::path(dir_) / "fresh" / "store.db").string();
  const int status = inChild([&] {
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    // A limit of 0 bytes lets no file grow, which stands in for a full disk; set in the child, it
    // does not touch the other tests.
    rlimit none{0, 0};
    if (setrlimit(RLIMIT_FSIZE, &none) != 0) return 10;
    Store s;
    if (s.open(file)) return 11;
    if (s.notWritableWhy().empty()) return 12;
    if (s.set("maxScoreAchieved", 5)) return 13;
    return 0;
  });
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(fs::is_directory(fs::path(file).parent_path()));
  EXPECT_TRUE(fs::is_empty(fs::path(file).parent_path()));
  EXPECT_TRUE(asideFiles().empty());
}

// A full disk under an existing store: the write fails whole and the stored values stay.
TEST_F(StoreTest, FullDiskKeepsTheStoredValues) {
  writePlayed(path_);
  const int status = inChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    Store s;
    if (!s.open(path_)) return 10;
    // Set only after the open has succeeded, so that it is the save that fails. Reading is not
    // limited, and the old rows must still come back.
    rlimit none{0, 0};
    if (setrlimit(RLIMIT_FSIZE, &none) != 0) return 11;
    std::string why;
    if (s.setAll({{"maxScoreAchieved", 9999}, {"timesGamePlayed", 42}}, &why)) return 12;
    if (why.empty()) return 13;
    std::map<std::string, int32_t> rows;
    if (!s.readAll(rows) || rows != kPlayed) return 14;
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(integrityOk(path_));
  Store s;
  ASSERT_TRUE(s.open(path_));
  std::map<std::string, int32_t> rows;
  ASSERT_TRUE(s.readAll(rows));
  EXPECT_EQ(rows, kPlayed);
  EXPECT_TRUE(asideFiles().empty());
}

TEST_F(StoreTest, ForeignValueReadsAsFallbackWithWarning) {
  {
    Store s;
    ASSERT_TRUE(s.open(path_));
  }
  // SQLite keeps text it cannot convert in an INTEGER column as text, and 1099511627776 is 2 to
  // the 40th, which fits its 64-bit integers but not 32 bits.
  sql(path_, "INSERT INTO kv VALUES('text', 'abc'); INSERT INTO kv VALUES('huge', 1099511627776);");
  Store s;
  ASSERT_TRUE(s.open(path_));
  LogCapture log;
  EXPECT_EQ(s.get("text", 3), 3);
  EXPECT_EQ(s.get("huge", 4), 4);
  EXPECT_EQ(log.count(LogLevel::Warning, "not a 32-bit integer"), 2u);
}

}  // namespace
}  // namespace eng
