/*
 * Runs the game-over countdown on the play scene, stepping frames of a sixtieth of a second and
 * reading the ring's time, fill and label. The fixture puts the scene into the state of a lost run
 * and opens the panel; its setup already spends one frame, so the frame counts in the tests start
 * from there. Calls into the play screen are recorded, which lets the tests check their order as
 * well as their effect.
 */
#include "game/screens/CircularProgress.h"

#include <gtest/gtest.h>

#include "engine/ui/Input.h"

#include "game/screens/ScreensFixture.h"

namespace {

using gametest::RecordingPlayScreen;
using gametest::ScreensFixture;

// A normal run whose life has just ended: the game-over panel is shown.
class Countdown : public ScreensFixture {
 protected:
  void SetUp() override {
    ScreensFixture::SetUp();
    gm().gamePlayedOnce = true;
    enter("PlayScene");
    gm().gameOver = true;
    gm().pause = true;
    // Nonzero on purpose: the continue test expects it to be back at 0.
    mbm->tmp = 1;
    ball->setActive(false);  // the burst hid it
    psm->gameOverActivate();
    frames(1);
    ASSERT_TRUE(ring->isActiveAndEnabled());
  }
  std::string label() const { return ring->timeText->text; }
  float fill() const { return ring->fillImg->fillAmount; }
};

TEST_F(Countdown, CountsTenSecondsDownOnTheRingAndTheLabel) {
  ASSERT_EQ(ring->fillImg, ring->obj().getComponent<eng::Image>());
  EXPECT_EQ(label(), "10");
  // One frame has passed, so 9.983 of 10 seconds are left; the label shows a started second as a
  // whole one.
  EXPECT_NEAR(fill(), (10 - 1.0f / 60) / 10, 1e-4);
  // With the frame from setup this makes 330 frames, 5.5 seconds, leaving 4.5.
  frames(329);
  EXPECT_NEAR(ring->time, 4.5f, 1e-3);
  EXPECT_NEAR(fill(), 0.45f, 1e-3);
  EXPECT_EQ(label(), "5");
  frames(240);  // half a second left
  EXPECT_EQ(label(), "1");
  EXPECT_EQ(engine->sceneName(), "PlayScene");
}

// A player who switches away from the window keeps the run: the ring stands still until the window
// has the focus again, then counts on from where it stood.
TEST_F(Countdown, StandsStillWhileTheWindowIsInTheBackground) {
  frames(89);  // a second and a half in
  const float left = ring->time;
  game::onFocusLost();
  // Thirty seconds, three times the whole countdown: a ring that kept running would have left the
  // scene by now.
  frames(60 * 30);
  EXPECT_EQ(ring->time, left);
  EXPECT_EQ(label(), "9");
  EXPECT_EQ(engine->sceneName(), "PlayScene");
  EXPECT_TRUE(ring->isActiveAndEnabled());
  game::onFocusGained();
  frames(60);
  EXPECT_NEAR(ring->time, left - 1, 1e-3);
  EXPECT_EQ(label(), "8");
}

TEST_F(Countdown, APressOfThePointerMeansTheWindowHasTheFocusAgain) {
  game::onFocusLost();
  frames(60);
  const float left = ring->time;
  // No focus event is sent here; the press alone has to restart the ring, and its own frame
  // already counts towards the 60.
  eng::Input::get().feedPress({540, 960});
  frames(1);
  eng::Input::get().feedRelease();
  frames(59);
  EXPECT_NEAR(ring->time, left - 1, 1e-3);
}

TEST_F(Countdown, RunningOutEmptiesTheLabelThenGivesUpInTheNextFrame) {
  // Less than one frame's 0.0167 seconds, so the next step uses it up.
  ring->time = 0.01f;
  frames(1);
  EXPECT_EQ(label(), "");
  EXPECT_LT(fill(), 0.0f + 1e-6f);
  EXPECT_TRUE(RecordingPlayScreen::calls.empty());
  EXPECT_EQ(engine->sceneName(), "PlayScene");
  frames(1);
  EXPECT_EQ(RecordingPlayScreen::calls, std::vector<std::string>{"gameOverDeactivate"});
  EXPECT_EQ(engine->sceneName(), "MainScene");
  EXPECT_EQ(gm().numgames, 1);
}

TEST_F(Countdown, GivingUpClosesThePanelAndRecordsTheRun) {
  mbm->score = 77;
  ring->giveUpPressed();
  EXPECT_EQ(RecordingPlayScreen::calls, std::vector<std::string>{"gameOverDeactivate"});
  frames(1);
  EXPECT_EQ(engine->sceneName(), "MainScene");
  EXPECT_EQ(gm().lastBestScore, 77);
  EXPECT_EQ(gm().maxScoreAchieved, 77);
}

TEST_F(Countdown, ContinueBringsTheBallBackAndResumesOneFrameLater) {
  mbm->score = 140;
  // The ball's number lives in this text; getMainBallNum must still read 23 from it after the
  // continue.
  ball->child(1)->getComponent<eng::Text>()->text = "23";
  frames(120);
  ring->continuePressed();
  EXPECT_EQ(ring->time, ring->timeAmt);
  EXPECT_EQ(RecordingPlayScreen::calls, (std::vector<std::string>{"showAdToContinue", "hideGOPanel"}));
  EXPECT_FALSE(psm->gameOverPanel->activeSelf());
  EXPECT_TRUE(ball->activeInHierarchy());
  EXPECT_EQ(mbm->tmp, 0);
  EXPECT_TRUE(gm().gameOver) << "play goes on only in the next frame";
  frames(1);
  EXPECT_FALSE(gm().gameOver);
  EXPECT_FALSE(gm().pause);
  EXPECT_EQ(mbm->score, 140);
  EXPECT_EQ(mbm->getMainBallNum(), 23);
  EXPECT_EQ(engine->sceneName(), "PlayScene");
}

TEST_F(Countdown, ALaterGameOverInTheSameRunStartsAFreshTenSeconds) {
  frames(300);
  ring->continuePressed();
  frames(5);
  psm->gameOverActivate();
  frames(1);
  EXPECT_EQ(label(), "10");
  EXPECT_NEAR(ring->time, 10 - 1.0f / 60, 1e-4);
}

TEST_F(Countdown, ButtonsAreReachableByName) {
  ASSERT_TRUE(eng::callOp(*ring, "giveUpPressed"));
  EXPECT_EQ(RecordingPlayScreen::calls.size(), 1u);
  EXPECT_TRUE(eng::hasOp(*ring, "continuePressed"));
}

}  // namespace
