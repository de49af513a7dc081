// Reduce motion: the first rainbow ball's highlight and the danger alert's edge and sign show
// without pulsing; off, both pulse as before.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/ui/CanvasGroup.h"
#include "engine/time/Tween.h"
#include "game/screens/PlaySceneManager.h"
#include "game/screens/Preferences.h"
#include "game/spawning/SpecialsRig.h"

namespace {

// Runs each test twice, with reduce motion off and on, and expects opposite results from the same
// scene. The tests start a scene, bring up the effect, then sample it over 60 frames and judge the
// extremes, because a single frame of a pulse can look like a steady one. The effect must be
// visible in both runs; only its movement may differ.
class ReducedPulses : public gametest::SpecialsRig, public ::testing::WithParamInterface<bool> {
 protected:
  // The preference is set after the rig is ready and before a test starts its scene, so the scene
  // finds it in place.
  void SetUp() override {
    SpecialsRig::SetUp();
    game::Preferences::get().reduceMotion = GetParam();
  }
  // Preferences is a shared object that outlives the fixture, so the setting would otherwise carry
  // over into later tests.
  void TearDown() override {
    game::Preferences::get().reduceMotion = false;
    SpecialsRig::TearDown();
  }
  bool reduced() const { return GetParam(); }
};

TEST_P(ReducedPulses, TheRainbowBallsHighlightHoldsStill) {
  startWith(true, /*rainbowFirst=*/true, false, false);
  mainBallOutOfReach();
  runUntil(50.5);
  const auto rainbow = ballsTagged("rainbowball");
  ASSERT_EQ(rainbow.size(), 1u);
  EXPECT_EQ(rainbow[0]["pulsing"].get<bool>(), !reduced());
  eng::Object* ball = nullptr;
  for (game::FallingBall* fb : engine->findAll<game::FallingBall>(false))
    if (fb->obj().tag() == "rainbowball") ball = &fb->obj();
  ASSERT_NE(ball, nullptr);
  eng::Object* highlight = ball->child(2);
  ASSERT_TRUE(highlight->activeSelf()) << "the highlight shows either way";
  // Holds the largest scale seen. A highlight kept at scale 1 leaves exactly 1, while a pulse must
  // pass 1.2 at some point.
  float widest = 0;
  for (int i = 0; i < 60; ++i) {
    frames(1);
    widest = std::max(widest, highlight->localScale.x);
  }
  if (reduced())
    EXPECT_FLOAT_EQ(widest, 1);
  else
    EXPECT_GT(widest, 1.2f);
}

TEST_P(ReducedPulses, TheDangerAlertShowsSteady) {
  startWith(true, false, false, false);
  mainBallOutOfReach();
  auto* psm = engine->findFirst<game::PlaySceneManager>(false);
  ASSERT_NE(psm, nullptr);
  eng::Object* cue = psm->alertPanel->findChild("alertCue");
  ASSERT_NE(cue, nullptr);
  psm->dangerAlert(1);
  EXPECT_TRUE(cue->activeSelf()) << "the second cue shows either way";
  // Both start outside the alpha range of 0 to 1, so the first sample replaces them.
  float lo = 2, hi = -1;
  for (int i = 0; i < 60; ++i) {
    frames(1);
    const float a = eng::effectiveAlpha(*cue);
    lo = std::min(lo, a);
    hi = std::max(hi, a);
  }
  // Full strength is reached either way. With reduced motion the lowest value is 1 too, so the
  // alpha never moved; otherwise it must dip below a half.
  EXPECT_FLOAT_EQ(hi, 1);
  if (reduced())
    EXPECT_FLOAT_EQ(lo, 1);
  else
    EXPECT_LT(lo, 0.5f);
}

INSTANTIATE_TEST_SUITE_P(OffAndOn, ReducedPulses, ::testing::Bool());

}  // namespace
