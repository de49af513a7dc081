// floater, PlayAnimate, ScrollerObject and CameraMovement: objects that move by themselves.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/ui/Input.h"
#include "engine/physics/Physics2D.h"
#include "engine/core/Reflect.h"
#include "engine/time/Time.h"
#include "engine/time/Tween.h"
#include "game/effects/CameraMovement.h"
#include "game/effects/EffectsFixture.h"
#include "game/effects/PlayAnimate.h"
#include "game/effects/ScrollerObject.h"
#include "game/effects/ScrollingBackground.h"
#include "game/effects/ShakeScript.h"
#include "game/effects/floater.h"

namespace {

using gametest::EffectsFixture;
using Decorations = EffectsFixture;

// --- floater

TEST_F(Decorations, FloaterBobsAroundItsStartHeightAndLeavesXAndZAlone) {
  // The height must follow start + strength * sin(time), so with 2.0 and 0.08 it stays between
  // 1.92 and 2.08.
  eng::Object* deco = place("title", {1.0f, 2.0f, 0.5f});
  auto* f = deco->addComponent<game::floater>();
  f->floatStrength = 0.08f;
  // Start values outside the range of the motion, so the first frame replaces both.
  float lowest = 10, highest = -10;
  for (int i = 0; i < 420; ++i) {  // 7 s, more than one period of 2 pi s
    deco->localPosition.x += 0.01f;  // another motion in x, made by someone else
    // Read after the outside motion and before the frame, so any write to x by the floater shows.
    const float x = deco->localPosition.x;
    frames(1);
    ASSERT_FLOAT_EQ(deco->localPosition.x, x);
    ASSERT_FLOAT_EQ(deco->localPosition.z, 0.5f);
    ASSERT_NEAR(deco->localPosition.y, 2.0f + 0.08f * std::sin(gameTime()), 1e-5);
    lowest = std::min(lowest, deco->localPosition.y);
    highest = std::max(highest, deco->localPosition.y);
  }
  // The start height is kept apart from the moving one; taking it again from the current height
  // would let the object drift.
  EXPECT_FLOAT_EQ(f->originalY, 2.0f);
  EXPECT_NEAR(highest, 2.08f, 1e-3);
  EXPECT_NEAR(lowest, 1.92f, 1e-3);
}

// --- PlayAnimate

TEST_F(Decorations, PlayAnimatePulsesOnlyTheXScaleEveryEightTenthsOfASecond) {
  eng::Object* button = place("playButton", {0, -1.8f, 0});
  // A height other than 1 shows up a pulse that writes the whole scale instead of x alone.
  button->localScale = {1, 0.9f, 1};
  button->localEuler = {0, 0, 0};
  button->addComponent<game::PlayAnimate>();
  std::vector<double> peaks;
  std::vector<float> lowestSincePeak;
  float prev = 1, prevPrev = 1;
  for (int i = 0; i < 246; ++i) {  // 4.1 s
    frames(1);
    const eng::Vec3 s = button->localScale;
    ASSERT_FLOAT_EQ(s.y, 0.9f) << "frame " << i;
    ASSERT_FLOAT_EQ(s.z, 1.0f);
    ASSERT_GE(s.x, 1.0f - 1e-6f);
    ASSERT_LE(s.x, 1.07f + 1e-6f);
    ASSERT_EQ(button->localEuler, eng::Vec3(0, 0, 0));
    // The limit lies just under 0.8 so that rounding of the summed frame times cannot let the
    // first pulse in.
    if (gameTime() < 0.79) {
      ASSERT_FLOAT_EQ(s.x, 1.0f) << "no pulse before the first beat";
    }
    // A peak is seen one frame late, when the width has risen to prev and does not rise further.
    // The bound of 1.06 keeps small ripples from counting.
    if (prev > prevPrev && prev >= s.x && prev > 1.06f) {
      // One frame is taken off because the peak was the frame before.
      peaks.push_back(gameTime() - 1.0 / 60);
      lowestSincePeak.push_back(s.x);
    }
    // Follows the lowest width since the latest peak until the next one opens a new entry.
    if (!lowestSincePeak.empty()) lowestSincePeak.back() = std::min(lowestSincePeak.back(), s.x);
    prevPrev = prev;
    prev = s.x;
  }
  // Peaks are due near 1.2, 2.0, 2.8 and 3.6 seconds; the next, near 4.4, lies after the 4.1
  // seconds run here.
  ASSERT_EQ(peaks.size(), 4u);
  EXPECT_NEAR(peaks[0], 1.2, 2.5 / 60);
  for (size_t i = 1; i < peaks.size(); ++i) {
    EXPECT_NEAR(peaks[i] - peaks[i - 1], 0.8, 1.5 / 60);
    // Entry i - 1 covers the time between the two peaks compared here. The last entry is not
    // checked, as its pulse may still be under way.
    EXPECT_LT(lowestSincePeak[i - 1], 1.005f) << "back to its width between pulses";
  }
}

// A hover grows and shrinks the button in x and y while it pulses; the pulse must leave y to the
// hover, neither freezing it nor putting back a height from before the hover moved it.
struct HoverDuringPulse {
  // When the pointer comes and goes, and the height the button must have once the hover's tween is
  // over.
  const char* name;
  double enterAt;  // game seconds; the first pulse starts just after 0.8
  double exitAt;   // < 0: the pointer stays on the button
  float heightAtEnd;
};

class PlayAnimateHover : public Decorations, public ::testing::WithParamInterface<HoverDuringPulse> {};

TEST_P(PlayAnimateHover, LeavesTheHeightToTheHover) {
  const HoverDuringPulse c = GetParam();
  eng::Object* button = place("playButton", {0, -1.8f, 0});
  button->addComponent<game::PlayAnimate>();
  eng::TweenParams hover;
  // The hover's tweens run alongside the pulse on the same object, and both act on the x scale, so
  // only y has a value that can be checked exactly.
  hover.time = 0.1f;
  bool entered = false, left = false;
  // Runs over several beats of 0.8 seconds, so a pulse that starts after the hover has settled is
  // covered too.
  while (gameTime() < 2.6) {
    if (!entered && gameTime() >= c.enterAt) {
      eng::Tween::scaleTo(button, {1.2f, 1.2f}, hover);
      entered = true;
    }
    if (c.exitAt >= 0 && !left && gameTime() >= c.exitAt) {
      eng::Tween::scaleTo(button, {1.0f, 1.0f}, hover);
      left = true;
    }
    frames(1);
    // The tween's 0.1 seconds plus a margin of 0.05. Leaving at 0.95 means the height is checked
    // from 1.10 on.
    const double settled = (c.exitAt >= 0 ? c.exitAt : c.enterAt) + 0.15;
    if (gameTime() > settled) {
      ASSERT_FLOAT_EQ(button->localScale.y, c.heightAtEnd) << "at " << gameTime();
    }
  }
  EXPECT_FLOAT_EQ(button->localScale.z, 1.0f);
}

// In the first case the pulse starts at a height of 1.2 and the hover leaves during it, so a pulse
// that put back its starting height would end at 1.2 instead of 1. In the second the height must
// grow to 1.2 while a pulse is running.
INSTANTIATE_TEST_SUITE_P(Cases, PlayAnimateHover,
                         ::testing::Values(HoverDuringPulse{"EnterBeforeLeaveDuringPulse", 0.6, 0.95, 1.0f},
                                           HoverDuringPulse{"EnterDuringPulse", 0.95, -1, 1.2f}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// --- ScrollerObject

TEST_F(Decorations, ScrollerObjectSlidesAtItsSpeedUnderThePhysics) {
  // One speed in each direction, so the sign is checked as well as the size.
  const float speeds[] = {-1.5f, 0.75f};
  for (float speed : speeds) {
    eng::Object* o = place("drifter", {0.3f, 3.0f, 0});
    auto* rb = o->addComponent<eng::Rigidbody2D>();
    auto* s = o->addComponent<game::ScrollerObject>();
    s->scrollSpeed = speed;
    // Gives the component time to start, find its body and set the velocity before the distance is
    // measured.
    frames(10);
    EXPECT_EQ(s->rb2d, rb);
    EXPECT_EQ(rb->velocity, eng::Vec2(0, speed));
    const eng::Vec3 from = o->worldPosition();
    // The run lasts one second, so the distance covered equals the speed.
    frames(60);
    const eng::Vec3 to = o->worldPosition();
    EXPECT_NEAR(to.y - from.y, speed, 0.03f) << "speed " << speed;
    EXPECT_NEAR(to.x, 0.3f, 1e-4f);
    // Removed, with a frame for it to take effect, so the two drifters are not in the world
    // together.
    o->destroy();
    frames(1);
  }
}

// Without a body the reference stays null, and the component has to run its frames without using
// it or moving the object itself.
TEST_F(Decorations, ScrollerObjectWithoutABodyStaysPut) {
  eng::Object* o = place("drifter", {0, 1, 0});
  auto* s = o->addComponent<game::ScrollerObject>();
  frames(60);
  EXPECT_EQ(s->rb2d, nullptr);
  EXPECT_EQ(o->worldPosition(), eng::Vec3(0, 1, 0));
}

TEST_F(Decorations, ScrollerObjectStopsWhileTheGameIsFrozen) {
  eng::Object* o = place("drifter", {0, 2, 0});
  o->addComponent<eng::Rigidbody2D>();
  o->addComponent<game::ScrollerObject>();
  // Lets the object get moving first, so that standing still afterwards is due to the freeze.
  frames(5);
  const float y = o->worldPosition().y;
  eng::Time::setTimeScale(0);
  frames(60);
  EXPECT_FLOAT_EQ(o->worldPosition().y, y);
  eng::Time::setTimeScale(1);
}

// --- CameraMovement

struct CameraCase {
  // The steps follow from scale times frames: 30 frames at full speed give 30, at 0 none, and 100
  // frames at a tenth give 10.
  float timeScale;
  int frames;
  int steps;  // physics steps expected in those frames
};

class CameraDrift : public EffectsFixture, public ::testing::WithParamInterface<CameraCase> {};

// The component sits on a rig object, but what it moves is the main camera.
TEST_P(CameraDrift, RaisesTheCameraOnceEveryPhysicsStep) {
  const CameraCase c = GetParam();
  eng::Object* o = place("cameraRig", {0, 0, 0});
  auto* cm = o->addComponent<game::CameraMovement>();
  frames(1);  // started: from here on every physics step moves the camera
  // Measured after the first frame, so that frame's motion is left out of the count.
  const float y0 = eng::Camera::main().position.y;
  eng::Time::setTimeScale(c.timeScale);
  frames(c.frames);
  eng::Time::setTimeScale(1);
  const float risen = eng::Camera::main().position.y - y0;
  // At a tenth of the speed game time builds up in small parts, and a step may fall just inside or
  // outside the run, so one step more or less is accepted. At full speed and when frozen the count
  // must be exact.
  EXPECT_NEAR(risen, static_cast<float>(c.steps) * cm->cameraSpeed, cm->cameraSpeed * (c.timeScale < 1 && c.timeScale > 0 ? 1.01f : 0.01f));
  EXPECT_FLOAT_EQ(eng::Camera::main().position.x, 0);
}

INSTANTIATE_TEST_SUITE_P(GameSpeeds, CameraDrift,
                         ::testing::Values(CameraCase{1.0f, 30, 30}, CameraCase{0.0f, 30, 0},
                                           CameraCase{0.1f, 100, 10}));

// The runners' `set` and `call` and delayed calls find these by their own names.
TEST_F(Decorations, EveryFieldAndOperationAnswersToItsOwnName) {
  eng::Object* o = place("holder", {0, 0, 0});
  // Added before the components so that ScrollerObject finds a body and rb2d has something to
  // show.
  o->addComponent<eng::Rigidbody2D>();
  struct Case {
    eng::Component* c;
    // The checks after the loop pick entries by position, so the order of this table matters: 0 is
    // the floater, 2 the ScrollerObject and 3 the CameraMovement.
    std::vector<std::string> fields, ops;
  } cases[] = {
      {o->addComponent<game::floater>(), {"floatStrength", "originalY"}, {}},
      {o->addComponent<game::PlayAnimate>(), {}, {"anim"}},
      {o->addComponent<game::ScrollerObject>(), {"scrollSpeed", "rb2d"}, {}},
      {o->addComponent<game::CameraMovement>(), {"cameraSpeed"}, {}},
      {o->addComponent<game::ScrollingBackground>(),
       {"scrollSpeed", "scrollOffset", "startPos", "newPos", "possibleColors", "colorIndex", "next", "pColorsLen",
        "backImage", "backImage2"},
       {"changeBackgroundColor"}},
      {o->addComponent<game::ShakeScript>(),
       {"shakeStrength", "shakeDecay", "shake_intensity", "originPosition", "originRotation"},
       {"Shake"}},
  };
  // Runs the components' start, which is where rb2d gets its value.
  frames(1);
  for (const Case& c : cases) {
    const eng::Json all = eng::dumpFields(*c.c);
    for (const std::string& f : c.fields) EXPECT_TRUE(all.contains(f)) << c.c->typeName() << "." << f;
    // The type and member are put in the message because a single loop covers all the components.
    for (const std::string& op : c.ops) EXPECT_TRUE(eng::hasOp(*c.c, op)) << c.c->typeName() << "." << op;
  }
  EXPECT_STREQ(cases[0].c->typeName(), "floater");
  std::string why;
  // The value is given as text and has to arrive in the float member, which is read directly
  // below.
  ASSERT_TRUE(eng::setField(*cases[3].c, "cameraSpeed", "0.1", &why)) << why;
  EXPECT_FLOAT_EQ(static_cast<game::CameraMovement*>(cases[3].c)->cameraSpeed, 0.1f);
  // A reference to a component reads as the name of the object it sits on.
  EXPECT_EQ(eng::getField(*cases[2].c, "rb2d"), eng::Json("holder"));
}

}  // namespace
