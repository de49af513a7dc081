// A run's best is kept as soon as the game could be closed or killed: at the end of a life, when
// the game goes to the background, and when it is closed in a run.
#include <gtest/gtest.h>

#include "game/mainball/MainBallRig.h"

namespace {

using gametest::MainBallRig;

class RunKeepsItsBest : public MainBallRig {
 protected:
  void die() {
    eng::Object* k = makeBall("killerball", 1, {0.3f, 0.6f});
    touch(k);
  }
  int stored(const char* key) { return gm().store().get(key, -1); }
};

TEST_F(RunKeepsItsBest, ALostLifeSavesItsBestAtOnce) {
  for (bool timed : {false, true}) {
    SCOPED_TRACE(timed ? "timed" : "normal");
    gm().timedPlay = timed;
    loadRig();
    mbm->score = 500 + (timed ? 1 : 0);
    die();
    ASSERT_TRUE(lifeEnded());
    EXPECT_EQ(stored(timed ? "maxScoreAchieved_5min" : "maxScoreAchieved"), mbm->score);
    EXPECT_EQ(gm().numgames, timed ? 1 : 0) << "no end-of-run bookkeeping yet";
    // Given up in the countdown: the menu still shows the new best as new.
    seconds(1.5);
    mbm->loadMainScene();
    EXPECT_TRUE(gm().newHighScore);
    EXPECT_EQ(gm().lastBestScore, mbm->score);
    frames(1);
  }
}

TEST_F(RunKeepsItsBest, ALowerScoreNeverLowersTheStoredBest) {
  gm().maxScoreAchieved = 900;
  gm().Save();
  mbm->score = 40;
  die();
  EXPECT_EQ(stored("maxScoreAchieved"), 900);
}

TEST_F(RunKeepsItsBest, ClosingTheGameInARunEndsItAsGivingUpDoes) {
  mbm->score = 300;
  game::MainBallMovement::endRunOnQuit();
  EXPECT_EQ(stored("maxScoreAchieved"), 300);
  EXPECT_EQ(gm().numgames, 1);
  EXPECT_EQ(gm().lastBestScore, 300);
  // Once only, whatever asks for it next: another quit, or the scene's own way home.
  game::MainBallMovement::endRunOnQuit();
  mbm->loadMainScene();
  EXPECT_EQ(gm().numgames, 1);
}

TEST_F(RunKeepsItsBest, ClosingTheGameInTheCountdownEndsTheRunToo) {
  mbm->score = 410;
  die();
  seconds(2);
  ASSERT_TRUE(gm().gameOver);
  ASSERT_FALSE(ball->activeSelf()) << "hidden in the countdown";
  game::MainBallMovement::endRunOnQuit();
  EXPECT_EQ(gm().numgames, 1);
  EXPECT_EQ(stored("maxScoreAchieved"), 410);
}

TEST_F(RunKeepsItsBest, GoingToTheBackgroundKeepsTheBestSoFar) {
  mbm->score = 250;
  game::MainBallMovement::keepBestOnFocusLoss();
  game::onFocusLost();
  EXPECT_EQ(stored("maxScoreAchieved"), 250);
  EXPECT_EQ(gm().numgames, 0) << "the run goes on";
  EXPECT_TRUE(gm().paused);
}

}  // namespace
