/*
 * Follows the game manager through launches, saves, quits and a damaged store, and then through
 * the fading of its music. A launch is a boot plus one frame, since the stored values are read in
 * the manager's first frame. Relaunches replace the engine but keep the store file, so what a
 * second launch sees is what the first one wrote. The music tests go on from a launched game and
 * either call the fade methods with a chosen frame time or let the frames drive them.
 */
#include "game/core/GameManager.h"

#include <gtest/gtest.h>

#include <fstream>

#include "game/GameFixture.h"
#include "engine/store/Store.h"
#include "engine/time/Time.h"

namespace {

using gametest::GameFixture;

class GameManagerTest : public GameFixture {
 protected:
  // Writes entries into the store file before the manager opens it.
  void seedStore(std::initializer_list<std::pair<const char*, int>> entries) {
    eng::Store s;
    ASSERT_TRUE(s.open(eng::Paths::storePath()));
    for (auto& [k, v] : entries) s.set(k, v);
    // Closed here so that the game opens the file with no other connection on it.
    s.close();
  }
  void launch() {
    game::boot(*engine);
    frames(1);  // the manager's start runs on its first frame
  }
};

TEST_F(GameManagerTest, FirstLaunchStartsFromDefaults) {
  launch();
  auto& g = gm();
  // Nothing is stored, so the count starts at 0 and this launch makes it 1.
  EXPECT_EQ(g.timesGamePlayed, 1);
  EXPECT_TRUE(g.soundEnabled && g.musicEnabled && g.hapticEnabled);
  EXPECT_EQ(g.maxScoreAchieved, 0);
  EXPECT_EQ(g.maxScoreAchieved_5min, 0);
  EXPECT_TRUE(g.rainbowFirstTime && g.killerFirstTime && g.jellyFirstTime);
  EXPECT_FALSE(g.tutorialDone);
  EXPECT_FALSE(g.gamePlayedOnce);
  EXPECT_TRUE(g.pause);
  EXPECT_EQ(engine->targetFrameRate, 60);
  EXPECT_EQ(engine->vSyncCount, 1);
  // The game-services client signs in one second after the start.
  EXPECT_TRUE(game::AndroidLeaderboardManager::Instance()->isInvoking("authenticateUser"));
}

// The save stores a launch count of 1. The next launch finds the key, which marks the tutorial as
// done, finds it above 0, which sets gamePlayedOnce, and counts itself as 2.
TEST_F(GameManagerTest, SaveThenRelaunchCountsLaunchesAndMarksTutorialDone) {
  launch();
  gm().maxScoreAchieved = 321;
  gm().soundEnabled = false;
  gm().Save();
  newEngine();
  launch();
  EXPECT_EQ(gm().timesGamePlayed, 2);
  EXPECT_TRUE(gm().tutorialDone);
  EXPECT_TRUE(gm().gamePlayedOnce);
  EXPECT_EQ(gm().maxScoreAchieved, 321);
  EXPECT_FALSE(gm().soundEnabled);
}

TEST_F(GameManagerTest, StoredValuesAreReadByTheirRules) {
  seedStore({{"timesGamePlayed", 0}, {"soundEnabled", 2}, {"musicEnabled", 1}, {"jellyFirstTime", 0},
             {"reviewPromptedOn", 17}, {"maxScoreAchieved_5min", 90}});
  launch();
  auto& g = gm();
  EXPECT_TRUE(g.tutorialDone);      // the key exists
  EXPECT_FALSE(g.gamePlayedOnce);   // but it held 0
  // The stored 0 plus this launch.
  EXPECT_EQ(g.timesGamePlayed, 1);
  EXPECT_FALSE(g.soundEnabled);     // only exactly 1 reads as true
  EXPECT_TRUE(g.musicEnabled);
  EXPECT_FALSE(g.jellyFirstTime);
  EXPECT_EQ(g.reviewPromptedOn, 17);
  EXPECT_EQ(g.maxScoreAchieved_5min, 90);
}

TEST_F(GameManagerTest, SaveWritesTheTenKeys) {
  launch();
  gm().Save();
  auto keys = gm().store().keys();
  // Both lists are sorted, so the test does not depend on the order in which the store returns its
  // keys.
  std::sort(keys.begin(), keys.end());
  std::vector<std::string> expected = {"hapticEnabled",    "jellyFirstTime",   "killerFirstTime",       "maxScoreAchieved",
                                       "maxScoreAchieved_5min", "musicEnabled", "rainbowFirstTime", "reviewPromptedOn",
                                       "soundEnabled",     "timesGamePlayed"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(keys, expected);
}

// A normal quit keeps a changed setting but must not write the launch count, whose presence would
// mark the tutorial as done on the next launch.
TEST_F(GameManagerTest, QuitWritesOnlyTheSettings) {
  launch();
  gm().musicEnabled = false;
  game::onQuit();
  newEngine();
  launch();
  EXPECT_FALSE(gm().musicEnabled);
  EXPECT_FALSE(gm().tutorialDone);
  // Had the quit stored the count of 1, this launch would read 2.
  EXPECT_EQ(gm().timesGamePlayed, 1);
}

TEST_F(GameManagerTest, SettingsChangedAndKilledBeforeASaveComeBackOld) {
  launch();
  // Puts the setting on disk as on, so the value read after the kill can be told from the change
  // made below.
  gm().Save();
  gm().hapticEnabled = false;
  // No save, no quit event: a killed process.
  game::GameManager::resetForNewSession();
  // The manager's session state and the engine are dropped without game::onQuit(), which would
  // have written the settings.
  engine.reset();
  newEngine();
  launch();
  EXPECT_TRUE(gm().hapticEnabled);
}

TEST_F(GameManagerTest, CorruptStoreStartsFromDefaultsAndKeepsTheFileAside) {
  {
    // The inner scope flushes and closes the stream before the game opens the file.
    std::ofstream bad(eng::Paths::storePath(), std::ios::binary);
    bad << "this is not a database at all, just garbage bytes \x01\x02\x03";
  }
  // Capturing starts before the launch, because the store is opened during it.
  eng::LogCapture log;
  launch();
  EXPECT_EQ(gm().timesGamePlayed, 1);
  EXPECT_FALSE(gm().tutorialDone);
  EXPECT_TRUE(gm().store().recoveredFromCorruption());
  std::string aside = gm().store().movedAsidePath();
  ASSERT_FALSE(aside.empty());
  EXPECT_TRUE(std::filesystem::exists(aside));
  bool logged = false;
  // The log has to name the new place of the file, so that it can be found again.
  for (auto& l : log.lines()) logged |= l.find(aside) != std::string::npos;
  EXPECT_TRUE(logged);
}

// --- music

class MusicTest : public GameManagerTest {
 protected:
  void SetUp() override {
    GameManagerTest::SetUp();
    launch();
    // 40 frames are about 0.67 seconds. The assertion after it guards src(), which dereferences
    // backAudio.
    frames(40);  // past the half second after which the music object is made
    ASSERT_NE(gm().backAudio, nullptr);
  }
  eng::AudioSource& src() { return *gm().backAudio; }
};

TEST_F(MusicTest, MadeSilentUnderTheManager) {
  ASSERT_NE(gm().backMusic, nullptr);
  EXPECT_EQ(gm().backMusic->parent(), &gm().obj());
  EXPECT_FALSE(src().isPlaying());
  EXPECT_TRUE(gm().pause);
}

// One call lowers the volume by rate times frame time: 0.25 - 1.07 * 0.1 = 0.143, which is past
// 0.2 and pauses, while 0.8 falls to 0.693 and plays on.
TEST_F(MusicTest, FadeDownEdgeCases) {
  struct Case { float volume, dt, rate, expected; bool pausedAfter; };
  const Case cases[] = {
      {0.2f, 0.1f, 1.07f, 0.2f, true},      // at 0.2 already: paused, volume untouched
      {0.25f, 0.1f, 1.07f, 0.143f, true},   // drops past 0.2 and pauses
      {0.8f, 0.1f, 1.07f, 0.693f, false},   // still above: keeps playing
  };
  for (const Case& c : cases) {
    // Undoes the pause left by the case before.
    src().play();
    src().volume = c.volume;
    // Set by hand so that one direct call is a step of known length, with no frame run that would
    // fade as well.
    engine->delta = c.dt;
    gm().pauseBackMusic(c.rate);
    EXPECT_NEAR(src().volume, c.expected, 1e-4) << "from " << c.volume;
    EXPECT_EQ(src().isPaused(), c.pausedAfter) << "from " << c.volume;
    EXPECT_TRUE(gm().pause);
    EXPECT_FLOAT_EQ(gm().ratePauseMusic, c.rate);
  }
}

TEST_F(MusicTest, FadeUpStopsOncePastThePlayingLevel) {
  gm().pauseBackMusicNow(0.3f);
  EXPECT_FLOAT_EQ(src().volume, 0.2f);
  EXPECT_TRUE(src().isPaused());
  // Just under the playing level: one step adds 0.5 * 0.1 and ends at 0.84. The second call finds
  // the volume above the level and adds nothing, so the overshoot stays.
  src().volume = 0.79f;
  engine->delta = 0.1f;
  gm().resumeBackMusic();
  EXPECT_FALSE(gm().pause);
  EXPECT_TRUE(src().isPlaying());
  EXPECT_NEAR(src().volume, 0.84f, 1e-5);
  gm().resumeBackMusic();
  EXPECT_NEAR(src().volume, 0.84f, 1e-5);
}

TEST_F(MusicTest, UpdateFadesUpInPlayAndDownWhenHalted) {
  gm().resumeBackMusic();
  src().volume = 0.2f;
  frames(60);  // one second at 0.5 per second
  EXPECT_NEAR(src().volume, 0.7f, 0.02f);
  // Only the flag is set; the manager's own frame update has to do the fading.
  gm().pause = true;
  frames(30);  // half a second at 1.07 per second
  EXPECT_LE(src().volume, 0.2f);
  // From about 0.7 the way down to 0.2 takes some 28 frames. The step that crosses 0.2 is not
  // clamped, so the volume may end below it by less than one frame's fall, about 0.018.
  EXPECT_GT(src().volume, 0.2f - 1.07f / 60);
  EXPECT_TRUE(src().isPaused());
}

TEST_F(MusicTest, MusicOffTouchesNothingButNeverLeavesTheRunPaused) {
  gm().musicEnabled = false;
  float v = src().volume;
  gm().pauseBackMusicNow(0.3f);
  gm().pause = true;
  gm().pauseBackMusic(1.07f);
  EXPECT_FLOAT_EQ(src().volume, v);
  EXPECT_FALSE(src().isPlaying());
  // With the music off, resuming must still clear the pause flag, or the run would stay halted,
  // but it may not start the source or change its volume.
  gm().resumeBackMusic();
  EXPECT_FALSE(gm().pause);
  EXPECT_FALSE(src().isPlaying());
  EXPECT_FLOAT_EQ(src().volume, v);
}

}  // namespace
