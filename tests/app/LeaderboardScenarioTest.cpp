// The leaderboards through the game binary with the boards kept on this computer: scores of real
// runs reach the right board and survive a restart and a kill, the rows fill from boards seeded by
// script, and the script's own leaderboard commands refuse what they cannot do.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/RunGobble.h"
#include "game/GameFixture.h"

namespace {

using apptest::RunResult;
using apptest::runGobble;
using nlohmann::json;

// Past the game's own sign-in, one second after the start.
const char* kSignedIn = "frames 70\n";
// Sent before PlayScene loads, so that the scene starts with the tutorial marked done and the
// first-time flags already cleared.
const char* kPlayReady =
    "set GameManager.tutorialDone true\nset GameManager.gamePlayedOnce true\n"
    "set GameManager.rainbowFirstTime false\nset GameManager.killerFirstTime false\n"
    "set GameManager.jellyFirstTime false\n";

// Each run() is a new process on the same `dir`, so what one run keeps on disk is what the next
// one finds. Googletest builds a new fixture for each test, so no boards pass from test to test.
class LeaderboardScenario : public ::testing::Test {
 protected:
  RunResult run(const std::string& script, const std::string& extra = "") {
    return runGobble("--headless --data-dir " + apptest::quote(dir.str()) + " --script - " + extra, script);
  }
  // The last `state` line of a run.
  json lastState(const RunResult& r) {
    auto lines = r.json();
    EXPECT_FALSE(lines.empty()) << r.err;
    // ASSERT cannot be used in a function that returns a value, so an empty run is recorded as a
    // failure above and an empty object is returned in place of calling back() on an empty list.
    return lines.empty() ? json::object() : lines.back();
  }
  // A run of the given mode ending at `score` through the pause panel's way home.
  std::string runEndingAt(int score, bool timed) {
    std::string s = std::string(kSignedIn) + kPlayReady;
    s += std::string("set GameManager.timedPlay ") + (timed ? "true" : "false") + "\nscene PlayScene\nframes 3\n";
    // Coloured balls add to the score; keep the value below 50 with a grey ball after each.
    for (int left = score; left > 0;) {
      // A score of 30 becomes colour 20, grey 20, colour 10, grey 10: the colours add up to 30
      // while each grey takes back the size gained. A score of 0 puts no balls at all.
      const int n = std::min(left, 20);
      s += "put colorball " + std::to_string(n) + "\nframes 1\n";
      s += "put greyball " + std::to_string(n) + "\nframes 1\n";  // grey scores nothing but shrinks
      left -= n;
    }
    // The script stops here without a `quit`: the caller adds its own end, either `quit` or, for
    // the kill test, a long wait.
    s += "call PlaySceneManager.loadMainScene\nframes 5\n";
    return s;
  }
  // The local player's best on a board as the menu's rows show it, or -1.
  long bestOf(const std::string& board) {
    // Asks in a process of its own, so the answer comes from what was kept on disk and not from
    // the memory of the run that scored. Any board name but "timed" means the endless one.
    std::string s = std::string("set GameManager.timedPlay ") + (board == "timed" ? "true" : "false") + "\n" +
                    kSignedIn + "set GameManager.userRank 1\n" +
                    "call AndroidLeaderboardManager.ShowScoresInGame 0\nframes 3\nstate\nquit\n";
    json st = lastState(run(s));
    const std::string me = st["localPlayer"]["name"].get<std::string>();
    const json& lb = st["lb"];
    if (lb["scoresLength"] == 0) return -1;
    // The row is found by the player's name, as the user ID column holds display names. Meant for
    // scores below 1,000: larger ones are shown with a comma ("50,000"), where std::stol would
    // stop reading.
    for (int i = 0; i < lb["maxScores"].get<int>(); ++i)
      if (lb["displayScoresUserID"][static_cast<size_t>(i)] == me) return std::stol(lb["displayScoresFormatted"][static_cast<size_t>(i)].get<std::string>());
    return -1;
  }
  gametest::TempDir dir;
};

TEST_F(LeaderboardScenario, RunsPutTheirScoresOnTheBoardOfTheirModeAndKeepTheBest) {
  ASSERT_EQ(run(runEndingAt(17, false) + "quit\n").status, 0);
  EXPECT_EQ(bestOf("endless"), 17);
  // The endless run must not have touched the other board; -1 stands for an empty board as well as
  // for one without the player.
  EXPECT_EQ(bestOf("timed"), -1);
  ASSERT_EQ(run(runEndingAt(9, true) + "quit\n").status, 0);
  EXPECT_EQ(bestOf("timed"), 9);
  ASSERT_EQ(run(runEndingAt(5, false) + "quit\n").status, 0);
  EXPECT_EQ(bestOf("endless"), 17) << "a lower score leaves the best";
  ASSERT_EQ(run(runEndingAt(30, false) + "quit\n").status, 0);
  EXPECT_EQ(bestOf("endless"), 30) << "a higher one raises it";
}

TEST_F(LeaderboardScenario, AReportedBestSurvivesAKill) {
  const std::string script = dir.str() + "/kill.txt";
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before the game opens it. `seconds 600` keeps the game busy after its `state` line, so that it
  // is killed and does not leave by itself.
  std::ofstream(script) << runEndingAt(25, false) << "state\nseconds 600\n";
  const std::string out = dir.str() + "/out.txt";
  // Runs the game in the background and looks for the `state` output up to 200 times, 0.05 s
  // apart, about ten seconds in all. SIGKILL gives the game no chance to save on the way out, and
  // `wait` makes sure it has ended before bestOf opens the same data directory. The closing `true`
  // hides the killed process's status from std::system.
  const std::string cmd = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " + std::string(GOBBLE_BINARY) +
                          " --headless --data-dir " + apptest::quote(dir.str()) + " --script " +
                          apptest::quote(script) + " > " + apptest::quote(out) +
                          " 2>/dev/null & pid=$!; for i in $(seq 200); do grep -q scene " + apptest::quote(out) +
                          " && break; sleep 0.05; done; kill -9 $pid; wait $pid 2>/dev/null; true";
  ASSERT_EQ(std::system(("bash -c " + apptest::quote(cmd)).c_str()), 0);
  EXPECT_EQ(bestOf("endless"), 25);
}

TEST_F(LeaderboardScenario, TheRankArrivesAfterTheCall) {
  // 500 falls between the rivals' 900 and 100, so the player's rank is 2. The first `state`
  // follows the call with no frame between and must still show -1; the second comes one frame
  // later.
  std::string s = std::string("board endless a A 900\nboard endless b B 100\n") + kSignedIn +
                  "call AndroidLeaderboardManager.reportScore 500\nframes 2\n"
                  "call AndroidLeaderboardManager.getStartRank\nstate\nframes 1\nstate\nquit\n";
  RunResult r = run(s);
  ASSERT_EQ(r.status, 0) << r.err;
  auto lines = r.json();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["lb"]["userRank"], -1);
  EXPECT_EQ(lines[1]["lb"]["userRank"], 2);
  EXPECT_EQ(lines[1]["gm"]["userRank"], 2);
}

// One case of RankWindows. For rank 120 the rows are the nine from 70 to 78 and then the player;
// for rank 30 they start at 1; rank 7 is within the first ten, so the player stands in place and
// no row is set apart.
struct Window {
  const char* name;
  int rank;        // the player's rank
  int below;       // rivals below the player
  std::vector<int> ranks;  // the ten rows' ranks
};

class RankWindows : public LeaderboardScenario, public ::testing::WithParamInterface<Window> {};

TEST_P(RankWindows, RowsShowTheWindowAboveTheLastKnownRankWithThePlayerLast) {
  const Window& w = GetParam();
  std::string s;
  const int total = w.rank - 1 + w.below;
  for (int k = 1; k <= total; ++k) {
    // Rivals above the player get 100000 - 10k, at least 98810 for k = 119; the others get 1000 -
    // k. The reported 50000 lies between the two groups, so exactly rank - 1 rivals are ahead and
    // the player lands on `w.rank`.
    const int score = k < w.rank ? 100000 - 10 * k : 1000 - k;
    s += "board endless rival" + std::to_string(k) + " R" + std::to_string(k) + " " + std::to_string(score) + "\n";
  }
  s += std::string(kSignedIn) + "call AndroidLeaderboardManager.reportScore 50000\nframes 2\n";
  s += "set GameManager.userRank " + std::to_string(w.rank) + "\n";
  s += "call AndroidLeaderboardManager.ShowScoresInGame 0\nframes 3\nstate\nquit\n";
  json st = lastState(run(s));
  const json& lb = st["lb"];
  EXPECT_EQ(lb["displayScoresRank"].get<std::vector<int>>(), w.ranks);
  EXPECT_EQ(lb["maxScores"], 10);
  EXPECT_EQ(lb["localUserName"], st["localPlayer"]["name"]);
  // The player's row is where the expected ranks hold `w.rank`: index 9 for rank 120, 6 for rank
  // 7. If a case left it out, find would give 10, and the ASSERT stops before the rows are indexed
  // with it.
  const int mine = static_cast<int>(std::find(w.ranks.begin(), w.ranks.end(), w.rank) - w.ranks.begin());
  ASSERT_LT(mine, 10);
  EXPECT_EQ(lb["displayScoresUserID"][static_cast<size_t>(mine)], st["localPlayer"]["name"]);
  EXPECT_EQ(lb["displayScoresFormatted"][static_cast<size_t>(mine)], "50,000");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RankWindows,
    ::testing::Values(Window{"Rank120", 120, 10, {70, 71, 72, 73, 74, 75, 76, 77, 78, 120}},
                      Window{"Rank30", 30, 5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 30}},
                      Window{"Rank7", 7, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(LeaderboardScenario, TopAndFriendsMergeThePlayerBetweenTheFriends) {
  // 30 entries: rival k at rank k, except the player at 20; friends A (rank 2) and B (rank 30).
  std::string s;
  for (int k = 1; k <= 30; ++k) {
    // The gap is the player's: 9805 fits between p19 with 9810 and p21 with 9790, which makes rank
    // 20.
    if (k == 20) continue;
    s += "board endless p" + std::to_string(k) + " P" + std::to_string(k) + " " + std::to_string(10000 - 10 * k) + "\n";
  }
  s += "friend p2 Alice\nfriend p30 Bea\n";
  s += std::string(kSignedIn) + "call LeaderboardManager.reportScore 9805\nframes 2\n";
  s += "call LeaderboardManager.ShowScoresForToday\nframes 5\nstate\nquit\n";
  RunResult r = run(s);
  ASSERT_EQ(r.status, 0) << r.err;
  json st = lastState(r);
  const json& social = st["lbSocial"];
  // Eight rows from the top, then the friends' rows with the player merged in by rank. Alice, at
  // rank 2, shows up in both parts; Bea, at rank 30, comes after the player and finds no row left
  // among the ten.
  EXPECT_EQ(social["displayScoresRank"].get<std::vector<int>>(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 2, 20}));
  EXPECT_EQ(social["displayScoresUserID"][1], "Alice") << "making a friend names the player";
  EXPECT_EQ(social["displayScoresUserID"][8], "Alice");
  EXPECT_EQ(social["displayScoresUserID"][7], "P8");
  EXPECT_EQ(social["displayScoresUserID"][9], st["localPlayer"]["name"]);
  EXPECT_EQ(social["usersLoaded"], true);
  EXPECT_EQ(social["scoresReported"], true);
}

TEST_F(LeaderboardScenario, SignInAndOfflineSwitches) {
  RunResult failed = run("services signin fail\nframes 70\nstate\nquit\n");
  EXPECT_EQ(lastState(failed)["lb"]["authenticated"], false);
  // The services are back on before the board is read, so an empty board means that the report was
  // lost and not that the reading failed.
  RunResult offline = run(std::string(kSignedIn) +
                          "services offline on\ncall AndroidLeaderboardManager.reportScore 77\nframes 2\n"
                          "services offline off\nset GameManager.userRank 1\n"
                          "call AndroidLeaderboardManager.ShowScoresInGame 0\nframes 3\nstate\nquit\n");
  ASSERT_EQ(offline.status, 0) << offline.err;
  EXPECT_EQ(lastState(offline)["lb"]["scoresLength"], 0) << "the offline report never reached the board";
}

TEST_F(LeaderboardScenario, ABrokenBoardsFileIsKeptAsideAndTheBoardsStartEmpty) {
  // This run makes the boards file that the next line overwrites with text.
  ASSERT_EQ(run("board endless a A 900\nquit\n").status, 0);
  std::ofstream(dir.path() / "boards.db", std::ios::trunc) << "this is not a board file at all, just text";
  RunResult r = run(std::string(kSignedIn) + "set GameManager.userRank 1\n"
                    "call AndroidLeaderboardManager.ShowScoresInGame 0\nframes 3\nstate\nquit\n", "--log");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lastState(r)["lb"]["scoresLength"], 0);
  EXPECT_NE(r.err.find("kept aside"), std::string::npos) << r.err;
  // rfind with position 0 is a prefix test, so whatever follows "boards.db.corrupt-" in the name
  // does not matter. Exactly one such file may appear.
  int aside = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    if (e.path().filename().string().rfind("boards.db.corrupt-", 0) == 0) ++aside;
  EXPECT_EQ(aside, 1);
}

struct BadLine {
  const char* line;
  const char* says;
};

class BadLeaderboardLine : public LeaderboardScenario, public ::testing::WithParamInterface<BadLine> {};

// The `quit` after the bad line is there for a game that wrongly carried on: it would reach it and
// end normally, not with status 2.
TEST_P(BadLeaderboardLine, StopsTheScriptWithStatus2AndAReason) {
  RunResult r = run(std::string(GetParam().line) + "\nquit\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find(GetParam().says), std::string::npos) << r.err;
}

// `says` is only a fragment of the expected message. The two numeric scores lie just outside the
// accepted range: -1 is below 0, and 2147483648 is one more than a signed 32-bit integer holds.
INSTANTIATE_TEST_SUITE_P(Lines, BadLeaderboardLine,
                         ::testing::Values(BadLine{"board weekly a A 10", "board"},
                                           BadLine{"board endless a A -1", "score from 0"},
                                           BadLine{"board endless a A 2147483648", "score from 0"},
                                           BadLine{"board endless a A ten", "score from 0"},
                                           BadLine{"board endless a A", "takes"},
                                           BadLine{"board endless bad/id A 10", "id"},
                                           BadLine{"friend a", "takes"},
                                           BadLine{"services signin maybe", "signin ok|fail"},
                                           BadLine{"services offline", "offline on|off"}));

}  // namespace
