// The play screen's start, the drag step, the first touch and its hint, and the danger alert.
#include <gtest/gtest.h>

#include "engine/render/SafeArea.h"
#include "game/mainball/MainBallRig.h"

namespace {

using gametest::MainBallRig;

// press(), move() and release() each feed one event to the shared input and then run one frame, so
// a test can read the effect through at() on its next line.
class PlayScreen : public MainBallRig {
 protected:
  void TearDown() override {
    // The inset is process-wide and a test below sets it to 44. Left there, it would still be in
    // force for whichever test runs next.
    eng::SafeArea::global().setInsetsForTesting(0);
    MainBallRig::TearDown();
  }
  void press(float x, float y) {
    eng::Input::get().feedPress({x, y});
    frames(1);
  }
  void move(float x, float y) {
    eng::Input::get().feedMove({x, y});
    frames(1);
  }
  void release() {
    eng::Input::get().feedRelease();
    frames(1);
  }
  eng::Vec3 at() const { return ball->worldPosition(); }
};

TEST_F(PlayScreen, TheBallFollowsTheFingersMotionNotItsPosition) {
  ball->setWorldPosition({0.5f, -1.0f, 0});
  // A press must not move the ball, however far away it lands. It only fixes the point from which
  // motion is measured.
  press(1000, 1800);  // far from the ball
  EXPECT_FLOAT_EQ(at().x, 0.5f);
  EXPECT_FLOAT_EQ(at().y, -1.0f);
  // Fifty pixels of motion make one world unit: 950 - 1000 = -50 moves x by -1, and 1900 - 1800 =
  // 100 moves y by +2.
  move(950, 1900);
  EXPECT_FLOAT_EQ(at().x, 0.5f - 1.0f);
  EXPECT_FLOAT_EQ(at().y, -1.0f + 2.0f);
  // Motion is counted from the last pointer position, not from the press: +25 and -25 pixels add
  // 0.5 and -0.5, so x goes from -0.5 to 0 and y from 1 to 0.5.
  move(975, 1875);
  EXPECT_FLOAT_EQ(at().x, 0.0f);
  EXPECT_FLOAT_EQ(at().y, 0.5f);
  release();
  move(100, 100);
  EXPECT_FLOAT_EQ(at().x, 0.0f);
  EXPECT_FLOAT_EQ(at().y, 0.5f);
}

TEST_F(PlayScreen, TheCentreStopsAtTheScreenEdgeAndDepthIsReset) {
  ball->setWorldPosition({0, 0, 0.7f});
  press(540, 960);
  EXPECT_FLOAT_EQ(at().z, 0.0f);
  // At fifty pixels to the unit, 540 and 960 pixels would carry the ball 10.8 and 19.2 units. It
  // is held at half the screen instead: 5 up, and 5 * 1080 / 1920 = 2.8125 across.
  move(1080, 1920);
  move(1080 + 1000, 1920 + 1000);  // pointer positions beyond the screen still count as motion
  EXPECT_FLOAT_EQ(at().x, 2.8125f);
  EXPECT_FLOAT_EQ(at().y, 5.0f);
  move(-2000, -3000);
  EXPECT_FLOAT_EQ(at().x, -2.8125f);
  EXPECT_FLOAT_EQ(at().y, -5.0f);
}

TEST_F(PlayScreen, DraggingGoesOnWhilePausedOrOverAndMovesTheHiddenBall) {
  press(500, 500);
  // Both flags go up only after the drag has begun. A press made while either is up starts no
  // drag, as FirstTouch checks, so raising them before the press would test something else.
  gm().paused = true;
  gm().gameOver = true;
  ball->setActive(false);
  move(550, 500);
  EXPECT_FLOAT_EQ(at().x, 1.0f);
}

struct TouchCase {
  bool paused, gameOver, touched;
};

class FirstTouch : public PlayScreen, public ::testing::WithParamInterface<TouchCase> {};

TEST_P(FirstTouch, CountsOnlyInARunningGame) {
  const TouchCase& c = GetParam();
  // The press is fed directly, because press() would run a frame before the flags below are set.
  eng::Input::get().feedPress({10, 10});
  // The play screen's start has run already, so these stay as set.
  gm().paused = c.paused;
  gm().gameOver = c.gameOver;
  frames(1);
  EXPECT_EQ(mbm->mainBallTouched, c.touched);
  EXPECT_EQ(mbm->dragging, c.touched);
}

INSTANTIATE_TEST_SUITE_P(States, FirstTouch,
                         ::testing::Values(TouchCase{false, false, true}, TouchCase{true, false, false},
                                           TouchCase{false, true, false}));

TEST_F(PlayScreen, TheHintPulsesInAFirstGameUntilTheFirstPress) {
  // The flag has to be set before loadRig(), whose start decides about the hint. The rig that the
  // fixture loaded has already started.
  gm().tutorialDone = false;
  loadRig();
  eng::Object* hint = mbm->colorBallEffectObject2;
  EXPECT_TRUE(hint->activeSelf());
  int shown = 0;
  for (int i = 0; i < 120; ++i) {
    frames(1);
    shown += hint->activeSelf();
  }
  EXPECT_GT(shown, 100);  // hidden only for a frame between pulses
  press(900, 100);
  // The hint is not checked during the first 0.45 seconds after the press. From then on each of
  // 120 frames must find it hidden, so a pulse that began again would be caught.
  seconds(0.45);
  for (int i = 0; i < 120; ++i) {
    frames(1);
    EXPECT_FALSE(hint->activeSelf());
  }
}

TEST_F(PlayScreen, AfterTheFirstGameTheHintNeverShows) {
  loadRig();
  for (int i = 0; i < 120; ++i) {
    frames(1);
    EXPECT_FALSE(mbm->colorBallEffectObject2->activeSelf());
  }
}

TEST_F(PlayScreen, StartClearsTheRunFlagsAndMeasuresTheScreen) {
  gm().paused = true;
  gm().gameOver = true;
  loadRig();
  EXPECT_FALSE(gm().paused);
  EXPECT_FALSE(gm().gameOver);
  EXPECT_FLOAT_EQ(psm->screenBounds.x, 2.8125f);
  EXPECT_FLOAT_EQ(psm->screenBounds.y, 5.0f);
}

TEST_F(PlayScreen, AFirstGameShowsTheTutorialPanelForSixSeconds) {
  gm().tutorialDone = false;
  loadRig();
  EXPECT_TRUE(psm->tutorialPanel->activeSelf());
  // 5.9 seconds and then 0.2 more put the two checks on either side of the six second mark, at 5.9
  // and 6.1.
  seconds(5.9);
  EXPECT_TRUE(psm->tutorialPanel->activeSelf());
  seconds(0.2);
  EXPECT_FALSE(psm->tutorialPanel->activeSelf());
}

class TimerPanel : public PlayScreen, public ::testing::WithParamInterface<bool> {};

TEST_P(TimerPanel, ShowsExactlyInTimedPlay) {
  gm().timedPlay = GetParam();
  loadRig();
  EXPECT_EQ(psm->timerPanel->activeSelf(), GetParam());
  EXPECT_FALSE(psm->tutorialPanel->activeSelf());
}

INSTANTIATE_TEST_SUITE_P(Modes, TimerPanel, ::testing::Bool());

TEST_F(PlayScreen, TheTopBarMovesUpOnlyWhenTheSafeAreaIsInset) {
  EXPECT_FLOAT_EQ(psm->topPanel->anchoredPosition().y, 860);
  // An inset of 44 raises the bar by 25 units, from 860 to 885, not by the inset itself, and x
  // stays at 0.
  eng::SafeArea::global().setInsetsForTesting(44);
  loadRig();
  EXPECT_FLOAT_EQ(psm->topPanel->anchoredPosition().y, 885);
  EXPECT_FLOAT_EQ(psm->topPanel->anchoredPosition().x, 0);
}

struct AlertCase {
  int level;
  eng::Color colour;
};

class Alert : public PlayScreen, public ::testing::WithParamInterface<AlertCase> {};

TEST_P(Alert, PaintsThePanelAndNeverShowsOrHidesIt) {
  // The panel starts hidden, so an alert that switched it on would fail the last check.
  psm->alertPanel->setActive(false);
  psm->dangerAlert(GetParam().level);
  EXPECT_EQ(psm->alertPanel->getComponent<eng::Image>()->color, GetParam().colour);
  EXPECT_FALSE(psm->alertPanel->activeSelf());
}

// Level 1 paints yellow and level 2 red. The other levels tried, 0, 5 and -1, all give green, so a
// number outside the two danger levels is accepted.
INSTANTIATE_TEST_SUITE_P(Levels, Alert,
                         ::testing::Values(AlertCase{1, eng::Color(1, 235 / 255.0f, 4 / 255.0f, 1)},
                                           AlertCase{2, eng::Color(1, 0, 0, 1)}, AlertCase{0, eng::Color(0, 1, 0, 1)},
                                           AlertCase{5, eng::Color(0, 1, 0, 1)}, AlertCase{-1, eng::Color(0, 1, 0, 1)}));

TEST_F(PlayScreen, FadingOutTheLeaderboardHidesItAndMarksItFaded) {
  psm->leaderboardPanel->setActive(true);
  psm->leaderboardPanel->getComponent<eng::CanvasGroup>()->alpha = 1;
  psm->leaderboardFaded = false;
  psm->fadeOutLeaderboard();
  // The flag must still be down right after the call: it goes up during the following 0.2 seconds,
  // not when the fade is asked for.
  EXPECT_FALSE(psm->leaderboardFaded);
  seconds(0.2);
  EXPECT_TRUE(psm->leaderboardFaded);
  EXPECT_FALSE(psm->leaderboardPanel->activeSelf());
}

}  // namespace
