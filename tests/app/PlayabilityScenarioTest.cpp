// What a player tripped over, played through the built binary: the danger alert, leftovers of an
// interrupted absorb, the menu's panel fades, the rainbow music's setting, the plate after a
// continue. Each script moves the main ball to the bottom-left corner first and puts its balls
// right on it, so that the spawner's own balls are still far up the screen while it runs.
#include <gtest/gtest.h>

#include <fstream>

#include "RunGobble.h"
#include "game/GameFixture.h"

namespace {

using apptest::runGobble;
using nlohmann::json;

std::string opening() {
  return "set GameManager.tutorialDone true\n"
         "scene PlayScene\n"
         "frames 1\n"
         "press 540 960\nframes 1\nmove 0 0\nframes 1\nrelease\nframes 1\n";
}

std::string put(const std::string& tag, int n) { return "put " + tag + " " + std::to_string(n) + "\nframes 1\n"; }

struct Lines {
  std::vector<json> states, inspects;
};

Lines run(const std::string& script, const std::string& prefix = opening()) {
  gametest::TempDir d;
  auto r = runGobble("--headless --seed 7 --data-dir " + d.str() + " --script -", prefix + script);
  EXPECT_EQ(r.status, 0) << r.err;
  Lines out;
  for (const json& j : r.json()) (j.contains("scene") ? out.states : out.inspects).push_back(j);
  return out;
}

// The alert after a run of absorbs: value, the level kept by the game and the panel's tint.
struct AlertCase {
  const char* name;
  const char* script;
  int value;
  int level;
  bool raised;  // the panel is painted yellow (else green or still clear)
};

class DangerAlert : public ::testing::TestWithParam<AlertCase> {};

TEST_P(DangerAlert, TellsTheDangerOfTheValue) {
  const AlertCase& c = GetParam();
  auto a = run(std::string(c.script) + "state\ninspect alertPanel\n");
  ASSERT_EQ(a.states.size(), 1u);
  ASSERT_EQ(a.inspects.size(), 1u);
  EXPECT_EQ(a.states[0]["mainBall"]["value"], c.value);
  EXPECT_EQ(a.states[0]["gm"]["alertEnabled"], c.level);
  const json& tint = a.inspects[0]["tint"];
  const bool yellow = std::abs(tint[1].get<double>() - 235 / 255.0) < 1e-3 && tint[2].get<double>() < 0.05;
  EXPECT_EQ(yellow, c.raised) << tint;
}

INSTANTIATE_TEST_SUITE_P(
    Values, DangerAlert,
    ::testing::Values(
        // One ball from bursting: a coloured 4 or more ends the life.
        AlertCase{"HighAtFortySix", "put colorball 24\nframes 1\nput colorball 21\nframes 1\n", 46, 2, true},
        AlertCase{"HighFromThirtyFive", "put colorball 24\nframes 1\nput colorball 10\nframes 1\n", 35, 2, true},
        AlertCase{"SafeAtThirtyFour", "put colorball 24\nframes 1\nput colorball 9\nframes 1\n", 34, 0, false},
        // A grey ball that leaves plenty is no danger; one that leaves 5 or less is.
        AlertCase{"SafeAfterAGreyToSixteen",
                  "put colorball 24\nframes 1\nput greyball 9\nframes 1\n", 16, 0, false},
        AlertCase{"LowAtFive", "put colorball 9\nframes 1\nput greyball 5\nframes 1\n", 5, 1, true},
        AlertCase{"CalmAgainAfterTheDangerPassed",
                  "put colorball 24\nframes 1\nput colorball 16\nframes 1\nput greyball 20\nframes 1\n", 21, 0,
                  false}),
    [](const ::testing::TestParamInfo<AlertCase>& i) { return std::string(i.param.name); });

// A pause right after an absorb cuts its pop-up and flash short: the first frame after the pause
// panel has gone shows the ball's value, with nothing left over it, and no praise line stays.
TEST(Playability, AfterAPauseTheBallShowsItsValueWithNoPopUpOrFlashOverIt) {
  auto a = run(put("colorball", 4) + "call MainBallMovement.popupPraise 100\nframes 1\n" +
               "inspect popupText\ninspect colorBallEffectObject\ninspect praiseText2\n" +
               "call PlaySceneManager.pausePressed\nframes 30\ncall PlaySceneManager.pauseClosePressed\n"
               "frames 20\n"
               "inspect popupText\ninspect colorBallEffectObject\ninspect praiseText2\ninspect mainBallText\n");
  ASSERT_EQ(a.inspects.size(), 7u);
  // During the absorb, as it should be.
  EXPECT_EQ(a.inspects[0]["textEnabled"], true);
  EXPECT_EQ(a.inspects[0]["text"], "+4");
  EXPECT_EQ(a.inspects[1]["active"], true);
  EXPECT_EQ(a.inspects[2]["textEnabled"], true);
  // Back in play.
  EXPECT_EQ(a.inspects[3]["textEnabled"], false);
  EXPECT_EQ(a.inspects[4]["active"], false);
  EXPECT_EQ(a.inspects[5]["textEnabled"], false);
  EXPECT_EQ(a.inspects[6]["active"], true);
  EXPECT_EQ(a.inspects[6]["text"], "5");
}

// Closing the settings or help panel while it is still fading in closes it; it does not stick
// half-visible over the menu.
struct PanelCase {
  const char* panel;
  const char* open;
  const char* close;
};

class MenuPanel : public ::testing::TestWithParam<PanelCase> {};

TEST_P(MenuPanel, ClosedWhileComingInGoesAway) {
  const PanelCase& c = GetParam();
  auto a = run(std::string("frames 2\nclick ") + c.open + "\nframes 5\nclick " + c.close + "\nseconds 2\ninspect " +
                   c.panel + "\n",
               "");
  ASSERT_EQ(a.inspects.size(), 1u);
  EXPECT_EQ(a.inspects[0]["active"], false) << a.inspects[0];
  EXPECT_LE(a.inspects[0]["alpha"].get<double>(), 0.1);
}

INSTANTIATE_TEST_SUITE_P(Panels, MenuPanel,
                         ::testing::Values(PanelCase{"settingsPanel", "settingsButton", "homeButton"},
                                           PanelCase{"helpPanel", "infoButton", "helpCloseButton"}),
                         [](const ::testing::TestParamInfo<PanelCase>& i) { return std::string(i.param.panel); });

// The rainbow music is music: with music off it stays silent, with music on it plays (whatever the
// sound setting says).
TEST(Playability, TheRainbowMusicFollowsTheMusicSetting) {
  for (bool music : {false, true}) {
    auto a = run(std::string("set GameManager.soundEnabled false\nset GameManager.musicEnabled ") +
                 (music ? "true" : "false") + "\n" + put("rainbowball", 1) + "state\ninspect rMusic\n");
    ASSERT_EQ(a.states.size(), 1u);
    ASSERT_EQ(a.inspects.size(), 1u);
    EXPECT_EQ(a.states[0]["gm"]["rainbowEnabled"], true);
    EXPECT_EQ(a.inspects[0]["playing"], music) << "music " << music;
  }
}

// After a continue the main ball comes back as it was, plate picture and all.
TEST(Playability, AfterAContinueTheBallHasItsPlatePictureBack) {
  auto a = run("inspect foodItem\n" + put("killerball", 1) + "seconds 2\ninspect foodItem\n" +
               "call CircularProgress.continuePressed\nframes 2\nstate\ninspect foodItem\n");
  ASSERT_EQ(a.inspects.size(), 3u);
  const std::string plate = a.inspects[0]["sprite"];
  EXPECT_EQ(plate.rfind("plate_", 0), 0u) << plate;
  EXPECT_NE(a.inspects[1]["sprite"], plate) << "the burst paints the plate";
  ASSERT_EQ(a.states.size(), 1u);
  EXPECT_EQ(a.states[0]["mainBall"]["visible"], true);
  EXPECT_EQ(a.inspects[2]["sprite"], plate);
}

// The game-over panel says why the life ended and shows the mode's best beside the run's score.
TEST(Playability, TheGameOverPanelSaysWhyTheLifeEnded) {
  struct Case {
    std::string balls;
    const char* says;
  };
  const Case cases[] = {{put("colorball", 24) + put("colorball", 20) + put("colorball", 5), "You reached 50 and burst!"},
                        {put("colorball", 4) + put("greyball", 7), "A grey ball shrank you to nothing!"},
                        {put("killerball", 1), "You touched the spiky killer!"}};
  for (const Case& c : cases) {
    auto a = run(c.balls + "seconds 2\ninspect gameOverPanel\ninspect goCauseText\ninspect goBestText\n",
                 "set GameManager.maxScoreAchieved 1234\n" + opening());
    ASSERT_EQ(a.inspects.size(), 3u);
    EXPECT_EQ(a.inspects[0]["active"], true);
    EXPECT_EQ(a.inspects[1]["text"], c.says);
    EXPECT_EQ(a.inspects[2]["text"], "1234");
  }
}

// The language chosen with the drop-down's arrows comes back at the next launch, from a file of its
// own beside the settings store.
TEST(Playability, TheChosenLanguageIsRememberedAcrossLaunches) {
  gametest::TempDir d;
  const std::string args = "--headless --data-dir " + d.str() + " --script -";
  auto first = runGobble(args, "frames 2\nclick settingsButton\nframes 40\nclick previous\nframes 1\n"
                               "inspect captionText\nclick homeButton\nframes 40\nquit\n");
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_EQ(first.json().size(), 1u);
  EXPECT_EQ(first.json()[0]["text"], "Français") << "the arrow back from English wraps round to the last entry";
  std::ifstream prefs(d.str() + "/preferences.json");
  ASSERT_TRUE(prefs.good());
  EXPECT_EQ(json::parse(prefs)["language"], "fr");

  auto second = runGobble(args, "frames 2\ninspect timedPlayCaption\nquit\n");
  ASSERT_EQ(second.status, 0) << second.err;
  ASSERT_EQ(second.json().size(), 1u);
  EXPECT_EQ(second.json()[0]["text"], "Contre la montre  \u00B7  5:00");
}

}  // namespace
