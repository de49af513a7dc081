#include "engine/Store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "engine/Log.h"

namespace eng {
namespace {

namespace fs = std::filesystem;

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
  sqlite3_free(err);
  sqlite3_close(db);
}

class StoreTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "gobble-store-XXXXXX").string();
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
  for (int32_t v : values) EXPECT_EQ(s.get("v" + std::to_string(v), 12345), v);
}

TEST_F(StoreTest, KeysWithQuotesAndSqlAreJustKeys) {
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
  EXPECT_FALSE(s.has("a"));
  EXPECT_EQ(s.get("a", 2), 2);
}

// Files that must be moved aside, unchanged, with a fresh store in their place.
struct BadFile {
  const char* name;
  std::function<void(const std::string& path)> make;
};

void makeDamagedDatabase(const std::string& p) {
  std::string text = "CREATE TABLE kv(key TEXT PRIMARY KEY, value INTEGER NOT NULL); BEGIN;";
  for (int i = 0; i < 3000; ++i) text += "INSERT INTO kv VALUES('key" + std::to_string(i) + "', " + std::to_string(i) + ");";
  sql(p, text + "COMMIT;");
  std::string bytes = readAll(p);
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
  for (size_t at = bytes.find("key1500"); at != std::string::npos; at = bytes.find("key1500", at + 1)) {
    bytes[at + 2] = 'z';
    ++replaced;
  }
  ASSERT_EQ(replaced, 2);  // once in the table, once in the index
  writeAll(p, bytes);
}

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
    {"inconsistent index", makeInconsistentIndex},
    {"kv with other columns", [](const std::string& p) { sql(p, "CREATE TABLE kv(a, b, c); INSERT INTO kv VALUES(1,2,3);"); }},
    {"someone else's tables", [](const std::string& p) { sql(p, "CREATE TABLE songs(title TEXT);"); }},
};

TEST_F(StoreTest, BadFilesAreMovedAsideKeptAndReplaced) {
  for (const BadFile& bad : kBadFiles) {
    SCOPED_TRACE(bad.name);
    fs::remove(path_);
    for (const auto& f : asideFiles()) fs::remove(f);
    bad.make(path_);
    const std::string original = readAll(path_);

    LogCapture log;
    Store s;
    ASSERT_TRUE(s.open(path_));
    ASSERT_TRUE(s.recoveredFromCorruption());
    const std::string aside = s.movedAsidePath();
    const std::string prefix = path_ + ".corrupt-";
    ASSERT_EQ(aside.substr(0, prefix.size()), prefix);
    EXPECT_TRUE(std::regex_match(aside.substr(prefix.size()), std::regex(R"(\d{8}T\d{6}(-\d+)?)"))) << aside;
    EXPECT_EQ(readAll(aside), original);
    EXPECT_EQ(asideFiles(), std::vector<std::string>{aside});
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
  EXPECT_NE(first, second);
  EXPECT_EQ(readAll(first), "first bad");
  EXPECT_EQ(readAll(second), "second bad");
}

TEST_F(StoreTest, FileLockedBeyondTheTimeoutIsGivenUp) {
  {
    Store s;
    ASSERT_TRUE(s.open(path_));
    s.set("kept", 7);
  }
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE; INSERT INTO kv VALUES('pending', 1);", nullptr, nullptr, nullptr),
            SQLITE_OK);
  Store s;
  s.setBusyTimeoutMs(20);
  LogCapture log;
  ASSERT_TRUE(s.open(path_));
  EXPECT_TRUE(s.recoveredFromCorruption());
  EXPECT_TRUE(log.contains(s.movedAsidePath()));
  s.set("fresh", 1);
  EXPECT_FALSE(s.has("kept"));
  sqlite3_exec(holder, "ROLLBACK;", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  // The old data is still in the moved file.
  Store old;
  ASSERT_TRUE(old.open(s.movedAsidePath()));
  EXPECT_EQ(old.get("kept"), 7);
  EXPECT_FALSE(old.has("pending"));
}

TEST_F(StoreTest, ForeignValueReadsAsFallbackWithWarning) {
  {
    Store s;
    ASSERT_TRUE(s.open(path_));
  }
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
