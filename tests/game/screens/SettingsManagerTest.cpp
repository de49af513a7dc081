/*
 * Drives the settings panel through the real menu scene and checks two kinds of toggles. Music,
 * sound and haptics change a flag on the game manager in memory, which reaches the store only at
 * the next Save(); the accessibility toggles write to the preferences file at once and leave the
 * store alone. A test opens the panel with open(), which also fetches the settings manager, and
 * uses relaunch() to see what a new engine reads back. Fades and hover growth take time, so frames
 * have to run between closing the panel and opening it again, and before a scale is read.
 */
#include "game/screens/SettingsManager.h"

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/core/Reflect.h"
#include "engine/platform/Haptics.h"
#include "game/screens/Preferences.h"
#include "game/screens/ScreensFixture.h"

namespace {

using gametest::ScreensFixture;

class Settings : public ScreensFixture {
 protected:
  void SetUp() override {
    ScreensFixture::SetUp();
    enter("MainScene");
  }
  // Opens the panel and runs its first frame (its start step).
  void open() {
    click("settingsButton");
    frames(1);
    sm = engine->findFirst<game::SettingsManager>();
    ASSERT_NE(sm, nullptr);
  }
  // A later launch over the same store.
  void relaunch() {
    // The new engine starts without systems, so physics and tweens are added again before boot.
    // Objects found earlier belong to the old engine; sm in particular is only renewed by the next
    // open().
    newEngine();
    engine->addSystem(&physics);
    engine->addSystem(&tweens);
    game::boot(*engine);
    frames(1);
    enter("MainScene");
  }
  // Null until the first open(), which looks it up again each time.
  game::SettingsManager* sm = nullptr;
};

struct Setting {
  const char* name;
  const char* toggle;
  const char* on;
  const char* off;
  const char* storeKey;
  // A pointer to a member lets one test body read and write whichever of the three flags the case
  // names, as gm().*s.flag.
  bool game::GameManager::*flag;
};

const Setting kSettings[] = {
    {"music", "musicToggle", "musicOn", "musicOff", "musicEnabled", &game::GameManager::musicEnabled},
    {"sound", "soundToggle", "soundOn", "soundOff", "soundEnabled", &game::GameManager::soundEnabled},
    {"haptic", "hapticToggle", "hapticOn", "hapticOff", "hapticEnabled", &game::GameManager::hapticEnabled},
};

class SettingsToggle : public Settings, public ::testing::WithParamInterface<Setting> {};

TEST_P(SettingsToggle, ChangesOnlyTheFlagInMemoryAndSwapsThePictures) {
  const Setting& s = GetParam();
  // The store needs a known 1 first, so that the check after the click can tell "not saved" from
  // "never written".
  gm().Save();  // the store holds "on"
  open();
  EXPECT_TRUE(shown(s.on));
  EXPECT_FALSE(shown(s.off));
  // Capturing starts after open(), because the first opening logs the state of the toggles as well
  // and those lines must not count as a result of the click.
  eng::LogCapture log;
  click(s.toggle);
  EXPECT_FALSE(gm().*s.flag);
  EXPECT_FALSE(shown(s.on));
  EXPECT_TRUE(shown(s.off));
  EXPECT_TRUE(log.contains(std::string(s.name) + " off"));
  EXPECT_EQ(gm().store().get(s.storeKey), 1) << "nothing is saved by a toggle";
  // A handler wired to the wrong flag would show up here: the other two must still be on.
  for (const Setting& other : kSettings) {
    if (other.flag != s.flag) {
      EXPECT_TRUE(gm().*other.flag) << other.name;
    }
  }
  click(s.toggle);
  EXPECT_TRUE(gm().*s.flag);
  EXPECT_TRUE(shown(s.on));
  EXPECT_FALSE(shown(s.off));
  EXPECT_TRUE(log.contains(std::string(s.name) + " on"));
  // This third click leaves the setting off again, so the 0 read after Save() differs from the 1
  // stored at the start.
  click(s.toggle);
  gm().Save();
  EXPECT_EQ(gm().store().get(s.storeKey), 0) << "the next save writes it";
}

TEST_P(SettingsToggle, FirstOpeningFollowsTheStoredFlag) {
  const Setting& s = GetParam();
  // The flag is turned off and saved before the relaunch, so the new session has to get it from
  // the store, which the assertion below confirms before the panel is opened.
  gm().*s.flag = false;
  gm().Save();
  relaunch();
  ASSERT_FALSE(gm().*s.flag);
  // Capturing starts before open() this time, because the lines wanted are those of the panel's
  // first start. A line saying "on" would mean the toggle was first treated as on and then
  // corrected.
  eng::LogCapture log;
  open();
  auto* toggle = find(s.toggle)->getComponent<eng::Toggle>();
  EXPECT_FALSE(toggle->isOn);
  EXPECT_TRUE(shown(s.off));
  EXPECT_FALSE(shown(s.on));
  EXPECT_TRUE(log.contains(std::string(s.name) + " off"));
  EXPECT_FALSE(log.contains(std::string(s.name) + " on"));
  EXPECT_FALSE(gm().*s.flag) << "bringing the toggle in line is not a change";
}

INSTANTIATE_TEST_SUITE_P(Each, SettingsToggle, ::testing::ValuesIn(kSettings),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(Settings, TogglesStartNothingAndStopNothing) {
  frames(40);  // the music object is made half a second after the manager
  gm().resumeBackMusic();
  open();
  auto* music = gm().backAudio;
  ASSERT_NE(music, nullptr);
  // The state is noted just before the click and compared with itself afterwards, so the test does
  // not depend on whether music happens to be playing.
  bool playing = music->isPlaying(), paused = music->isPaused();
  click("musicToggle");
  frames(1);
  EXPECT_EQ(music->isPlaying(), playing);
  EXPECT_EQ(music->isPaused(), paused);
}

TEST_F(Settings, ReopeningInTheSameVisitKeepsTheTogglesAsLeft) {
  open();
  frames(40);
  click("soundToggle");
  click("homeButton");
  // The fade out must have ended, or the click on the settings button would not be a true
  // reopening.
  frames(60);
  ASSERT_FALSE(shown("settingsPanel"));
  eng::LogCapture log;
  open();
  // The trailing space makes the search match both "sound on" and "sound off".
  EXPECT_FALSE(log.contains("sound ")) << "initialize runs only at the first opening";
  EXPECT_TRUE(shown("soundOff"));
  EXPECT_FALSE(find("soundToggle")->getComponent<eng::Toggle>()->isOn);
}

TEST_F(Settings, TheHomeButtonIsBackToItsSizeWhenThePanelOpensAgain) {
  open();
  frames(40);  // fully in: a close during the fade-in would only hold it where it is
  // The hover handler is run by its name, as no real pointer takes part. Seven frames are enough
  // for the button to reach its full 1.2.
  ASSERT_TRUE(eng::callOp(*sm, "onPointerEnterHomeButton"));
  frames(7);
  ASSERT_FLOAT_EQ(find("homeButton")->localScale.x, 1.2f);
  click("homeButton");  // the pointer stays on it: no exit event
  frames(60);
  ASSERT_FALSE(shown("settingsPanel"));
  click("settingsButton");
  // The same seven frames that a hover needs are given to the return, after which the scale must
  // be exactly 1.
  frames(7);
  EXPECT_FLOAT_EQ(find("homeButton")->localScale.x, 1.0f);
  EXPECT_FLOAT_EQ(find("homeButton")->localScale.y, 1.0f);
}

class SettingsHover : public Settings, public ::testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(SettingsHover, GrowsAndShrinksLikeTheMenuButtons) {
  open();
  auto [object, handler] = GetParam();
  eng::Object* o = find(object);
  // The operation's name is put together from the two parts: "onPointerEnter" and "MusicToggle"
  // give "onPointerEnterMusicToggle". callOp() returns false if there is no such operation, so a
  // renamed handler fails here and not at the scale.
  ASSERT_TRUE(eng::callOp(*sm, std::string("onPointerEnter") + handler));
  frames(7);
  EXPECT_FLOAT_EQ(o->localScale.x, 1.2f);
  EXPECT_FLOAT_EQ(o->localScale.y, 1.2f);
  ASSERT_TRUE(eng::callOp(*sm, std::string("onPointerExit") + handler));
  frames(7);
  EXPECT_FLOAT_EQ(o->localScale.x, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Controls, SettingsHover,
                         ::testing::Values(std::pair{"musicToggle", "MusicToggle"},
                                           std::pair{"soundToggle", "SoundToggle"},
                                           std::pair{"hapticToggle", "HapticToggle"},
                                           std::pair{"homeButton", "HomeButton"}),
                         [](const auto& testInfo) { return std::string(testInfo.param.second); });

// --- accessibility: kept in the preferences file at once, read back by the next launch

struct Accessibility {
  const char* name;
  const char* toggle;
  const char* on;
  const char* off;
  // This flag belongs to Preferences, unlike the one in Setting, which is a member of the game
  // manager.
  bool game::Preferences::*flag;
};

class AccessibilityToggle : public Settings, public ::testing::WithParamInterface<Accessibility> {};

TEST_P(AccessibilityToggle, IsKeptInThePreferencesAndComesBackNextLaunch) {
  const Accessibility& a = GetParam();
  open();
  EXPECT_FALSE(game::Preferences::get().*a.flag);
  EXPECT_FALSE(shown(a.on));
  EXPECT_TRUE(shown(a.off));
  find(a.toggle)->getComponent<eng::Toggle>()->setIsOn(true);
  EXPECT_TRUE(game::Preferences::get().*a.flag);
  EXPECT_TRUE(shown(a.on));
  EXPECT_FALSE(shown(a.off));
  // Nothing here asks for a save, so turning the toggle must have written the file by itself.
  relaunch();
  EXPECT_TRUE(game::Preferences::get().*a.flag) << "read from the file by the next launch";
  open();
  EXPECT_TRUE(find(a.toggle)->getComponent<eng::Toggle>()->isOn);
  EXPECT_TRUE(shown(a.on));
}

INSTANTIATE_TEST_SUITE_P(
    Both, AccessibilityToggle,
    ::testing::Values(Accessibility{"reduceMotion", "reduceMotionToggle", "reduceMotionOn", "reduceMotionOff",
                                    &game::Preferences::reduceMotion},
                      Accessibility{"largeNumbers", "largeNumbersToggle", "largeNumbersOn", "largeNumbersOff",
                                    &game::Preferences::largeNumbers}),
    [](const ::testing::TestParamInfo<Accessibility>& i) { return std::string(i.param.name); });

TEST_F(Settings, TheAccessibilitySettingsLeaveTheStoreAlone) {
  open();
  gm().Save();
  std::map<std::string, int32_t> before, after;
  // The whole store is read before and after, with a Save() ahead of each reading, so an added key
  // would be noticed as well as a changed value.
  ASSERT_TRUE(gm().store().readAll(before));
  find("reduceMotionToggle")->getComponent<eng::Toggle>()->setIsOn(true);
  find("largeNumbersToggle")->getComponent<eng::Toggle>()->setIsOn(true);
  gm().Save();
  ASSERT_TRUE(gm().store().readAll(after));
  EXPECT_EQ(after, before);
}

// The haptics toggle says why it does nothing on a computer that cannot vibrate.
TEST_F(Settings, TheHapticsNoteShowsOnlyWithoutAHapticDevice) {
  // Going from false to true and back shows that the note is decided anew at each opening within
  // one visit to the menu, in both directions.
  for (bool device : {false, true, false}) {
    eng::Haptics::global().setSupportedForTesting(device);
    open();
    EXPECT_EQ(shown("hapticNote"), !device) << device;
    // text() reads the label whether or not it is visible, so the wording is checked in the round
    // with a device too.
    EXPECT_EQ(text("hapticNote"), "This computer cannot vibrate");
    click("homeButton");
    frames(40);
  }
}

}  // namespace
