/*
 * Drives the menu scene through clicks, keys and handlers called by name, and checks panels,
 * labels, focus, scene changes and log lines. The menu's start reads the game manager's flags, so
 * a test that depends on them sets them before entering the scene. Most effects of a click take
 * several frames of a sixtieth of a second, so tests step frames before they look. The fades, the
 * hover growth and the delayed calls are all checked by such frame counts.
 */
#include "game/screens/MainSceneManager.h"

#include <gtest/gtest.h>

#include "engine/audio/AudioSource.h"
#include "engine/ui/Input.h"
#include "engine/core/Log.h"
#include "engine/render/ParticleSystem.h"
#include "engine/core/Reflect.h"
#include "game/screens/ScreensFixture.h"

namespace {

using gametest::ScreensFixture;

// Enters the menu with the flags as setup leaves them. A test that changes a flag the start reads
// has to enter the scene again.
class Menu : public ScreensFixture {
 protected:
  void SetUp() override {
    ScreensFixture::SetUp();
    enter("MainScene");
  }
};

// --- the outcome of the last run, read by the menu's start

struct Outcome {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  bool gamePlayedOnce, newHighScore, timedPlay, timerDone;
  bool bestPanel, badge, timeUp;
  const char* bestText;  // "" where the branch leaves the scene's text
  const char* currText;
  const char* highText;
};

// Built on the plain fixture and not on Menu, so that the menu does not start before the case's
// flags are set.
class MenuOutcome : public ScreensFixture, public ::testing::WithParamInterface<Outcome> {};

TEST_P(MenuOutcome, ShowsTheLastRunAsItEnded) {
  const Outcome& c = GetParam();
  gm().gamePlayedOnce = c.gamePlayedOnce;
  gm().newHighScore = c.newHighScore;
  gm().timedPlay = c.timedPlay;
  gm().timerDone = c.timerDone;
  // Three different scores, so each text tells which one was read: 700 is the normal best, 1250
  // the timed best and 430 the last run.
  gm().maxScoreAchieved = 700;
  gm().maxScoreAchieved_5min = 1250;
  gm().lastBestScore = 430;
  // The flags must be complete here, because the menu reads them while it starts.
  enter("MainScene");
  EXPECT_EQ(shown("bestScorePanel"), c.bestPanel);
  EXPECT_EQ(shown("newHighScore"), c.badge);
  EXPECT_EQ(shown("timeUpPanel"), c.timeUp);
  EXPECT_EQ(text("bestScoreText"), c.bestText);
  EXPECT_EQ(text("currScoreText"), c.currText);
  EXPECT_EQ(text("highScoreText"), c.highText);
}

// Without gamePlayedOnce the other flags count for nothing. With it, a new high score brings the
// badge and hides the best-score panel, and the time-up panel needs both timedPlay and timerDone.
// timedPlay also chooses the best that is shown: a timed run below the best shows 1250 beside 430,
// a normal one 700 beside 430.
INSTANTIATE_TEST_SUITE_P(
    Cases, MenuOutcome,
    ::testing::Values(
        Outcome{"FirstStart", false, false, false, false, false, false, false, "", "", ""},
        Outcome{"FirstStartIgnoresStaleFlags", false, true, true, true, false, false, false, "", "", ""},
        // An earlier timed run that ran out does not show after a normal run.
        Outcome{"NormalRunBelowTheBest", true, false, false, true, true, false, false, "700", "430", ""},
        Outcome{"TimedRunBeatTheBestAndRanOut", true, true, true, true, false, true, true, "", "", "1250"},
        Outcome{"TimedRunBeatTheBestButWasLost", true, true, true, false, false, true, false, "", "", "1250"},
        Outcome{"TimedRunBelowTheBestRanOut", true, false, true, true, true, false, true, "1250", "430", ""},
        Outcome{"NormalRunNewBest", true, true, false, false, false, true, false, "", "", "700"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(Menu, StartPlacesThePairOfRoundButtonsAndLogsItself) {
  eng::LogCapture log;
  // Moved away from their places, so the values checked below cannot be left over from here.
  find("settingsButton")->setAnchoredPosition({-300, 12});
  find("leaderboardButton")->setAnchoredPosition({300, 12});
  enter("MainScene");
  EXPECT_FLOAT_EQ(find("settingsButton")->anchoredPosition().x, -80);
  EXPECT_FLOAT_EQ(find("leaderboardButton")->anchoredPosition().x, 80);
  EXPECT_FLOAT_EQ(find("settingsButton")->anchoredPosition().y, 0);  // the scene's own y
  EXPECT_TRUE(log.contains("gameObject = MainCanvas"));
  EXPECT_TRUE(log.contains("MainSceneManager mgr = MainCanvas (MainSceneManager)"));
}

// --- starting play

struct Start {
  const char* name;
  bool gamePlayedOnce;
  const char* button;
  const char* scene;
  // timerDoneAfter is the flag's value right after the click: the test sets it beforehand, and
  // only a timed start clears it.
  bool timedPlay, timerDoneAfter;
};

class MenuStart : public ScreensFixture, public ::testing::WithParamInterface<Start> {};

TEST_P(MenuStart, PicksTheSceneAndTheMode) {
  const Start& c = GetParam();
  gm().gamePlayedOnce = c.gamePlayedOnce;
  // Set to the opposite of what is expected, so the check passes only if the click itself writes
  // the mode.
  gm().timedPlay = !c.timedPlay;
  enter("MainScene");
  gm().timerDone = true;  // left from an earlier timed run that ran out
  click(c.button);
  EXPECT_EQ(gm().timedPlay, c.timedPlay);
  EXPECT_EQ(gm().timerDone, c.timerDoneAfter);
  EXPECT_EQ(engine->sceneName(), "MainScene") << "the scene changes at the end of the frame";
  frames(1);
  EXPECT_EQ(engine->sceneName(), c.scene);
}

// The scene depends only on whether a run was played before, the mode only on the button. The
// small play button does the same as the large one.
INSTANTIATE_TEST_SUITE_P(Cases, MenuStart,
                         ::testing::Values(Start{"FirstLaunchPlay", false, "playButton", "test_yellow", false, true},
                                           Start{"FirstLaunchTimed", false, "timedPlayButton", "test_yellow", true, false},
                                           Start{"LaterPlay", true, "playButton", "PlayScene", false, true},
                                           Start{"LaterTimed", true, "timedPlayButton", "PlayScene", true, false},
                                           Start{"SmallPlayButton", true, "PlayButtonSmall", "PlayScene", false, true}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(Menu, StartingPlaySavesNothing) {
  gm().gamePlayedOnce = true;
  gm().maxScoreAchieved = 999;  // in memory only
  click("timedPlayButton");
  frames(1);
  // Checked after the scene change, so neither the click nor leaving the menu may have written the
  // score.
  EXPECT_FALSE(gm().store().has("maxScoreAchieved"));
}

TEST_F(Menu, FirstRunSceneLeadsIntoPlayAndAFinishedTutorialSkipsItAfterwards) {
  click("playButton");
  frames(1);
  ASSERT_EQ(engine->sceneName(), "test_yellow");
  click("playButton");
  frames(1);
  ASSERT_EQ(engine->sceneName(), "PlayScene");
  // The fixture's pointers are renewed for the play scene just entered, since mbm is used below.
  refreshLinks();
  // What the tutorial's end does sixteen seconds into the first run.
  gm().tutorialDone = true;
  gm().gamePlayedOnce = true;
  mbm->loadMainScene();
  frames(1);
  ASSERT_EQ(engine->sceneName(), "MainScene");
  frames(1);
  click("playButton");
  frames(1);
  EXPECT_EQ(engine->sceneName(), "PlayScene");
}

// --- panels

TEST_F(Menu, HelpPanelFadesInFromItsOwnOpacityAndStopsJustPastNineTenths) {
  // The idle particles stop while the help panel is open and play again once it is closed.
  auto* ps = find("idlePs")->getComponent<eng::ParticleSystem>();
  ASSERT_TRUE(ps->isPlaying());
  click("infoButton");
  EXPECT_TRUE(shown("helpPanel"));
  EXPECT_FALSE(ps->isPlaying());
  // The first step runs at once with the last frame step (1/60 s over 0.5 s).
  EXPECT_NEAR(alpha("helpPanel"), 1.0f / 30, 1e-4);
  // From 0 the opacity needs 27 steps of 1/30 to reach 0.9, so 40 frames are enough.
  frames(40);
  float a = alpha("helpPanel");
  EXPECT_GE(a, 0.9f);
  // The fade ends on the first value at or past 0.9, so it can overshoot by less than one step.
  EXPECT_LT(a, 0.9f + 1.0f / 30 + 1e-4f);
  frames(5);
  EXPECT_EQ(alpha("helpPanel"), a) << "the fade has ended and leaves the opacity alone";
}

TEST_F(Menu, HelpPanelFadesOutThenHides) {
  click("infoButton");
  frames(40);
  eng::LogCapture log;
  click("helpCloseButton");
  EXPECT_TRUE(log.contains("helpPanel closed invoked"));
  EXPECT_TRUE(find("idlePs")->getComponent<eng::ParticleSystem>()->isPlaying());
  // Ten or so steps of 1/30 take the opacity from 0.9 to a little over a half, so the panel must
  // still be there.
  frames(10);
  EXPECT_TRUE(shown("helpPanel"));
  frames(30);
  EXPECT_FALSE(shown("helpPanel"));
  float a = alpha("helpPanel");
  EXPECT_LE(a, 0.1f);
  // The fade stops at the first value at or below 0.1, at most one step further down.
  EXPECT_GT(a, 0.1f - 1.0f / 30 - 1e-4f);
}

TEST_F(Menu, SettingsFadeOutSaysSoInEveryFrameItLowersTheOpacity) {
  click("settingsButton");
  frames(40);
  ASSERT_GE(alpha("settingsPanel"), 0.9f);
  eng::LogCapture log;
  click("homeButton");
  EXPECT_TRUE(log.contains("Settings closed invoked"));
  int lowered = 1;  // the first step ran inside the click
  float last = alpha("settingsPanel");
  for (int i = 0; i < 60; ++i) {
    frames(1);
    // A frame counts only if the panel is still shown and its opacity fell. The log must hold one
    // line for each of these and one for the step inside the click, so a fade that runs on or runs
    // twice breaks the equality.
    if (shown("settingsPanel") && alpha("settingsPanel") < last) ++lowered;
    last = alpha("settingsPanel");
  }
  EXPECT_FALSE(shown("settingsPanel"));
  EXPECT_EQ(log.count("Settings fading out"), static_cast<size_t>(lowered));
  // From 0.9 down to 0.1 takes 24 steps of 1/30.
  EXPECT_GE(lowered, 24);
}

// One fade per panel: closing a panel that is still coming in fades it out from where it got to,
// and opening one that is still going out brings it back; neither sticks half-way.
struct PanelFade {
  // Also used as the name of the test case.
  const char* panel;
  const char* open;   // button that opens it
  const char* close;  // button that closes it
};

class MenuPanelFade : public ScreensFixture, public ::testing::WithParamInterface<PanelFade> {
 protected:
  void SetUp() override {
    ScreensFixture::SetUp();
    enter("MainScene");
  }
};

TEST_P(MenuPanelFade, ClosingWhileItComesInFadesItStraightOut) {
  const PanelFade& c = GetParam();
  click(c.open);
  // With the step made inside the click that is about six steps of 1/30, an opacity near 0.2.
  frames(5);
  const float reached = alpha(c.panel);
  ASSERT_LT(reached, 0.5f);
  eng::LogCapture log;
  click(c.close);
  // A fade out that began at full opacity would make the panel jump brighter here.
  EXPECT_LT(alpha(c.panel), reached) << "the fade out starts from the opacity the fade in reached";
  frames(30);
  EXPECT_FALSE(shown(c.panel));
  EXPECT_LE(alpha(c.panel), 0.1f);
  // Once hidden, nothing goes on stepping it (the settings fade would say so in the log).
  const size_t said = log.count("Settings fading out");
  frames(30);
  EXPECT_EQ(log.count("Settings fading out"), said);
  EXPECT_LT(said, 20u);
}

TEST_P(MenuPanelFade, OpeningWhileItGoesOutBringsItBackIn) {
  const PanelFade& c = GetParam();
  click(c.open);
  frames(40);
  click(c.close);
  // Leaves the opacity near a half: far enough down to show the fade out, far enough from 0.1 that
  // the panel is not yet hidden.
  frames(10);
  const float reached = alpha(c.panel);
  ASSERT_GT(reached, 0.3f);
  ASSERT_LT(reached, 0.9f);
  click(c.open);
  EXPECT_GT(alpha(c.panel), reached);
  frames(40);
  EXPECT_TRUE(shown(c.panel));
  EXPECT_GE(alpha(c.panel), 0.9f);
  // Long enough for the old fade out to have finished, had it gone on beside the new fade in.
  frames(30);
  EXPECT_TRUE(shown(c.panel)) << "the replaced fade out must not hide the panel later";
  EXPECT_GE(alpha(c.panel), 0.9f);
}

INSTANTIATE_TEST_SUITE_P(Panels, MenuPanelFade,
                         ::testing::Values(PanelFade{"helpPanel", "infoButton", "helpCloseButton"},
                                           PanelFade{"settingsPanel", "settingsButton", "homeButton"}),
                         [](const ::testing::TestParamInfo<PanelFade>& i) { return std::string(i.param.panel); });

// --- keyboard and click

class MenuKeys : public ScreensFixture {
 protected:
  void SetUp() override {
    ScreensFixture::SetUp();
    // Makes the play button lead to PlayScene instead of the first-run scene.
    gm().gamePlayedOnce = true;
    enter("MainScene");
  }
  void TearDown() override {
    // The input object is shared by all tests, so keys, presses or a capture left in it would
    // reach the next one.
    eng::Input::get().reset();
    ScreensFixture::TearDown();
  }
  // Feeds one key and steps one frame, in which the menu handles it. What follows later, such as a
  // fade, needs more frames.
  void key(eng::Key k) {
    eng::Input::get().feedKey(k);
    frames(1);
  }
  // Gives an empty string when nothing has the focus, so the tests can compare names without
  // checking for null.
  std::string focusedName() {
    eng::Selectable* s = msm->focused();
    return s ? s->obj().name() : "";
  }
};

TEST_F(MenuKeys, ArrowsWalkTheMenuInOrderAndTheRingFollows) {
  EXPECT_EQ(focusedName(), "");
  EXPECT_FALSE(shown("menuFocusRing"));
  // The order is play, timed play, settings, leaderboard, info, rate. Down, Right and Tab go on;
  // Up, Left and BackTab go back. The first key lands on the play button, Down from rate wraps
  // round to play, and Up from play wraps back to rate.
  const std::pair<eng::Key, const char*> walk[] = {
      {eng::Key::Down, "playButton"},     {eng::Key::Down, "timedPlayButton"},  {eng::Key::Right, "settingsButton"},
      {eng::Key::Tab, "leaderboardButton"}, {eng::Key::Down, "infoButton"},     {eng::Key::Down, "rateButton"},
      {eng::Key::Down, "playButton"},     {eng::Key::Up, "rateButton"},         {eng::Key::Left, "infoButton"},
      {eng::Key::BackTab, "leaderboardButton"}};
  for (auto [k, name] : walk) {
    key(k);
    EXPECT_EQ(focusedName(), name);
    ASSERT_TRUE(shown("menuFocusRing"));
    eng::Object* focusRing = find("menuFocusRing");
    EXPECT_NEAR(focusRing->worldPosition().x, find(name)->worldPosition().x, 1e-4) << name;
    EXPECT_NEAR(focusRing->worldPosition().y, find(name)->worldPosition().y, 1e-4) << name;
    EXPECT_GT(focusRing->rect.w, find(name)->rect.w) << "drawn around it";
  }
  // The focused control grows as under the pointer.
  frames(12);
  // Twelve frames are 0.2 seconds, twice the growth time. The walk ended on the leaderboard
  // button; the info button had the focus just before and must be back at its normal size.
  EXPECT_NEAR(find("leaderboardButton")->localScale.x, 1.2f, 1e-3);
  EXPECT_NEAR(find("infoButton")->localScale.x, 1.0f, 1e-3);
}

TEST_F(MenuKeys, TheFirstEnterShowsTheFocusAndTheNextPressesIt) {
  key(eng::Key::Enter);
  EXPECT_EQ(focusedName(), "playButton");
  EXPECT_EQ(engine->sceneName(), "MainScene");
  key(eng::Key::Enter);
  // One more frame for the scene change the press asked for.
  frames(1);
  EXPECT_EQ(engine->sceneName(), "PlayScene");
}

TEST_F(MenuKeys, EnterOpensAPanelWhoseControlsTakeTheFocusAndEscapeClosesIt) {
  key(eng::Key::Down);
  key(eng::Key::Down);
  key(eng::Key::Down);
  ASSERT_EQ(focusedName(), "settingsButton");
  key(eng::Key::Enter);
  EXPECT_TRUE(shown("settingsPanel"));
  // The focus is on the panel's controls by the frame after the panel opens.
  frames(1);
  EXPECT_EQ(focusedName(), "playerNameField") << "the panel's first control";
  EXPECT_TRUE(shown("settingsFocusRing"));
  EXPECT_FALSE(shown("menuFocusRing"));
  key(eng::Key::Down);
  EXPECT_EQ(focusedName(), "musicToggle");
  // Read before the press, so the check does not depend on how the setting starts out.
  const bool music = gm().musicEnabled;
  key(eng::Key::Enter);
  EXPECT_EQ(gm().musicEnabled, !music) << "Enter presses the toggle";
  key(eng::Key::Escape);
  // Covers the 24 or so steps of the fade out; the focus is checked once the panel is gone.
  frames(40);
  EXPECT_FALSE(shown("settingsPanel"));
  EXPECT_EQ(focusedName(), "playButton") << "back on the menu, from its start";

  // Opened by a click this time: Escape has to close a panel that was not reached by keyboard too.
  click("infoButton");
  frames(1);
  key(eng::Key::Escape);
  frames(40);
  EXPECT_FALSE(shown("helpPanel"));
}

TEST_F(MenuKeys, APointerPressHidesTheFocus) {
  key(eng::Key::Down);
  ASSERT_TRUE(shown("menuFocusRing"));
  eng::Input::get().feedPress({10, 10});
  frames(1);
  EXPECT_FALSE(shown("menuFocusRing"));
  // The ring is not just hidden: no control keeps the focus.
  EXPECT_EQ(msm->focused(), nullptr);
}

TEST_F(MenuKeys, KeysDoNothingWhileSomethingElseHoldsTheKeyboard) {
  int holder = 0;
  // The address only identifies the holder, so release must be given the same one.
  eng::Input::get().capture(&holder);
  key(eng::Key::Down);
  key(eng::Key::Enter);
  // A click does not go through the keyboard, so the panel opens in spite of the capture and gives
  // Escape something to close.
  click("settingsButton");
  frames(1);
  key(eng::Key::Escape);
  EXPECT_EQ(msm->focused(), nullptr);
  EXPECT_TRUE(shown("settingsPanel")) << "Escape went to the holder";
  eng::Input::get().release(&holder);
}

TEST_F(MenuKeys, ControlsClickWhileSoundEffectsAreOn) {
  auto* audio = find("MainCanvas")->getComponent<eng::AudioSource>();
  ASSERT_NE(audio, nullptr);
  click("infoButton");
  EXPECT_EQ(audio->oneShotCount(), 1);
  EXPECT_EQ(audio->oneShotHistory().back(), "click");
  // Clicked directly on the button component; the count must stay at one.
  find("helpPanel")->findChild("veil")->getComponent<eng::Button>()->click();
  EXPECT_EQ(audio->oneShotCount(), 1) << "a veil only catches the pointer";
  click("helpCloseButton");
  frames(40);
  click("settingsButton");
  frames(1);
  click("soundToggle");  // sound effects off
  EXPECT_FALSE(gm().soundEnabled);
  // Taken after the toggle was clicked, so whether that click itself still sounds is left open.
  const int before = audio->oneShotCount();
  click("musicToggle");
  click("next");
  EXPECT_EQ(audio->oneShotCount(), before) << "silent with sound effects off";
}

TEST_F(Menu, PanelsCatchThePointerOverTheMenu) {
  // An open panel's veil is a control of its own, drawn over the menu's buttons.
  click("infoButton");
  eng::Object* veil = find("helpPanel")->findChild("veil");
  ASSERT_NE(veil, nullptr);
  EXPECT_NE(veil->getComponent<eng::Button>(), nullptr);
  // The veil measures the whole reference screen, so no menu button is left uncovered beside the
  // panel.
  EXPECT_FLOAT_EQ(veil->rect.w, eng::kReferenceWidth);
  EXPECT_FLOAT_EQ(veil->rect.h, eng::kReferenceHeight);
}

// --- hover feedback

class MenuHover : public Menu, public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(MenuHover, GrowsToSixFifthsInATenthOfASecondAndBack) {
  // Each case pairs a button's object name with the ending of its handlers, giving for example
  // onPointerEnterPlayButton, which is called by name.
  auto [button, handler] = GetParam();
  eng::Object* o = find(button);
  ASSERT_TRUE(eng::callOp(*msm, std::string("onPointerEnter") + handler));
  // Three frames are 0.05 seconds, half of the growth, so the scale lies between 1 and 1.2. Four
  // more make 0.117 seconds, just past the tenth.
  frames(3);
  EXPECT_GT(o->localScale.x, 1.0f);
  EXPECT_LT(o->localScale.x, 1.2f);
  frames(4);
  EXPECT_FLOAT_EQ(o->localScale.x, 1.2f);
  EXPECT_FLOAT_EQ(o->localScale.y, 1.2f);
  // Only width and height grow; the depth scale stays at 1.
  EXPECT_FLOAT_EQ(o->localScale.z, 1.0f);
  ASSERT_TRUE(eng::callOp(*msm, std::string("onPointerExit") + handler));
  frames(7);
  EXPECT_FLOAT_EQ(o->localScale.x, 1.0f);
  EXPECT_FLOAT_EQ(o->localScale.y, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Buttons, MenuHover,
                         ::testing::Values(std::pair{"playButton", "PlayButton"},
                                           std::pair{"settingsButton", "SettingsButton"},
                                           std::pair{"leaderboardButton", "LeaderboardButton"},
                                           std::pair{"infoButton", "InfoButton"},
                                           std::pair{"rateButton", "RateButton"}),
                         [](const auto& testInfo) { return std::string(testInfo.param.second); });

TEST_F(Menu, PointerEventsOfTheButtonsReachTheHoverHandlers) {
  auto* play = find("playButton")->getComponent<eng::Button>();
  // Fires the button's own event instead of calling the handler by name, so this also checks that
  // the scene connects the two.
  eng::Selectable::fire(play->onPointerEnter);
  frames(7);
  EXPECT_FLOAT_EQ(find("playButton")->localScale.x, 1.2f);
  eng::Selectable::fire(play->onPointerExit);
  frames(7);
  EXPECT_FLOAT_EQ(find("playButton")->localScale.x, 1.0f);
}

// --- local leaderboard

TEST_F(Menu, LocalLeaderboardFillsTheLoadedRowsAndPaintsThePlayerRed) {
  // The rows are filled in by hand, so this test needs neither a sign-in nor the provider.
  game::LeaderboardRows rows;
  rows.maxScores = 3;
  rows.displayScoresUserID = {"Ada", "Me", "Bo"};
  rows.displayScoresFormatted = {"9,000", "8,500", "100"};
  rows.displayScoresRank = {1, 2, 3};
  rows.localUserName = "Me";
  eng::Object* panel = find("leaderboardPanel");
  // Child 0 is the header, so entry i goes to child i + 1, and ten rows need eleven children.
  ASSERT_GE(panel->childCount(), 11u);
  eng::LogCapture log;
  msm->displayLocalLeaderboard(rows);
  EXPECT_TRUE(panel->activeInHierarchy());
  EXPECT_TRUE(log.contains("AndroidLeaderboardManager.Instance.maxScores = 3"));
  EXPECT_TRUE(log.contains("AndroidLeaderboardManager.Instance.displayScoresUserID[i] = Me"));
  const eng::Color red(1, 0, 0, 1);
  for (int i = 0; i < 3; ++i) {
    eng::Object* row = panel->child(static_cast<size_t>(i + 1));
    EXPECT_TRUE(row->activeSelf());
    EXPECT_EQ(row->getComponent<eng::Text>()->text, rows.displayScoresUserID[static_cast<size_t>(i)]);
    EXPECT_EQ(row->child(0)->getComponent<eng::Text>()->text, rows.displayScoresFormatted[static_cast<size_t>(i)]);
    EXPECT_EQ(row->child(1)->getComponent<eng::Text>()->text, std::to_string(i + 1));
    // The name, score and rank of a row share one colour: all three are red in the player's row
    // and none is red in the others.
    for (eng::Object* o : {row, row->child(0), row->child(1)})
      EXPECT_EQ(o->getComponent<eng::Text>()->color == red, i == 1) << "row " << i;
  }
  EXPECT_FALSE(panel->child(4)->activeSelf()) << "rows beyond the loaded ones stay as they were";
  EXPECT_EQ(panel->child(0)->name(), "header");
}

TEST_F(Menu, LocalLeaderboardShowsTheClientsRowsAndGivesARowItsColourBackWhenThePlayerLeavesIt) {
  signIn();
  provider->put("endless", "ada", 900, "Ada");
  provider->put("endless", provider->me.id, 500);
  provider->put("endless", "bo", 100, "Bo");
  gm().userRank = 2;
  lb().ShowScoresInGame(2);
  // The client's rows are not there at once; usersLoaded is checked only after these frames.
  frames(2);
  ASSERT_TRUE(lb().usersLoaded);
  // Called without rows, it shows the ones the client has loaded.
  ASSERT_TRUE(eng::callOp(*msm, "displayLocalLeaderboard"));
  eng::Object* panel = find("leaderboardPanel");
  const eng::Color red(1, 0, 0, 1);
  EXPECT_EQ(panel->child(2)->getComponent<eng::Text>()->text, "Me");
  EXPECT_EQ(panel->child(2)->getComponent<eng::Text>()->color, red);
  EXPECT_EQ(panel->child(2)->child(0)->getComponent<eng::Text>()->text, "500");
  EXPECT_FALSE(panel->child(4)->activeSelf()) << "three entries, three rows";

  // 1000 passes Ada's 900, so she drops into the second row, which was painted red a moment ago.
  // The rows are reused, so without a reset she would appear in the player's colour.
  provider->put("endless", provider->me.id, 1000);  // the player moves up to the first row
  lb().ShowScoresInGame(1);
  frames(2);
  msm->displayLocalLeaderboard();
  EXPECT_EQ(panel->child(1)->getComponent<eng::Text>()->color, red);
  EXPECT_EQ(panel->child(2)->getComponent<eng::Text>()->text, "Ada");
  EXPECT_NE(panel->child(2)->getComponent<eng::Text>()->color, red);
  EXPECT_EQ(panel->child(2)->getComponent<eng::Text>()->color, msm->rowColor);
}

// --- the delayed title layout

struct Delay {
  const char* name;
  // When false, only one of the four flags is missing, which must be enough for the other layout.
  bool allFlags;
};

class MenuLoadDelay : public Menu, public ::testing::WithParamInterface<Delay> {};

TEST_P(MenuLoadDelay, ChoosesTheLayoutByTheLeaderboardFlagsAfterTheWait) {
  auto& f = lb();
  f.scoresReported = f.scoresLoaded = f.usersLoaded = f.scoresAvailable = true;
  if (!GetParam().allFlags) f.scoresReported = false;  // as the client leaves it
  gm().gamePlayedOnce = true;
  gm().maxScoreAchieved = 321;
  gm().lastBestScore = 42;
  // Hidden first, so that finding it shown later proves the layout brought it back.
  find("bestScorePanel")->setActive(false);
  eng::LogCapture log;
  // Arguments of a call by name are passed as text. Half a second is 30 frames: after 20 nothing
  // may have happened, after 40 the layout must be chosen.
  ASSERT_TRUE(eng::callOp(*msm, "loadDelay", {"0.5"}));
  frames(20);
  EXPECT_FALSE(log.contains("Scores for today")) << "still waiting";
  frames(20);
  eng::Object* pair = find("settingsPanelMain");
  // With all flags set the small title replaces the large one, the play button goes and the pair
  // of round buttons sits at -320. Otherwise the large title stays, the small play button goes,
  // the pair sits at -300 and the best and last scores are filled in.
  if (GetParam().allFlags) {
    EXPECT_TRUE(log.contains("Scores for today available"));
    EXPECT_FALSE(shown("ColorVoraxImage_large"));
    EXPECT_TRUE(shown("ColorVoraxImage_small"));
    EXPECT_FALSE(shown("playButton"));
    EXPECT_FLOAT_EQ(pair->anchoredPosition().y, -320);
    EXPECT_FALSE(shown("bestScorePanel"));
  } else {
    EXPECT_TRUE(log.contains("Scores for today NOT available"));
    EXPECT_TRUE(shown("ColorVoraxImage_large"));
    EXPECT_FALSE(shown("ColorVoraxImage_small"));
    EXPECT_FALSE(shown("PlayButtonSmall"));
    EXPECT_FLOAT_EQ(pair->anchoredPosition().y, -300);
    EXPECT_TRUE(shown("bestScorePanel"));
    EXPECT_EQ(text("bestScoreText"), "321");
    EXPECT_EQ(text("currScoreText"), "42");
  }
  EXPECT_FLOAT_EQ(pair->anchoredPosition().x, 0);
  lb().clearFlags();
}

INSTANTIATE_TEST_SUITE_P(Flags, MenuLoadDelay, ::testing::Values(Delay{"AllSet", true}, Delay{"NotReported", false}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// --- platform services

TEST_F(Menu, TrackingConsentOnThisPlatformOnlyLeavesANotice) {
  eng::LogCapture log;
  ASSERT_TRUE(eng::callOp(*msm, "atTracking"));
  frames(2);
  EXPECT_TRUE(log.contains("atTracking invoked"));
  EXPECT_TRUE(log.contains("Tracking consent: no status can be read on this platform"));
  EXPECT_EQ(engine->sceneName(), "MainScene");
}

TEST_F(Menu, RateButtonAsksForAReviewAndLogsWhyNoCardCame) {
  eng::LogCapture log;
  click("rateButton");
  EXPECT_TRUE(log.contains("Inside RateApp"));
  // The reason is logged some frames after the click, unlike the line above.
  frames(3);
  EXPECT_TRUE(log.contains("review info error: PlayStoreNotFound"));
  EXPECT_EQ(engine->sceneName(), "MainScene");
}

TEST_F(Menu, LeaderboardButtonOpensThePlatformsScreenAndSignsInWhenNobodyIs) {
  int shownScreens = 0;
  // Counts the requests for the platform's screen.
  services::Platform::get().setScreenPresenter([&] { ++shownScreens; });
  frames(70);  // the start's own sign-in has run
  services::Platform::get().signOut();
  // The start's own sign-in has already been counted, so the checks compare against this value.
  const int before = provider->authenticateCalls;
  click("leaderboardButton");
  EXPECT_EQ(shownScreens, 1) << "the screen is asked for at once";
  frames(30);
  EXPECT_EQ(provider->authenticateCalls, before) << "sign-in waits a second";
  // Makes 70 frames since the click, 1.17 seconds, just past the one-second wait.
  frames(40);
  EXPECT_EQ(provider->authenticateCalls, before + 1);
  EXPECT_TRUE(services::Platform::get().authenticated());
  click("leaderboardButton");
  EXPECT_EQ(shownScreens, 2);
  frames(70);
  EXPECT_EQ(provider->authenticateCalls, before + 1) << "no second sign-in when signed in";
}

TEST_F(Menu, OpeningTheMenuAsksForAReviewOnlyWhenTheManagerSaysSo) {
  game::GameManager::setDayOfMonthForTests(17);
  gm().timesGamePlayed = 4;
  gm().numgames = 2;
  eng::LogCapture log;
  enter("MainScene");
  EXPECT_TRUE(log.contains("Inside RateApp"));
  EXPECT_EQ(gm().reviewPromptedOn, 17);
  log.clear();
  // The second entry differs from the first in this count and in the prompt day now recorded as
  // 17.
  gm().numgames = 3;
  enter("MainScene");
  EXPECT_FALSE(log.contains("Inside RateApp"));
  // The day is static and outlives the test, so it is set back to 0.
  game::GameManager::setDayOfMonthForTests(0);
}

}  // namespace
