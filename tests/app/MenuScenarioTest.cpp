// The menu, the first-run scene, timed play and the settings panel, through the built binary.
#include <gtest/gtest.h>

#include <string>

#include "RunGobble.h"
#include "game/GameFixture.h"

namespace {

using apptest::runGobble;
using nlohmann::json;

// Tests drive one process with a whole script and check what it printed. Each `state` or `inspect`
// prints one JSON line, so the index into the result is the position of that command in the
// script; adding one in the middle shifts every later index.
class MenuScenario : public ::testing::Test {
 protected:
  apptest::RunResult run(const std::string& script) {
    return runGobble("--headless --seed 7 --data-dir " + dir.str() + " --script -", script);
  }
  // The JSON lines of a run that must succeed.
  std::vector<json> lines(const std::string& script) {
    auto r = run(script);
    // EXPECT, because gtest's ASSERT macros return without a value and cannot stand in a function
    // that returns one. A failed run therefore still returns its lines, and the callers' ASSERT on
    // the count stops them from indexing past the end.
    EXPECT_EQ(r.status, 0) << r.err;
    return r.json();
  }
  // A new fixture object is built for each test, so no saved settings carry over. Tests that want
  // the ordinary menu must set gamePlayedOnce and tutorialDone themselves.
  gametest::TempDir dir;
};

// Nothing marks the game as played here, so both buttons lead to test_yellow and only timedPlay
// tells them apart. The last click is made inside that scene, not in the menu.
TEST_F(MenuScenario, AFirstLaunchOpensTheFirstRunSceneFromBothPlayButtons) {
  auto j = lines(
      "frames 2\n"
      "click playButton\nframes 1\nstate\n"
      "scene MainScene\nframes 1\n"
      "click timedPlayButton\nframes 1\nstate\n"
      "click playButton\nframes 1\nstate\n");
  ASSERT_EQ(j.size(), 3u);
  EXPECT_EQ(j[0]["scene"], "test_yellow");
  EXPECT_EQ(j[0]["gm"]["timedPlay"], false);
  EXPECT_EQ(j[1]["scene"], "test_yellow");
  EXPECT_EQ(j[1]["gm"]["timedPlay"], true);
  EXPECT_EQ(j[2]["scene"], "PlayScene") << "the first-run scene leads into play";
}

// The first playButton click opens the first-run scene and the second starts play. After the
// return to the menu a single click is enough, because the finished run has set the flags itself.
TEST_F(MenuScenario, AfterAFinishedTutorialRunTheMenuOpensThePlayScene) {
  // Steer clear of the lesson's balls while it runs; whatever happens, sixteen seconds in, the
  // lesson is over.
  auto j = lines(
      "frames 2\n"
      "click playButton\nframes 1\nclick playButton\nframes 2\n"
      "press 540 400\nmove 1040 400\nframes 2\nrelease\n"
      "seconds 17\nstate\n"
      "call MainBallMovement.loadMainScene\nframes 2\nstate\n"
      "click playButton\nframes 1\nstate\n");
  ASSERT_EQ(j.size(), 3u);
  EXPECT_EQ(j[0]["scene"], "PlayScene");
  EXPECT_EQ(j[0]["gm"]["tutorialDone"], true);
  EXPECT_EQ(j[0]["gm"]["gamePlayedOnce"], true);
  EXPECT_EQ(j[1]["scene"], "MainScene");
  EXPECT_EQ(j[2]["scene"], "PlayScene");
}

TEST_F(MenuScenario, ATimedRunEndsByItselfAtZeroAndTheMenuSaysTimeIsUp) {
  auto j = lines(
      "set GameManager.gamePlayedOnce true\nset GameManager.tutorialDone true\nframes 2\n"
      "click timedPlayButton\nframes 2\n"
      "inspect timerPanel\ninspect timeText\n"
      "set TimedPlayTimer.time 1.0\nframes 10\ninspect timeText\nstate\n"
      "frames 60\nstate\ninspect timeUpPanel\n");
  ASSERT_EQ(j.size(), 6u);
  EXPECT_EQ(j[0]["active"], true) << "the clock shows in timed play";
  // The clock starts at 5:00 and drops the fraction, so two frames in it already reads a second
  // less.
  EXPECT_EQ(j[1]["text"], "04:59");
  // Ten frames at 60 a second leave about 0.83 s of the 1.0 that was set, shown as zero. The 60
  // frames that follow carry it past the real end.
  EXPECT_EQ(j[2]["text"], "00:00");
  EXPECT_EQ(j[3]["scene"], "PlayScene") << "00:00 is shown during the last second";
  EXPECT_EQ(j[4]["scene"], "MainScene");
  EXPECT_EQ(j[4]["gm"]["timerDone"], true);
  EXPECT_EQ(j[4]["gm"]["timedPlay"], true);
  EXPECT_EQ(j[4]["gm"]["numgames"], 1);
  EXPECT_EQ(j[5]["active"], true);
}

// The main ball starts at 1, so a grey 5 takes it below zero and ends the life while minutes
// remain on the clock.
TEST_F(MenuScenario, ATimedRunLostBeforeTheTimeIsUpShowsNoNotice) {
  auto j = lines(
      "set GameManager.gamePlayedOnce true\nset GameManager.tutorialDone true\nframes 2\n"
      "click timedPlayButton\nframes 2\n"
      "put greyball 5\nseconds 3\nstate\n"
      "seconds 11\nstate\ninspect timeUpPanel\n");
  ASSERT_EQ(j.size(), 3u);
  EXPECT_EQ(j[0]["scene"], "PlayScene");
  EXPECT_EQ(j[0]["gm"]["gameOver"], true) << "the life ended; the game-over panel counts down";
  EXPECT_EQ(j[1]["scene"], "MainScene") << "the countdown ran out and gave up";
  // The run ends in the same scene as one that ran out of time; this flag and the hidden panel are
  // what differ.
  EXPECT_EQ(j[1]["gm"]["timerDone"], false);
  EXPECT_EQ(j[2]["active"], false);
}

TEST_F(MenuScenario, NormalPlayHidesTheClock) {
  auto j = lines(
      "set GameManager.gamePlayedOnce true\nset GameManager.tutorialDone true\nframes 2\n"
      "click playButton\nframes 2\ninspect timerPanel\nstate\n");
  ASSERT_EQ(j.size(), 2u);
  EXPECT_EQ(j[0]["active"], false);
  EXPECT_EQ(j[1]["gm"]["timedPlay"], false);
}

TEST_F(MenuScenario, SettingsTogglesChangeTheFieldsAndThePictures) {
  auto j = lines(
      "frames 2\nclick settingsButton\nframes 40\n"
      "click musicToggle\nclick soundToggle\nclick hapticToggle\nframes 1\nstate\n"
      "inspect musicOn\ninspect musicOff\ninspect soundOff\ninspect hapticOff\n"
      "click soundToggle\nframes 1\nstate\ninspect soundOn\n");
  ASSERT_EQ(j.size(), 7u);
  EXPECT_EQ(j[0]["gm"]["musicEnabled"], false);
  EXPECT_EQ(j[0]["gm"]["soundEnabled"], false);
  EXPECT_EQ(j[0]["gm"]["hapticEnabled"], false);
  EXPECT_EQ(j[1]["active"], false);
  EXPECT_EQ(j[2]["active"], true);
  EXPECT_EQ(j[3]["active"], true);
  EXPECT_EQ(j[4]["active"], true);
  EXPECT_EQ(j[5]["gm"]["soundEnabled"], true);
  // Switching sound back on must leave the music setting as it was.
  EXPECT_EQ(j[5]["gm"]["musicEnabled"], false);
  EXPECT_EQ(j[6]["active"], true);
}

TEST_F(MenuScenario, TheLanguageDropDownSwitchesTheScreensAndThePraise) {
  auto j = lines(
      "set GameManager.gamePlayedOnce true\nset GameManager.tutorialDone true\nframes 2\n"
      "click settingsButton\nframes 40\ninspect captionText\n"
      "click languageDropdown\nframes 1\ninspect captionText\ninspect settingsTitle\n"
      "click homeButton\nframes 40\nclick playButton\nframes 2\n"
      // The special balls' first showings would bring their own lessons instead.
      "set GameManager.killerFirstTime false\nset GameManager.rainbowFirstTime false\n"
      "set MainBallMovement.score 195\nput colorball 10\nframes 1\nseconds 0.55\ninspect praiseText1\n");
  ASSERT_EQ(j.size(), 4u);
  EXPECT_EQ(j[0]["text"], "English");
  EXPECT_EQ(j[1]["text"], "Deutsch");
  EXPECT_EQ(j[2]["text"], "Einstellungen");
  // The score is set to 195 and the ball adds its 10, so 205 crosses the 200 mark that triggers
  // this line.
  EXPECT_EQ(j[3]["text"], "Du bist über 200");
}

TEST_F(MenuScenario, HelpOpensAndClosesWithItsFades) {
  auto j = lines(
      "frames 2\nclick infoButton\nframes 40\ninspect helpPanel\ninspect helpTitle\n"
      "click helpCloseButton\nframes 40\ninspect helpPanel\n");
  ASSERT_EQ(j.size(), 3u);
  EXPECT_EQ(j[0]["active"], true);
  // The bounds leave room for a fade that is not exactly at its end value after 40 frames.
  EXPECT_GE(j[0]["alpha"].get<double>(), 0.9);
  EXPECT_EQ(j[1]["text"], "How to play");
  EXPECT_EQ(j[2]["active"], false);
  EXPECT_LE(j[2]["alpha"].get<double>(), 0.1);
}

}  // namespace
