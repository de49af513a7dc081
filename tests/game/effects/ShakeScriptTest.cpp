/*
 * Steps a ShakeScript frame by frame and checks the shaken pose, the pose it returns to and the
 * debug button on the screen. Shake() stores the current pose as the origin, sets the intensity
 * and takes a first step at once; each further step draws a pose around the origin and lowers the
 * intensity by shakeDecay, until it runs out and the origin is put back. One fixture works without
 * the button, the other switches the static debug flag on before it adds the component. The twist
 * formula is tested apart from any scene.
 */
#include "game/effects/ShakeScript.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/ui/Controls.h"
#include "engine/ui/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Reflect.h"
#include "engine/render/Text.h"
#include "game/effects/EffectsFixture.h"

namespace {

using gametest::EffectsFixture;

const eng::Vec3 kHome{1.0f, 2.0f, 0.0f};
const eng::Vec3 kHomeTurn{0, 0, 10.0f};

class Shake : public EffectsFixture {
 protected:
  void SetUp() override {
    EffectsFixture::SetUp();
    shaken = place("shaken", kHome);
    shaken->localEuler = kHomeTurn;
    shake = shaken->addComponent<game::ShakeScript>();
    frames(1);
  }
  // The comparison is exact because a finished shake puts the stored pose back; a pose merely
  // close to it counts as still shaking.
  bool atRest(eng::Vec3 pos, eng::Vec3 turn) const {
    return shaken->localPosition == pos && shaken->localEuler == turn;
  }
  // Frames until the pose is back exactly where it is to return to (guarded).
  int framesUntilRest(eng::Vec3 pos, eng::Vec3 turn) {
    int n = 0;
    while (!atRest(pos, turn) && n < 1000) {
      frames(1);
      ++n;
    }
    return n;
  }
  eng::Object* shaken = nullptr;
  game::ShakeScript* shake = nullptr;
};

TEST_F(Shake, WithTheDefaultsItLastsAboutAHundredFramesAndPutsThePoseBack) {
  eng::LogCapture log;
  ASSERT_TRUE(eng::callOp(*shake, "Shake"));
  EXPECT_EQ(shake->originPosition, kHome);
  EXPECT_EQ(shake->originRotation, kHomeTurn);
  EXPECT_FALSE(atRest(kHome, kHomeTurn));  // the first shaken pose shows at once

  float moved = 0, turned = 0;
  // An intensity of 0.5 losing 0.005 a step lasts 100 steps, so after 90 frames the shake must
  // still be running.
  for (int i = 0; i < 90; ++i) {
    // What the last step drew with: the intensity before it lost one decay.
    const float drawn = shake->shake_intensity + shake->shakeDecay;
    // The offset can be no longer than the intensity it was drawn with: 0.5 units at the first
    // step, when the turn checked below can reach about 16 degrees.
    ASSERT_LE((shaken->localPosition - kHome).length(), drawn + 1e-5f) << "frame " << i;
    // A twist of at most 2 atan(0.2 x intensity x sqrt 2) in degrees.
    ASSERT_LE(std::fabs(shaken->localEuler.z - kHomeTurn.z), 2 * std::atan(0.2f * drawn * 1.415f) * 57.3f + 1e-4f);
    ASSERT_EQ(shaken->localEuler.x, 0);
    moved = std::max(moved, (shaken->localPosition - kHome).length());
    turned = std::max(turned, std::fabs(shaken->localEuler.z - kHomeTurn.z));
    frames(1);
  }
  EXPECT_GT(moved, 0.2f);
  EXPECT_GT(turned, 1.0f);
  EXPECT_FALSE(atRest(kHome, kHomeTurn));
  const int more = framesUntilRest(kHome, kHomeTurn);
  EXPECT_NEAR(90 + more, 100, 1);
  EXPECT_NEAR(static_cast<double>(log.count("f")), 100, 1);
  // A hundred float subtractions need not land on zero exactly, so the end is reached at zero or
  // just below it.
  EXPECT_LE(shake->shake_intensity, 0);
  frames(5);
  EXPECT_TRUE(atRest(kHome, kHomeTurn));
}

TEST_F(Shake, ASecondPressReturnsToTheShakenPoseAndDecaysTwiceAsFast) {
  shake->Shake();
  frames(30);
  const eng::Vec3 shakenPos = shaken->localPosition;
  const eng::Vec3 shakenTurn = shaken->localEuler;
  ASSERT_FALSE(atRest(kHome, kHomeTurn));
  // The first shake is not cancelled. Both now lower the same intensity, 0.01 a frame in all, and
  // both work around the newly stored origin.
  shake->Shake();
  EXPECT_EQ(shake->originPosition, shakenPos);
  EXPECT_EQ(shake->originRotation, shakenTurn);
  EXPECT_FLOAT_EQ(shake->shake_intensity, 0.5f - 0.005f);  // the new shake took its first step
  frames(10);
  EXPECT_NEAR(shake->shake_intensity, 0.5f - 0.005f - 10 * 0.01f, 1e-4);
  // At twice the decay 0.5 lasts about 50 frames instead of 100. The pose returned to is the
  // shaken one, as the first origin was overwritten.
  const int n = 10 + framesUntilRest(shakenPos, shakenTurn);
  EXPECT_NEAR(n, 50, 2);
  frames(3);
  EXPECT_TRUE(atRest(shakenPos, shakenTurn));
  EXPECT_FALSE(atRest(kHome, kHomeTurn));
}

TEST_F(Shake, HidingTheObjectEndsTheShakeWhereItIs) {
  shake->Shake();
  frames(5);
  shaken->setActive(false);
  // The pose is read after hiding, so this checks that it stays put, not that the object goes back
  // home.
  const eng::Vec3 p = shaken->localPosition;
  frames(5);
  EXPECT_EQ(shaken->localPosition, p);
}

// The amounts dz and dw are added to the z and w parts of the quaternion for origin, which is in
// degrees, and want is the angle read back as 2 atan2(z, w). An origin of 90 with nothing added
// gives 2 atan2(sin 45, cos 45) = 90.
struct TwistCase {
  float origin, dz, dw, want;
};

class Twist : public ::testing::TestWithParam<TwistCase> {};

// A quaternion cannot tell 720 degrees from 0, so the angle read back has to be shifted by whole
// turns until it lies near the origin.
TEST_P(Twist, FollowsTheQuaternionAndStaysNearTheOrigin) {
  const TwistCase c = GetParam();
  EXPECT_NEAR(game::ShakeScript::twistedZ(c.origin, c.dz, c.dw), c.want, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Cases, Twist,
                         ::testing::Values(TwistCase{0, 0, 0, 0}, TwistCase{90, 0, 0, 90}, TwistCase{-45, 0, 0, -45},
                                           TwistCase{720, 0, 0, 720},
                                           // 2 atan(0.1): the z part alone turns the picture
                                           TwistCase{0, 0.1f, 0, 11.421f}, TwistCase{0, -0.1f, 0, -11.421f},
                                           // at rest the w part only rescales: no turn
                                           TwistCase{0, 0, 0.1f, 0},
                                           // 2 atan2(sin 5 deg, cos 5 deg + 0.1)
                                           TwistCase{10, 0, 0.1f, 9.093f},
                                           // 350 deg stays near 350 rather than jumping to -15.7
                                           TwistCase{350, 0.05f, 0, 344.32f}));

// --- the debug button

eng::Vec2 buttonCentrePixels() {
  using S = game::ShakeScript;
  // The button's place is measured down from the top of the screen while control lookups count up
  // from the bottom, hence the subtraction. The centre comes out at (60, 1870).
  return {S::kButtonLeft + S::kButtonWidth / 2, eng::kReferenceHeight - (S::kButtonTop + S::kButtonHeight / 2)};
}

TEST_F(Shake, WithoutDebugControlsThereIsNoButton) {
  frames(3);
  EXPECT_EQ(shake->shakeButton(), nullptr);
  EXPECT_EQ(shaken->childCount(), 0u);
  EXPECT_EQ(ui.controlAt(buttonCentrePixels()), nullptr);
}

class ShakeButton : public EffectsFixture {
 protected:
  void SetUp() override {
    EffectsFixture::SetUp();
    game::ShakeScript::debugControls = true;
    // A turned, scaled parent: the button must still sit square on the screen at its own size.
    shaken = place("shaken", {1.0f, 1.0f, 0});
    shaken->localScale = {2, 2, 1};
    shaken->localEuler = {0, 0, 30};
    // With a child already there, the test can tell that the button is added behind it.
    shaken->addChild("firstChild");
    shake = shaken->addComponent<game::ShakeScript>();
    frames(1);
  }
  void click() {
    const eng::Vec2 p = buttonCentrePixels();
    // Press and release get a frame each, so the UI sees the button held before it sees it let go.
    eng::Input::get().feedPress(p);
    frames(1);
    eng::Input::get().feedRelease();
    frames(1);
  }
  eng::Object* shaken = nullptr;
  game::ShakeScript* shake = nullptr;
};

TEST_F(ShakeButton, SitsAtItsScreenPlaceAtItsOwnSizeAndIsAddedLast) {
  eng::Object* b = shake->shakeButton();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(shaken->child(0)->name(), "firstChild");
  EXPECT_EQ(shaken->child(1), b);
  EXPECT_EQ(b->name(), "shakeButton");
  EXPECT_EQ(b->getComponent<eng::Text>()->text, "Shake");
  const eng::Vec3 at = eng::Camera::main().worldToScreen(b->worldPosition());
  EXPECT_NEAR(at.x, 60, 1e-2);
  EXPECT_NEAR(at.y, 1870, 1e-2);
  // The parent is scaled by 2 and turned by 30 degrees, so the button needs a local scale of 0.5
  // and a local turn of -30 to come out plain in the world.
  EXPECT_NEAR(b->worldScale().x, 1, 1e-5);
  EXPECT_NEAR(b->worldScale().y, 1, 1e-5);
  EXPECT_NEAR(b->worldRotationZ(), 0, 1e-4);
  EXPECT_EQ(b->rect, (eng::RectSize{80, 20}));
  // The corners: in at the inner edge, out just beyond it.
  EXPECT_EQ(ui.controlAt({21, 1880 - 1}), b->getComponent<eng::Button>());
  // Around its centre the button covers x from 20 to 100 and y from 1860 to 1880, so the first two
  // points lie one pixel inside and the other two just outside.
  EXPECT_EQ(ui.controlAt({99, 1861}), b->getComponent<eng::Button>());
  EXPECT_EQ(ui.controlAt({18, 1870}), nullptr);
  EXPECT_EQ(ui.controlAt({60, 1857}), nullptr);
}

TEST_F(ShakeButton, PressingItShakesAndItStaysPutMeanwhile) {
  click();
  EXPECT_GT(shake->shake_intensity, 0.4f);
  // The shake lasts about a hundred frames, so the parent is moving and turning through all 20 of
  // these and the button has to be put back each time.
  for (int i = 0; i < 20; ++i) {
    frames(1);
    const eng::Vec3 at = eng::Camera::main().worldToScreen(shake->shakeButton()->worldPosition());
    ASSERT_NEAR(at.x, 60, 1e-2);
    ASSERT_NEAR(at.y, 1870, 1e-2);
  }
}

TEST_F(ShakeButton, FollowsTheCameraAndShowsOnlyWhileEnabled) {
  // Placed only once, the button would slide down the screen as the camera rises; the following
  // frame has to place it anew.
  eng::Camera::main().position.y += 3;
  frames(1);
  eng::Object* b = shake->shakeButton();
  EXPECT_NEAR(eng::Camera::main().worldToScreen(b->worldPosition()).y, 1870, 1e-2);

  shake->setEnabled(false);
  EXPECT_FALSE(b->activeSelf());
  frames(1);
  EXPECT_EQ(ui.controlAt(buttonCentrePixels()), nullptr);
  click();
  // A click at the button's place while the component is off must not start a shake.
  EXPECT_FLOAT_EQ(shake->shake_intensity, 0);

  shake->setEnabled(true);
  EXPECT_TRUE(b->activeSelf());
  EXPECT_EQ(shake->shakeButton(), b);  // built once
  click();
  EXPECT_GT(shake->shake_intensity, 0.4f);
}

}  // namespace
