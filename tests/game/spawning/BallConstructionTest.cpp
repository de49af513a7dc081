// Numbers, sizes, labels and speeds of the balls the construction operations build.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "engine/render/Image.h"
#include "engine/render/Text.h"
#include "game/core/Constants.h"
#include "game/spawning/SpawnRig.h"

namespace {

using game::Constants;
using gametest::SpawnRig;

// Takes balls from two pool rows and checks what the construction operations write on them. Some
// tests take a bare ball with createFBObject and then size it with updateFBSize or updateSize;
// others run a whole creator and read the result back through lastBall(). A ball handed out is
// shown and stays in use until it is hidden or retired, so the loops give each ball back before
// the next turn. The spawner, the pool and the game state behind gm() all come from the rig.
class BallConstruction : public SpawnRig {
 protected:
  // The third argument lets a row grow once its eight balls are in use, so a request still gets a
  // ball then.
  void SetUp() override {
    SpawnRig::SetUp();
    build({row("colorball", 8, true), row("greyball", 8, true)});
  }
  eng::Object* colourBall() { return spawner().createFBObject(Constants::COLOR); }
  static eng::Object* holderOf(eng::Object* b) { return b->child(0); }
  // The path {0, 0} runs through the label holder: first child of the ball, then first child of
  // that.
  static eng::Text* labelOf(eng::Object* b) { return b->childAt({0, 0})->getComponent<eng::Text>(); }
};

// For N = 11 the division gives 330000 / 3500 = 94.28, cut to 94, so the side is 174. The fraction
// is dropped before 80 is added, which is why neighbouring sides differ by 8 or 9.
struct SideCase {
  int number;
  float side;
};

// Side d = min(80 + floor(N * 100 * 300 / 3500), 600), worked out by hand.
const SideCase kSides[] = {{1, 88},   {2, 97},   {3, 105},  {4, 114},  {5, 122},  {6, 131},  {7, 140},  {8, 148},
                           {9, 157},  {10, 165}, {11, 174}, {12, 182}, {13, 191}, {14, 200}, {15, 208}, {16, 217},
                           {17, 225}, {18, 234}, {19, 242}, {20, 251}, {21, 260}, {22, 268}, {23, 277}, {24, 285}};

TEST_F(BallConstruction, EveryNumberGetsItsSideColliderAndLabel) {
  for (const SideCase& c : kSides) {
    eng::Object* b = colourBall();
    ASSERT_NE(b, nullptr);
    spawner().updateFBSize(b, c.number, c.number, Constants::COLOR);
    SCOPED_TRACE("N = " + std::to_string(c.number));
    EXPECT_FLOAT_EQ(b->rect.w, c.side);
    EXPECT_FLOAT_EQ(b->rect.h, c.side);
    EXPECT_EQ(labelOf(b)->text, std::to_string(c.number));
    // The side is a float, so the quotient keeps its fraction: side 88 gives a radius of 18.7.
    EXPECT_FLOAT_EQ(b->getComponent<eng::CircleCollider2D>()->radius, c.side * 17 / 80);
    // The layout switches on the number, not on the side: 10 still has the 40 by 35 holder with
    // font size 14, while 11 gets 80 by 70 with size 24.
    const bool large = c.number >= 11;
    EXPECT_FLOAT_EQ(holderOf(b)->rect.w, large ? 80 : 40);
    EXPECT_FLOAT_EQ(holderOf(b)->rect.h, large ? 70 : 35);
    EXPECT_FLOAT_EQ(labelOf(b)->fontSize, large ? 24 : 14);
    // White bold with a dark outline reads on every picture.
    EXPECT_EQ(labelOf(b)->color, eng::Color(1, 1, 1, 1));
    EXPECT_TRUE(labelOf(b)->bold);
    EXPECT_GT(labelOf(b)->outline, 0.0f);
    // Three channels summing to less than 0.6 average below 0.2, which accepts any dark outline
    // without fixing its exact colour.
    EXPECT_LT(labelOf(b)->outlineColor.r + labelOf(b)->outlineColor.g + labelOf(b)->outlineColor.b, 0.6f);
    // Hiding the ball frees it for the pool. Without this the 24 numbers would use up the row of
    // eight and make it grow.
    b->setActive(false);
  }
}

// The uncapped side would be 80 + 857142. The product 100000 * 100 * 300 is 3,000,000,000, more
// than a signed 32-bit int holds, so the cap only works if the size is computed in a wider type or
// in another order.
TEST_F(BallConstruction, SideIsCappedAtTheLargestBall) {
  eng::Object* b = colourBall();
  spawner().updateSize(100000, b, Constants::COLOR);
  EXPECT_FLOAT_EQ(b->rect.w, 600);
}

// The ball is first sized as a coloured 5, with side 122, so that leftovers can be told apart. The
// rainbow call must then bring the side to 97 for N = 2 while the text and the holder's place stay
// those of the 5.
TEST_F(BallConstruction, SpecialBallsGetOnlyASize) {
  eng::Object* b = colourBall();
  spawner().updateFBSize(b, 5, 5, Constants::COLOR);
  // Read before the second sizing, because it is the value that call must not change.
  const eng::Vec2 holderAt = holderOf(b)->anchoredPosition();
  spawner().updateFBSize(b, 2, 2, Constants::RAINBOW);
  EXPECT_FLOAT_EQ(b->rect.w, 97);
  EXPECT_EQ(labelOf(b)->text, "5") << "colour code 3 leaves the label alone";
  EXPECT_EQ(holderOf(b)->anchoredPosition(), holderAt);
}

// Offset and side grow by the same factor, measured against a side of 80. For N = 4 the factor is
// 114 / 80 = 1.425, which turns (8, -16) into (11.4, -22.8).
TEST_F(BallConstruction, ColliderOffsetScalesWithTheReferenceBall) {
  build({row("colorball", 2, false)}, /*referenceOffset=*/{8, -16});
  eng::Object* b = colourBall();
  spawner().updateFBSize(b, 4, 4, Constants::COLOR);  // d = 114
  eng::Vec2 off = b->getComponent<eng::CircleCollider2D>()->offset;
  EXPECT_FLOAT_EQ(off.x, 8 * 114.0f / 80);
  EXPECT_FLOAT_EQ(off.y, -16 * 114.0f / 80);
}

// Only the height varies by picture; the sideways shift is 10 eightieths of the side in every
// case. At side 140, a yPer80 of 37 puts the holder at (17.5, 64.75).
struct HolderCase {
  int color, spriteSet;
  float yPer80;  // label holder height, in 80ths of the side
};

TEST_F(BallConstruction, LabelHolderSitsOnTheCalmPartOfEachPicture) {
  const HolderCase cases[] = {{Constants::GREY, 0, 20},  {Constants::GREY, 1, 17},  {Constants::GREY, 2, 20},
                              {Constants::GREY, 4, 20},  {Constants::GREY, 5, 22},  {Constants::GREY, 6, 22},
                              {Constants::COLOR, 0, 37}, {Constants::COLOR, 1, 37}, {Constants::COLOR, 2, 28},
                              {Constants::COLOR, 3, 28}, {Constants::COLOR, 4, 23}, {Constants::COLOR, 5, 30},
                              {Constants::COLOR, 6, 30}};
  for (const HolderCase& c : cases) {
    // Set before the ball is taken, since createFBObject picks the picture; the sprite is checked
    // before any sizing call.
    gm().spriteIndex = c.spriteSet;
    eng::Object* b = spawner().createFBObject(c.color);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getComponent<eng::Image>()->sprite,
              std::string(c.color == Constants::COLOR ? "ball_color_" : "ball_grey_") + std::to_string(c.spriteSet));
    spawner().updateFBSize(b, 7, 7, c.color);  // d = 140
    eng::Vec2 a = holderOf(b)->anchoredPosition();
    EXPECT_NEAR(a.x, 140 * 10 / 80.0f, 1e-3) << c.color << "/" << c.spriteSet;
    EXPECT_NEAR(a.y, 140 * c.yPer80 / 80, 1e-3) << c.color << "/" << c.spriteSet;
    b->setActive(false);
  }
}

// Both ends of each range are inclusive. The operation is kept as a std::function so that a member
// function of the spawner can sit in the table and be called with the spawner as its argument.
struct CreatorCase {
  const char* name;
  std::function<void(game::FallingBallSpawner&)> create;
  const char* tag;
  int minNumber, maxNumber;
  float minSpeed, maxSpeed;
};

TEST_F(BallConstruction, EachCreatorDrawsFromItsClassRanges) {
  using S = game::FallingBallSpawner;
  // The rig's spawner never ran its start, so the fast ranges are the field defaults.
  const CreatorCase cases[] = {
      {"createColoredBall", &S::createColoredBall, "colorball", 1, 3, 0.3f, 3},
      {"createColoredBallMedium", &S::createColoredBallMedium, "colorball", 4, 6, 3, 6},
      {"createColoredBallFast", &S::createColoredBallFast, "colorball", 7, 9, 5, 9},
      {"createGreyBallFast", &S::createGreyBallFast, "greyball", 7, 9, 5, 9},
      {"createColoredBallVFastVLarge", &S::createColoredBallVFastVLarge, "colorball", 11, 24, 20, 25},
      {"createColoredBallVVFastVLarge", &S::createColoredBallVVFastVLarge, "colorball", 11, 24, 20, 25},
      {"createGreyBallVFastVLarge", &S::createGreyBallVFastVLarge, "greyball", 11, 24, 20, 25},
      {"createGreyBallVVFastVLarge", &S::createGreyBallVVFastVLarge, "greyball", 11, 24, 20, 25},
  };
  for (const CreatorCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::set<int> numbers;
    // Enough draws to make a missed number very unlikely. In the widest range, 11 to 24, evenly
    // drawn numbers leave a given one out with a chance of (13/14)^300, about 2 in 10 billion.
    for (int i = 0; i < 300; ++i) {
      c.create(spawner());
      nlohmann::json r = lastBall();
      // A record without a tag yields an empty string here and fails the comparison. The assert
      // ends the test before the number and speed of a wrong ball are read.
      ASSERT_EQ(r.value("tag", ""), c.tag);
      const int n = r["number"];
      const float v = r["fallSpeed"];
      numbers.insert(n);
      EXPECT_GE(n, c.minNumber);
      EXPECT_LE(n, c.maxNumber);
      EXPECT_GE(v, c.minSpeed);
      EXPECT_LE(v, c.maxSpeed);
      // Retire every ball at once so the pool never grows.
      for (auto* fb : engine->findAll<game::FallingBall>(true)) fb->retire();
    }
    // Together with the bounds above, the count proves full coverage: 14 different values within
    // 11 to 24 must be all of them.
    EXPECT_EQ(static_cast<int>(numbers.size()), c.maxNumber - c.minNumber + 1) << "every number can come up";
  }
}

TEST_F(BallConstruction, UnknownClassesKeepTheBallAsItWasOrUseTheFastestRange) {
  // A size code outside 0..3 stops after taking the ball: it falls as last configured, here as
  // the template made it.
  const size_t traced = eng::Trace::captured().size();
  spawner().updateColorBallFeatures(7, Constants::COLOR, Constants::LOW_SPEED);
  EXPECT_EQ(eng::Trace::captured().size(), traced);
  int shown = 0;
  // The pool holds sixteen balls, so the count of one relies on this search skipping the hidden
  // ones.
  for (auto* fb : engine->findAll<game::FallingBall>(true)) {
    ++shown;
    // Number 1, side 88 and speed 0.4 are the template's own values; 88 is also what the side
    // formula gives for N = 1.
    EXPECT_EQ(fb->number(), 1);
    EXPECT_FLOAT_EQ(fb->obj().rect.w, 88);
    EXPECT_FLOAT_EQ(fb->fallSpeed, 0.4f);
    fb->retire();
  }
  EXPECT_EQ(shown, 1);
  // A speed code outside 0..3: very large balls take very-high-min to fallback-max, others very high.
  spawner().nextVHighFBSpeedMin = 10, spawner().nextVHighFBSpeedMax = 11;
  // The two ranges lie far apart so that a speed shows where it came from: 10 to 11 is very high,
  // and 41 can only be the fallback's upper end.
  spawner().nextVVHighFBSpeedMin = 40, spawner().nextVVHighFBSpeedMax = 41;
  bool aboveVeryHigh = false;
  for (int i = 0; i < 200; ++i) {
    spawner().updateColorBallFeatures(Constants::VLARGE, Constants::COLOR, 9);
    float v = lastBall()["fallSpeed"];
    EXPECT_GE(v, 10);
    EXPECT_LE(v, 41);
    // A single draw may fall within 10 to 11 by chance, so the flag gathers over all 200 turns and
    // needs just one speed beyond the very high range.
    aboveVeryHigh |= v > 11;
    spawner().updateColorBallFeatures(Constants::SMALL, Constants::COLOR, 9);
    v = lastBall()["fallSpeed"];
    EXPECT_GE(v, 10);
    EXPECT_LE(v, 11);
    for (auto* fb : engine->findAll<game::FallingBall>(true)) fb->retire();
  }
  EXPECT_TRUE(aboveVeryHigh);
}

// No sizing call follows, so parent, falling flag, picture and height are the work of
// createFBObject alone.
TEST_F(BallConstruction, HandedOutBallFallsUnderTheBallHolderWithTheRunsPicture) {
  gm().spriteIndex = 3;
  eng::Object* b = spawner().createFBObject(Constants::GREY);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->activeInHierarchy());
  EXPECT_EQ(b->parent(), spawner().ballParent);
  EXPECT_TRUE(b->getComponent<game::FallingBall>()->falling);
  EXPECT_EQ(b->getComponent<eng::Image>()->sprite, "ball_grey_3");
  EXPECT_NEAR(b->worldPosition().y, kSpawnLineY / eng::kCanvasUnitsPerWorldUnit, 1e-4)
      << "the local placement the pool gave it is its place under the holder";
}

}  // namespace
