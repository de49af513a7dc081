// Resumable routines and their waits under different game speeds, and delayed / repeating calls.
#include <gtest/gtest.h>

#include "Journal.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"

using namespace eng;
using enginetest::Journal;
using enginetest::kFrame;
using enginetest::Recorder;

namespace {

enum class Wait { GameSeconds, RealSeconds, NextFrame };

// A behaviour that runs one wait and notes the frame at which the routine came back.
class Waiter : public Component {
 public:
  const char* typeName() const override { return "Waiter"; }
  // Stays -1 when the wait never ends, which is the value the frozen case in the table expects.
  long wokeAt = -1;
  bool reachedEnd = false;
  bool beforeFirstWait = false;
  Routine runWait(Wait w, double seconds) {
    beforeFirstWait = true;
    switch (w) {
      case Wait::GameSeconds: co_await WaitForSeconds(seconds); break;
      case Wait::RealSeconds: co_await WaitForRealSeconds(seconds); break;
      case Wait::NextFrame: co_await NextFrame{}; break;
    }
    wokeAt = Engine::get().frameCount();
    reachedEnd = true;
  }
  // Counts how many frames it has been resumed in.
  int ticks = 0;
  // The count goes up before the wait, so starting the routine already makes it 1 and each later
  // frame adds one.
  Routine tickForever() {
    for (;;) {
      ++ticks;
      co_await NextFrame{};
    }
  }

  int fired = 0;
  int* tally = nullptr;  // counts on past this behaviour's destruction
  void reflect(Reflector& r) override {
    r.op0("fire", [this] {
      ++fired;
      if (tally) ++*tally;
    });
    // Schedules itself again before counting; with a delay of 0 the new call is already due while
    // this one is still running.
    r.op0("again", [this] { invoke("again", 0); ++fired; });
  }
};

struct WaitCase {
  const char* name;
  Wait wait;
  double seconds;
  float speed;
  long wakeFrame;  // -1: never within the run
};

class Waits : public ::testing::TestWithParam<WaitCase> {};

TEST_P(Waits, WakeFrame) {
  const WaitCase& c = GetParam();
  Engine engine;
  auto* w = engine.createObject("w")->addComponent<Waiter>();
  engine.timeScale = c.speed;
  w->startRoutine(w->runWait(c.wait, c.seconds));
  EXPECT_TRUE(w->beforeFirstWait) << "a routine runs at once up to its first wait";
  // The cap ends the loop for the frozen case, which would otherwise run for ever; 1000 frames are
  // more than 16 s, far past the longest wait of 78 frames.
  for (int i = 0; i < 1000 && !w->reachedEnd; ++i) engine.frame(kFrame);
  // A wait ends on the first frame at or past its length: 0.13 s is 7.8 frames of 1/60 s, so frame
  // 8. A wait of 0 seconds still lets one frame pass and comes back in frame 1.
  EXPECT_EQ(w->wokeAt, c.wakeFrame);
}

// Game seconds stretch with the speed: 0.13 s at speed 0.1 is 1.3 s of real time, 78 frames of 1/60 s.
INSTANTIATE_TEST_SUITE_P(
    Speeds, Waits,
    ::testing::Values(WaitCase{"GameAtFull", Wait::GameSeconds, 0.13, 1.0f, 8},
                      WaitCase{"GameAtTenth", Wait::GameSeconds, 0.13, 0.1f, 78},
                      WaitCase{"GameFrozen", Wait::GameSeconds, 0.13, 0.0f, -1},
                      WaitCase{"RealAtFull", Wait::RealSeconds, 0.13, 1.0f, 8},
                      WaitCase{"RealAtTenth", Wait::RealSeconds, 0.13, 0.1f, 8},
                      WaitCase{"RealFrozen", Wait::RealSeconds, 0.13, 0.0f, 8},
                      WaitCase{"NextFrameFrozen", Wait::NextFrame, 0, 0.0f, 1},
                      WaitCase{"NextFrameAtTenth", Wait::NextFrame, 0, 0.1f, 1},
                      WaitCase{"ZeroGameSeconds", Wait::GameSeconds, 0, 1.0f, 1}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(Routines, EndWhenTheObjectIsHiddenAndDoNotResumeWhenShown) {
  Engine engine;
  Object* o = engine.createObject("o");
  auto* w = o->addComponent<Waiter>();
  w->startRoutine(w->tickForever());
  engine.frame(kFrame);
  engine.frame(kFrame);
  EXPECT_EQ(w->ticks, 3);
  EXPECT_EQ(engine.routineCount(), 1u);
  // Hiding drops the routine at once; the count is 0 before another frame runs.
  o->setActive(false);
  EXPECT_EQ(engine.routineCount(), 0u);
  o->setActive(true);
  for (int i = 0; i < 5; ++i) engine.frame(kFrame);
  EXPECT_EQ(w->ticks, 3);
}

TEST(Routines, EndWhenAParentIsHiddenOrTheObjectDestroyed) {
  Engine engine;
  Object* parent = engine.createObject("parent");
  auto* a = parent->addChild("a")->addComponent<Waiter>();
  auto* b = engine.createObject("b")->addComponent<Waiter>();
  a->startRoutine(a->tickForever());
  b->startRoutine(b->tickForever());
  parent->setActive(false);
  b->object()->destroy();
  engine.frame(kFrame);
  // Only hidden, a stays readable after the frame; b is freed at its end, so nothing reads b
  // afterwards.
  EXPECT_EQ(a->ticks, 1);
  EXPECT_EQ(engine.routineCount(), 0u);
}

TEST(Routines, StartingOnAHiddenObjectIsRefusedWithAWarning) {
  Engine engine;
  Object* o = engine.createObject("o");
  auto* w = o->addComponent<Waiter>();
  o->setActive(false);
  LogCapture log;
  // tickForever() only makes the routine; its body first runs inside startRoutine. A refused start
  // therefore leaves ticks at 0.
  w->startRoutine(w->tickForever());
  EXPECT_EQ(w->ticks, 0);
  EXPECT_EQ(engine.routineCount(), 0u);
  EXPECT_TRUE(log.contains("inactive"));
}

TEST(Routines, ARoutineThatHidesItsOwnObjectEndsThere) {
  Engine engine;
  Object* o = engine.createObject("o");
  auto* w = o->addComponent<Waiter>();
  bool after = false;
  // State comes in as parameters because a coroutine keeps copies of those in its frame. Captures
  // would live in the lambda object, a temporary gone by the end of this statement, before the
  // routine is first resumed.
  w->startRoutine([](Object* self, bool& afterFlag) -> Routine {
    co_await NextFrame{};
    // The object is hidden from inside its own running routine; the body goes on to the next wait
    // and is not resumed from it.
    self->setActive(false);
    co_await NextFrame{};
    afterFlag = true;
  }(o, after));
  for (int i = 0; i < 4; ++i) engine.frame(kFrame);
  EXPECT_FALSE(o->activeSelf());
  EXPECT_FALSE(after);
  EXPECT_EQ(engine.routineCount(), 0u);
}

class DelayedCalls : public ::testing::Test {
 protected:
  // Counts frames of 1/60 s at full speed, whatever timeScale is; adding 0.5 rounds to the
  // nearest, so 0.18 gives 10.8 and runs 11.
  void run(double gameSeconds) {
    int frames = static_cast<int>(gameSeconds * 60 + 0.5);
    for (int i = 0; i < frames; ++i) engine.frame(kFrame);
  }
  Engine engine;
  // Must follow engine: members are initialised in declaration order and this one uses it.
  Waiter* w = engine.createObject("w")->addComponent<Waiter>();
};

// Unlike routines, a delayed call outlives the hiding of its object: due at frame 30, it has not
// run after 24 frames and has after 36.
TEST_F(DelayedCalls, RunAfterTheirObjectWasHidden) {
  w->invoke("fire", 0.5);
  w->object()->setActive(false);
  run(0.4);
  EXPECT_EQ(w->fired, 0);
  run(0.2);
  EXPECT_EQ(w->fired, 1);
}

TEST_F(DelayedCalls, CountGameTime) {
  engine.timeScale = 0;
  w->invoke("fire", 0.1);
  run(1.0);
  EXPECT_EQ(w->fired, 0) << "frozen game time";
  // At half speed 0.1 game seconds take 12 frames. The 11 frames of the first run fall just short,
  // and the 2 of the second pass it.
  engine.timeScale = 0.5f;
  run(0.18);
  EXPECT_EQ(w->fired, 0);
  run(0.04);
  EXPECT_EQ(w->fired, 1);
}

TEST_F(DelayedCalls, LapseWhenTheObjectIsDestroyed) {
  int tally = 0;
  w->tally = &tally;
  w->invoke("fire", 0.2);
  w->invokeRepeating("fire", 0.1, 0.1);
  engine.frame(kFrame);
  w->object()->destroy();
  run(1.0);
  EXPECT_EQ(tally, 0);
}

TEST_F(DelayedCalls, RepeatAtTheirIntervalUntilCancelled) {
  w->invokeRepeating("fire", 0.5, 0.25);
  EXPECT_TRUE(w->isInvoking("fire"));
  run(2.0);  // at 0.5, 0.75, ... 2.0
  // The first call comes at 0.5 and six more follow in steps of 0.25 up to 2.0.
  EXPECT_EQ(w->fired, 7);
  w->cancelInvoke("fire");
  EXPECT_FALSE(w->isInvoking("fire"));
  run(1.0);
  EXPECT_EQ(w->fired, 7);
}

TEST_F(DelayedCalls, CancelByNameLeavesOthers) {
  w->invoke("fire", 0.1);
  w->invoke("again", 5);
  w->cancelInvoke("again");
  run(0.2);
  EXPECT_EQ(w->fired, 1);
  w->invoke("fire", 0.1);
  w->cancelInvoke();
  run(0.2);
  EXPECT_EQ(w->fired, 1);
}

TEST_F(DelayedCalls, UnknownOperationIsLoggedWithItsName) {
  LogCapture log;
  w->invoke("nothingHere", 0);
  engine.frame(kFrame);
  EXPECT_TRUE(log.contains("Waiter.nothingHere"));
}

TEST_F(DelayedCalls, ACallScheduledFromACallWaitsForALaterFrame) {
  // "again" schedules itself with no delay: it must run once per frame, not loop within one.
  w->invoke("again", 0);
  engine.frame(kFrame);
  EXPECT_EQ(w->fired, 1);
  engine.frame(kFrame);
  EXPECT_EQ(w->fired, 2);
}

TEST(DelayedCallsScene, LapseWhenTheSceneIsLeft) {
  Engine engine;
  Waiter* w = nullptr;
  engine.registerScene("A", [&w](Object& root) { w = root.addChild("w")->addComponent<Waiter>(); });
  int firedInB = 0;
  engine.registerScene("B", [](Object&) {});
  engine.loadSceneNow("A");
  ASSERT_NE(w, nullptr);
  // Taken while the object lives: the raw pointer w dangles once scene A is gone, and only the ref
  // can tell.
  auto ref = w->refAs<Waiter>();
  w->invoke("fire", 0.5);
  engine.after(w, 0.5, [&firedInB] { ++firedInB; });
  engine.loadScene("B");
  for (int i = 0; i < 60; ++i) engine.frame(kFrame);
  EXPECT_FALSE(ref);
  EXPECT_EQ(firedInB, 0);
}

}  // namespace

namespace {
// Routines of several frame sizes: small, with a child, and with room of a chosen size.
class FrameUser : public Component {
 public:
  const char* typeName() const override { return "FrameUser"; }
  int ended = 0;
  Routine child() {
    co_await NextFrame{};
  }
  Routine small() {
    co_await NextFrame{};
    ++ended;
  }
  Routine withChild() {
    // The parent waits for the child to end, and both hold frames meanwhile, so one withChild
    // takes two frames from the store.
    co_await child();
    ++ended;
  }
  // A frame that holds Bytes of its own across a wait: a size class of its own among these tests'
  // routines (the store is the thread's, kept from test to test), or larger than any kept class.
  template <std::size_t Bytes>
  Routine withRoom() {
    // Volatile and used on both sides of the wait, the array cannot be dropped or kept on the
    // stack, so it has to be part of the routine's frame.
    volatile char room[Bytes];
    room[0] = 1;
    co_await NextFrame{};
    room[sizeof room - 1] = room[0];
    ++ended;
  }
};
}  // namespace

TEST(RoutineFrames, RoutinesStartedAfterOthersEndedReuseTheirFrames) {
  Engine engine;
  auto* u = engine.createObject("u")->addComponent<FrameUser>();
  auto round = [&] {
    u->startRoutine(u->small());
    u->startRoutine(u->withChild());
    u->startRoutine(u->small());
    for (int i = 0; i < 3; ++i) engine.frame(kFrame);
  };
  round();
  ASSERT_EQ(u->ended, 3);
  const detail::RoutineFrameStats warm = detail::routineFrameStats();
  EXPECT_GE(warm.kept, 4u) << "two small frames, a parent and its child went back to the store";
  // Each round ends with its frames returned, so the next one needs no more than the first did; 3
  // + 20 * 3 = 63 routines end.
  for (int r = 0; r < 20; ++r) round();
  EXPECT_EQ(u->ended, 63);
  EXPECT_EQ(detail::routineFrameStats().fresh, warm.fresh) << "no frame was made anew";
  EXPECT_EQ(detail::routineFrameStats().kept, warm.kept);
}

TEST(RoutineFrames, ManyRunningAtOnceMakeTheirFramesInFewSteps) {
  Engine engine;
  auto* u = engine.createObject("u")->addComponent<FrameUser>();
  int steps = 0;
  for (int i = 0; i < 32; ++i) {
    // No engine frame runs inside this loop, so all 32 routines are alive together and none can
    // reuse another's memory. Doubling from 1 would take 6 steps: 1, 2, 4, 8, 16, 32.
    const std::size_t before = detail::routineFrameStats().fresh;
    u->startRoutine(u->withRoom<2000>());
    if (detail::routineFrameStats().fresh != before) ++steps;
  }
  for (int i = 0; i < 3; ++i) engine.frame(kFrame);
  ASSERT_EQ(u->ended, 32);
  EXPECT_LE(steps, 6) << "the store makes room ahead as a vector does, not a frame at a time";
  EXPECT_GE(detail::routineFrameStats().kept, 32u);
}

TEST(RoutineFrames, AFrameLargerThanTheKeptClassesIsNotKept) {
  Engine engine;
  auto* u = engine.createObject("u")->addComponent<FrameUser>();
  const detail::RoutineFrameStats before = detail::routineFrameStats();
  u->startRoutine(u->withRoom<8192>());
  for (int i = 0; i < 3; ++i) engine.frame(kFrame);
  ASSERT_EQ(u->ended, 1);
  EXPECT_EQ(detail::routineFrameStats().fresh, before.fresh) << "counted only for kept classes";
  EXPECT_EQ(detail::routineFrameStats().kept, before.kept);
}
