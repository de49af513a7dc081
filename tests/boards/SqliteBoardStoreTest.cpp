// The SQLite board store: the shared contract, then what only a file can get wrong.
#include <grp.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "boards/BoardStoreContract.h"

namespace boards {
namespace {

namespace fs = std::filesystem;

// mkdtemp replaces the X characters in place, so it needs the writable buffer of a local string.
// An empty result means failure, and SetUp stops the test on it.
std::string makeTempDir() {
  std::string tmpl = (fs::temp_directory_path() / "gobble-boards-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return {};
  return tmpl;
}

// A file that cannot be opened reads as an empty string, the same as an empty file, so a test that
// depends on the contents must check for that.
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
  // err stays null when the SQL succeeds, and sqlite3_free accepts null.
  sqlite3_free(err);
  sqlite3_close(db);
}

// --- the contract, on a fresh file per test

std::string gContractDir;

using contract::BoardStoreContract;
INSTANTIATE_TEST_SUITE_P(Sqlite, BoardStoreContract,
                         testing::Values(contract::Backend{
                             "sqlite",
                             [] {
                               // The clean-up function has no other way to learn the path, so it
                               // is left in a global. That holds one directory only: a second open
                               // before the clean-up would lose the first.
                               gContractDir = makeTempDir();
                               return openSqliteBoardStore(gContractDir + "/boards.db").store;
                             },
                             [] {
                               if (!gContractDir.empty()) fs::remove_all(gContractDir);
                             }}),
                         contract::backendName);

// --- the file

constexpr int64_t kNow = contract::kThu;

// Gives each test a directory of its own and a path for a store in it. No file exists there until
// makeStore, writeAll or an open creates one, so a test can first put whatever it likes in that
// place.
class SqliteBoardFile : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = makeTempDir();
    ASSERT_FALSE(dir_.empty());
    path_ = dir_ + "/boards.db";
  }
  // Removing entries needs write permission on the directory, which a test may have taken away, so
  // the mode is restored first.
  void TearDown() override {
    ::chmod(dir_.c_str(), 0700);
    fs::remove_all(dir_);
  }

  // A store with a little of everything in it, closed again.
  void makeStore(int players = 3) {
    // Player i scores 100 + i at kNow + i, so the highest index ranks first: of three players,
    // player0 has 100 and rank 3. The store closes when r goes out of scope, which lets callers
    // alter the file afterwards. A failed ASSERT leaves only this helper, not the calling test.
    OpenResult r = openSqliteBoardStore(path_);
    ASSERT_NE(r.store, nullptr) << r.error;
    for (int i = 0; i < players; ++i) {
      const std::string id = "player" + std::to_string(i);
      ASSERT_TRUE(r.store->putPlayer({id, "Name " + std::to_string(i)}));
      ASSERT_TRUE(r.store->submit("endless", id, 100 + i, kNow + i).has_value());
    }
    ASSERT_TRUE(r.store->addFriend("player0", "player1"));
    ASSERT_TRUE(r.store->setMeta("local_player", "player0"));
  }

  static Window all(BoardStore& s, const std::string& viewer = "") {
    WindowRequest r;
    r.board = "endless";
    r.viewer = viewer;
    r.nowMs = kNow;
    // A failed read becomes a default Window rather than a dereferenced empty optional, so the
    // caller's own checks have to notice it.
    return s.window(r).value_or(Window{});
  }

  // The broken files kept aside, without the companions kept with them.
  std::vector<std::string> asideFiles() const {
    std::vector<std::string> out;
    // The whole name must match, so boards.db.corrupt-1700000000-1 counts and
    // boards.db.corrupt-1700000000-wal does not.
    const std::regex kept(R"(boards\.db\.corrupt-\d+(-\d+)?)");
    for (const auto& e : fs::directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      if (std::regex_match(name, kept)) out.push_back(name);
    }
    // directory_iterator gives entries in no fixed order.
    std::sort(out.begin(), out.end());
    return out;
  }

  std::string dir_;
  std::string path_;
};

TEST_F(SqliteBoardFile, EverythingSurvivesReopeningAndTheFileIsInWalMode) {
  makeStore(3);
  OpenResult r = openSqliteBoardStore(path_);
  ASSERT_NE(r.store, nullptr) << r.error;
  EXPECT_TRUE(r.movedAside.empty());
  EXPECT_TRUE(r.error.empty()) << r.error;
  Window w = all(*r.store, "player0");
  EXPECT_EQ(w.total, 3);
  ASSERT_EQ(w.entries.size(), 3u);
  EXPECT_EQ(w.entries[0].playerId, "player2");
  EXPECT_EQ(w.entries[0].name, "Name 2");
  EXPECT_EQ(w.entries[0].score, 102);
  EXPECT_EQ(w.entries[0].reachedAtMs, kNow + 2);
  EXPECT_EQ(w.me.value_or(Entry{}).rank, 3);
  EXPECT_EQ(r.store->meta("local_player").value_or(""), "player0");
  ASSERT_EQ(r.store->friends("player0").value_or(std::vector<Player>{}).size(), 1u);
  // The store is closed before the raw bytes are read: when the last connection to a WAL database
  // closes, SQLite copies the log into the main file.
  r.store.reset();

  // Bytes 18 and 19 of the header are 2 once a file is in WAL mode.
  const std::string bytes = readAll(path_);
  ASSERT_GE(bytes.size(), 100u);
  EXPECT_EQ(bytes[18], 2);
  EXPECT_EQ(bytes[19], 2);
}

TEST_F(SqliteBoardFile, AWriteIsInTheFileWhenTheCallReturns) {
  OpenResult r = openSqliteBoardStore(path_);
  ASSERT_NE(r.store, nullptr) << r.error;
  ASSERT_TRUE(r.store->putPlayer({"p", "P"}));
  ASSERT_TRUE(r.store->submit("timed", "p", 4321, kNow).has_value());
  // Another connection sees it while the store is still open: nothing waits in a transaction.
  sqlite3* other = nullptr;
  // Without the create flag a missing file is an error here, not a new empty database.
  ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &other, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(other, "SELECT score FROM scores WHERE board = 'timed' AND period = 'all'", -1, &st,
                               nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int64(st, 0), 4321);
  sqlite3_finalize(st);
  sqlite3_close(other);
}

TEST_F(SqliteBoardFile, CallsFromSeveralThreadsAreTakenOneAtATime) {
  OpenResult r = openSqliteBoardStore(path_);
  ASSERT_NE(r.store, nullptr) << r.error;
  BoardStore& store = *r.store;
  constexpr int kThreads = 4, kReports = 25;
  for (int t = 0; t < kThreads; ++t) ASSERT_TRUE(store.putPlayer({"t" + std::to_string(t), "T"}));
  // Each worker writes only its own slot, so the strings need no lock, and the assertions run on
  // the main thread after the joins.
  std::vector<std::string> problems(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while earlier threads are already
    // running.
    threads.emplace_back([&, t] {
      const std::string id = "t" + std::to_string(t);
      for (int i = 1; i <= kReports; ++i) {
        // The score rises with i, so each report must come back as the new best: thread 2 ends at
        // 2000 + 25 = 2025.
        std::optional<SubmitResult> s = store.submit("endless", id, 1000 * t + i, kNow + i);
        if (!s || s->best != 1000 * t + i) problems[static_cast<size_t>(t)] = "submit " + std::to_string(i) + ": " + store.lastError();
        if (!store.window({"endless", Period::All, 1, 10, false, id, kNow}).has_value()) problems[static_cast<size_t>(t)] = "window";
        if (!store.setMeta(id, std::to_string(i))) problems[static_cast<size_t>(t)] = "setMeta";
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(problems[static_cast<size_t>(t)], "") << "thread " << t;
    EXPECT_EQ(store.meta("t" + std::to_string(t)).value_or(""), std::to_string(kReports));
  }
  Window w = all(store);
  ASSERT_EQ(w.entries.size(), static_cast<size_t>(kThreads));
  // Entries run from the highest score down, so thread 3 with 3025 is at index 0 and thread 0 with
  // 25 is at index 3.
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(w.entries[static_cast<size_t>(kThreads - 1 - t)].score, 1000 * t + kReports);
}

TEST_F(SqliteBoardFile, AMissingDirectoryIsCreated) {
  // Two levels are missing, so creating only the direct parent would not be enough.
  const std::string deep = dir_ + "/a/b/boards.db";
  OpenResult r = openSqliteBoardStore(deep);
  ASSERT_NE(r.store, nullptr) << r.error;
  EXPECT_TRUE(r.store->setMeta("k", "v"));
  EXPECT_TRUE(fs::is_regular_file(deep));
}

TEST_F(SqliteBoardFile, ADirectoryInThePlaceOfTheFileIsLeftAlone) {
  // Something that is not a regular file is neither replaced nor renamed: the open fails with a
  // reason and the directory stays where it was.
  fs::create_directory(path_);
  OpenResult r = openSqliteBoardStore(path_);
  EXPECT_EQ(r.store, nullptr);
  EXPECT_FALSE(r.error.empty());
  EXPECT_TRUE(r.movedAside.empty());
  EXPECT_TRUE(fs::is_directory(path_));
  EXPECT_TRUE(asideFiles().empty());
}

// --- files that are not board stores

struct BadFile {
  // Also used as the suffix of the test's name, where gtest allows only letters, digits and
  // underscores.
  const char* name;
  std::function<void(SqliteBoardFile*, const std::string& path)> make;
};

// gtest finds this by argument-dependent lookup when it prints a parameter; without it the struct
// would be shown as raw bytes.
void PrintTo(const BadFile& f, std::ostream* os) { *os << f.name; }

// Joins the file fixture to a BadFile parameter. The recipes are lambdas outside the class and
// cannot call the protected makeStore, hence the public forwarder.
class NotABoardFile : public SqliteBoardFile, public testing::WithParamInterface<BadFile> {
 public:
  void makeStoreHere(int players) { makeStore(players); }
};

TEST_P(NotABoardFile, IsMovedAsideWholeAndEmptyBoardsStart) {
  GetParam().make(this, path_);
  // An ASSERT that fails inside the recipe returns only from the recipe, so the test must stop
  // itself here.
  ASSERT_FALSE(HasFailure());
  const std::string original = readAll(path_);
  ASSERT_FALSE(original.empty());

  // The clock is read on both sides of the open to bracket the stamp in the new name. The bounds
  // are inclusive because all three can fall within the same second.
  const long long before = static_cast<long long>(std::time(nullptr));
  OpenResult r = openSqliteBoardStore(path_);
  const long long after = static_cast<long long>(std::time(nullptr));
  ASSERT_NE(r.store, nullptr) << r.error;

  // The matches are iterators into r.movedAside, so that string must stay unchanged until m[1] has
  // been read.
  std::smatch m;
  // Characters of the path that mean something in a regex, such as the dot in boards.db, are
  // escaped first: $& stands for the matched character and a backslash goes before it. No further
  // number is allowed after the stamp, since a fresh directory has no earlier file to clash with.
  ASSERT_TRUE(std::regex_match(r.movedAside, m, std::regex(std::regex_replace(path_, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                                                              R"(\.corrupt-(\d+))")))
      << r.movedAside;
  const long long stamp = std::stoll(m[1]);
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after);
  EXPECT_EQ(readAll(r.movedAside), original) << "the broken file is kept as it was";
  // The store is open and error is still filled in, here with the place the old file went. Callers
  // must therefore test the store pointer, not the error text, to learn whether opening failed.
  EXPECT_NE(r.error.find(r.movedAside), std::string::npos) << r.error;

  // A fresh, empty, working store in its place.
  EXPECT_EQ(all(*r.store).total, 0);
  EXPECT_FALSE(r.store->meta("local_player").has_value());
  ASSERT_TRUE(r.store->putPlayer({"new", "New"}));
  ASSERT_TRUE(r.store->submit("endless", "new", 5, kNow).has_value());
  r.store.reset();

  OpenResult again = openSqliteBoardStore(path_);
  ASSERT_NE(again.store, nullptr) << again.error;
  // The replacement must itself pass the checks made at opening; otherwise each start would move
  // another file aside and lose the boards.
  EXPECT_TRUE(again.movedAside.empty());
  EXPECT_EQ(all(*again.store).total, 1);
  EXPECT_EQ(asideFiles().size(), 1u);
}

// Overwrites `length` bytes at `offset` with a pattern no b-tree page has.
void scribble(const std::string& path, size_t offset, size_t length) {
  std::string bytes = readAll(path);
  // Keeps the damage within the existing bytes, so that the file changes in content and not in
  // size.
  ASSERT_LT(offset + length, bytes.size());
  // The cast keeps the low eight bits, so the bytes vary along the range: 0xA5 first, then 0xA5 ^
  // 7 = 0xA2.
  for (size_t i = 0; i < length; ++i) bytes[offset + i] = static_cast<char>(0xA5 ^ (i * 7));
  writeAll(path, bytes);
}

// Each recipe must leave a file with some content at the path. They range from bytes that are no
// database, through damaged pages, to sound SQLite files whose tables or version are wrong, so no
// single check at opening can catch them all. The casts to NotABoardFile hold because only that
// suite runs the recipes.
const BadFile kBadFiles[] = {
    {"Garbage",
     [](SqliteBoardFile*, const std::string& p) {
       std::string text;
       for (int i = 0; i < 300; ++i) text += "not a database, just words in a file\n";
       writeAll(p, text);
     }},
    {"AnotherProgramsDatabase",
     [](SqliteBoardFile*, const std::string& p) {
       sql(p, "CREATE TABLE kv(key TEXT PRIMARY KEY, value INTEGER); INSERT INTO kv VALUES('best', 7);");
     }},
    {"DamagedPage",
     [](SqliteBoardFile* t, const std::string& p) {
       static_cast<NotABoardFile*>(t)->makeStoreHere(400);
       const size_t size = fs::file_size(p);
       ASSERT_GT(size, 8u * 4096u);
       // Dividing before multiplying rounds down to the start of a page: 41 pages give 41 / 2 =
       // 20, offset 81920. The header on the first page stays intact, so the damage shows only to
       // a check that reads further.
       scribble(p, (size / 4096 / 2) * 4096, 4096);
     }},
    {"Truncated",
     [](SqliteBoardFile* t, const std::string& p) {
       static_cast<NotABoardFile*>(t)->makeStoreHere(400);
       // The first half, header included, is unchanged; only the later pages are gone.
       fs::resize_file(p, fs::file_size(p) / 2);
     }},
    {"MissingTable",
     [](SqliteBoardFile* t, const std::string& p) {
       static_cast<NotABoardFile*>(t)->makeStoreHere(3);
       sql(p, "DROP TABLE friends;");
     }},
    {"ChangedColumns",
     [](SqliteBoardFile* t, const std::string& p) {
       static_cast<NotABoardFile*>(t)->makeStoreHere(3);
       // A table of the right name exists, so looking for table names alone would accept this
       // file.
       sql(p, "DROP TABLE meta; CREATE TABLE meta(k TEXT, v TEXT);");
     }},
    {"UnknownFormat",
     [](SqliteBoardFile* t, const std::string& p) {
       static_cast<NotABoardFile*>(t)->makeStoreHere(3);
       // SQLite reports 0 for a file that never had a version set. The tables are all right here,
       // so the version alone must send the file aside, unlike version 2 further down, which is
       // refused but left in place.
       sql(p, "PRAGMA user_version = 0;");
     }},
};

INSTANTIATE_TEST_SUITE_P(Kinds, NotABoardFile, testing::ValuesIn(kBadFiles),
                         [](const testing::TestParamInfo<BadFile>& i) { return std::string(i.param.name); });

TEST_F(SqliteBoardFile, AStaleLogGoesAsideWithItsFile) {
  writeAll(path_, std::string(5000, 'x'));
  // SQLite finds a log by the database's name plus -wal, so one left behind would end up beside
  // the new, unrelated file.
  writeAll(path_ + "-wal", "a log that belongs to the broken file");
  OpenResult r = openSqliteBoardStore(path_);
  ASSERT_NE(r.store, nullptr) << r.error;
  ASSERT_FALSE(r.movedAside.empty());
  EXPECT_EQ(readAll(r.movedAside + "-wal"), "a log that belongs to the broken file");
  // Holds whether the new store has a log of its own or none, since a missing file reads as empty.
  EXPECT_NE(readAll(path_ + "-wal"), "a log that belongs to the broken file");
}

TEST_F(SqliteBoardFile, TwoBrokenFilesInOneSecondAreBothKept) {
  writeAll(path_, std::string(5000, 'x'));
  OpenResult first = openSqliteBoardStore(path_);
  ASSERT_NE(first.store, nullptr) << first.error;
  // The first store must be closed before its file is overwritten, or an open connection would
  // still be using it.
  first.store.reset();
  writeAll(path_, std::string(5000, 'y'));
  OpenResult second = openSqliteBoardStore(path_);
  ASSERT_NE(second.store, nullptr) << second.error;
  ASSERT_FALSE(second.movedAside.empty());
  // Both opens normally fall within one second, so the stamp alone would give the same name and
  // the second file could replace the first. If the clock does tick in between, the names differ
  // anyway and the test still holds.
  EXPECT_NE(first.movedAside, second.movedAside);
  EXPECT_EQ(readAll(first.movedAside), std::string(5000, 'x'));
  EXPECT_EQ(readAll(second.movedAside), std::string(5000, 'y'));
}

TEST_F(SqliteBoardFile, AFileOfANewerFormatIsLeftAloneAndNotOpened) {
  makeStore(2);
  // One step above what this store accepts. The refused open must not alter a single byte, which
  // the comparison with the original checks.
  sql(path_, "PRAGMA user_version = 2;");
  const std::string original = readAll(path_);
  OpenResult r = openSqliteBoardStore(path_);
  EXPECT_EQ(r.store, nullptr);
  EXPECT_TRUE(r.movedAside.empty());
  EXPECT_NE(r.error.find("newer"), std::string::npos) << r.error;
  EXPECT_EQ(readAll(path_), original);
  EXPECT_TRUE(asideFiles().empty());
}

// --- a file another program holds

// Another connection that holds the file so that no one else can even read it.
class Holder {
 public:
  explicit Holder(const std::string& path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
    char* err = nullptr;
    // In WAL mode BEGIN EXCLUSIVE alone still lets others read; the exclusive locking mode, set
    // before the file is first used, shuts them out too. The inserted row is never committed, so
    // finding it later would mean the rollback was lost.
    EXPECT_EQ(sqlite3_exec(db_, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; INSERT INTO meta VALUES('held', 'x');",
                           nullptr, nullptr, &err),
              SQLITE_OK)
        << (err ? err : "");
    sqlite3_free(err);
  }
  ~Holder() { release(); }
  // May be called twice: the pointer is cleared, so the destructor does nothing after an explicit
  // release. There is no lock, so a thread that calls this must be joined before the Holder is
  // destroyed.
  void release() {
    if (db_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr), sqlite3_close(db_);
    db_ = nullptr;
  }

 private:
  sqlite3* db_ = nullptr;
};

TEST_F(SqliteBoardFile, ALockedFileIsWaitedForThenOpened) {
  makeStore(2);
  Holder holder(path_);
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    holder.release();
  });
  OpenResult r = openSqliteBoardStore(path_, 10'000);
  // Joined before the first ASSERT, because returning from the test with a joinable thread would
  // end the whole program.
  releaser.join();
  ASSERT_NE(r.store, nullptr) << r.error;
  EXPECT_TRUE(r.movedAside.empty());
  EXPECT_EQ(all(*r.store).total, 2);
  EXPECT_FALSE(r.store->meta("held").has_value()) << "the holder's transaction was rolled back";
}

TEST_F(SqliteBoardFile, AFileStillLockedAfterTheWaitIsNotTakenForBroken) {
  makeStore(2);
  const std::string original = readAll(path_);
  {
    // The inner block ends the hold, so the later open meets a free file and must find both rows.
    Holder holder(path_);
    OpenResult r = openSqliteBoardStore(path_, 150);
    EXPECT_EQ(r.store, nullptr);
    EXPECT_TRUE(r.movedAside.empty());
    EXPECT_NE(r.error.find("locked"), std::string::npos) << r.error;
  }
  EXPECT_TRUE(asideFiles().empty());
  OpenResult later = openSqliteBoardStore(path_);
  ASSERT_NE(later.store, nullptr) << later.error;
  EXPECT_EQ(all(*later.store).total, 2);
}

TEST_F(SqliteBoardFile, AWriteThatCannotGetTheFileFailsAndChangesNothing) {
  makeStore(2);
  OpenResult r = openSqliteBoardStore(path_, 150);
  ASSERT_NE(r.store, nullptr) << r.error;
  {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
    // Takes the write lock only. Unlike the Holder above, this leaves readers free in WAL mode.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_FALSE(r.store->submit("endless", "player0", 999, kNow).has_value());
    EXPECT_NE(r.store->lastError().find("locked"), std::string::npos) << r.store->lastError();
    EXPECT_FALSE(r.store->setMeta("k", "v"));
    // Readers do not wait for a writer.
    EXPECT_EQ(all(*r.store).total, 2);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
  }
  // 100 is the score from makeStore, so the refused 999 left no trace. The same submit then
  // succeeds on the same store, which shows that a failed write does not spoil the connection.
  EXPECT_EQ(all(*r.store, "player0").me.value_or(Entry{}).score, 100);
  ASSERT_TRUE(r.store->submit("endless", "player0", 999, kNow).has_value());
  EXPECT_EQ(all(*r.store, "player0").me.value_or(Entry{}).score, 999);
}

// --- a file this process may read but not write

// Runs `body` in a child process that cannot write the file: a user other than root when the test
// runs as root (root writes through any mode bits), the same user otherwise. Returns what the
// child reported as wrong, or the empty string.
std::string inChildThatCannotWrite(const std::string& path, const std::function<std::string()>& body) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    close(pipeFds[0]);
    std::string problem;
    if (geteuid() == 0) {
      // The order matters: once the user ID is dropped, the process may no longer change its
      // groups.
      const gid_t nogroup = 65534;
      if (setgroups(1, &nogroup) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
        problem = "cannot drop root privileges";
    }
    if (problem.empty() && access(path.c_str(), R_OK) != 0) problem = "the test file is not readable by the child";
    // If the file could still be written, the refusals checked in the body would prove nothing, so
    // this counts as a failure. access() judges by the real user ID, which setuid changes too when
    // root calls it.
    if (problem.empty() && access(path.c_str(), W_OK) == 0) problem = "the test file is still writable: no test";
    // A gtest failure recorded here would stay in the child's memory, so the body returns its
    // complaint as text and the pipe carries it to the parent.
    if (problem.empty()) problem = body();
    ssize_t ignored = write(pipeFds[1], problem.data(), problem.size());
    (void)ignored;
    close(pipeFds[1]);
    // _exit skips the exit handlers and stream buffers copied from the parent, which would
    // otherwise run or be flushed a second time.
    _exit(problem.empty() ? 0 : 1);
  }
  // The parent must close its own write end, or the read loop would never see the end of the pipe.
  close(pipeFds[1]);
  std::string report;
  char buf[512];
  ssize_t n;
  while ((n = read(pipeFds[0], buf, sizeof buf)) > 0) report.append(buf, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  // Waiting comes after the pipe has been drained, so a long report cannot block the child on a
  // full pipe.
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return "the child did not finish: " + report;
  if (WEXITSTATUS(status) != 0 && report.empty()) return "the child failed without a word";
  return report;
}

// The parameter decides whether SQLite can create the -wal and -shm files that a WAL database
// keeps beside it.
class ReadOnlyFile : public SqliteBoardFile, public testing::WithParamInterface<bool /*directory writable*/> {};

TEST_P(ReadOnlyFile, OpensReadOnlyKeepsItsRowsAndRefusesWrites) {
  makeStore(3);
  const std::string original = readAll(path_);
  ASSERT_EQ(::chmod(path_.c_str(), 0444), 0);
  // As root, the child becomes another user and needs the bits for others, which a directory from
  // mkdtemp lacks: 0755 lets it in without writing. Otherwise the child is still the owner, so
  // 0555 must take the write bit from the owner as well.
  ASSERT_EQ(::chmod(dir_.c_str(), GetParam() ? 0777 : (geteuid() == 0 ? 0755 : 0555)), 0);

  const std::string path = path_;
  const std::string problem = inChildThatCannotWrite(path, [path]() -> std::string {
    OpenResult r = openSqliteBoardStore(path, 200);
    if (!r.store) return "no store: " + r.error;
    if (!r.movedAside.empty()) return "moved aside to " + r.movedAside;
    // A read-only open succeeds and still leaves a message, so the two must be told apart by the
    // store pointer.
    if (r.error.find("read-only") == std::string::npos) return "no word of read-only: '" + r.error + "'";
    WindowRequest q;
    q.board = "endless";
    q.viewer = "player0";
    q.nowMs = kNow;
    std::optional<Window> w = r.store->window(q);
    if (!w || w->total != 3 || !w->me || w->me->score != 100 || w->me->rank != 3) return "rows not read back";
    if (r.store->meta("local_player").value_or("") != "player0") return "meta not read back";
    if (r.store->friends("player0").value_or(std::vector<Player>{}).size() != 1) return "friends not read back";
    if (r.store->submit("endless", "player0", 999, kNow).has_value()) return "a submit succeeded";
    if (r.store->lastError().empty()) return "a failed write left no reason";
    if (r.store->putPlayer({"x", "X"})) return "putPlayer succeeded";
    if (r.store->setMeta("k", "v")) return "setMeta succeeded";
    if (r.store->deletePlayer("player1")) return "deletePlayer succeeded";
    std::optional<Window> again = r.store->window(q);
    if (!again || again->total != 3 || again->me->score != 100) return "refused writes changed what is read";
    return "";
  });
  EXPECT_EQ(problem, "");

  ::chmod(dir_.c_str(), 0700);
  ::chmod(path_.c_str(), 0644);
  // SQLite gives companion files the mode of the database, 0444 during the child's run, so any
  // left over are made writable before the normal open below.
  for (const char* suffix : {"-wal", "-shm"})
    if (fs::exists(path_ + suffix)) ::chmod((path_ + suffix).c_str(), 0644);
  EXPECT_TRUE(asideFiles().empty());
  // Compared before the reopening, because an open with write access may itself change the file.
  EXPECT_EQ(readAll(path_), original);
  OpenResult r = openSqliteBoardStore(path_);
  ASSERT_NE(r.store, nullptr) << r.error;
  EXPECT_TRUE(r.movedAside.empty());
  EXPECT_EQ(all(*r.store, "player0").me.value_or(Entry{}).score, 100);
}

INSTANTIATE_TEST_SUITE_P(Directory, ReadOnlyFile, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) {
                           return std::string(i.param ? "Writable" : "ReadOnly");
                         });

}  // namespace
}  // namespace boards
