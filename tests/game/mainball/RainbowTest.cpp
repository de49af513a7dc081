// Rainbow mode: its start on a rainbow ball, its length, its music and its end.
#include <gtest/gtest.h>

#include "game/mainball/MainBallRig.h"

namespace {

using gametest::MainBallRig;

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

TEST_F(MainBallRig, RainbowMusicPlaysWhateverTheSettingsSay) {
  gm().soundEnabled = false;
  gm().musicEnabled = false;
  touch(makeBall("rainbowball", 1));
  EXPECT_TRUE(mbm->rAudio->isPlaying());
  EXPECT_EQ(voraxSounds(), 0);
}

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

TEST_F(MainBallRig, NoContactIsFatalInRainbowMode) {
  setValue(45);
  touch(makeBall("rainbowball", 1));
  for (auto [tag, n] : {std::pair{"killerball", 1}, {"colorball", 20}, {"greyball", 24}}) touch(makeBall(tag, n));
  EXPECT_FALSE(lifeEnded());
  EXPECT_EQ(value(), 45);
  EXPECT_EQ(mbm->score, 44);
}

}  // namespace
