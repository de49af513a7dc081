// "Reduce motion and flashes": the decorations hold still, the shake does nothing, and the main
// ball's absorb shows a softer flash and no bouncing pop-up; off, all of them move as before.
#include <gtest/gtest.h>

#include "engine/render/Image.h"
#include "engine/time/Tween.h"
#include "game/effects/EffectsFixture.h"
#include "game/effects/PlayAnimate.h"
#include "game/effects/ShakeScript.h"
#include "game/effects/floater.h"
#include "game/mainball/MainBallRig.h"
#include "game/screens/Preferences.h"

namespace {

class ReducedMotion : public gametest::EffectsFixture, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    EffectsFixture::SetUp();
    game::Preferences::get().reduceMotion = GetParam();
  }
  void TearDown() override {
    // Preferences is one shared object, so a setting left on here would carry over into later
    // tests.
    game::Preferences::get().reduceMotion = false;
    EffectsFixture::TearDown();
  }
  bool reduced() const { return GetParam(); }
};

TEST_P(ReducedMotion, TheDecorationsHoldStillOrMove) {
  eng::Object* title = place("title", {0, 1, 0});
  title->addComponent<game::floater>()->floatStrength = 0.5f;
  eng::Object* play = place("play", {0, 0, 0});
  play->addComponent<game::PlayAnimate>();
  eng::Object* bar = place("bar", {0, 3, 0});
  auto* shake = bar->addComponent<game::ShakeScript>();
  frames(1);
  shake->Shake();
  // The extremes start beyond the values expected here, so the first sampled frame replaces them.
  float lowest = 10, highest = -10, widest = 0;
  bool barMoved = false;
  for (int i = 0; i < 120; ++i) {
    frames(1);
    lowest = std::min(lowest, title->localPosition.y);
    highest = std::max(highest, title->localPosition.y);
    widest = std::max(widest, play->localScale.x);
    // The flag stays set once a frame shows the bar away from its place. With its defaults the
    // shake is over after about a hundred frames and puts the bar back, so one look after all 120
    // would miss it.
    barMoved = barMoved || bar->localPosition.x != 0 || bar->localPosition.y != 3;
  }
  if (reduced()) {
    EXPECT_FLOAT_EQ(lowest, 1);
    EXPECT_FLOAT_EQ(highest, 1);
    EXPECT_FLOAT_EQ(widest, 1);
    EXPECT_FALSE(barMoved);
  } else {
    EXPECT_GT(highest - lowest, 0.3f);
    EXPECT_GT(widest, 1.05f);
    EXPECT_TRUE(barMoved);
  }
}

INSTANTIATE_TEST_SUITE_P(OffAndOn, ReducedMotion, ::testing::Bool());

class ReducedFlash : public gametest::MainBallRig, public ::testing::WithParamInterface<bool> {
 protected:
  void TearDown() override {
    game::Preferences::get().reduceMotion = false;
    MainBallRig::TearDown();
  }
};

TEST_P(ReducedFlash, TheAbsorbFlashIsSofterAndThePopUpDoesNotBounce) {
  const bool reduced = GetParam();
  // The rig's flash object gets an Image here because the strength of the flash is read from that
  // Image's alpha.
  mbm->colorBallEffectObject->addComponent<eng::Image>()->sprite = "flash";
  // The setting has to be in place before the contact, since the alpha and the pop-up are checked
  // directly after touch().
  game::Preferences::get().reduceMotion = reduced;
  setValue(5);
  touch(makeBall("colorball", 3));
  ASSERT_TRUE(mbm->colorBallEffectObject->activeSelf());
  EXPECT_FLOAT_EQ(mbm->colorBallEffectObject->getComponent<eng::Image>()->color.a, reduced ? 0.35f : 1.0f);
  // The bounce is a tween on the pop-up object, so with the setting on that object may carry none,
  // while its text must still be enabled.
  EXPECT_EQ(eng::Tween::countOn(mbm->popupObj) > 0, !reduced);
  EXPECT_TRUE(mbm->popupText->enabled()) << "the points still show";
}

INSTANTIATE_TEST_SUITE_P(OffAndOn, ReducedFlash, ::testing::Bool());

}  // namespace
