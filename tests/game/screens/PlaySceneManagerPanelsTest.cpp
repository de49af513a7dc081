// The play screen's panels in the real play scene: the pause panel with its fades, freeze and
// resume, the way home, the hover handlers, the desktop keys and the focus loss, and the game-over
// panel with its fades and the continue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Input.h"
#include "engine/ui/Localization.h"
#include "engine/physics/Physics.h"
#include "engine/time/Time.h"
#include "engine/time/TweenModule.h"
#include "game/core/AdvMgr.h"
#include "game/mainball/MainBallMovement.h"
#include "game/scenes/PlayFieldFixture.h"
#include "game/screens/PlaySceneManager.h"
#include "game/screens/TimedPlayTimer.h"

namespace {

// These tests load the real play scene, drive its panels through the manager's methods, fed keys
// and the focus handler, and step frames by hand to watch opacity, time scale and run flags. The
// fixture adds physics and tweens to the engine, and play() must come before a test uses the scene
// pointers, since it is what fills them. The expected numbers rest on frames of 1/60 s: a fade of
// s seconds moves by kStep / s per frame. The time scale, the input and the ad manager's state are
// shared between tests, so set-up and tear-down put them back.
constexpr float kStep = 1.0f / 60;

class PlayPanels : public gametest::PlayFieldFixture {
 protected:
  // The input object is global, so a pointer still held from an earlier test is released here, and
  // beginFrame() moves past that release before the test's first own frame.
  void SetUp() override {
    PlayFieldFixture::SetUp();
    game::AdvMgr::resetForNewSession();
    engine->addSystem(&physics);
    engine->addSystem(&tweens);
    eng::Input::get().feedRelease();
    eng::Input::get().beginFrame();
  }
  // The time scale outlives the scene: a test that ends frozen at 0 would leave the next one
  // standing still, so it goes back to 1 first.
  void TearDown() override {
    eng::Time::setTimeScale(1);
    PlayFieldFixture::TearDown();
    game::AdvMgr::resetForNewSession();
  }
  // A normal run with the main ball parked in the bottom-left corner, away from the falling balls.
  void play(bool timed = false) {
    // The mode is set before the run starts, so that the scene comes up in it.
    gm().timedPlay = timed;
    startPlay();
    // The pointers are looked up only now because the objects belong to the scene that startPlay()
    // brings up.
    psm = engine->findFirst<game::PlaySceneManager>(false);
    mbm = engine->findFirst<game::MainBallMovement>(false);
    ball = &find("mainBall");
    ball->setWorldPosition({-2.8f, -4.9f, 0});
  }
  // Rounds to the nearest whole frame. Without the 0.5, a product such as 0.15 * 60 that lands
  // just under 9 would be cut to 8 frames.
  void seconds(double s) { frames(static_cast<int>(s * 60 + 0.5)); }
  float alpha(eng::Object* panel) { return panel->getComponent<eng::CanvasGroup>()->alpha; }
  float speed() const { return eng::Time::timeScale(); }
  // Runs frames until the game freezes; returns how many it took (-1: it did not within `limit`).
  int framesUntilFrozen(int limit = 120) {
    // The frame runs before the check, so the count starts at 1 and a game that is already frozen
    // also gives 1, never 0. That is why callers test for more than 0.
    for (int i = 1; i <= limit; ++i) {
      frames(1);
      if (speed() == 0) return i;
    }
    return -1;
  }
  // Returns void because gtest allows its ASSERT macros only in such functions. A failure leaves
  // this helper, not the test that called it.
  void pauseAndFreeze() {
    psm->pausePressed();
    ASSERT_GT(framesUntilFrozen(), 0);
  }
  // The key is seen in the frame that follows, so a call also moves a running fade on by one
  // frame.
  void key(eng::Key k) {
    eng::Input::get().feedKey(k);
    frames(1);
  }
  // A fade-out steps down by (frame step / seconds) each frame until its opacity first reaches 0.1
  // or less, and hides the panel in the next frame without another step; it never sets 0 itself.
  void expectHiddenJustAfterPassingTheLimit(eng::Object* panel, float fadeSeconds) {
    // The first entry is the opacity before any frame of this helper, and one more follows per
    // frame, so the last entry belongs to the frame that hid the panel. The limit of 120 entries
    // ends the loop if the panel never hides.
    std::vector<float> seen{alpha(panel)};
    while (panel->activeSelf() && seen.size() < 120) {
      frames(1);
      seen.push_back(alpha(panel));
    }
    ASSERT_FALSE(panel->activeSelf());
    // Three entries are the least the checks below can work with, because they read seen[hiding -
    // 2].
    ASSERT_GE(seen.size(), 3u);
    const size_t hiding = seen.size() - 1;
    // For a fade of 0.3 s each step is 1/18, about 0.056; for 0.2 s it is 1/12, about 0.083. The
    // hiding frame is left out here because it takes no step.
    for (size_t i = 1; i < hiding; ++i) EXPECT_NEAR(seen[i], seen[i - 1] - kStep / fadeSeconds, 1e-5) << i;
    EXPECT_EQ(seen[hiding], seen[hiding - 1]);
    EXPECT_LE(seen[hiding - 1], 0.1f);
    EXPECT_GT(seen[hiding - 2], 0.1f) << "it stops at the first value past the limit";
    EXPECT_GT(seen[hiding], 0.0f);
  }
  std::vector<eng::Vec3> ballPositions() {
    std::vector<eng::Vec3> v;
    for (game::FallingBall* fb : engine->findAll<game::FallingBall>(true)) v.push_back(fb->obj().worldPosition());
    return v;
  }

  // The engine is given the addresses of these two, so they have to live as long as frames are
  // run.
  eng::Physics physics;
  eng::TweenModule tweens;
  // Null until play() has run. The scene's objects are only borrowed here and must not be used
  // after another scene is loaded.
  game::PlaySceneManager* psm = nullptr;
  game::MainBallMovement* mbm = nullptr;
  eng::Object* ball = nullptr;
};

// ------------------------------------------------------------------ pause panel

TEST_F(PlayPanels, PausingHidesTheBallFadesThePanelInThenFreezesEverything) {
  play(/*timed=*/true);
  seconds(3);  // balls in the air and the clock running
  auto* timer = engine->findFirst<game::TimedPlayTimer>(true);
  ASSERT_NE(timer, nullptr);
  ASSERT_FALSE(ballPositions().empty());

  psm->pausePressed();
  EXPECT_TRUE(gm().paused);
  EXPECT_FALSE(ball->activeSelf());
  EXPECT_TRUE(psm->pausePanel->activeSelf());
  EXPECT_TRUE(gm().pause) << "the music is halted";
  // Starting from 0.1 the panel comes in at 1/0.3 per second while the game still runs; the first
  // step comes with the press.
  float a = alpha(psm->pausePanel);
  EXPECT_NEAR(a, 0.1f + kStep / 0.3f, 1e-5);
  // The press has already made step 1, so step 15 falls in frame 14 and gives 0.1 + 15/18 = 0.933,
  // the first value of at least 0.9. Frame 15 only freezes, which makes n 15.
  int n = 0;
  while (speed() != 0 && n < 60) {
    frames(1);
    ++n;
    // The freezing frame takes no step, so the step is checked only while the game still runs.
    if (speed() != 0) {
      EXPECT_NEAR(alpha(psm->pausePanel), a + kStep / 0.3f, 1e-5);
      a = alpha(psm->pausePanel);
    }
  }
  EXPECT_EQ(n, 15) << "0.8 takes 15 steps of 1/18 (0.25 s); the freeze comes in the frame after the last";
  EXPECT_GE(alpha(psm->pausePanel), 0.9f);
  EXPECT_LT(alpha(psm->pausePanel), 1.0f) << "the fade never sets exactly 1";

  // These values are taken after the freeze. Exact equality is right below because a time scale of
  // 0 adds nothing at all to game time.
  const double gameTime = engine->time;
  const float clock = timer->time;
  const std::vector<eng::Vec3> before = ballPositions();
  const eng::Vec3 mainAt = ball->worldPosition();
  seconds(3);
  EXPECT_EQ(speed(), 0.0f);
  EXPECT_EQ(engine->time, gameTime);
  EXPECT_EQ(timer->time, clock);
  EXPECT_EQ(ballPositions().size(), before.size()) << "nothing spawns while frozen";
  const std::vector<eng::Vec3> after = ballPositions();
  // The loop is bound by both sizes, so a failed size check above does not turn into a read past
  // the end.
  for (size_t i = 0; i < before.size() && i < after.size(); ++i) EXPECT_EQ(after[i], before[i]);
  EXPECT_EQ(ball->worldPosition(), mainAt);
}

TEST_F(PlayPanels, ResumingRestoresSpeedOneAtOnceAndClearsPausedOnceThePanelIsOut) {
  play();
  seconds(2);
  pauseAndFreeze();
  // Both values are set by hand to what a pause could leave behind, a drag in progress and a
  // button grown by the pointer, so that the resume has something to undo.
  mbm->dragging = true;
  psm->resumeButton->localScale = {1.2f, 1.2f, 1};

  psm->pauseClosePressed();
  EXPECT_EQ(speed(), 1.0f);
  EXPECT_TRUE(ball->activeSelf());
  EXPECT_FALSE(mbm->dragging);
  EXPECT_TRUE(gm().paused) << "paused until the panel has faded out";
  EXPECT_FALSE(gm().pause) << "the music plays again";
  expectHiddenJustAfterPassingTheLimit(psm->pausePanel, 0.3f);
  EXPECT_FALSE(gm().paused);
  // The button shrinks back through a tween, so a few more frames are given before its scale is
  // compared.
  seconds(0.15);
  EXPECT_FLOAT_EQ(psm->resumeButton->localScale.x, 1.0f);
  const std::vector<eng::Vec3> before = ballPositions();
  frames(10);
  ASSERT_FALSE(before.empty());
  EXPECT_NE(ballPositions(), before) << "the balls fall again";
}

// The two overlapping fades: the newest one takes the panel from wherever it is.
TEST_F(PlayPanels, ResumePressedWhileThePanelIsStillComingInFadesItStraightOut) {
  play();
  psm->pausePressed();
  // With the step of the press this makes six steps, 0.1 + 6/18 = 0.433, well before the freeze in
  // frame 15.
  frames(5);
  psm->pauseClosePressed();
  float a = alpha(psm->pausePanel);
  bool everFrozen = false;
  for (int i = 0; i < 60 && psm->pausePanel->activeSelf(); ++i) {
    frames(1);
    everFrozen |= speed() == 0;
    // The frame that hides the panel leaves its opacity as it was, so a strict decrease can be
    // asked for only while the panel is still active.
    if (psm->pausePanel->activeSelf()) {
      EXPECT_LT(alpha(psm->pausePanel), a) << "frame " << i;
      a = alpha(psm->pausePanel);
    }
  }
  EXPECT_FALSE(psm->pausePanel->activeSelf());
  EXPECT_FALSE(everFrozen);
  EXPECT_FALSE(gm().paused);
  // The replaced fade-in would have needed about ten more frames to reach its freeze, so 60 frames
  // are enough to show that it is gone.
  seconds(1);
  EXPECT_EQ(speed(), 1.0f) << "the replaced fade-in never freezes later";
  // The panel works as before afterwards.
  psm->pausePressed();
  EXPECT_GT(framesUntilFrozen(), 0);
}

TEST_F(PlayPanels, PausePressedWhileThePanelIsFadingOutBringsItBackAndFreezes) {
  play();
  pauseAndFreeze();
  psm->pauseClosePressed();
  // Five frames are too few for the fade-out to reach 0.1, so the second press meets a panel that
  // is still visible.
  frames(5);
  psm->pausePressed();
  EXPECT_FALSE(ball->activeSelf());
  float a = alpha(psm->pausePanel);
  int n = 0;
  while (speed() != 0 && n < 60) {
    frames(1);
    ++n;
    EXPECT_TRUE(psm->pausePanel->activeSelf()) << "the replaced fade-out never hides it";
    if (speed() != 0) {
      EXPECT_GT(alpha(psm->pausePanel), a);
      a = alpha(psm->pausePanel);
    }
  }
  EXPECT_EQ(speed(), 0.0f);
  // A fade-out that was still alive would hide the panel and clear paused at its end. The extra
  // second gives it time to do so.
  seconds(1);
  EXPECT_TRUE(gm().paused);
  EXPECT_TRUE(psm->pausePanel->activeSelf());
}

struct HomeCase {
  const char* name;
  int framesAfterPause;  // before home is pressed: the freeze comes in frame 15
};

class PlayPanelsHome : public PlayPanels, public ::testing::WithParamInterface<HomeCase> {};

// Leaving must undo the freeze, or stop one that is about to come, because the time scale carries
// over into the menu. The score of 37 shows up as last and best score, and the run is counted
// once.
TEST_P(PlayPanelsHome, TheWayHomeRecordsTheRunAndTheMenuRunsAtFullSpeed) {
  play();
  mbm->score = 37;
  psm->pausePressed();
  frames(GetParam().framesAfterPause);
  psm->loadMainScene();
  EXPECT_EQ(speed(), 1.0f);
  // These frames let the scene change happen. From here on only engine and gm() are used, as psm
  // and mbm belong to the scene that was left.
  frames(30);
  EXPECT_EQ(engine->sceneName(), "MainScene");
  EXPECT_EQ(speed(), 1.0f);
  EXPECT_EQ(gm().lastBestScore, 37);
  EXPECT_EQ(gm().maxScoreAchieved, 37);
  EXPECT_EQ(gm().numgames, 1);
}

// After 40 frames the game has long been frozen. After 14 the opacity has already passed 0.9 and
// the freeze is due in the very next frame, so a fade-in that survived the scene change would stop
// the menu.
INSTANTIATE_TEST_SUITE_P(Moments, PlayPanelsHome,
                         ::testing::Values(HomeCase{"Frozen", 40}, HomeCase{"JustBeforeTheFreeze", 14}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// One handler, called by its name, with the button it acts on and the scale before and after. The
// names also serve as test names, so they may hold only letters, digits and underscores.
struct HoverCase {
  const char* op;
  bool home;  // else the resume button
  float from, to;
};

class PlayPanelsHover : public PlayPanels, public ::testing::WithParamInterface<HoverCase> {};

TEST_P(PlayPanelsHover, ButtonsGrowUnderThePointerWhileTheGameIsFrozen) {
  const HoverCase& c = GetParam();
  play();
  pauseAndFreeze();
  eng::Object* button = c.home ? psm->homeButton : psm->resumeButton;
  // The depth is set to 0.5, a value that differs from both scales, to show that the handler
  // changes x and y only.
  button->localScale = {c.from, c.from, 0.5f};
  ASSERT_TRUE(eng::callOp(*psm, c.op));
  // After three frames the scale must already have moved although game time stands still, so the
  // tween cannot depend on the time scale. With the six frames below it has 0.15 s to arrive.
  frames(3);
  EXPECT_NE(button->localScale.x, c.from);
  seconds(0.1);
  EXPECT_FLOAT_EQ(button->localScale.x, c.to);
  EXPECT_FLOAT_EQ(button->localScale.y, c.to);
  EXPECT_FLOAT_EQ(button->localScale.z, 0.5f);
  EXPECT_EQ(speed(), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Handlers, PlayPanelsHover,
                         ::testing::Values(HoverCase{"onPointerEnterHomeButton", true, 1, 1.2f},
                                           HoverCase{"onPointerExitHomeButton", true, 1.2f, 1},
                                           HoverCase{"onPointerEnterResumeButton", false, 1, 1.2f},
                                           HoverCase{"onPointerExitResumeButton", false, 1.2f, 1}),
                         [](const auto& testInfo) { return std::string(testInfo.param.op); });

TEST_F(PlayPanels, PausingEndsRainbowMode) {
  play();
  gm().rainbowEnabled = true;
  // The effect object and the ball's child 8 are switched on by hand, so that the checks after the
  // press prove they were switched off.
  mbm->rainbowPs->setActive(true);
  ball->child(8)->setActive(true);
  psm->pausePressed();
  EXPECT_FALSE(gm().rainbowEnabled);
  EXPECT_FALSE(mbm->rainbowPs->activeSelf());
  EXPECT_FALSE(ball->child(8)->activeSelf());
}

// A jelly coming in when the panel opens: pausing fades it out, and nothing of the jelly's brings the
// speed back while the panel is up.
TEST_F(PlayPanels, AJellyFadingInWhenThePanelOpensNeverUnfreezesTheGame) {
  play();
  gm().score = 5;  // a jelly needs a score
  ASSERT_TRUE(eng::callOp(spawner(), "jellyActivate"));
  eng::Object* jelly = spawner().jelly;
  frames(5);
  ASSERT_TRUE(jelly->activeSelf());
  const float comingIn = jelly->getComponent<eng::CanvasGroup>()->alpha;
  // Below 0.9 the jelly is still fading in, which is the moment this test is about.
  ASSERT_LT(comingIn, 0.9f);

  psm->pausePressed();
  ASSERT_GT(framesUntilFrozen(), 0);
  EXPECT_LT(jelly->getComponent<eng::CanvasGroup>()->alpha, comingIn) << "pausing fades the jelly out";
  // Five seconds of frames are checked one by one, since a speed that came back for a single frame
  // would not show at the end. ASSERT stops at the first such frame.
  for (int i = 0; i < 5 * 60; ++i) {
    frames(1);
    ASSERT_EQ(speed(), 0.0f) << "frame " << i;
  }
  psm->pauseClosePressed();
  seconds(1);
  EXPECT_FALSE(jelly->activeSelf());
  EXPECT_EQ(speed(), 1.0f);
  seconds(3);  // the jelly's own timed end passes without effect
  EXPECT_EQ(speed(), 1.0f);
  EXPECT_FALSE(jelly->activeSelf());
}

TEST_F(PlayPanels, TheGameOverPanelEndsAShownJelly) {
  play();
  std::string why;
  // The text in why is filled for the failure message only.
  ASSERT_TRUE(game::putBallInPlay("jelly", 0, eng::Vec2{1, 1}, why)) << why;
  eng::Object* jelly = spawner().jelly;
  ASSERT_TRUE(jelly->activeSelf());
  psm->gameOverActivate();
  seconds(1);
  EXPECT_FALSE(jelly->activeSelf());
}

// ------------------------------------------------------------------ keys and focus

class PlayPanelsKeys : public PlayPanels, public ::testing::WithParamInterface<eng::Key> {};

TEST_P(PlayPanelsKeys, TheKeyPausesAndResumes) {
  play();
  key(GetParam());
  EXPECT_TRUE(gm().paused);
  EXPECT_TRUE(psm->pausePanel->activeSelf());
  EXPECT_GT(framesUntilFrozen(), 0);
  // The game is frozen at this point, so this also shows that keys are handled while the time
  // scale is 0.
  key(GetParam());
  EXPECT_EQ(speed(), 1.0f);
  seconds(0.5);
  EXPECT_FALSE(gm().paused);
  EXPECT_FALSE(psm->pausePanel->activeSelf());
}

// The same key has to choose by the direction of the running fade, not by whether the panel is
// visible, because it is visible in both halves of this test.
TEST_P(PlayPanelsKeys, TheKeyResumesAPanelStillComingInAndPausesOneGoingOut) {
  play();
  key(GetParam());
  // The press and these three frames stay well short of the freeze in frame 15.
  frames(3);
  key(GetParam());
  seconds(0.5);
  EXPECT_FALSE(psm->pausePanel->activeSelf());
  EXPECT_EQ(speed(), 1.0f);
  // The second half starts from a frozen panel: one key press starts the fade-out, and three
  // frames later the next must turn it round.
  pauseAndFreeze();
  key(GetParam());
  frames(3);
  key(GetParam());
  EXPECT_GT(framesUntilFrozen(), 0);
  EXPECT_TRUE(psm->pausePanel->activeSelf());
}

INSTANTIATE_TEST_SUITE_P(Keys, PlayPanelsKeys, ::testing::Values(eng::Key::Escape, eng::Key::P),
                         [](const auto& testInfo) { return std::string(testInfo.param == eng::Key::P ? "P" : "Escape"); });

TEST_F(PlayPanels, OtherKeysDoNothing) {
  play();
  key(eng::Key::F11);
  key(eng::Key::Other);
  EXPECT_FALSE(gm().paused);
  EXPECT_FALSE(psm->pausePanel->activeSelf());
}

TEST_F(PlayPanels, NoPauseOnceTheLifeIsOverNorUnderTheGameOverPanel) {
  play();
  mbm->tmp = 1;  // the fatal contact has happened; the burst runs
  // The three ways into a pause are tried in turn: the key, the button's method and the call made
  // for the application, which answers false when it did not pause.
  key(eng::Key::Escape);
  psm->pausePressed();
  EXPECT_FALSE(game::PlaySceneManager::applicationPaused());
  EXPECT_FALSE(gm().paused);
  EXPECT_FALSE(psm->pausePanel->activeSelf());

  psm->gameOverActivate();
  // The flag is set by hand because the panel is opened directly here, not through a life that
  // ended in play.
  gm().gameOver = true;
  key(eng::Key::P);
  EXPECT_FALSE(gm().paused);
  EXPECT_FALSE(psm->pausePanel->activeSelf());

  // After a continue the ball is back in play and the keys work again.
  mbm->setBallAppear();
  psm->hideGOPanel();
  gm().gameOver = false;
  key(eng::Key::P);
  EXPECT_TRUE(gm().paused);
}

TEST_F(PlayPanels, LosingTheFocusOpensThePausePanelOnce) {
  play();
  seconds(1);
  game::onFocusLost();
  EXPECT_TRUE(gm().paused);
  EXPECT_TRUE(psm->pausePanel->activeSelf());
  frames(4);
  const float a = alpha(psm->pausePanel);
  // A second request must not start the fade again. Five steps have been made by now, 0.1 + 5/18 =
  // 0.378, and the next frame has to add just one more.
  EXPECT_FALSE(game::PlaySceneManager::applicationPaused()) << "already pausing";
  frames(1);
  EXPECT_NEAR(alpha(psm->pausePanel), a + kStep / 0.3f, 1e-5) << "the running fade goes on undisturbed";
  EXPECT_GT(framesUntilFrozen(), 0);
}

// play() is not called here, so psm is null and the request goes through the static method.
TEST_F(PlayPanels, LosingTheFocusOutsideAPlayingRunPausesNothing) {
  engine->loadSceneNow("MainScene");
  frames(2);
  EXPECT_FALSE(game::PlaySceneManager::applicationPaused());
  game::onFocusLost();
  EXPECT_FALSE(gm().paused);
}

// ------------------------------------------------------------------ game-over panel

TEST_F(PlayPanels, TheGameOverPanelFadesInAtFullSpeedThenShowsTheDots) {
  play();
  mbm->score = 123;
  gm().score = 123;
  // The leaderboard is put up fully visible and the game slowed to a tenth, so that the call has a
  // panel to fade out and a speed to restore.
  psm->leaderboardPanel->setActive(true);
  psm->leaderboardPanel->getComponent<eng::CanvasGroup>()->alpha = 1;
  psm->leaderboardFaded = false;
  eng::Time::setTimeScale(0.1f);

  psm->gameOverActivate();
  EXPECT_TRUE(psm->gameOverPanel->activeSelf());
  EXPECT_FALSE(psm->pauseButton->activeSelf());
  EXPECT_TRUE(gm().pause) << "the music is halted";
  EXPECT_EQ(speed(), 1.0f);
  EXPECT_EQ(psm->goScoreText->text, "123");
  float a = alpha(psm->gameOverPanel);
  int n = 0;
  while (!psm->goDots->activeSelf() && n < 60) {
    EXPECT_LT(a, 0.9f + kStep / 0.5f);
    frames(1);
    ++n;
    if (!psm->goDots->activeSelf()) {
      EXPECT_NEAR(alpha(psm->gameOverPanel), a + kStep / 0.5f, 1e-5);
      a = alpha(psm->gameOverPanel);
    }
  }
  // 0.1 + 24/30 is exactly 0.9, so rounding in the float sums decides whether step 24 reaches the
  // limit or a 25th is needed. Both counts are therefore accepted.
  EXPECT_GE(n, 24) << "0.8 up at 1/30 per frame: 24 steps, the first with the call";
  EXPECT_LE(n, 25);
  EXPECT_GE(alpha(psm->gameOverPanel), 0.9f);
  EXPECT_LT(alpha(psm->gameOverPanel), 1.0f);
  EXPECT_TRUE(psm->leaderboardFaded);
  EXPECT_FALSE(psm->leaderboardPanel->activeSelf());
}

// The panel says why the life ended and shows the best of the mode being played.
struct LifeEndCase {
  const char* name;
  const char* tag;
  int number;
  int value;
  bool timed;
  const char* cause;  // the key of the line, in the selected language
};

class GameOverCause : public PlayPanels, public ::testing::WithParamInterface<LifeEndCase> {};

TEST_P(GameOverCause, ThePanelSaysWhyTheLifeEndedAndShowsTheModesBest) {
  const LifeEndCase& c = GetParam();
  // The two records differ, so showing the wrong mode's best would be noticed, and both are above
  // the 40 scored here, so the run does not replace them.
  gm().maxScoreAchieved = 700;
  gm().maxScoreAchieved_5min = 2500;
  play(c.timed);
  eng::Object* label = mbm->obj().child(1);
  // The main ball's number is written to its label, the text under child 1, before the contact.
  label->getComponent<eng::Text>()->text = std::to_string(c.value);
  mbm->score = 40;
  mbm->updateScore(40);
  // Only the killer has a template of its own here; the grey ball is made from the colour ball's
  // and becomes one through the tag set below. Wrapping the literal in std::string compares the
  // characters, not the two pointers.
  eng::Object* o = engine->instantiate(c.tag == std::string("killerball") ? game::kKillerTemplate : game::kColorBallTemplate,
                                       &spawner().obj());
  ASSERT_NE(o, nullptr);
  o->setTag(c.tag);
  // An instance without a number at this child path is left as it is.
  if (eng::Object* number = o->childAt({0, 0}))
    if (auto* t = number->getComponent<eng::Text>()) t->text = std::to_string(c.number);
  // The contact is handed straight to the handler, so the result does not depend on how physics
  // would bring the two together.
  mbm->onCollisionEnter(eng::Collision2D{o, {{0, 0.2f}}, {0, -1}});
  // Nothing here opens the panel by hand: the ending of the life has to do it within these two
  // seconds.
  seconds(2);
  ASSERT_TRUE(psm->gameOverPanel->activeSelf());
  EXPECT_EQ(psm->goCauseText->text, eng::Localization::global().get("GTStringTable", c.cause));
  EXPECT_EQ(psm->goBestText->text, c.timed ? "2500" : "700");
  EXPECT_EQ(psm->goScoreText->text, "40");
  // A continue forgets the cause; the next life's end says its own.
  mbm->setBallAppear();
  EXPECT_EQ(mbm->lifeEnd, game::MainBallMovement::LifeEnd::None);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, GameOverCause,
    ::testing::Values(LifeEndCase{"TooBig", "colorball", 10, 40, false, "go_cause_overfed"},
                      LifeEndCase{"TooSmall", "greyball", 10, 10, false, "go_cause_starved"},
                      LifeEndCase{"Killer", "killerball", 1, 20, true, "go_cause_killer"}),
    [](const ::testing::TestParamInfo<LifeEndCase>& i) { return std::string(i.param.name); });

// The old record of 30 has to be replaced by the run's 90 before the panel reads it, otherwise the
// panel would show 30.
TEST_F(PlayPanels, TheBestOnThePanelCountsTheRunThatJustEnded) {
  gm().maxScoreAchieved = 30;
  play();
  mbm->score = 90;
  mbm->updateScore(90);
  eng::Object* k = engine->instantiate(game::kKillerTemplate, &spawner().obj());
  ASSERT_NE(k, nullptr);
  mbm->onCollisionEnter(eng::Collision2D{k, {{0, 0.2f}}, {0, -1}});
  seconds(2);
  EXPECT_EQ(psm->goBestText->text, "90");
}

TEST_F(PlayPanels, GivingUpFadesThePanelOutAndBringsThePauseButtonBack) {
  play();
  psm->gameOverActivate();
  seconds(1);
  // The dots must be on before the panel is given up, or the check that they are off at the end
  // would prove nothing.
  ASSERT_TRUE(psm->goDots->activeSelf());
  psm->gameOverDeactivate();
  EXPECT_TRUE(psm->pauseButton->activeSelf());
  expectHiddenJustAfterPassingTheLimit(psm->gameOverPanel, 0.2f);
  EXPECT_FALSE(psm->goDots->activeSelf());
}

TEST_F(PlayPanels, AContinueHidesThePanelAtOnceEvenWhileItIsStillComingIn) {
  play();
  psm->gameOverActivate();
  frames(5);
  psm->hideGOPanel();
  EXPECT_FALSE(psm->gameOverPanel->activeSelf());
  // Unlike a fade-out, which stops a little above 0, this way of hiding sets the opacity to
  // exactly 0.
  EXPECT_EQ(alpha(psm->gameOverPanel), 0.0f);
  seconds(1);
  EXPECT_EQ(alpha(psm->gameOverPanel), 0.0f) << "the replaced fade-in stays away";
  EXPECT_FALSE(psm->goDots->activeSelf());
  // The next game over comes in from 0 and brings the dots only once it is in.
  psm->gameOverActivate();
  // One step of 1/30 comes with the call, counted from the 0 that hideGOPanel() left behind.
  EXPECT_NEAR(alpha(psm->gameOverPanel), kStep / 0.5f, 1e-5);
  frames(1);
  EXPECT_FALSE(psm->goDots->activeSelf());
}

TEST_F(PlayPanels, TheContinueResumesOneFrameLaterThroughTheManager) {
  play();
  gm().gameOver = true;
  gm().pause = true;
  psm->showAdToContinue();
  ASSERT_NE(game::AdvMgr::Instance(), nullptr);
  // The call only raises this flag on the manager, so the game is still over here. The manager's
  // next frame ends the game-over state, lets the music go on and lowers the flag again.
  EXPECT_TRUE(game::AdvMgr::Instance()->resumeBackMusic);
  EXPECT_TRUE(gm().gameOver);
  frames(1);
  EXPECT_FALSE(gm().gameOver);
  EXPECT_FALSE(gm().pause);
  EXPECT_FALSE(game::AdvMgr::Instance()->resumeBackMusic);
}

TEST_F(PlayPanels, WithoutTheManagerTheContinueResumesAtOnce) {
  play();
  gm().gameOver = true;
  gm().pause = true;
  game::AdvMgr::applicationIsQuitting = true;  // Instance() now answers null
  // With no manager there is nobody to act on a flag in the next frame, so the call has to do the
  // whole resume itself, and no frame is run before the checks.
  psm->showAdToContinue();
  EXPECT_FALSE(gm().gameOver);
  EXPECT_FALSE(gm().pause);
  ASSERT_NE(gm().backAudio, nullptr);
  EXPECT_TRUE(gm().backAudio->isPlaying());
}

// ------------------------------------------------------------------ press and drag on the controller

TEST_F(PlayPanels, PressAndDragOnTheControllerPutTheBallAtItsOffsetScaledByTheDistance) {
  play();
  ball->setWorldPosition({0, -2, 0});
  eng::Input::get().feedMove({540, 960});  // the world origin, where the controller sits
  frames(1);
  psm->dist_multiplier = 0.5f;
  psm->onPressOnController();
  // The ball stands at y = -2 and the controller at the origin, so the offset taken at the press
  // is -2.
  EXPECT_FLOAT_EQ(psm->offset1.y, -2.0f);
  EXPECT_FLOAT_EQ(psm->distance, 1.0f);
  psm->dragging = true;
  // The ball is moved away so that the drag has to put it back: the pointer at the origin plus the
  // offset (0, -2) times the distance 1 gives (0, -2). The place it came from, x = 1, is kept in
  // oldPosition.
  ball->setWorldPosition({1, 1, 0});
  psm->onDragFromController();
  EXPECT_FLOAT_EQ(psm->oldPosition.x, 1.0f);
  EXPECT_FLOAT_EQ(ball->worldPosition().x, 0.0f);
  EXPECT_FLOAT_EQ(ball->worldPosition().y, -2.0f);
  psm->dragging = false;
  ball->setWorldPosition({1, 1, 0});
  psm->onDragFromController();
  EXPECT_FLOAT_EQ(ball->worldPosition().x, 1.0f) << "only while dragging";
}

}  // namespace
