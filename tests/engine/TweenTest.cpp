// Tweens: exact end values, clocks, delays, loops, scale tweens replacing each other, and lapsing.
#include <gtest/gtest.h>

#include <functional>

#include "Journal.h"
#include "engine/core/Engine.h"
#include "engine/core/Random.h"
#include "engine/time/Tween.h"
#include "engine/time/TweenModule.h"

using namespace eng;
using enginetest::kFrame;

namespace {

// Fields without an argument here, such as onComplete and ignoreTimeScale, keep their defaults; a
// test that needs them sets them on the returned copy before starting the tween.
TweenParams params(float time, Ease ease = Ease::EaseOutExpo, LoopType loop = LoopType::None, float delay = 0) {
  TweenParams p;
  p.time = time;
  p.ease = ease;
  p.loop = loop;
  p.delay = delay;
  return p;
}

// The module is declared after the engine, so it is destroyed first and can still leave a living
// engine. The object comes from the engine and is not deleted here.
class Tweens : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before the first tween: with no module registered the Tween calls start nothing
    // and return 0.
    engine.addSystem(&module);
    // The generator is shared by the whole process, so it is reseeded for each test, whatever ran
    // before.
    Random::global().seed(7);
    o = engine.createObject("o");
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.frame(kFrame);
  }
  Engine engine;
  TweenModule module;
  Object* o = nullptr;
};

// Each case starts a tween on an object placed oddly enough that a sloppy end would show.
struct EndCase {
  // Becomes part of the test's name, so gtest allows only letters, digits and underscores.
  const char* name;
  // The test fills in the time, ease and callback; a case adds only the kind of tween and its
  // target.
  std::function<TweenId(Object*, TweenParams)> start;
  // Run twice, at completion and ten frames later, so it may only look at the object.
  std::function<void(const Object&)> checkEnd;
};

class TweenEnds : public Tweens, public ::testing::WithParamInterface<EndCase> {};

TEST_P(TweenEnds, ExactAfterItsTime) {
  o->localScale = {0.37f, 1.91f, 0.5f};
  o->localEuler = {3.3f, -7.1f, 10.7f};
  o->localPosition = {0.123f, -4.56f, 2};
  int completions = 0;
  // An elastic curve swings beyond both ends, so a tween that stopped on its last computed sample
  // could miss the target.
  TweenParams p = params(0.3f, Ease::EaseInOutElastic);
  p.onComplete = [&] { ++completions; };
  TweenId id = GetParam().start(o, p);
  ASSERT_NE(id, 0);
  // 17 frames are about 0.283 s, one frame short of the end.
  frames(17);
  EXPECT_TRUE(Tween::isRunning(id));
  EXPECT_EQ(completions, 0);
  frames(2);  // 0.3 s is 18 frames; a shake settles on the frame after
  EXPECT_FALSE(Tween::isRunning(id));
  EXPECT_EQ(completions, 1);
  GetParam().checkEnd(*o);
  // Nothing may write to the object or call back again once the tween is over.
  frames(10);
  GetParam().checkEnd(*o);
  EXPECT_EQ(completions, 1);
}

// Scale tweens take only x and y, so z must stay 0.5. The expected angles are written as start
// plus turn, giving y = 82.9 and z = -22.6, and are compared exactly.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TweenEnds,
    ::testing::Values(
        EndCase{"ScaleTo", [](Object* target, TweenParams p) { return Tween::scaleTo(target, {1.2f, 0.7f}, p); },
                [](const Object& target) { EXPECT_EQ(target.localScale, (Vec3{1.2f, 0.7f, 0.5f})); }},
        EndCase{"ScaleFrom", [](Object* target, TweenParams p) { return Tween::scaleFrom(target, {0, 0}, p); },
                [](const Object& target) { EXPECT_EQ(target.localScale, (Vec3{0.37f, 1.91f, 0.5f})); }},
        EndCase{"RotateBy", [](Object* target, TweenParams p) { return Tween::rotateBy(target, {0, 90, -33.3f}, p); },
                [](const Object& target) { EXPECT_EQ(target.localEuler, (Vec3{3.3f, -7.1f + 90, 10.7f - 33.3f})); }},
        EndCase{"Shake", [](Object* target, TweenParams p) { return Tween::shakePosition(target, {0.2f, 0.2f}, p); },
                [](const Object& target) { EXPECT_EQ(target.localPosition, (Vec3{0.123f, -4.56f, 2})); }}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(Tweens, ValueToPassesEveryValueAndEndsExactly) {
  std::vector<float> seen;
  Tween::valueTo(o, 0.2f, 0.9f, [&](float v) { seen.push_back(v); }, params(0.1f, Ease::Linear));
  frames(10);
  // 0.1 s is 6 frames, so there is one call per frame: none for the start value 0.2, and none in
  // the 4 frames after the end.
  ASSERT_EQ(seen.size(), 6u);
  // The first call already carries one frame of progress: 0.2 + 0.7 / 6 is about 0.317.
  EXPECT_NEAR(seen[0], 0.2f + 0.7f / 6, 1e-5);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GT(seen[i], seen[i - 1]);
  EXPECT_EQ(seen.back(), 0.9f);
}

TEST_F(Tweens, ScaleFromSetsTheStartAtOnceEvenWithADelay) {
  o->localScale = {1, 1, 1};
  Tween::scaleFrom(o, {0, 0}, params(0.5f, Ease::EaseOutExpo, LoopType::None, 1.0f));
  EXPECT_EQ(o->localScale, (Vec3{0, 0, 1}));
  frames(59);
  EXPECT_EQ(o->localScale, (Vec3{0, 0, 1})) << "still in its delay";
  // Frame 69 is 9 frames into a run of 30, where the exponential ease-out already stands at 1 -
  // 2^-3 = 0.875.
  frames(10);
  EXPECT_GT(o->localScale.x, 0.5f);
  frames(30);
  EXPECT_EQ(o->localScale, (Vec3{1, 1, 1}));
}

TEST_F(Tweens, ScaleToStartsFromTheScaleAtTheEndOfItsDelay) {
  Tween::scaleTo(o, {2, 2}, params(0.5f, Ease::Linear, LoopType::None, 0.5f));
  frames(20);
  o->localScale = {4, 4, 1};  // changed while the tween waits
  // Half way from 4 to 2 is 3. Had the start been read when the tween was made, the scale would be
  // 1.5 here.
  frames(10 + 15);            // delay over, then half the run
  EXPECT_NEAR(o->localScale.x, 3, 0.05f);
}

TEST_F(Tweens, ShakeMovesAndReturnsEvenWhenShorterThanAFrame) {
  o->localPosition = {1, 2, 0};
  // 0.01 s is less than one frame of about 0.0167 s, yet the shake must show for a frame before it
  // settles on the next.
  Tween::shakePosition(o, {0.2f, 0.2f}, params(0.01f));
  frames(1);
  Vec3 moved = o->localPosition;
  EXPECT_NE(moved, (Vec3{1, 2, 0}));
  // The strength bounds the offset on each axis; the small extra allows for float rounding.
  EXPECT_LE(std::fabs(moved.x - 1), 0.2f + 1e-6f);
  EXPECT_LE(std::fabs(moved.y - 2), 0.2f + 1e-6f);
  frames(1);
  EXPECT_EQ(o->localPosition, (Vec3{1, 2, 0}));
  EXPECT_EQ(Tween::countOn(o), 0);
}

// The shake may take back only its own offset. Restoring a position saved at its start would wipe
// out the steps Mover made meanwhile.
TEST_F(Tweens, ShakeKeepsMotionMadeByOthers) {
  struct Mover : Component {
    void update() override { object()->localPosition.x += 0.1f; }
  };
  o->addComponent<Mover>();
  Tween::shakePosition(o, {0.05f, 0.05f}, params(0.2f));
  frames(30);
  EXPECT_NEAR(o->localPosition.x, 3.0f, 1e-4) << "30 frames of +0.1, the shake long settled";
  EXPECT_EQ(o->localPosition.y, 0.0f);
}

TEST_F(Tweens, ClockIsGameTimeUnlessTheTweenIgnoresTheSpeed) {
  Object* other = engine.createObject("other");
  engine.timeScale = 0;
  Tween::scaleTo(o, {2, 2}, params(0.1f));
  TweenParams unscaled = params(0.1f);
  unscaled.ignoreTimeScale = true;
  Tween::scaleTo(other, {2, 2}, unscaled);
  // Five times what the unscaled tween needs, while the scaled one gets no time at all.
  frames(30);
  EXPECT_EQ(o->localScale.x, 1.0f) << "frozen game: no progress";
  EXPECT_EQ(other->localScale.x, 2.0f) << "real time runs on";
  engine.timeScale = 0.5f;
  // At half speed a frame is worth 1/120 s, so the 0.1 s run needs 12 frames and 11 leave it one
  // short.
  frames(11);
  EXPECT_LT(o->localScale.x, 2.0f);
  frames(1);
  EXPECT_EQ(o->localScale.x, 2.0f) << "0.1 game seconds at half speed: 12 frames";
}

TEST_F(Tweens, LoopingTimerCallsBackAtEveryLoopEnd) {
  int loops = 0;
  TweenParams p = params(0.8f, Ease::Linear, LoopType::Loop);
  p.onComplete = [&] { ++loops; };
  // Turning by zero leaves the object alone, which makes the tween a plain repeating timer.
  TweenId id = Tween::rotateBy(o, {0, 0, 0}, p);
  // One loop of 0.8 s is 48 frames, so the fifth ends exactly on frame 240.
  frames(240);  // 4 s
  EXPECT_EQ(loops, 5);
  EXPECT_TRUE(Tween::isRunning(id));
  EXPECT_EQ(o->localEuler, (Vec3{0, 0, 0}));
}

// The delay is served once, before the first run, and not again at each restart. Otherwise the
// second look, one run of 12 frames later, would fall in a wait instead of at the same half-way
// point.
TEST_F(Tweens, LoopRestartsFromItsStart) {
  o->localScale = {1, 1, 1};
  TweenParams p = params(0.2f, Ease::Linear, LoopType::Loop, 0.3f);
  Tween::scaleFrom(o, {1.6f, 1.4f}, p);  // the pulse
  frames(18 + 6);                         // delay, then half a run
  EXPECT_NEAR(o->localScale.x, 1.3f, 0.02f);
  frames(12);  // one more run: the same point again
  EXPECT_NEAR(o->localScale.x, 1.3f, 0.02f);
  EXPECT_NEAR(o->localScale.y, 1.2f, 0.02f);
}

TEST_F(Tweens, PingPongRunsBackAndForth) {
  float value = -1;
  int ends = 0;
  TweenParams p = params(0.5f, Ease::Linear, LoopType::PingPong);
  p.onComplete = [&] { ++ends; };
  // A value tween needs no target object, so null is accepted here.
  Tween::valueTo(nullptr, 0, 10, [&](float v) { value = v; }, p);
  frames(15);
  EXPECT_NEAR(value, 5, 0.01f);
  frames(15);
  EXPECT_EQ(value, 10);
  frames(15);
  EXPECT_NEAR(value, 5, 0.01f);
  frames(15);
  EXPECT_EQ(value, 0);
  // Each leg of 30 frames counts as an end, the one back to 0 as well as the one to 10.
  EXPECT_EQ(ends, 2);
}

TEST_F(Tweens, NewScaleTweenReplacesTheRunningOne) {
  TweenId enter = Tween::scaleTo(o, {1.2f, 1.2f}, params(0.1f));
  frames(2);
  TweenId exit = Tween::scaleTo(o, {1, 1}, params(0.1f));
  // Without a delay the new tween takes over inside the call, before another frame runs.
  EXPECT_FALSE(Tween::isRunning(enter));
  EXPECT_TRUE(Tween::isRunning(exit));
  EXPECT_EQ(Tween::countOn(o), 1);
  frames(6);
  EXPECT_EQ(o->localScale, (Vec3{1, 1, 1}));
}

TEST_F(Tweens, DelayedScaleTweenTakesOverOnlyWhenItBegins) {
  // Widen by 7 % over 0.4 s, and back after a delay of 0.4 s.
  int firstDone = 0;
  TweenParams widen = params(0.4f, Ease::Linear);
  widen.onComplete = [&] { ++firstDone; };
  Tween::scaleTo(o, {1.07f, 1}, widen);
  Tween::scaleTo(o, {1, 1}, params(0.4f, Ease::Linear, LoopType::None, 0.4f));
  frames(12);
  EXPECT_NEAR(o->localScale.x, 1.035f, 1e-3);
  // Frame 24 ends both the first run and the second tween's delay. The first must still reach 1.07
  // and report completion before it is replaced.
  frames(12);
  EXPECT_EQ(firstDone, 1);
  EXPECT_NEAR(o->localScale.x, 1.07f, 1e-3);
  frames(24);
  EXPECT_EQ(o->localScale.x, 1.0f);
  EXPECT_EQ(Tween::countOn(o), 0);
}

// Only scale tweens push each other out; a turn and a shake run beside one.
TEST_F(Tweens, OtherKindsDoNotReplaceEachOther) {
  Tween::scaleTo(o, {2, 2}, params(0.1f));
  Tween::rotateBy(o, {0, 0, 90}, params(0.1f));
  Tween::shakePosition(o, {0.1f, 0.1f}, params(0.1f));
  EXPECT_EQ(Tween::countOn(o), 3);
  frames(10);
  EXPECT_EQ(o->localScale.x, 2.0f);
  EXPECT_EQ(o->localEuler.z, 90.0f);
}

TEST_F(Tweens, OnCompleteMayStartTheNextTweenOnTheSameObject) {
  TweenParams first = params(0.1f);
  // This starts a tween while the module is still advancing the one that just ended, so the module
  // must cope with additions from a callback.
  first.onComplete = [this] { Tween::scaleTo(o, {3, 3}, params(0.1f)); };
  Tween::scaleTo(o, {2, 2}, first);
  frames(6);
  // The follow-up makes no progress on the frame that created it, so the scale is exactly the
  // first target.
  EXPECT_EQ(o->localScale.x, 2.0f);
  EXPECT_EQ(Tween::countOn(o), 1);
  frames(7);
  EXPECT_EQ(o->localScale.x, 3.0f);
}

TEST_F(Tweens, KeepRunningWhileHiddenAndLapseOnDestroy) {
  int completions = 0;
  TweenParams p = params(0.5f);
  p.onComplete = [&] { ++completions; };
  Object* hidden = engine.createObject("hidden");
  Tween::scaleTo(hidden, {2, 2}, params(0.1f));
  hidden->setActive(false);
  Tween::scaleTo(o, {2, 2}, p);
  Tween::rotateBy(o, {0, 0, 10}, p);
  frames(10);
  EXPECT_EQ(hidden->localScale.x, 2.0f);
  o->destroy();
  EXPECT_EQ(Tween::countOn(o), 2) << "until the end of the frame";
  // The tweens had 20 of their 30 frames left, so 40 would have completed them. The object is gone
  // by now, so the module's total is checked instead of countOn.
  frames(40);
  EXPECT_EQ(completions, 0);
  EXPECT_EQ(module.count(), 0u);
  EXPECT_NE(Tween::scaleTo(hidden, {1, 1}, params(0.1f)), 0) << "a hidden object can be tweened";
}

TEST_F(Tweens, StopAndStopAll) {
  int completions = 0;
  TweenParams p = params(0.2f);
  p.onComplete = [&] { ++completions; };
  TweenId a = Tween::rotateBy(o, {0, 0, 90}, p);
  TweenId b = Tween::scaleTo(o, {2, 2}, p);
  frames(3);
  Tween::stop(a);
  EXPECT_FALSE(Tween::isRunning(a));
  EXPECT_TRUE(Tween::isRunning(b));
  // A stopped tween leaves its object where it was, neither finishing the turn nor undoing it.
  float frozenAt = o->localEuler.z;
  Tween::stopAll(o);
  frames(20);
  EXPECT_EQ(completions, 0) << "a stopped tween does not complete";
  EXPECT_EQ(o->localEuler.z, frozenAt);
  EXPECT_EQ(Tween::countOn(o), 0);
  Tween::stop(12345);  // unknown ids are ignored
}

// Uses no fixture, because the fixture would register a module.
TEST(TweenWithoutModule, CallsDoNothing) {
  Engine engine;
  Object* o = engine.createObject("o");
  // scaleFrom normally applies its start scale at once; when it is refused the object must stay
  // untouched.
  EXPECT_EQ(Tween::scaleFrom(o, {0, 0}, params(0.1f)), 0);
  EXPECT_EQ(o->localScale, (Vec3{1, 1, 1}));
  EXPECT_EQ(Tween::valueTo(o, 0, 1, [](float) {}, params(0.1f)), 0);
  EXPECT_EQ(Tween::countOn(o), 0);
  {
    // The inner scope ends the module's life before the engine's, with a tween still running.
    TweenModule module;
    engine.addSystem(&module);
    EXPECT_NE(Tween::scaleTo(o, {2, 2}, params(0.1f)), 0);
    EXPECT_EQ(TweenModule::live(), &module);
  }
  EXPECT_EQ(TweenModule::live(), nullptr);
  EXPECT_TRUE(engine.systems().empty()) << "a module leaves its engine when it goes";
  // The engine must be able to run a frame after the module has gone.
  engine.frame(kFrame);
  EXPECT_EQ(Tween::scaleTo(o, {2, 2}, params(0.1f)), 0);
  EXPECT_EQ(Tween::scaleTo(nullptr, {2, 2}, params(0.1f)), 0);
}

}  // namespace
