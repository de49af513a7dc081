// Rainbow mode: its start on a rainbow ball, its length, its music and its end.
#include <gtest/gtest.h>

#include "game/mainball/MainBallRig.h"

namespace {

using gametest::MainBallRig;

// Checks how long rainbow mode lasts, which settings its music follows and which contact rules it
// suspends. The two parameterised fixtures add their cases to the rig, and the last three tests
// use the rig directly. The mode is started by passing a rainbow ball to touch(), after which time
// is advanced or further balls are touched. It ends by its timer or by rainbowStop().
class RainbowLength : public MainBallRig, public ::testing::WithParamInterface<std::pair<bool, double>> {};

TEST_P(RainbowLength, LastsSixSecondsTheFirstTimeAndTenAfterwards) {
  auto [firstTime, length] = GetParam();
  gm().rainbowFirstTime = firstTime;
  eng::Object* r = makeBall("rainbowball", 1);
  touch(r);
  EXPECT_TRUE(gm().rainbowEnabled);
  EXPECT_TRUE(mbm->rainbowPs->activeSelf());
  EXPECT_TRUE(ball->child(8)->activeSelf());
  EXPECT_TRUE(mbm->rAudio->isPlaying());
  EXPECT_FALSE(r->activeSelf());
  EXPECT_EQ(voraxSounds(), 1);
  seconds(length - 0.1);
  EXPECT_TRUE(gm().rainbowEnabled);
  seconds(0.2);
  EXPECT_FALSE(gm().rainbowEnabled);
  EXPECT_FALSE(mbm->rainbowPs->activeSelf());
  EXPECT_FALSE(ball->child(8)->activeSelf());
  EXPECT_FALSE(mbm->rAudio->isPlaying());
}

INSTANTIATE_TEST_SUITE_P(FirstAndLater, RainbowLength,
                         ::testing::Values(std::pair{true, 6.0}, std::pair{false, 10.0}));

// The rainbow music is music: it follows the music setting as the background music does, and the
// sound setting only as far as the absorb sound goes.
struct RainbowMusicCase {
  bool music, sound;
  bool plays;
  int voraxSounds;
};

class RainbowMusic : public MainBallRig, public ::testing::WithParamInterface<RainbowMusicCase> {};

TEST_P(RainbowMusic, FollowsTheMusicSetting) {
  const RainbowMusicCase& c = GetParam();
  gm().musicEnabled = c.music;
  gm().soundEnabled = c.sound;
  touch(makeBall("rainbowball", 1));
  EXPECT_TRUE(gm().rainbowEnabled);
  EXPECT_EQ(mbm->rAudio->isPlaying(), c.plays);
  EXPECT_EQ(voraxSounds(), c.voraxSounds);
}

INSTANTIATE_TEST_SUITE_P(Settings, RainbowMusic,
                         ::testing::Values(RainbowMusicCase{true, true, true, 1}, RainbowMusicCase{true, false, true, 0},
                                           RainbowMusicCase{false, true, false, 1},
                                           RainbowMusicCase{false, false, false, 0}));

// The first ball's timer ends the mode at 10 seconds, although the second ball came at 3. The
// checks fall at 9.9 and 10.1, then at 13.1, just after the second timer has run out.
TEST_F(MainBallRig, ASecondRainbowBallDoesNotLengthenTheMode) {
  touch(makeBall("rainbowball", 1));
  seconds(3);
  touch(makeBall("rainbowball", 1));
  seconds(6.9);
  EXPECT_TRUE(gm().rainbowEnabled);
  seconds(0.2);
  EXPECT_FALSE(gm().rainbowEnabled);
  // The later timer ends the mode again without a visible change.
  seconds(3);
  EXPECT_FALSE(gm().rainbowEnabled);
  EXPECT_FALSE(ball->child(8)->activeSelf());
}

// In the mode a grey 4 scores 4 and leaves the value at 10; afterwards the same ball takes 4 from
// the value and scores nothing.
TEST_F(MainBallRig, AfterRainbowStopTheNumberRulesApplyAgain) {
  setValue(10);
  touch(makeBall("rainbowball", 1));
  touch(makeBall("greyball", 4));
  EXPECT_EQ(value(), 10);
  EXPECT_EQ(mbm->score, 4);
  mbm->rainbowStop();
  touch(makeBall("greyball", 4));
  EXPECT_EQ(value(), 6);
  EXPECT_EQ(mbm->score, 4);
}

// The score of 44 is 20 from the coloured ball and 24 from the grey one, so the killer adds
// nothing.
TEST_F(MainBallRig, NoContactIsFatalInRainbowMode) {
  setValue(45);
  touch(makeBall("rainbowball", 1));
  for (auto [tag, n] : {std::pair{"killerball", 1}, {"colorball", 20}, {"greyball", 24}}) touch(makeBall(tag, n));
  EXPECT_FALSE(lifeEnded());
  EXPECT_EQ(value(), 45);
  EXPECT_EQ(mbm->score, 44);
}

}  // namespace
