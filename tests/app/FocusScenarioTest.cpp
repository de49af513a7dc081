// The window's focus through the script's `focus lost` and `focus gained`: a run in play waits
// behind the pause panel, the continue countdown stands still in the background, and a bad line
// is refused.
#include <gtest/gtest.h>

#include "app/RunGobble.h"
#include "game/GameFixture.h"

namespace {

using nlohmann::json;

// Each test runs one game process on a script from stdin and reads back one JSON line per inspect
// or state, in script order. gtest builds a new fixture for each test, so no test sees another's
// kept data.
class Focus : public ::testing::Test {
 protected:
  apptest::RunResult run(const std::string& script) {
    return apptest::runGobble("--headless --data-dir " + apptest::quote(dir.str()) + " --script -", script);
  }
  // The flags are set before the click, so the run starts as a returning player's, without the
  // lesson.
  static std::string intoPlay() {
    return "set GameManager.gamePlayedOnce true\nset GameManager.tutorialDone true\n"
           "set GameManager.rainbowFirstTime false\nset GameManager.killerFirstTime false\n"
           "set GameManager.jellyFirstTime false\nframes 2\nclick playButton\nframes 2\n";
  }
  gametest::TempDir dir;
};

TEST_F(Focus, TheCountdownStandsStillWhileTheWindowIsInTheBackground) {
  // The ball starts at 1, so 1 + 24 + 24 = 49 and the last ball brings it to 50, which ends the
  // life. The 1.5 seconds outlast the slow-motion burst of 1.3 before the countdown.
  const std::string script = intoPlay() +
                             "put colorball 24\nframes 1\nput colorball 24\nframes 1\nput colorball 1\n"
                             "seconds 1.5\ninspect goTimeText\n"  // the countdown has begun
                             "focus lost\nseconds 15\ninspect goTimeText\nstate\n"
                             "focus gained\nseconds 2\ninspect goTimeText\nseconds 10\nstate\nquit\n";
  apptest::RunResult r = run(script);
  ASSERT_EQ(r.status, 0) << r.err;
  auto lines = r.json();
  ASSERT_EQ(lines.size(), 5u) << r.out;
  const std::string atStart = lines[0]["text"];
  EXPECT_EQ(lines[1]["text"], atStart) << "fifteen seconds away and the clock did not move";
  // Fifteen seconds exceed the whole ten-second countdown; had it run on, the menu would be
  // showing.
  EXPECT_EQ(lines[2]["scene"], "PlayScene");
  EXPECT_NE(lines[3]["text"], atStart) << "back in front, it counts again";
  // 2 + 10 seconds back in front are more than the countdown had left.
  EXPECT_EQ(lines[4]["scene"], "MainScene") << "and runs out as usual";
}

TEST_F(Focus, LosingTheFocusInPlayOpensThePausePanel) {
  apptest::RunResult r = run(intoPlay() + "frames 5\nfocus lost\nframes 30\ninspect pausePanel\nstate\nquit\n");
  ASSERT_EQ(r.status, 0) << r.err;
  auto lines = r.json();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["active"], true);
  // Time stops only once the panel has come in, hence the 30 frames before the check.
  EXPECT_EQ(lines[1]["timeScale"], 0);
}

TEST_F(Focus, AnythingButLostOrGainedIsABadLine) {
  apptest::RunResult r = run("focus away\nquit\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("focus takes 'lost' or 'gained'"), std::string::npos) << r.err;
}

}  // namespace
