/*
 * Drives a scrolling background frame by frame and checks its position, its speed and the tint of
 * its two sprites. The Background fixture builds one tile with a second hung ten units below it
 * and hands both Images to the component. The tests then change the manager's wave flag, the
 * reduced-motion setting, the time scale or the colour list and step frames. Scrolling is read
 * from newPos, the height above the start position; fades are read from next, the target index,
 * and colorIndex, which moves to the target when the fade ends.
 */
#include "game/effects/ScrollingBackground.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/effects/EffectsFixture.h"
#include "engine/render/Image.h"
#include "engine/core/Log.h"
#include "engine/core/Reflect.h"
#include "engine/time/Time.h"
#include "game/screens/Preferences.h"

namespace {

using gametest::EffectsFixture;

class Background : public EffectsFixture {
 protected:
  void SetUp() override {
    EffectsFixture::SetUp();
    gm();  // the game-wide manager whose wave flag the background reads
    holder = place("background", {0.5f, 2.0f, 0});
    backImage = holder->addComponent<eng::Image>();
    backImage->sprite = "background_tile";
    eng::Object* second = holder->addChild("background2");
    second->localPosition = {0, -10, 0};
    backImage2 = second->addComponent<eng::Image>();
    backImage2->sprite = "background_tile";
    bg = holder->addComponent<game::ScrollingBackground>();
    bg->backImage = backImage;
    bg->backImage2 = backImage2;
  }
  eng::Object* holder = nullptr;
  eng::Image* backImage = nullptr;
  eng::Image* backImage2 = nullptr;
  game::ScrollingBackground* bg = nullptr;
};

// --- scrolling

class CalmScroll : public Background, public ::testing::WithParamInterface<float> {};

TEST_P(CalmScroll, MovesDownAtOneUnitPerSecondAndWrapsEveryTile) {
  const float tile = GetParam();
  bg->scrollOffset = tile;
  const float step = 1.0f / 60;
  const int n = 690;  // 11.5 s
  int wraps = 0;
  frames(1);
  // The first height is taken after one frame, so whatever that first frame does is not judged as
  // a step or counted as a wrap.
  float last = holder->worldPosition().y;
  for (int i = 1; i < n; ++i) {
    frames(1);
    const eng::Vec3 p = holder->worldPosition();
    ASSERT_FLOAT_EQ(p.x, 0.5f);
    ASSERT_GE(p.y, 2.0f);
    ASSERT_LE(p.y, 2.0f + tile);
    ASSERT_GE(bg->newPos, 0.0f);
    ASSERT_LT(bg->newPos, tile);
    const float dy = p.y - last;
    // Going up means a wrap: the frame still moves down one step but is lifted by a whole tile, so
    // a tile of 2.5 gives a rise of about 2.483.
    if (dy > 0) {
      ++wraps;
      EXPECT_NEAR(dy, tile - step, 1e-3) << "frame " << i;
    } else {
      EXPECT_NEAR(dy, -step, 1e-3) << "frame " << i;
    }
    last = p.y;
  }
  EXPECT_FLOAT_EQ(bg->scrollSpeed, 1.0f);
  // After 11.5 s the tiles of 10, 4 and 2.5 units have wrapped 1, 2 and 4 times.
  EXPECT_EQ(wraps, static_cast<int>(std::floor(gameTime() / tile)));
  EXPECT_FLOAT_EQ(bg->newPos, holder->worldPosition().y - 2.0f);
}

INSTANTIATE_TEST_SUITE_P(Tiles, CalmScroll, ::testing::Values(10.0f, 4.0f, 2.5f));

TEST_F(Background, KeepsItsPlaceWhenTheParentMovesItInTheWorld) {
  // The start position is taken in world terms, and the background is put back there each frame.
  eng::Object* parent = place("field", {0, 1, 0});
  eng::Object* inner = parent->addChild("innerBackground");
  inner->localPosition = {0.25f, 0, 0};
  auto* s = inner->addComponent<game::ScrollingBackground>();
  s->scrollOffset = 10;
  frames(1);
  EXPECT_FLOAT_EQ(s->startPos.x, 0.25f);
  EXPECT_FLOAT_EQ(s->startPos.y, 1.0f);
  // Left alone, the child would now be at x = 3.25. The next frame must set its world position
  // back to 0.25, and only x is compared because y scrolls.
  parent->localPosition.x = 3;  // someone drags the parent aside
  frames(1);
  EXPECT_NEAR(inner->worldPosition().x, 0.25f, 1e-5);
}

TEST_F(Background, AWaveRushesTheSpeedUpAndItStopsGrowingPastTwentyFive) {
  frames(5);
  gm().waveEnabled = true;
  frames(8);  // 0.13 s
  EXPECT_GT(bg->scrollSpeed, 13.0f);
  EXPECT_LT(bg->scrollSpeed, 18.0f);

  float before = bg->scrollSpeed;
  int guard = 0;
  // The guard ends the loop after ten seconds, so a speed that never gets to 25 fails the
  // assertion below instead of hanging the run.
  while (bg->scrollSpeed < 25 && ++guard < 600) {
    before = bg->scrollSpeed;
    frames(1);
  }
  ASSERT_GE(bg->scrollSpeed, 25.0f);
  EXPECT_LT(before, 25.0f);
  // The limit stops further growth but does not cut the speed to 25: the last step may carry it
  // somewhat beyond, and from then on it must stay exactly where it landed.
  const float top = bg->scrollSpeed;
  EXPECT_LT(top, 30.0f);
  frames(120);
  EXPECT_FLOAT_EQ(bg->scrollSpeed, top);
}

// The rush glides: through its start and its end the background moves down each frame by exactly
// that frame's speed times its step (up only when it wraps by a tile), never back and forth.
TEST_F(Background, TheRushGlidesInAndOutWithoutJumping) {
  const float step = 1.0f / 60, tile = bg->scrollOffset;
  frames(30);
  float last = bg->newPos;
  int jumps = 0;
  for (int i = 0; i < 150; ++i) {
    // The wave is on for the first 60 frames and off for the other 90, so one run covers both the
    // speeding up and the slowing down.
    gm().waveEnabled = i < 60;
    frames(1);
    // The speed this frame moved at: eased before the move, so the frame's own.
    float moved = bg->newPos - last;
    if (moved > 0) moved -= tile;  // wrapped
    // The position has to be built up from each frame's own step. Taken as total time times
    // current speed, it would jump whenever the speed changed: at 3 s, going from speed 1 to 2
    // would throw it 3 units in a single frame.
    if (std::abs(moved + bg->scrollSpeed * step) > 1e-3f) ++jumps;
    last = bg->newPos;
  }
  EXPECT_EQ(jumps, 0);
}

TEST_F(Background, WithReducedMotionAWaveBringsNoRush) {
  game::Preferences::get().reduceMotion = true;
  frames(5);
  gm().waveEnabled = true;
  frames(120);
  EXPECT_FLOAT_EQ(bg->scrollSpeed, 1.0f);
  // The wave flag is still on, so the rush has to begin from the setting alone, within the two
  // frames that follow.
  game::Preferences::get().reduceMotion = false;
  frames(2);
  EXPECT_GT(bg->scrollSpeed, 1.5f) << "the same wave rushes once the setting is off";
}

TEST_F(Background, AfterTheWaveTheSpeedFallsBackToJustAboveOneWithinASecond) {
  gm().waveEnabled = true;
  frames(120);
  ASSERT_GT(bg->scrollSpeed, 25.0f);
  gm().waveEnabled = false;
  float last = bg->scrollSpeed;
  // The gap above 1 shrinks from more than 24 to less than 0.2, at least 120-fold in 60 frames,
  // yet each frame must be strictly slower than the last and still above 1.
  for (int i = 0; i < 60; ++i) {
    frames(1);
    ASSERT_LT(bg->scrollSpeed, last);  // eases down, never snaps past 1
    ASSERT_GT(bg->scrollSpeed, 1.0f);
    last = bg->scrollSpeed;
  }
  EXPECT_LT(bg->scrollSpeed, 1.2f);
}

TEST_F(Background, WhileFrozenItStandsStill) {
  frames(30);
  const float y = holder->worldPosition().y;
  eng::Time::setTimeScale(0);
  // The wave is raised while time stands still, so the speed may not ease either: it depends on
  // game time just as the position does.
  gm().waveEnabled = true;
  frames(30);
  EXPECT_FLOAT_EQ(holder->worldPosition().y, y);
  EXPECT_FLOAT_EQ(bg->scrollSpeed, 1.0f);
  eng::Time::setTimeScale(1);
}

// --- colour fade

const eng::Color kWhite{1, 1, 1, 1};
const eng::Color kRed{1, 0, 0, 1};
const eng::Color kBlue{0, 0, 1, 1};

// Tints count as the same colour within 1e-5, which is where a fade ends.
void expectTint(const eng::Color& got, const eng::Color& want) {
  EXPECT_NEAR(got.r, want.r, 1e-5f);
  EXPECT_NEAR(got.g, want.g, 1e-5f);
  EXPECT_NEAR(got.b, want.b, 1e-5f);
  EXPECT_NEAR(got.a, want.a, 1e-5f);
}

struct FadeCase {
  float timeScale;
};

class Fade : public Background, public ::testing::WithParamInterface<FadeCase> {};

TEST_P(Fade, TakesFiveSecondsOfGameTimeAndTintsBothSprites) {
  bg->possibleColors = {kWhite, kRed};
  backImage->color = backImage2->color = kWhite;
  frames(1);
  eng::Time::setTimeScale(GetParam().timeScale);
  eng::LogCapture log;
  // The fade is started by its registered name, so this also fails if the name cannot be found on
  // the component.
  ASSERT_TRUE(eng::callOp(*bg, "changeBackgroundColor"));
  EXPECT_EQ(bg->next, 1);
  const double began = gameTime();

  int guard = 0;
  bool sawHalfway = false;
  // The index changes only when the fade ends. At a time scale of 0.1 the five seconds take about
  // 3000 frames, so the guard leaves ample room.
  while (bg->colorIndex == 0 && ++guard < 40000) {
    frames(1);
    EXPECT_EQ(backImage->color, backImage2->color);
    // The window is 0.02 s wide and the longest frame step about 0.0167 s, so at least one frame
    // falls inside it. Green runs from 1 to 0 and is therefore close to 0.5 there.
    if (std::fabs(gameTime() - began - 2.5) < 0.01) {
      EXPECT_NEAR(backImage->color.g, 0.5f, 0.02f);
      sawHalfway = true;
    }
  }
  eng::Time::setTimeScale(1);
  EXPECT_TRUE(sawHalfway);
  EXPECT_EQ(bg->colorIndex, 1);
  EXPECT_NEAR(gameTime() - began, 5.0, 0.05);
  expectTint(backImage->color, kRed);
  expectTint(backImage2->color, kRed);
  EXPECT_EQ(log.count("IN CHANCE BACK COLOR"), 1u);
  EXPECT_EQ(log.count("LERPED COLOR = "), log.count("LERPED COLOR 2 = "));
  EXPECT_GT(log.count("LERPED COLOR = "), 0u);
}

INSTANTIATE_TEST_SUITE_P(GameSpeeds, Fade, ::testing::Values(FadeCase{1.0f}, FadeCase{0.5f}, FadeCase{0.1f}));

TEST_F(Background, TheNextFadeWrapsAroundTheList) {
  bg->possibleColors = {kWhite, kRed};
  backImage->color = backImage2->color = kWhite;
  frames(1);
  bg->changeBackgroundColor();
  // 320 frames are 5.33 s, enough for the five-second fade to finish before the next is started.
  frames(320);
  ASSERT_EQ(bg->colorIndex, 1);
  bg->changeBackgroundColor();
  EXPECT_EQ(bg->next, 0);
  frames(320);
  EXPECT_EQ(bg->colorIndex, 0);
  expectTint(backImage->color, kWhite);
}

TEST_F(Background, AFadeStartsFromTheIndexColourWhateverTheSpritesShow) {
  bg->possibleColors = {kWhite, kRed};
  backImage->color = backImage2->color = kBlue;
  frames(1);
  bg->changeBackgroundColor();  // the first blend step runs at once
  // Blue sprites have no red or green, so values this high can only come from the white at index
  // 0. One frame's share of a five-second fade takes only about 0.003 off green.
  EXPECT_GT(backImage->color.r, 0.99f);
  EXPECT_GT(backImage->color.g, 0.99f);
  EXPECT_EQ(backImage2->color, backImage->color);
}

TEST_F(Background, WithASingleColourTheFadeEndsAtOnce) {
  bg->possibleColors = {kRed};
  backImage->color = backImage2->color = kRed;
  frames(1);
  EXPECT_EQ(bg->pColorsLen, 1);
  eng::LogCapture log;
  bg->changeBackgroundColor();
  // With one entry the index after 0 wraps to 0, so the target is the current colour. The start is
  // still logged, but no blend step follows.
  EXPECT_EQ(bg->next, 0);
  EXPECT_EQ(bg->colorIndex, 0);
  EXPECT_EQ(log.count("IN CHANCE BACK COLOR"), 1u);
  frames(30);
  EXPECT_EQ(log.count("LERPED COLOR"), 0u);
  EXPECT_EQ(backImage->color, kRed);
}

TEST_F(Background, WithNoColoursThereIsNothingToFade) {
  frames(1);
  eng::LogCapture log;
  // An empty list gives no length to wrap the next index by, so the call must leave before it logs
  // or blends anything.
  bg->changeBackgroundColor();
  frames(5);
  EXPECT_FALSE(log.contains("IN CHANCE BACK COLOR"));
  EXPECT_EQ(backImage->color, kWhite);
}

// The result lies from 0 up to but not including the length. For -23 and 10 it is -23 + 30 = 7,
// where a plain fmod would give -3, and -10 gives 0 rather than 10.
TEST(ScrollingBackgroundRepeat, LiesInTheTileForEitherSign) {
  struct Case {
    double x, length, want;
  } cases[] = {{0, 10, 0}, {-0.5, 10, 9.5}, {-10, 10, 0}, {-23, 10, 7}, {3.5, 2, 1.5}, {-0.25, 4, 3.75}};
  for (const Case& c : cases) EXPECT_NEAR(game::ScrollingBackground::repeat(c.x, c.length), c.want, 1e-9) << c.x;
}

}  // namespace
