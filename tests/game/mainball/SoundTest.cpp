// The main ball's sounds: three absorb clips at random, the crash, and the sound setting.
#include <gtest/gtest.h>

#include <map>

#include "game/mainball/MainBallRig.h"

namespace {

using gametest::MainBallRig;

// Checks the sound player directly, through the one-shots recorded by its audio source. The play
// methods are called without any contact, and the source then tells which clips were started, how
// often and at what volume scale. A sound asked for while the setting is off is dropped, not
// queued.
class Sound : public MainBallRig {
 protected:
  game::MonoSoundPlayer& player() { return *mbm->monoSoundPlayer; }
  eng::AudioSource& source() { return *player().audio; }
};

TEST_F(Sound, TheSettingSilencesBothSoundsAndNothingIsReplayedWhenItComesBack) {
  gm().soundEnabled = false;
  player().playBallVoraxSound();
  player().playBallCrashSound();
  EXPECT_EQ(source().oneShotCount(), 0);
  gm().soundEnabled = true;
  frames(2);
  EXPECT_EQ(source().oneShotCount(), 0);
  player().playBallCrashSound();
  EXPECT_EQ(source().oneShotCount(), 1);
}

TEST_F(Sound, AbsorbsOverlapAtOneAndAHalfAndTheCrashPlaysAtSevenTenths) {
  // Empties the record first, so that the indexes below count only the four sounds played here.
  source().takeOneShots();
  for (int i = 0; i < 3; ++i) player().playBallVoraxSound();
  player().playBallCrashSound();
  auto shots = source().takeOneShots();
  ASSERT_EQ(shots.size(), 4u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(shots[i].scale, 1.5f);
    EXPECT_NE(shots[i].clip, "crash");
  }
  EXPECT_EQ(shots[3].clip, "crash");
  EXPECT_FLOAT_EQ(shots[3].scale, 0.7f);
}

TEST_F(Sound, EachAbsorbClipComesAboutAThirdOfTheTime) {
  const int n = 3000;
  for (int i = 0; i < n; ++i) player().playBallVoraxSound();
  // Three standard deviations of a binomial(3000, 1/3) are about 77.
  int total = 0;
  // Each clip must come between 920 and 1080 times. The counts are taken per clip and not from the
  // history, which keeps only the latest sounds.
  for (const char* clip : {"vorax1", "vorax2", "vorax3"}) {
    EXPECT_NEAR(source().oneShotsOf(clip), n / 3, 80) << clip;
    total += source().oneShotsOf(clip);
  }
  EXPECT_EQ(total, n) << "no other clip";
  EXPECT_EQ(source().oneShotHistory().size(), eng::AudioSource::kHistory) << "only the latest are kept";
}

// Two components, the source and the player, mean that no second source was added beside the
// existing one.
TEST_F(Sound, UsesTheSourceOnItsObjectOrAddsOne) {
  EXPECT_EQ(player().audio, player().obj().getComponent<eng::AudioSource>());
  eng::Object* o = engine->find("PlayCanvas")->addChild("withSource");
  auto* own = o->addComponent<eng::AudioSource>();
  auto* p = o->addComponent<game::MonoSoundPlayer>();
  EXPECT_EQ(p->audio, own);
  EXPECT_EQ(o->components().size(), 2u);
}

}  // namespace
