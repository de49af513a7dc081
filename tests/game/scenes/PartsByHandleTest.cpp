// The builders link every part they make to the behaviour that uses it, so that nothing depends on
// the order of an object's children: the handles are the named children, and the behaviours keep
// working when the children are put in another order.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/Object.h"
#include "engine/render/Text.h"
#include "game/GameFixture.h"
#include "game/mainball/MainBallMovement.h"
#include "game/mainball/MainBallTemplates.h"
#include "game/scenes/PlayTemplates.h"
#include "game/spawning/FallingBall.h"

namespace {

using gametest::GameFixture;

// Moves o to the end of its parent's children, as a different builder order would have put it.
void moveToEnd(eng::Object* o) {
  // Remembered first, because the first setParent below changes what o->parent() returns.
  eng::Object* parent = o->parent();
  // The helper object is not removed, so children A, B, C become B, C, elsewhere, A when A is
  // moved. Index lookups therefore shift, while lookups by name still work.
  eng::Object* elsewhere = parent->addChild("elsewhere");
  o->setParent(elsewhere);
  o->setParent(parent);
}

class PartsByHandle : public GameFixture {
 protected:
  std::unique_ptr<eng::Object> holder_;
  eng::Object& holder() {
    // Built on the first call and reused afterwards, so parts built in one test share a parent and
    // stay alive as long as the fixture holds it.
    if (!holder_) holder_ = engine->build("field", [](eng::Object&) {});
    return *holder_;
  }
};

TEST_F(PartsByHandle, MainBallPartsAreItsNamedChildren) {
  const game::MainBallParts p = game::buildMainBall(holder());
  ASSERT_NE(p.ball, nullptr);
  EXPECT_EQ(p.ball->name(), "mainBall");
  // The disc and the plate are nested deeper, hence findDescendant. The value label and the ring
  // are looked up as direct children.
  EXPECT_EQ(p.colorDisc, p.ball->findDescendant("colorDisc"));
  EXPECT_EQ(p.plate, p.ball->findDescendant("foodItem"));
  EXPECT_EQ(&p.value->obj(), p.ball->findChild("mainBallText"));
  EXPECT_EQ(p.rainbowRing, p.ball->findChild("rainbowRing"));
  ASSERT_EQ(p.movement, p.ball->getComponent<game::MainBallMovement>());
  // The behaviour's own handles must be the very objects the builder returned, since updateSize
  // works through the behaviour and callers through the returned parts.
  EXPECT_EQ(p.movement->colorDisc, p.colorDisc);
  EXPECT_EQ(p.movement->plate, p.plate);
  EXPECT_EQ(p.movement->valueLabel, p.value);
  EXPECT_EQ(p.movement->rainbowRing, p.rainbowRing);
  EXPECT_EQ(p.movement->popupObj, p.ball->findChild("popupObj"));
  EXPECT_EQ(p.movement->rainbowPs, p.ball->findChild("rainbowPs"));
}

TEST_F(PartsByHandle, MainBallSizesItsPartsInAnyChildOrder) {
  const game::MainBallParts p = game::buildMainBall(holder());
  // The value label and the ring first among the children, the disc's holder last.
  moveToEnd(p.ball->findChild("ballInner"));
  // getMainBallNum reads the label, so the test sets the text itself and then passes the same
  // number to updateSize.
  p.value->text = "20";
  p.movement->updateSize(20, p.ball);
  const float s = p.ball->rect.w;
  // 88 is the side of value 1, so a larger side shows that 20 was really applied before the
  // proportions are compared.
  ASSERT_GT(s, 88.0f);
  EXPECT_FLOAT_EQ(p.colorDisc->rect.w, s * 60 / 80);
  EXPECT_FLOAT_EQ(p.rainbowRing->rect.w, s * 85 / 80);
  EXPECT_FLOAT_EQ(p.value->obj().rect.w, s * 40 / 80);
  EXPECT_EQ(p.movement->getMainBallNum(), 20);
}

// A ball definition with the two parts expected to be switched on once it is built.
struct BallCase {
  game::BallDef def;
  bool aura, highlight;
};

class BallParts : public PartsByHandle, public ::testing::WithParamInterface<BallCase> {};

TEST_P(BallParts, HandlesAreTheNamedPartsAndOutliveAReorder) {
  const BallCase& c = GetParam();
  game::FallingBall* fb = nullptr;
  // The builder hands the behaviour out through the captured fb, which stays usable as long as the
  // unique_ptr holds the ball.
  std::unique_ptr<eng::Object> ball = engine->build("ball", [&](eng::Object& o) { fb = game::buildFallingBall(o, c.def); });
  ASSERT_NE(fb, nullptr);
  EXPECT_EQ(fb, ball->getComponent<game::FallingBall>());
  EXPECT_EQ(ball->tag(), c.def.tag);
  EXPECT_EQ(fb->labelHolder, ball->findChild("labelHolder"));
  EXPECT_EQ(fb->aura, ball->findChild("pulse"));
  EXPECT_EQ(fb->highlight, ball->findChild("highlight"));
  // Both parts exist on each kind of ball here; the definition decides whether they are active,
  // not whether they are built.
  EXPECT_EQ(fb->aura->activeSelf(), c.aura);
  EXPECT_EQ(fb->highlight->activeSelf(), c.highlight);
  // Without a label the handle is null and number() gives 0, so the case ends before the steps
  // that write to the label.
  if (!c.def.numberLabel) {
    EXPECT_EQ(fb->numberLabel, nullptr);
    EXPECT_EQ(fb->number(), 0);
    return;
  }
  ASSERT_NE(fb->numberLabel, nullptr);
  EXPECT_EQ(&fb->numberLabel->obj(), ball->findDescendant("numberText"));
  // Moves the label's holder away from its built position. number() must still follow the handle
  // and read the new text, 7.
  moveToEnd(fb->labelHolder);
  fb->numberLabel->text = "7";
  EXPECT_EQ(fb->number(), 7);
}

// The tag becomes part of the test's name, so each row needs a distinct tag made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, BallParts,
    ::testing::Values(BallCase{{"colorball", "ball_color_0"}, false, false},
                      BallCase{{"greyball", "ball_grey_0"}, false, false},
                      BallCase{{"rainbowball", "ball_rainbow", false, false, true}, false, true},
                      BallCase{{"killerball", "ball_killer_0", false, true, false}, true, false},
                      BallCase{{"tutorialcolorball", "ball_color_1", true, false, true}, false, true}),
    [](const ::testing::TestParamInfo<BallCase>& i) { return std::string(i.param.def.tag); });

TEST_F(PartsByHandle, WaveBallsAndJellyAreLinkedByName) {
  eng::Object* wave = holder().addChild("wave");
  for (int i = 0; i < game::kWaveBalls; ++i) {
    game::FallingBall* fb = game::buildWaveBall(*wave, i);
    EXPECT_EQ(&fb->obj(), wave->findChild("waveBall" + std::to_string(i)));
    EXPECT_EQ(fb->labelHolder, fb->obj().findChild("labelHolder"));
    // Wave balls keep the holder that other falling balls have, but it is inactive and holds no
    // linked number.
    EXPECT_FALSE(fb->labelHolder->activeSelf());
    EXPECT_EQ(fb->numberLabel, nullptr);
  }
  const game::JellyParts j = game::buildJelly(holder());
  EXPECT_EQ(j.jelly, holder().findChild("jelly"));
  EXPECT_EQ(j.eat, j.jelly->findChild("jellyEat"));
  EXPECT_EQ(j.vanish, j.jelly->findChild("jellyVanish"));
  EXPECT_EQ(j.highlight, j.jelly->findChild("jellyHighlight"));
  // The jelly is built inactive, so whatever brings it into play has to activate it.
  EXPECT_FALSE(j.jelly->activeSelf());
}

}  // namespace
