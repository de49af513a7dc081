#include "game/screens/TimedPlayTimer.h"

#include <gtest/gtest.h>

#include "engine/time/Time.h"
#include "game/screens/ScreensFixture.h"

namespace {

using gametest::ScreensFixture;

TEST(TimedPlayTimerFormat, TwoDigitsAtLeast) {
  EXPECT_EQ(game::TimedPlayTimer::format(4, 59), "04:59");
  EXPECT_EQ(game::TimedPlayTimer::format(0, 0), "00:00");
  EXPECT_EQ(game::TimedPlayTimer::format(1, 5), "01:05");
  EXPECT_EQ(game::TimedPlayTimer::format(123, 7), "123:07");
}

// A timed run started from the menu, as the player starts it.
class TimedRun : public ScreensFixture {
 protected:
  void SetUp() override {
    ScreensFixture::SetUp();
    gm().gamePlayedOnce = true;
    enter("MainScene");
    click("timedPlayButton");
    frames(1);
    ASSERT_EQ(engine->sceneName(), "PlayScene");
    frames(1);
    refreshLinks();
    ASSERT_NE(timer, nullptr);
  }
  // Sets the time left so that one frame of 1/60 s brings it to `left`.
  void leaveAfterNextFrame(float left) { timer->time = left + 1.0f / 60; }
};

TEST_F(TimedRun, TheClockShowsOnlyInTimedPlayAndStartsAtFiveMinutes) {
  EXPECT_TRUE(timer->isActiveAndEnabled());
  EXPECT_NEAR(timer->time, 300 - 1.0f / 60, 1e-3);
  EXPECT_EQ(timer->obj().findChild("timeText")->getComponent<eng::Text>()->text, "04:59");
}

// Behind the game-over panel of a lost timed run the clock runs on, but not while the window is in
// the background: the five minutes must not end the run while the player is away.
TEST_F(TimedRun, StandsStillWhileTheWindowIsInTheBackground) {
  timer->time = 20;
  gm().gameOver = true;
  mbm->tmp = 1;
  psm->gameOverActivate();
  frames(1);
  const float left = timer->time;
  game::onFocusLost();
  frames(60 * 30);
  EXPECT_EQ(timer->time, left);
  EXPECT_EQ(engine->sceneName(), "PlayScene");
  EXPECT_FALSE(gm().timerDone);
  game::onFocusGained();
  frames(60);
  EXPECT_NEAR(timer->time, left - 1, 1e-3);
}

struct Shown {
  float left;
  const char* label;
  int minutes, secs;
};

class TimedRunLabel : public TimedRun, public ::testing::WithParamInterface<Shown> {};

TEST_P(TimedRunLabel, ShowsMinutesAndSecondsCutTowardZero) {
  leaveAfterNextFrame(GetParam().left);
  frames(1);
  EXPECT_EQ(timer->timeText->text, GetParam().label);
  EXPECT_EQ(timer->minutes, GetParam().minutes);
  EXPECT_EQ(timer->secs, GetParam().secs);
  EXPECT_EQ(engine->sceneName(), "PlayScene");
  frames(1);
  EXPECT_EQ(engine->sceneName(), "PlayScene") << "the run is not over yet";
}

INSTANTIATE_TEST_SUITE_P(Cases, TimedRunLabel,
                         ::testing::Values(Shown{299.99f, "04:59", 4, 59}, Shown{65.5f, "01:05", 1, 5},
                                           Shown{60.0f, "01:00", 1, 0}, Shown{59.9f, "00:59", 0, 59},
                                           Shown{0.4f, "00:00", 0, 0}));

TEST_F(TimedRun, EndsByItselfAtZeroAndTheMenuSaysTheTimeIsUp) {
  mbm->score = 250;
  timer->time = 0.01f;  // one frame of 1/60 s takes it to -0.0067
  frames(1);
  EXPECT_TRUE(gm().timerDone);
  EXPECT_TRUE(gm().gameOver);
  EXPECT_EQ(engine->sceneName(), "MainScene") << "in the frame in which the time reached 0";
  EXPECT_EQ(gm().maxScoreAchieved_5min, 250);
  EXPECT_EQ(gm().maxScoreAchieved, 0);
  EXPECT_EQ(gm().numgames, 1);
  frames(1);
  refreshLinks();
  EXPECT_TRUE(shown("timeUpPanel"));
  EXPECT_TRUE(shown("newHighScore"));
  EXPECT_EQ(text("highScoreText"), "250");
}

TEST_F(TimedRun, StandsStillWhileTheGameIsFrozen) {
  float before = timer->time;
  eng::Time::setTimeScale(0);
  frames(120);
  EXPECT_EQ(timer->time, before);
  eng::Time::setTimeScale(1);
  frames(60);
  EXPECT_NEAR(timer->time, before - 1.0f, 1e-3);
}

TEST_F(TimedRun, RunsOnBehindTheGameOverPanelAndEndsTheLostRunWithoutAContinue) {
  psm->gameOverActivate();
  gm().gameOver = true;
  frames(1);
  ASSERT_TRUE(ring->isActiveAndEnabled());
  float before = timer->time;
  frames(30);
  EXPECT_NEAR(timer->time, before - 0.5f, 1e-3);
  timer->time = 0.01f;
  frames(1);
  EXPECT_EQ(engine->sceneName(), "MainScene");
  EXPECT_TRUE(gm().timerDone);
  EXPECT_TRUE(gametest::RecordingPlayScreen::calls.empty()) << "the ring did not give up as well";
}

TEST_F(TimedRun, ALostRunGivenUpBeforeTheTimeIsUpShowsNoNotice) {
  psm->gameOverActivate();
  frames(1);
  ring->time = 0.01f;
  frames(2);  // the ring runs out, then gives up in the next frame
  ASSERT_EQ(engine->sceneName(), "MainScene");
  EXPECT_FALSE(gm().timerDone);
  frames(1);
  EXPECT_FALSE(shown("timeUpPanel"));
  EXPECT_EQ(gm().numgames, 1);
}

// The clock and the ring both run out in the same frame, in either order of creation: the run ends
// once, by whichever steps first.
class BothRunOut : public ScreensFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(BothRunOut, TheRunEndsOnce) {
  gametest::g_ringBeforeTimer = GetParam();
  gm().gamePlayedOnce = true;
  gm().timedPlay = true;
  enter("PlayScene");
  psm->gameOverActivate();
  frames(1);
  timer->time = 0.0f;
  ring->time = 0.0f;
  frames(1);
  ASSERT_EQ(engine->sceneName(), "MainScene");
  EXPECT_EQ(gm().numgames, 1);
  const auto& calls = gametest::RecordingPlayScreen::calls;
  bool gaveUp = std::count(calls.begin(), calls.end(), "gameOverDeactivate") == 1;
  EXPECT_EQ(gaveUp, GetParam());
  EXPECT_EQ(gm().timerDone, !GetParam()) << "a give-up is not counted as the time running out";
  EXPECT_LE(calls.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Order, BothRunOut, ::testing::Bool(),
                         [](const auto& testInfo) { return testInfo.param ? "RingFirst" : "TimerFirst"; });

}  // namespace
