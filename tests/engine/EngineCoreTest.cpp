// Activation and callback order, the frame order, and the fixed step count.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/time/Time.h"
#include "engine/time/Tween.h"
#include "engine/time/TweenModule.h"
#include "Journal.h"

using namespace eng;
using enginetest::Journal;
using enginetest::kFrame;
using enginetest::Recorder;
using Lines = std::vector<std::string>;

namespace {

// The journal is declared before the engine and so destroyed after it, because recorders may still
// write to it while the engine tears down its objects.
class Lifecycle : public ::testing::Test {
 protected:
  Journal j;
  Engine engine;
};

TEST_F(Lifecycle, AddedToActiveObjectAwakesAtOnceAndStartsBeforeFirstUpdate) {
  Object* o = engine.createObject("o");
  // The last argument makes the recorder write its per-frame callbacks into the journal as well;
  // the tests that leave it out read the updates counter instead.
  auto* r = o->addComponent<Recorder>(j, "r", true);
  EXPECT_EQ(j.lines, (Lines{"r.awake", "r.onEnable"}));
  EXPECT_EQ(r->updates, 0);

  engine.frame(kFrame);
  engine.frame(kFrame);
  // The first fixed step comes after start, in the second frame.
  EXPECT_EQ(j.lines, (Lines{"r.awake", "r.onEnable", "r.start", "r.update", "r.fixedUpdate", "r.update"}));
}

TEST_F(Lifecycle, HideShowAndDestroy) {
  Object* o = engine.createObject("o");
  auto* r = o->addComponent<Recorder>(j, "r");
  engine.frame(kFrame);
  o->setActive(false);
  engine.frame(kFrame);
  EXPECT_EQ(r->updates, 1) << "a hidden object gets no update";
  o->setActive(true);
  engine.frame(kFrame);
  EXPECT_EQ(r->updates, 2);
  o->destroy();
  EXPECT_EQ(j.count("r.onDestroy"), 0) << "destruction waits for the end of the frame";
  // A destroyed object gets no update in the frame it goes: nothing between the two frames' ends.
  Journal::Mark mark = j.mark();
  engine.frame(kFrame);
  EXPECT_EQ(j.since(mark), (Lines{"r.onDisable", "r.onDestroy"}));
  // Showing the object again repeats onEnable but neither awake nor start, which run once in a
  // component's life.
  EXPECT_EQ(j.lines, (Lines{"r.awake", "r.onEnable", "r.start", "r.onDisable", "r.onEnable", "r.onDisable",
                            "r.onDestroy"}));
}

TEST_F(Lifecycle, DisabledComponentGetsNoUpdateAndIsEnabledAgain) {
  Object* o = engine.createObject("o");
  auto* r = o->addComponent<Recorder>(j, "r");
  engine.frame(kFrame);
  // Disabling the component works like hiding its object: onDisable and onEnable come at once from
  // the call, and awake and start are not repeated.
  r->setEnabled(false);
  engine.frame(kFrame);
  engine.frame(kFrame);
  EXPECT_EQ(r->updates, 1);
  r->setEnabled(true);
  engine.frame(kFrame);
  EXPECT_EQ(r->updates, 2);
  EXPECT_EQ(j.lines, (Lines{"r.awake", "r.onEnable", "r.start", "r.onDisable", "r.onEnable"}));
}

TEST_F(Lifecycle, TemplateBuiltHiddenAwakesAtItsFirstShowing) {
  // The builder hides the root before adding anything, so instantiate() returns a copy on which no
  // callback has run. The first setActive(true) then wakes the tree from the root down, with each
  // component's awake directly followed by its onEnable.
  engine.registerTemplate("Prefabs/thing", [this](Object& root) {
    root.setActive(false);
    root.addComponent<Recorder>(j, "root");
    root.addChild("child")->addComponent<Recorder>(j, "child");
  });
  Object* o = engine.instantiate("Prefabs/thing");
  ASSERT_NE(o, nullptr);
  // The copy is named after the last part of the template's path, with "(Clone)" added.
  EXPECT_EQ(o->name(), "thing(Clone)");
  engine.frame(kFrame);
  EXPECT_TRUE(j.lines.empty()) << "nothing runs on a hidden copy";

  o->setActive(true);
  EXPECT_EQ(j.lines, (Lines{"root.awake", "root.onEnable", "child.awake", "child.onEnable"}));
  o->setActive(false);
  o->setActive(true);
  EXPECT_EQ(j.count("root.awake"), 1);
  EXPECT_EQ(j.count("root.onEnable"), 2);
}

TEST_F(Lifecycle, TemplateBuilderFieldsAreInPlaceBeforeAwake) {
  // The builder sets value only after addComponent() has returned. Reading 7 in awake() therefore
  // proves that awake waits for the whole builder; run inside addComponent() it would see 0, and
  // if it never ran the field would stay at -1.
  struct Seen : Component {
    int value = 0, seenAtAwake = -1;
    void awake() override { seenAtAwake = value; }
  };
  engine.registerTemplate("Prefabs/valued", [](Object& root) { root.addComponent<Seen>()->value = 7; });
  Object* o = engine.instantiate("Prefabs/valued");
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->getComponent<Seen>()->seenAtAwake, 7);
}

TEST_F(Lifecycle, UnknownTemplateIsLoggedAndGivesNull) {
  LogCapture log;
  EXPECT_EQ(engine.instantiate("Prefabs/none"), nullptr);
  EXPECT_TRUE(log.contains("Prefabs/none"));
}

TEST_F(Lifecycle, ChildUnderHiddenParentWaitsForTheParent) {
  Object* parent = engine.createObject("parent");
  parent->setActive(false);
  Object* child = parent->addChild("child");
  child->addComponent<Recorder>(j, "c");
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_TRUE(j.lines.empty());
  parent->setActive(true);
  EXPECT_EQ(j.lines, (Lines{"c.awake", "c.onEnable"}));
  // With the child hidden by its own flag, toggling the parent must not enable it, so the count
  // stays at the 1 from the first showing.
  child->setActive(false);
  parent->setActive(false);
  parent->setActive(true);
  EXPECT_EQ(j.count("c.onEnable"), 1) << "a child hidden on its own stays hidden";
}

TEST_F(Lifecycle, UpdatesRunInCreationOrder) {
  Object* b = engine.createObject("b");
  Object* a = engine.createObject("a");
  // Components are added to b, then a, then b again. The expected order is that of the components'
  // creation and not object by object, or "third" would come before "second".
  b->addComponent<Recorder>(j, "first", true);
  a->addComponent<Recorder>(j, "second", true);
  b->addComponent<Recorder>(j, "third", true);
  // Cleared twice: first the awake and onEnable lines go, then those of the first frame, which
  // holds start and no fixedUpdate of the recorders.
  j.clear();
  engine.frame(kFrame);
  j.clear();
  engine.frame(kFrame);
  EXPECT_EQ(j.lines, (Lines{"first.fixedUpdate", "second.fixedUpdate", "third.fixedUpdate", "first.update",
                            "second.update", "third.update"}));
}

// A system that writes down when the engine calls it.
class RecordingSystem : public System {
 public:
  explicit RecordingSystem(Journal& j) : j_(j) {}
  void fixedStep(float) override { j_.add("system.fixedStep"); }
  void afterUpdate(float, float) override { j_.add("system.afterUpdate"); }
  void beforeDraw() override { j_.add("system.beforeDraw"); }
  void draw() override { j_.add("system.draw"); }

 private:
  Journal& j_;
};

// On its first update it sets off one of each kind of later work: a delayed call, a routine, a
// tween and a scene load. The journal then shows where in the frame each one runs, and the flag
// keeps a later update from scheduling them again.
class FrameProbe : public Component {
 public:
  explicit FrameProbe(Journal& j) : j_(j) {}
  void fixedUpdate() override { j_.add("fixedUpdate"); }
  void update() override {
    j_.add("update");
    if (!scheduled_) {
      scheduled_ = true;
      // A delay of 0 still does not run the call on the spot; it comes later in the same frame,
      // after the updates.
      engine().after(this, 0, [this] { j_.add("delayed call"); });
      startRoutine(waitOneFrame());
      Tween::valueTo(object(), 0, 1, [this](float) { j_.add("tween"); }, TweenParams{});
      // The load is only requested here. The rest of the frame, drawing included, still runs on
      // the old scene.
      engine().loadScene("Next");
    }
  }
  eng::Routine waitOneFrame() {
    co_await NextFrame{};
    j_.add("routine");
  }
  void onDestroy() override { j_.add("scene unloaded"); }

 private:
  static Engine& engine() { return Engine::get(); }
  Journal& j_;
  bool scheduled_ = false;
};

TEST(FrameOrder, FixedStepsUpdatesDelayedCallsTweensDrawThenSceneLoad) {
  Journal j;  // outlives the engine, whose shutdown still calls back
  RecordingSystem sys(j);
  Engine engine;
  TweenModule tweens;
  // Systems are called in the order they were added, which is why "system.afterUpdate" comes
  // before "tween" in the expected lines.
  engine.addSystem(&sys);
  engine.addSystem(&tweens);
  engine.registerScene("First", [&j](Object& root) { root.addChild("probe")->addComponent<FrameProbe>(j); });
  engine.registerScene("Next", [&j](Object& root) {
    root.addChild("next")->addComponent<Recorder>(j, "next");
  });
  engine.loadSceneNow("First");

  engine.frame(kFrame);  // the probe starts, schedules its call and routine, asks for a scene load
  Lines expected{"system.fixedStep",  // a new behaviour's first fixedUpdate waits for its start
                 "update",          "delayed call",     "system.afterUpdate", "tween",
                 "system.beforeDraw", "system.draw",    "scene unloaded",     "next.awake",
                 "next.onEnable"};
  EXPECT_EQ(j.lines, expected);
  EXPECT_EQ(engine.sceneName(), "Next");
  // The routine was due to resume in this frame and the tween to go on, but both belonged to the
  // probe's scene, which has been unloaded.
  engine.frame(kFrame);
  EXPECT_EQ(j.count("routine"), 0) << "the routine ended with the scene it was started in";
  EXPECT_EQ(j.count("tween"), 1) << "so did the tween";
}

TEST(FrameOrder, RoutinesAndDelayedCallsComeAfterEveryUpdateOfTheFrameAndBeforeTweens) {
  Journal j;
  Engine engine;
  TweenModule tweens;
  engine.addSystem(&tweens);
  Object* o = engine.createObject("o");
  auto* first = o->addComponent<Recorder>(j, "first", true);
  engine.createObject("p")->addComponent<Recorder>(j, "second", true);
  // Starts both recorders, so that the frame under test includes their fixed updates.
  engine.frame(kFrame);
  engine.after(first, 0, [&j] { j.add("delayed call"); });
  // The journal is passed as a parameter and not captured. The closure is a temporary that is gone
  // when the routine resumes, so a capture would dangle, while the coroutine keeps its parameters.
  first->startRoutine([](Journal& jj) -> Routine {
    co_await NextFrame{};
    jj.add("routine");
  }(j));
  Tween::valueTo(o, 0, 1, [&j](float) { j.add("tween"); }, TweenParams{});
  // Drops everything recorded during setup, so the lines below come from one single frame.
  j.clear();
  engine.frame(kFrame);
  EXPECT_EQ(j.lines, (Lines{"first.fixedUpdate", "second.fixedUpdate", "first.update", "second.update",
                            "delayed call", "routine", "tween"}));
}

// The expected steps are speed times the counted real time, at 60 steps a second: 600 frames of a
// sixtieth at a tenth of the speed are one second of game time, so 60 steps.
struct FixedCase {
  const char* name;
  float speed;
  double frameSeconds;
  int frames;
  int steps;
};

class FixedSteps : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FixedSteps, CountPerRealSecond) {
  const FixedCase& c = GetParam();
  Journal j;
  Engine engine;
  auto* r = engine.createObject("o")->addComponent<Recorder>(j, "r");
  engine.frame(kFrame);  // start() so that fixedUpdate runs
  // The count is taken as a difference, so steps from the starting frame do not matter.
  int before = r->fixedUpdates;
  engine.timeScale = c.speed;
  for (int i = 0; i < c.frames; ++i) engine.frame(c.frameSeconds);
  EXPECT_EQ(r->fixedUpdates - before, c.steps);
}

INSTANTIATE_TEST_SUITE_P(
    Speeds, FixedSteps,
    ::testing::Values(FixedCase{"Full", 1.0f, kFrame, 60, 60}, FixedCase{"Frozen", 0.0f, kFrame, 600, 0},
                      FixedCase{"Tenth", 0.1f, kFrame, 60, 6}, FixedCase{"Tenth10s", 0.1f, kFrame, 600, 60},
                      FixedCase{"Double", 2.0f, kFrame, 60, 120},
                      // A one-second hitch counts as 1/3 s of real time.
                      FixedCase{"LongFrameCapped", 1.0f, 1.0, 1, 20}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(FixedSteps, AtATenthAboutOneEveryTenFrames) {
  Journal j;
  Engine engine;
  auto* r = engine.createObject("o")->addComponent<Recorder>(j, "r");
  engine.frame(kFrame);
  engine.timeScale = 0.1f;
  std::vector<int> stepFrames;
  for (int i = 1; i <= 100; ++i) {
    int before = r->fixedUpdates;
    engine.frame(kFrame);
    if (r->fixedUpdates != before) stepFrames.push_back(i);
  }
  // A hundred frames at a tenth of the speed add up to about 10 steps. Rounding can push the last
  // one past the end, hence at least 9, and can move a step by a frame, hence gaps of 9 to 11.
  ASSERT_GE(stepFrames.size(), 9u);
  for (size_t i = 1; i < stepFrames.size(); ++i) {
    EXPECT_GE(stepFrames[i] - stepFrames[i - 1], 9);
    EXPECT_LE(stepFrames[i] - stepFrames[i - 1], 11);
  }
}

TEST(Time, FrameStepIsRealTimeTimesSpeedCapped) {
  Engine engine;
  engine.timeScale = 0.5f;
  engine.frame(0.1);
  EXPECT_FLOAT_EQ(Time::delta(), 0.05f);
  EXPECT_FLOAT_EQ(Time::unscaledDelta(), 0.1f);
  // The first frame of 0.1 s is under the cap and passes whole; this one is cut to the cap before
  // the speed is applied. Game time adds up the cut and scaled steps, real time the full 0.1 +
  // 2.0.
  engine.frame(2.0);
  EXPECT_FLOAT_EQ(Time::unscaledDelta(), Time::kMaxFrameStep);
  EXPECT_FLOAT_EQ(Time::delta(), Time::kMaxFrameStep * 0.5f);
  EXPECT_NEAR(Time::time(), 0.05 + Time::kMaxFrameStep * 0.5, 1e-6);
  EXPECT_NEAR(Time::realTime(), 2.1, 1e-9) << "real time is not capped";
  // A negative speed is clamped to 0, so game time can stand still but not run backwards.
  Time::setTimeScale(-3);
  EXPECT_EQ(Time::timeScale(), 0.0f);
}

}  // namespace
