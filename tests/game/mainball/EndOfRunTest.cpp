// The end of a life (burst, game-over hand-over, continue) and of a run (timer, way home).
#include <gtest/gtest.h>

#include <cmath>

#include "game/mainball/MainBallRig.h"

namespace {

using gametest::MainBallRig;

// Drives the main ball through a death and the end of a run, and checks what each step leaves
// behind. die() hands a killer contact straight to onCollisionEnter; the burst then advances as
// frames pass, until the ball is hidden and the game-over panel shows. From there setBallAppear()
// starts another life, while timedGameOver() and loadMainScene() close the run and go home.
// mbm->tmp runs through these paths: it is 1 once a life has ended and 0 again after a continue,
// in step with when a death may be reported.
class EndOfRun : public MainBallRig {
 protected:
  void SetUp() override {
    // The base must run first: it creates the engine and loads the rig that sets mbm, and both are
    // used below.
    MainBallRig::SetUp();
    engine->registerTemplate("Prefabs/testExplosion", [](eng::Object& o) { o.addComponent<eng::Image>()->sprite = "explosion"; });
    mbm->explosion = "Prefabs/testExplosion";
  }
  // A killer contact from the right: the normal points from the killer towards the main ball.
  eng::Object* die() {
    eng::Object* k = makeBall("killerball", 1, {0.3f, 0.6f});
    // Set so that the later check for a killer that no longer falls proves the burst cleared the
    // flag.
    k->getComponent<game::FallingBall>()->falling = true;
    // The normal differs from the one in touch() to give the rotations a known result: turning up
    // (0, 1) onto (1, 0) is -90 degrees, which wrapped() reports as 270.
    mbm->onCollisionEnter(eng::Collision2D{k, {{0.1f, 0.1f}}, {1, 0}});
    return k;
  }
  // Maps any angle into 0 to 360, since fmod keeps the sign of its input: -90 becomes 270, and 270
  // becomes 630 and then 270 again.
  static float wrapped(float deg) { return std::fmod(std::fmod(deg, 360.0f) + 360.0f, 360.0f); }
  eng::Image* image(eng::Object* o) const { return o->getComponent<eng::Image>(); }
  // The plate picture sits four levels down, the first child each time, so a change to the ball's
  // hierarchy breaks this path.
  eng::Image* plate() const { return ball->childAt({0, 0, 0, 0})->getComponent<eng::Image>(); }
};

TEST_F(EndOfRun, TheBurstPlaysInSlowMotionAndHandsOverToTheGameOverPanel) {
  // Away from the origin, so that the explosion's position shows it was placed at the ball and not
  // at a default.
  ball->setWorldPosition({1.0f, -2.0f, 0});
  eng::Object* k = die();
  EXPECT_FLOAT_EQ(eng::Time::timeScale(), 0.1f);
  EXPECT_TRUE(gm().pause);
  EXPECT_EQ(mbm->gameOverParticles->playCount(), 1);
  EXPECT_EQ(mbm->monoSoundPlayer->audio->oneShotHistory().back(), "crash");
  eng::Object* burst = engine->find("testExplosion(Clone)");
  ASSERT_NE(burst, nullptr);
  EXPECT_FLOAT_EQ(burst->worldPosition().x, 1.0f);
  EXPECT_FLOAT_EQ(burst->worldPosition().y, -2.0f);
  // Up turned onto the normal (pointing along +x), the main ball half a turn further.
  EXPECT_NEAR(wrapped(k->worldRotationZ()), 270.0f, 1e-3);
  EXPECT_NEAR(wrapped(ball->worldRotationZ()), 90.0f, 1e-3);

  struct Frame {
    double realSeconds;
    const char* ballSprite;
    const char* plateSprite;
  };
  // Game times 0.02 .. 0.11 at a game speed of 0.1, checked half way between the steps.
  const Frame frames_[] = {{0.25, "burst_1", "plate_0"},
                           {0.45, "burst_1", "burst_1"},
                           {0.75, "burst_2", "burst_2"},
                           {1.0, "burst_3", "burst_3"},
                           {1.2, "burst_5", "burst_5"}};
  double t = 0;
  for (const Frame& f : frames_) {
    // seconds() advances by a duration while the table holds times since the death, hence the
    // difference. At a speed of 0.1 the row at 0.45 is game time 0.045. In the first row the
    // killer already shows burst_1 while the plate still has its own picture: the plate follows
    // one step later.
    seconds(f.realSeconds - t);
    t = f.realSeconds;
    EXPECT_EQ(image(k)->sprite, f.ballSprite) << t;
    EXPECT_EQ(plate()->sprite, f.plateSprite) << t;
    EXPECT_FALSE(k->child(0)->activeSelf()) << t;
    EXPECT_TRUE(ball->activeSelf()) << t;
    EXPECT_FLOAT_EQ(eng::Time::timeScale(), 0.1f) << t;
  }
  EXPECT_FALSE(psm->gameOverPanel->activeSelf());
  // Brings the total to 1.35 real seconds, or 0.135 of game time, just past the last step.
  seconds(0.15);
  EXPECT_FALSE(ball->activeSelf());
  EXPECT_FLOAT_EQ(eng::Time::timeScale(), 1.0f);
  EXPECT_TRUE(psm->gameOverPanel->activeSelf());
  EXPECT_TRUE(gm().gameOver);
  // The killer is left ready for reuse: grey, label shown, upright, not falling, hidden.
  EXPECT_EQ(image(k)->sprite, "ball_grey_0");
  EXPECT_TRUE(k->child(0)->activeSelf());
  EXPECT_NEAR(wrapped(k->worldRotationZ()), 0.0f, 1e-3);
  EXPECT_FALSE(k->getComponent<game::FallingBall>()->falling);
  EXPECT_FALSE(k->activeSelf());
}

// The burst needs the living ball to go on. 1.5 seconds would be enough for all remaining steps,
// yet the killer keeps its picture and the game speed stays at 0.1, because restoring it belongs
// to the steps that no longer run.
TEST_F(EndOfRun, TheBallDestroyedMidBurstEndsTheRestOfIt) {
  eng::Object* k = die();
  seconds(0.45);
  ASSERT_EQ(image(k)->sprite, "burst_1");
  ball->destroy();
  seconds(1.5);
  EXPECT_EQ(image(k)->sprite, "burst_1") << "no later step ran";
  EXPECT_FALSE(psm->gameOverPanel->activeSelf());
  EXPECT_FLOAT_EQ(eng::Time::timeScale(), 0.1f);
}

// The flag is cleared after the death here, so the burst stops once its first step has changed the
// killer; the plate, the hiding and the hand-over come later and are skipped.
TEST_F(EndOfRun, OnlyTheFirstStepActsOnceTheRunIsNoLongerHeld) {
  eng::Object* k = die();
  gm().musicEnabled = false;  // nothing holds the music, so nothing sets the flag again
  gm().pause = false;
  seconds(1.6);
  EXPECT_EQ(image(k)->sprite, "burst_1");
  EXPECT_EQ(plate()->sprite, "plate_0");
  EXPECT_TRUE(ball->activeSelf());
  EXPECT_FALSE(psm->gameOverPanel->activeSelf());
}

// Here the flag is cleared before the death. As the burst stops without it, reaching the panel
// shows that the death itself set it.
TEST_F(EndOfRun, TheBurstHoldsTheRunItselfWhenTheMusicIsOff) {
  gm().musicEnabled = false;
  gm().pause = false;
  die();
  seconds(1.5);
  EXPECT_FALSE(ball->activeSelf());
  EXPECT_TRUE(psm->gameOverPanel->activeSelf());
  EXPECT_FLOAT_EQ(eng::Time::timeScale(), 1.0f);
}

TEST_F(EndOfRun, ContinueBringsTheBallBackWithItsValueAndScoreAndTheNextDeathReportsAgain) {
  setValue(17);
  mbm->score = 321;
  mbm->updateScore(321);
  die();
  seconds(1.5);
  ASSERT_FALSE(ball->activeSelf());
  EXPECT_EQ(reports(), 1);
  // These four lines put the screen into a state that setBallAppear() has to undo; without them
  // the checks below could pass on defaults.
  psm->pauseButton->setActive(false);
  mbm->colorBallEffectObject->setActive(true);
  lb().showScoresInvoked = true;
  lb().scoresLoaded = true;

  mbm->setBallAppear();
  EXPECT_TRUE(ball->activeSelf());
  EXPECT_FALSE(ball->getComponent<eng::CircleCollider2D>()->isTrigger);
  EXPECT_EQ(mbm->tmp, 0);
  EXPECT_NEAR(wrapped(ball->worldRotationZ()), 0.0f, 1e-3);
  EXPECT_TRUE(psm->pauseButton->activeSelf());
  EXPECT_FALSE(mbm->colorBallEffectObject->activeSelf());
  EXPECT_FALSE(mbm->colorBallEffectObject2->activeSelf());
  EXPECT_FALSE(lb().showScoresInvoked);
  EXPECT_FALSE(lb().scoresLoaded);
  EXPECT_EQ(value(), 17);
  EXPECT_EQ(mbm->score, 321);
  EXPECT_EQ(plate()->sprite, "plate_0");  // the plate picture it had before the burst

  // The flags are cleared by hand so that the second death meets a running game.
  gm().gameOver = false;
  gm().pause = false;
  frames(1);
  die();
  EXPECT_EQ(reports(), 2);
  EXPECT_EQ(mbm->gameOverParticles->playCount(), 2);
  EXPECT_FLOAT_EQ(eng::Time::timeScale(), 0.1f);
}

// Whatever set the run's plate picture, a continue brings back that one, after every burst.
TEST_F(EndOfRun, EveryContinueBringsBackThePlatePictureOfTheRun) {
  plate()->sprite = "plate_4";
  // The second round matters: the plate ended the first burst on burst_5, and a picture remembered
  // at the wrong moment would bring that back instead of plate_4.
  for (int life = 0; life < 2; ++life) {
    die();
    seconds(1.5);
    ASSERT_EQ(plate()->sprite, "burst_5") << life;
    mbm->setBallAppear();
    EXPECT_EQ(plate()->sprite, "plate_4") << life;
    gm().gameOver = false;
    gm().pause = false;
    frames(1);
  }
}

// The report is skipped but the life still counts as ended, so tmp must reach 1 either way.
TEST_F(EndOfRun, NoReportWhileTheLeaderboardScreenIsUp) {
  lb().showScoresInvoked = true;
  die();
  EXPECT_EQ(reports(), 0);
  EXPECT_EQ(mbm->tmp, 1);
}

TEST_F(EndOfRun, TimeUpWhileAliveReportsStoresAndGoesHomeWithoutABurst) {
  mbm->score = 150;
  mbm->updateScore(150);
  // Selects the record that is written: the score of 150 goes to the five-minute best and the
  // normal best stays 0.
  gm().timedPlay = true;
  const int games = gm().numgames;
  mbm->timedGameOver();
  EXPECT_TRUE(gm().timerDone);
  EXPECT_TRUE(gm().gameOver);
  EXPECT_EQ(mbm->tmp, 1);
  // One report at the time-up and one with the best-score bookkeeping.
  EXPECT_EQ(reports(), 2);
  EXPECT_EQ(gm().maxScoreAchieved_5min, 150);
  EXPECT_EQ(gm().maxScoreAchieved, 0);
  EXPECT_EQ(gm().numgames, games + 1);
  EXPECT_FLOAT_EQ(eng::Time::timeScale(), 1.0f);
  EXPECT_FALSE(psm->gameOverPanel->activeSelf());
  frames(1);
  EXPECT_EQ(engine->sceneName(), "MainScene");
}

TEST_F(EndOfRun, TimeUpAfterABurstDoesNotReportTheLifeAgain) {
  die();
  seconds(1.5);
  // Counted after the death, which has already made its own report; a time-up on a living ball
  // adds two, here it adds one.
  const int before = reports();
  mbm->timedGameOver();
  EXPECT_EQ(reports(), before + 1);  // only the bookkeeping's report
}

TEST_F(EndOfRun, LeavingStopsRainbowModeAndRecordsTheRunOnce) {
  touch(makeBall("rainbowball", 1));
  mbm->score = 77;
  const int games = gm().numgames;
  mbm->loadMainScene();
  EXPECT_FALSE(gm().rainbowEnabled);
  EXPECT_FALSE(mbm->rAudio->isPlaying());
  mbm->loadMainScene();  // the home button and the timer in the same frame
  EXPECT_EQ(gm().numgames, games + 1);
  EXPECT_EQ(gm().maxScoreAchieved, 77);
  EXPECT_EQ(gm().lastBestScore, 77);
  EXPECT_TRUE(gm().newHighScore);
  // The scene change takes place within this frame, and the play scene's objects go with it, so
  // mbm, psm and ball must not be used afterwards.
  frames(1);
  EXPECT_EQ(engine->sceneName(), "MainScene");
  EXPECT_EQ(engine->find("mainBall"), nullptr);
}

}  // namespace
