// A whole run through the built binary, from the menu and back: the loss on a coloured ball, the
// slow-motion burst, the game-over countdown, a continue, a second loss, giving up, and the best
// kept in the store for the next launch. Also the pause panel's freeze and resume.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RunGobble.h"
#include "game/GameFixture.h"

namespace {

using apptest::runGobble;
using nlohmann::json;

constexpr double kFrame = 1.0 / 60;

struct Lines {
  std::vector<json> all;
  // The lines in order, `state` ones carry "scene"; `inspect` ones carry "name".
  std::vector<json> states() const {
    std::vector<json> v;
    for (const json& j : all)
      if (j.contains("scene")) v.push_back(j);
    return v;
  }
  std::vector<json> inspects(const std::string& name) const {
    std::vector<json> v;
    for (const json& j : all)
      if (j.value("name", "") == name) v.push_back(j);
    return v;
  }
};

class CompleteRun : public ::testing::Test {
 protected:
  Lines run(const std::string& script) {
    auto r = runGobble("--headless --seed 7 --data-dir " + dir.str() + " --script -", script);
    EXPECT_EQ(r.status, 0) << r.err;
    return Lines{r.json()};
  }
  // From the menu into a normal run, the main ball parked in the bottom-left corner.
  static std::string intoPlay() {
    return "click playButton\nframes 2\n"
           "press 540 960\nframes 1\nmove 0 0\nframes 1\nrelease\nframes 1\n";
  }
  static std::string repeat(const std::string& block, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += block;
    return s;
  }
  gametest::TempDir dir;
};

TEST_F(CompleteRun, LoseContinueLoseAgainGiveUpAndTheBestOutlivesTheLaunch) {
  const std::string script =
      "set GameManager.gamePlayedOnce true\nset GameManager.tutorialDone true\nframes 2\n" + intoPlay() +
      "put colorball 24\nframes 1\nput colorball 24\nframes 1\n"
      "state\n"                                  // value 49, score 48
      "put colorball 1\n" +                      // 49 + 1 = 50: the life ends on this ball
      repeat("frames 1\nstate\n", 90) +          // the burst, frame by frame
      "inspect goTimeText\n" + repeat("seconds 1\ninspect goTimeText\n", 9) +
      "click continueButton\nstate\ninspect gameOverPanel\n"
      "frames 1\nstate\n"
      "put colorball 1\nframes 1\nstate\nseconds 1.5\nstate\ninspect goTimeText\n"
      "click giveUpButton\nframes 2\nstate\ninspect newHighScore\ninspect highScoreText\n";
  Lines first = run(script);
  std::vector<json> st = first.states();
  ASSERT_EQ(st.size(), 1u + 90 + 2 + 2 + 1);

  const json& before = st[0];
  EXPECT_EQ(before["scene"], "PlayScene");
  EXPECT_EQ(before["mainBall"]["value"], 49);
  EXPECT_EQ(before["mainBall"]["score"], 48);

  // The burst: game speed 0.1 from the fatal contact until the game-over panel, 1.3 s of real time.
  int slowFrom = -1, overAt = -1;
  for (int i = 1; i <= 90; ++i) {
    const json& s = st[static_cast<size_t>(i)];
    const double speed = s["timeScale"].get<double>();
    if (slowFrom < 0 && std::abs(speed - 0.1) < 1e-6) slowFrom = i;
    if (overAt < 0 && s["gm"]["gameOver"] == true) overAt = i;
    if (slowFrom > 0 && overAt < 0) {
      EXPECT_NEAR(speed, 0.1, 1e-6) << "frame " << i;
      EXPECT_EQ(s["mainBall"]["trigger"], true);
    }
  }
  ASSERT_GT(slowFrom, 0);
  ASSERT_GT(overAt, slowFrom);
  const double burst = st[static_cast<size_t>(overAt)]["realTime"].get<double>() -
                       st[static_cast<size_t>(slowFrom)]["realTime"].get<double>();
  EXPECT_NEAR(burst, 1.3, 1.5 * kFrame);
  const json& over = st[static_cast<size_t>(overAt)];
  EXPECT_NEAR(over["timeScale"].get<double>(), 1.0, 1e-6);
  EXPECT_EQ(over["mainBall"]["visible"], false);
  EXPECT_EQ(over["mainBall"]["value"], 49);

  // The countdown: 10 in its first frames, then one less every second down to 1.
  std::vector<json> ring = first.inspects("goTimeText");
  ASSERT_EQ(ring.size(), 11u);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(ring[static_cast<size_t>(k)]["text"], std::to_string(10 - k)) << k;

  // Continue: the ball is back at once, the run goes on one frame later with the same numbers.
  const json& pressed = st[91];
  EXPECT_EQ(pressed["mainBall"]["visible"], true);
  EXPECT_EQ(pressed["gm"]["gameOver"], true);
  EXPECT_EQ(first.inspects("gameOverPanel").at(0)["active"], false);
  const json& resumed = st[92];
  EXPECT_EQ(resumed["gm"]["gameOver"], false);
  EXPECT_EQ(resumed["gm"]["pause"], false);
  EXPECT_EQ(resumed["mainBall"]["value"], 49);
  EXPECT_EQ(resumed["mainBall"]["score"], 48);
  EXPECT_EQ(resumed["mainBall"]["trigger"], false);
  EXPECT_NEAR(resumed["timeScale"].get<double>(), 1.0, 1e-6);

  // The second loss: a fresh burst and a fresh ten seconds.
  EXPECT_EQ(st[93]["mainBall"]["trigger"], true);
  EXPECT_NEAR(st[93]["timeScale"].get<double>(), 0.1, 1e-6);
  EXPECT_EQ(st[94]["gm"]["gameOver"], true);
  EXPECT_EQ(ring[10]["text"], "10");

  // Giving up: the menu with the run's score as the new best.
  const json& menu = st[95];
  EXPECT_EQ(menu["scene"], "MainScene");
  EXPECT_NEAR(menu["timeScale"].get<double>(), 1.0, 1e-6);
  EXPECT_EQ(menu["gm"]["maxScoreAchieved"], 48);
  EXPECT_EQ(menu["gm"]["lastBestScore"], 48);
  EXPECT_EQ(menu["gm"]["newHighScore"], true);
  EXPECT_EQ(menu["gm"]["numgames"], 1);
  EXPECT_EQ(first.inspects("newHighScore").at(0)["active"], true);
  EXPECT_EQ(first.inspects("highScoreText").at(0)["text"], "48");

  // The next launch reads the best from the store; a smaller run shows both numbers.
  Lines second = run("frames 2\nstate\n" + intoPlay() +
                     "put colorball 10\nframes 1\nput killerball 1\nseconds 1.5\n"
                     "click giveUpButton\nframes 2\nstate\ninspect bestScoreText\ninspect currScoreText\n");
  std::vector<json> st2 = second.states();
  ASSERT_EQ(st2.size(), 2u);
  EXPECT_EQ(st2[0]["gm"]["maxScoreAchieved"], 48);
  EXPECT_EQ(st2[1]["scene"], "MainScene");
  EXPECT_EQ(st2[1]["gm"]["lastBestScore"], 10);
  EXPECT_EQ(st2[1]["gm"]["newHighScore"], false);
  EXPECT_EQ(second.inspects("bestScoreText").at(0)["text"], "48");
  EXPECT_EQ(second.inspects("currScoreText").at(0)["text"], "10");
}

TEST_F(CompleteRun, ThePauseButtonFreezesTheGameAndResumeRestoresIt) {
  Lines l = run("set GameManager.gamePlayedOnce true\nset GameManager.tutorialDone true\nframes 2\n" + intoPlay() +
                "seconds 3\nclick pauseButton\nframes 1\nstate\nframes 20\nstate\nseconds 2\nstate\n"
                "click resumeButton\nstate\nframes 20\nstate\ninspect pausePanel\n");
  std::vector<json> st = l.states();
  ASSERT_EQ(st.size(), 5u);
  EXPECT_EQ(st[0]["gm"]["paused"], true);
  EXPECT_NEAR(st[0]["timeScale"].get<double>(), 1.0, 1e-6) << "the panel is still coming in";
  EXPECT_EQ(st[0]["mainBall"]["visible"], false);
  EXPECT_EQ(st[1]["timeScale"], 0.0);
  // Frozen: game time and every ball stand still for two real seconds.
  EXPECT_EQ(st[2]["time"], st[1]["time"]);
  EXPECT_EQ(st[2]["balls"], st[1]["balls"]);
  ASSERT_FALSE(st[1]["balls"].empty());
  EXPECT_GT(st[2]["realTime"].get<double>(), st[1]["realTime"].get<double>() + 1.9);
  EXPECT_NEAR(st[3]["timeScale"].get<double>(), 1.0, 1e-6);
  EXPECT_EQ(st[3]["mainBall"]["visible"], true);
  EXPECT_EQ(st[4]["gm"]["paused"], false);
  EXPECT_NE(st[4]["balls"], st[2]["balls"]) << "the balls fall again";
  EXPECT_EQ(l.inspects("pausePanel").at(0)["active"], false);
}

}  // namespace
