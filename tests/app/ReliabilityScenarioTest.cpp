// Progress that must not be lost, stores that must not be thrown away, inputs that must not crash
// the game and failures that must not be silent, checked through the built binary.
// GOBBLE_UNDER_TEST=path/to/older/gobble runs the same scenarios against another build.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "LiveGobble.h"
#include "RunGobble.h"
#include "engine/core/BuildInfo.h"
#include "engine/store/Store.h"
#include "game/GameFixture.h"

namespace {

namespace fs = std::filesystem;
using apptest::LiveGobble;
using apptest::runGobble;
using apptest::runShell;
using json = nlohmann::json;

std::string readAll(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string headless(const gametest::TempDir& d) { return "--headless --data-dir " + d.str() + " --script -"; }

// The game state a fresh launch on that data directory starts with.
json relaunchedState(const gametest::TempDir& d) {
  auto r = runGobble(headless(d), "frames 2\nstate\n");
  EXPECT_EQ(r.status, 0) << r.err;
  auto j = r.json();
  return j.empty() ? json() : j.at(0)["gm"];
}

std::vector<std::string> asideFiles(const gametest::TempDir& d) {
  std::vector<std::string> v;
  for (const auto& e : fs::directory_iterator(d.path()))
    if (e.path().filename().string().find(".corrupt-") != std::string::npos) v.push_back(e.path().string());
  return v;
}

const std::map<std::string, int32_t> kPlayed = {
    {"soundEnabled", 1},     {"hapticEnabled", 0},         {"musicEnabled", 1},       {"rainbowFirstTime", 0},
    {"killerFirstTime", 0},  {"jellyFirstTime", 1},        {"timesGamePlayed", 41},   {"maxScoreAchieved", 2750},
    {"maxScoreAchieved_5min", 1830}, {"reviewPromptedOn", 12}};

void seedPlayed(const gametest::TempDir& d) {
  eng::Store s;
  ASSERT_TRUE(s.open((d.path() / "store.db").string()));
  ASSERT_TRUE(s.setAll(eng::Store::Entries(kPlayed.begin(), kPlayed.end())));
}

void expectPlayed(const json& gm) {
  EXPECT_EQ(gm["maxScoreAchieved"], 2750);
  EXPECT_EQ(gm["maxScoreAchieved_5min"], 1830);
  EXPECT_EQ(gm["timesGamePlayed"], 42);
  EXPECT_EQ(gm["hapticEnabled"], false);
  EXPECT_EQ(gm["killerFirstTime"], false);
}

json lastJsonNamed(const std::vector<json>& lines, const std::string& name) {
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    if ((*it).value("name", "") == name) return *it;
  return json();
}

// A run in play with a score of 345 (tutorial done, the ball put aside).
const char* kInPlay =
    "set GameManager.tutorialDone true\n"
    "scene PlayScene\nframes 2\n"
    "set MainBallMovement.score 345\nframes 1\n";
// The same run lost: a killer on the ball, the burst over, the game-over countdown running.
const std::string kInCountdown = std::string(kInPlay) + "put killerball 1\nseconds 2\n";

// ---------------------------------------------------------------- lost progress

struct QuitCase {
  const char* name;
  std::string args;  // after the data directory
  std::string script;
  const char* bestKey;
};

void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.name; }

class QuitKeepsTheBest : public testing::TestWithParam<QuitCase> {};

// Closing the game during a run or its countdown ends the run as giving up does: its score is
// the mode's best from then on.
TEST_P(QuitKeepsTheBest, OnTheNextLaunch) {
  const QuitCase& c = GetParam();
  gametest::TempDir d;
  auto r = runGobble("--data-dir " + d.str() + " " + c.args, c.script);
  ASSERT_EQ(r.status, 0) << r.err;
  auto gm = relaunchedState(d);
  EXPECT_EQ(gm[c.bestKey], 345) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Ways, QuitKeepsTheBest,
    testing::Values(QuitCase{"quit in play", "--headless --script -", std::string(kInPlay) + "quit\n", "maxScoreAchieved"},
                    QuitCase{"end of the script in play", "--headless --script -", kInPlay, "maxScoreAchieved"},
                    QuitCase{"quit in the countdown", "--headless --script -", kInCountdown + "quit\n",
                             "maxScoreAchieved"},
                    QuitCase{"quit in timed play", "--headless --script -",
                             "set GameManager.timedPlay true\n" + std::string(kInPlay) + "quit\n",
                             "maxScoreAchieved_5min"},
                    QuitCase{"window closed in play", "--frames 1 --script -", kInPlay, "maxScoreAchieved"},
                    QuitCase{"window closed in the countdown", "--frames 1 --script -", kInCountdown,
                             "maxScoreAchieved"}),
    [](const testing::TestParamInfo<QuitCase>& i) {
      std::string n = i.param.name;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

// A lost run's best is saved when the life ends, so a kill -9 in the countdown keeps it, and the
// killed game's lock does not keep the next launch out.
TEST(Reliability, AKillInTheCountdownKeepsTheBest) {
  gametest::TempDir d;
  {
    LiveGobble g(headless(d));
    g.send(kInCountdown + "state\ninspect countdownReached\n");
    ASSERT_TRUE(g.waitFor("countdownReached")) << g.err();
    auto states = apptest::RunResult{0, g.out(), ""}.json();
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front()["gm"]["gameOver"], true) << "the run really is in its countdown";
    g.signal(SIGKILL);
    EXPECT_EQ(g.wait(), 128 + SIGKILL);
  }
  EXPECT_EQ(relaunchedState(d)["maxScoreAchieved"], 345);
}

// SIGTERM (and SIGINT, SIGHUP) close the game as its window's close button does.
TEST(Reliability, ATermSignalInPlayEndsTheRunAndSaves) {
  gametest::TempDir d;
  LiveGobble g(headless(d));
  g.send(std::string(kInPlay) + "inspect inPlay\n");
  ASSERT_TRUE(g.waitFor("inPlay")) << g.err();
  g.signal(SIGTERM);
  EXPECT_EQ(g.wait(), 0) << g.err();
  EXPECT_EQ(relaunchedState(d)["maxScoreAchieved"], 345);
}

// The bot's lives count like a player's: one finished life, and one cut short by --frames.
TEST(Reliability, TheBotsRunsKeepTheirBest) {
  for (const char* frames : {"", " --frames 3000"}) {
    SCOPED_TRACE(frames);
    gametest::TempDir d;
    auto r = runGobble("--headless --autoplay --seed 5 --data-dir " + d.str() + frames);
    ASSERT_EQ(r.status, 0) << r.err;
    const int score = r.json().at(0)["autoplay"]["score"];
    ASSERT_GT(score, 0);
    EXPECT_EQ(relaunchedState(d)["maxScoreAchieved"], score);
  }
}

// One instance per data directory: a second says so in one line and leaves with status 2; the
// first goes on undisturbed, and once it has ended the directory is free again.
TEST(Reliability, ASecondInstanceOnTheSameDataDirectoryIsRefused) {
  gametest::TempDir d;
  LiveGobble first(headless(d));
  first.send("frames 2\ninspect ready\n");
  ASSERT_TRUE(first.waitFor("ready")) << first.err();
  auto second = runGobble(headless(d), "frames 2\ncall GameManager.Save\n");
  EXPECT_EQ(second.status, 2);
  EXPECT_NE(second.err.find("another instance (process " + std::to_string(first.pid()) + ")"), std::string::npos)
      << second.err;
  EXPECT_EQ(std::count(second.err.begin(), second.err.end(), '\n'), 1) << second.err;
  first.send("set GameManager.maxScoreAchieved 45\ncall GameManager.Save\nquit\n");
  EXPECT_EQ(first.wait(), 0) << first.err();
  EXPECT_EQ(relaunchedState(d)["maxScoreAchieved"], 45);
}

// A store the game may not write (another user's, or a read-only directory) is loaded and left as
// it is; the player is told that progress is not being saved.
TEST(Reliability, AReadOnlyStoreIsLoadedAndNeverWritten) {
  gametest::TempDir d;
  seedPlayed(d);
  const std::string store = (d.path() / "store.db").string();
  std::string prefix;
  if (geteuid() == 0) {
    prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";  // the file stays root's
  } else {
    fs::permissions(store, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }
  const std::string original = readAll(store);
  auto r = runShell(prefix + "GOBBLE --log " + headless(d),
                    "frames 2\nstate\nset GameManager.maxScoreAchieved 1\ncall GameManager.Save\ninspect saveNotice\n");
  ASSERT_EQ(r.status, 0) << r.err;
  auto lines = r.json();
  ASSERT_EQ(lines.size(), 2u) << r.out;
  expectPlayed(lines[0]["gm"]);
  EXPECT_EQ(lines[1]["active"], true);
  EXPECT_EQ(lines[1]["text"], "Your progress cannot be saved on this device right now.");
  EXPECT_NE(r.err.find("cannot be written"), std::string::npos) << r.err;
  EXPECT_EQ(readAll(store), original);
  EXPECT_TRUE(asideFiles(d).empty());
}

// Another program holds the store while the game starts: the game waits for it rather than
// moving a good store aside.
TEST(Reliability, AStoreLockedAtLaunchIsWaitedFor) {
  gametest::TempDir d;
  seedPlayed(d);
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open((d.path() / "store.db").c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE; UPDATE kv SET value = 0;", nullptr, nullptr, nullptr), SQLITE_OK);
  std::thread other([holder] {
    std::this_thread::sleep_for(std::chrono::milliseconds(2300));
    sqlite3_exec(holder, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
  });
  auto r = runGobble(headless(d), "frames 2\nstate\n");
  other.join();
  ASSERT_EQ(r.status, 0) << r.err;
  expectPlayed(r.json().at(0)["gm"]);
  EXPECT_TRUE(asideFiles(d).empty());
}

// Locked for the whole launch: nothing is read, so nothing may be written over the stored progress.
TEST(Reliability, AStoreLockedThroughoutIsNeverOverwritten) {
  gametest::TempDir d;
  seedPlayed(d);
  const std::string store = (d.path() / "store.db").string();
  const std::string original = readAll(store);
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(store.c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE; UPDATE kv SET value = 0;", nullptr, nullptr, nullptr), SQLITE_OK);
  auto r = runGobble("--log " + headless(d), std::string(kInPlay) + "call GameManager.Save\ninspect saveNotice\nquit\n");
  sqlite3_exec(holder, "ROLLBACK;", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lastJsonNamed(r.json(), "saveNotice")["active"], true);
  EXPECT_NE(r.err.find("locked"), std::string::npos);
  EXPECT_EQ(readAll(store), original);
  EXPECT_TRUE(asideFiles(d).empty());
  expectPlayed(relaunchedState(d));
}

// One damaged page of the key index, every row still readable: the progress carries over.
TEST(Reliability, AStoreWithADamagedIndexKeepsItsProgress) {
  gametest::TempDir d;
  seedPlayed(d);
  const std::string store = (d.path() / "store.db").string();
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE type='index'", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    const int page = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    std::string bytes = readAll(store);
    for (size_t i = static_cast<size_t>(page - 1) * 4096; i < static_cast<size_t>(page) * 4096; ++i) bytes[i] = '\x5a';
    std::ofstream(store, std::ios::binary | std::ios::trunc) << bytes;
  }
  auto r = runGobble("--log " + headless(d), "frames 2\nstate\n");
  ASSERT_EQ(r.status, 0) << r.err;
  expectPlayed(r.json().at(0)["gm"]);
  EXPECT_EQ(asideFiles(d).size(), 1u) << "the damaged file is kept";
  EXPECT_NE(r.err.find("carried 10 row(s)"), std::string::npos) << r.err;
}

// A stored launch count at the top of its range stays there instead of overflowing.
TEST(Reliability, ALaunchCountAtTheTopOfItsRangeStaysThere) {
  gametest::TempDir d;
  {
    eng::Store s;
    ASSERT_TRUE(s.open((d.path() / "store.db").string()));
    ASSERT_TRUE(s.set("timesGamePlayed", 2147483647));
  }
  auto r = runGobble(headless(d), "frames 2\nstate\ncall GameManager.Save\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.json().at(0)["gm"]["timesGamePlayed"], 2147483647);
  EXPECT_EQ(relaunchedState(d)["timesGamePlayed"], 2147483647);
}

// A full disk before there is any store: the game runs, tells the player once, logs why, and
// leaves no empty file behind (none at the store's place, none moved aside).
TEST(Reliability, AFullDiskWithoutAStoreIsToldOnceAndLeavesNothingBehind) {
  gametest::TempDir d;
  // Writes to regular files stop past 2 KiB (standard output goes through a pipe to stay whole).
  auto r = runShell("( trap '' XFSZ; ulimit -f 2; exec GOBBLE --log " + headless(d) + " ) 2>&1 | cat",
                    "frames 2\ninspect saveNotice\ncall GameManager.Save\nseconds 7\ninspect saveNotice\n"
                    "call GameManager.Save\ninspect saveNotice\n");
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<json> notices;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("{\"", 0) == 0) notices.push_back(json::parse(line));
  ASSERT_EQ(notices.size(), 3u) << r.out;
  EXPECT_EQ(notices[0]["active"], true);
  EXPECT_EQ(notices[1]["active"], false) << "gone after a few seconds";
  EXPECT_EQ(notices[2]["active"], false) << "and not shown a second time";
  EXPECT_NE(r.out.find("progress is not saved"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("cannot create a store"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(d.path() / "store.db"));
  EXPECT_TRUE(asideFiles(d).empty());
}

// ---------------------------------------------------------------- crashes and undefined behaviour

struct BadLine {
  const char* line;
  const char* says;  // the reason names the limit
};

void PrintTo(const BadLine& b, std::ostream* os) { *os << b.line; }

class BadInput : public testing::TestWithParam<BadLine> {};

TEST_P(BadInput, IsRefusedWithStatus2AndItsLimit) {
  gametest::TempDir d;
  auto r = runGobble(headless(d), std::string("set GameManager.tutorialDone true\nscene PlayScene\nframes 2\n") +
                                      GetParam().line + "\n");
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("script line 4"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(GetParam().says), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BadInput,
    testing::Values(BadLine{"put colorball 21474837", "from 0 to 99"}, BadLine{"put colorball 4294967301", "from 0 to 99"},
                    BadLine{"put colorball -1", "from 0 to 99"},
                    BadLine{"put killerball 1 1e39 0", "from -10000 to 10000"},
                    BadLine{"put killerball 1 0 nan", "from -10000 to 10000"},
                    BadLine{"press 1e39 5", "from -1000000 to 1000000"}, BadLine{"move 5 -inf", "from -1000000 to 1000000"},
                    BadLine{"move 5 1e400", "from -1000000 to 1000000"}, BadLine{"seconds 1.7e17", "from 0 to 86400"},
                    BadLine{"seconds nan", "from 0 to 86400"}, BadLine{"frames 99999999999", "from 0 to 5184000"},
                    BadLine{"set GameManager.score 99999999999", "from -2147483648 to 2147483647"},
                    BadLine{"set GameManager.ratePauseMusic 1e39", "from -1000000 to 1000000"},
                    BadLine{"call GameManager.pauseBackMusic nan", "from -2147483647 to 2147483647"},
                    BadLine{"scene NoSuchScene", "no scene named 'NoSuchScene'"},
                    BadLine{"set", "set needs TYPE.FIELD VALUE"},
                    BadLine{"set GameManager.score", "set needs TYPE.FIELD VALUE"}));

TEST(Reliability, InspectOfInvalidUtf8AnswersWithValidJson) {
  gametest::TempDir d;
  auto r = runGobble(headless(d), "inspect \xff\xfe\x80\nquit\n");
  ASSERT_EQ(r.status, 0) << r.err;
  auto j = r.json();
  ASSERT_EQ(j.size(), 1u);
  EXPECT_EQ(j[0]["found"], false);
}

// A megabyte line, and NUL and control bytes: the message quotes a short, printable part.
TEST(Reliability, HugeAndBinaryLinesAreQuotedShortAndPrintable) {
  gametest::TempDir d;
  auto huge = runGobble(headless(d), std::string(1 << 20, 'z') + "\n");
  EXPECT_EQ(huge.status, 2);
  EXPECT_LT(huge.err.size(), 1000u);
  EXPECT_NE(huge.err.find("longer than 65536 bytes"), std::string::npos) << huge.err;
  auto binary = runGobble(headless(d), std::string("fly\0\x01\x1b[31m away", 14) + "\n");
  EXPECT_EQ(binary.status, 2);
  EXPECT_EQ(binary.err.find('\0'), std::string::npos);
  EXPECT_EQ(binary.err.find('\x1b'), std::string::npos);
  EXPECT_NE(binary.err.find("fly\\x00\\x01\\x1B[31m"), std::string::npos) << binary.err;
}

TEST(Reliability, TheSeedPrintsAsTheUnsignedNumberItIs) {
  gametest::TempDir d;
  auto r = runGobble("--headless --autoplay --frames 1 --seed 18446744073709551615 --data-dir " + d.str());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"seed\":18446744073709551615"), std::string::npos) << r.out;
}

// ---------------------------------------------------------------- clear failures at the start

// An asset directory made from the game's own, with one part taken away or spoilt.
std::string brokenAssets(const gametest::TempDir& d, const std::string& dropped, bool asDirectory) {
  const fs::path root = d.path() / "assets";
  const fs::path real = eng::sourceAssetDir();
  for (const char* sub : {"images", "audio", "strings"}) {
    fs::create_directories(root / sub);
    for (const auto& e : fs::directory_iterator(real / sub)) {
      const std::string rel = std::string(sub) + "/" + e.path().filename().string();
      if (rel == dropped) {
        if (asDirectory) fs::create_directory(root / rel);
        continue;
      }
      fs::create_symlink(e.path(), root / rel);
    }
  }
  return root.string();
}

// A screenshot drawn larger than the window leaves rasters of its size behind, which the next
// window-sized frame shrinks; that once crashed SDL's software renderer at exit or at the next shot.
TEST(Reliability, ScreenshotsLargerThanTheWindowEndCleanly) {
  const struct {
    const char* args;
    const char* script;
  } cases[] = {
      {"--frames 2 --screenshot-size 1080x1920 --screenshot ", ""},
      {"--frames 2 --screenshot-size 1100x1920 --screenshot ", ""},
      {"--seed 3 --autoplay --frames 300 --screenshot-size 1080x1920 --screenshot ", ""},
      {"--screenshot-size 1080x1920 --script - --screenshot ", "frames 5\nscreenshot SHOT\nframes 5\nscreenshot SHOT\nframes 5\n"},
  };
  for (const auto& c : cases) {
    gametest::TempDir d;
    const std::string shot = (d.path() / "shot.png").string();
    std::string script = c.script;
    for (size_t at; (at = script.find("SHOT")) != std::string::npos;) script.replace(at, 4, shot);
    // Twice: the second start reads the first one's rasters back from the data directory.
    for (int run = 0; run < 2; ++run) {
      auto r = runGobble(std::string(c.args) + shot + " --data-dir " + d.str() + "/data", script);
      EXPECT_EQ(r.status, 0) << c.args << " run " << run << "\n" << r.err;
      EXPECT_TRUE(fs::exists(shot)) << c.args;
    }
  }
}

TEST(Reliability, ClearFailuresAtTheStart) {
  gametest::TempDir d;
  const std::string file = (d.path() / "plain").string();
  std::ofstream(file) << "x";
  const struct {
    std::string args;
    std::string says;
  } cases[] = {
      {"--headless --script " + d.str() + " --data-dir " + d.str() + "/a", "it is a directory"},
      {"--headless --script - --data-dir " + file, "is not a directory"},
      {"--headless --script - --data-dir " + file + "/sub", "cannot create --data-dir"},
      {"--headless --script - --trace /nonexistent/trace.jsonl --data-dir " + d.str() + "/b", "--trace"},
      {"--headless --script - --trace " + d.str() + " --data-dir " + d.str() + "/c", "is a directory"},
      {"--frames 1 --screenshot /proc/shot.png --data-dir " + d.str() + "/d", "--screenshot '/proc/shot.png' cannot be written"},
      {"--headless --script - --data-dir " + d.str() + "/e --assets " + brokenAssets(d, "images/burst_5.svg", false),
       "burst_5.svg' is missing"},
  };
  for (const auto& c : cases) {
    auto r = runGobble(c.args, "frames 1\n");
    EXPECT_EQ(r.status, 2) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
  }
}

TEST(Reliability, ASoundMissingOrAStringTableThatIsADirectoryStopsTheStart) {
  const struct {
    const char* dropped;
    bool asDirectory;
    const char* says;
  } cases[] = {
      {"audio/crash.ogg", false, "crash.ogg' is missing"},
      {"strings/GTStringTable.json", true, "GTStringTable.json' is not a file"},
      {"images/title.svg", true, "title.svg' is not a file"},
  };
  for (const auto& c : cases) {
    gametest::TempDir d;
    auto r = runGobble("--headless --script - --data-dir " + d.str() + "/data --assets " +
                           brokenAssets(d, c.dropped, c.asDirectory),
                       "frames 1\n");
    EXPECT_EQ(r.status, 2) << c.dropped << "\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.dropped << "\n" << r.err;
  }
}

}  // namespace
