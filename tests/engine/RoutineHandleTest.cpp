// Routine handles (cancel, running), routines awaiting child routines and other routines, and
// routines owned by one behaviour while animating another.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Journal.h"
#include "engine/core/Engine.h"

using namespace eng;
using enginetest::kFrame;

namespace {

// Supplies the routines under test. They leave their traces in log and ticks, from which the tests
// read how far each one got and in which order.
class Host : public Component {
 public:
  const char* typeName() const override { return "Host"; }
  std::vector<std::string> log;
  int ticks = 0;

  // Logs once per frame and its end one frame after the last entry: with 2 frames it writes 0 at
  // the start, 1 in the first frame and done in the second. The name is taken by value because a
  // reference could dangle once the routine is suspended.
  Routine ticking(int frames, std::string name) {
    for (int i = 0; i < frames; ++i) {
      log.push_back(name + std::to_string(i));
      co_await NextFrame{};
    }
    log.push_back(name + " done");
  }
  // Has no end of its own, so it stops only from outside. It ticks once at the start and once for
  // each frame it is resumed in.
  Routine forever() {
    for (;;) {
      ++ticks;
      co_await NextFrame{};
    }
  }
  Routine instant(std::string name) {
    log.push_back(name);
    // Makes this a coroutine although it has no wait in it.
    co_return;
  }
  Routine parentOf(int childFrames) {
    log.push_back("parent before");
    co_await ticking(childFrames, "child");
    log.push_back("parent after");
    // Puts a frame between the two last entries, so the tests can tell resuming after the child
    // from running to the end.
    co_await NextFrame{};
    log.push_back("parent end");
  }
  Routine parentOfInstant() {
    log.push_back("parent before");
    co_await instant("child");
    log.push_back("parent after");
  }
  Routine nested() {
    log.push_back("outer");
    co_await parentOf(1);
    log.push_back("outer after");
  }
  Routine awaiting(RoutineHandle other) {
    log.push_back("waiting");
    co_await other;
    // The frame number in the entry pins down when the waiter was resumed, not just that it was.
    log.push_back("other ended at " + std::to_string(Engine::get().frameCount()));
  }
  // Changes a component it does not own: a plain pointer, safe because a destroyed target ends it.
  Routine animate(Host* target) {
    for (;;) {
      // Touches the target first thing on every resume, so a single resume after the target is
      // freed would use dead memory.
      ++target->ticks;
      co_await NextFrame{};
    }
  }
};

class RoutineHandles : public ::testing::Test {
 protected:
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.frame(kFrame);
  }
  // Must stay ahead of obj and host: members are initialised in the order they are declared, and
  // both of those are made through the engine.
  Engine engine;
  Object* obj = engine.createObject("host");
  Host* host = obj->addComponent<Host>();
};

using Log = std::vector<std::string>;

// ---------------------------------------------------------------- cancel

TEST_F(RoutineHandles, RunningUntilItEnds) {
  // The body runs up to its first wait inside startRoutine, so t0 is logged before any frame.
  RoutineHandle h = host->startRoutine(host->ticking(2, "t"));
  EXPECT_TRUE(h.running());
  frames(1);
  EXPECT_TRUE(h.running());
  frames(1);
  EXPECT_FALSE(h.running());
  EXPECT_EQ(host->log, (Log{"t0", "t1", "t done"}));
  h.cancel();  // after its end: nothing happens
  EXPECT_EQ(engine.routineCount(), 0u);
}

TEST_F(RoutineHandles, CancelMidWaitEndsItWithoutRunningTheRest) {
  RoutineHandle h = host->startRoutine(host->ticking(5, "t"));
  frames(1);
  h.cancel();
  EXPECT_FALSE(h.running());
  frames(5);
  EXPECT_EQ(host->log, (Log{"t0", "t1"}));
  EXPECT_EQ(engine.routineCount(), 0u);
}

TEST_F(RoutineHandles, CancelOneLeavesTheOthers) {
  RoutineHandle a = host->startRoutine(host->ticking(3, "a"));
  RoutineHandle b = host->startRoutine(host->ticking(3, "b"));
  a.cancel();
  // One frame more than b needs: b0 comes at the start, b1 and b2 in the next two frames and the
  // end in the third.
  frames(4);
  EXPECT_FALSE(b.running());
  EXPECT_EQ(host->log, (Log{"a0", "b0", "b1", "b2", "b done"}));
}

TEST_F(RoutineHandles, AHandleNeverStartedOrRefusedIsNotRunning) {
  RoutineHandle none;
  EXPECT_FALSE(none.running());
  none.cancel();
  // An inactive owner cannot start a routine. Ticks staying at 0 shows that not even the part
  // before the first wait ran.
  obj->setActive(false);
  RoutineHandle refused = host->startRoutine(host->forever());
  EXPECT_FALSE(refused.running());
  EXPECT_EQ(host->ticks, 0);
}

TEST_F(RoutineHandles, ARoutineThatEndsBeforeItsFirstWaitIsNotRunning) {
  RoutineHandle h = host->startRoutine(host->instant("x"));
  EXPECT_FALSE(h.running());
  EXPECT_EQ(host->log, (Log{"x"}));
}

TEST_F(RoutineHandles, SafeAfterTheOwnerIsDestroyedAndFreed) {
  RoutineHandle h = host->startRoutine(host->forever());
  obj->destroy();
  frames(1);  // freed at the end of this frame
  EXPECT_FALSE(h.running());
  h.cancel();
  EXPECT_EQ(engine.routineCount(), 0u);
}

TEST_F(RoutineHandles, CancellingItselfFromItsOwnBodyEndsItThere) {
  RoutineHandle self;
  bool after = false;
  // The lambda takes pointers as parameters and captures nothing: parameters are kept with the
  // suspended coroutine, while captures would die with the temporary lambda.
  self = host->startRoutine([](RoutineHandle* me, bool* afterFlag) -> Routine {
    // This wait is needed because self is assigned only after startRoutine returns; without it the
    // body would cancel an empty handle.
    co_await NextFrame{};
    me->cancel();
    co_await NextFrame{};
    *afterFlag = true;
  }(&self, &after));
  frames(3);
  EXPECT_FALSE(after);
  EXPECT_FALSE(self.running());
  EXPECT_EQ(engine.routineCount(), 0u);
}

TEST(RoutineHandle, FromAnEngineThatIsGoneIsNotRunning) {
  RoutineHandle h;
  {
    Engine first;
    Host* host = first.createObject("h")->addComponent<Host>();
    h = host->startRoutine(host->forever());
    EXPECT_TRUE(h.running());
  }
  Engine second;
  Host* other = second.createObject("h")->addComponent<Host>();
  other->startRoutine(other->forever());  // may reuse the same id in this engine
  // The old handle must not be taken for the new engine's routine even if the ids match, and
  // cancelling it must leave that routine running, hence the count of 1.
  EXPECT_FALSE(h.running());
  h.cancel();
  EXPECT_EQ(second.routineCount(), 1u);
}

// ---------------------------------------------------------------- child routines

TEST_F(RoutineHandles, AChildRunsAtOnceAndItsParentResumesInTheStepItEnds) {
  // The child's first step belongs to the start, its second to frame 1, and its end to frame 2,
  // where the parent goes on without losing a frame. The parent's own wait then ends in frame 3.
  host->startRoutine(host->parentOf(2));
  EXPECT_EQ(host->log, (Log{"parent before", "child0"}));
  frames(1);
  EXPECT_EQ(host->log, (Log{"parent before", "child0", "child1"}));
  frames(1);
  EXPECT_EQ(host->log, (Log{"parent before", "child0", "child1", "child done", "parent after"}));
  frames(1);
  EXPECT_EQ(host->log.back(), "parent end");
  EXPECT_EQ(engine.routineCount(), 0u);
}

TEST_F(RoutineHandles, AChildThatEndsAtOnceDoesNotSuspendItsParent) {
  RoutineHandle h = host->startRoutine(host->parentOfInstant());
  EXPECT_EQ(host->log, (Log{"parent before", "child", "parent after"}));
  EXPECT_FALSE(h.running());
}

TEST_F(RoutineHandles, ChildrenNest) {
  host->startRoutine(host->nested());
  // Frame 1 ends the child, frame 2 ends the middle routine and with it the outer one, so the
  // third frame is spare.
  frames(3);
  EXPECT_EQ(host->log, (Log{"outer", "parent before", "child0", "child done", "parent after", "parent end",
                            "outer after"}));
}

TEST_F(RoutineHandles, ChildWaitsAreTheChildsOwn) {
  host->startRoutine([](Host* h) -> Routine {
    co_await [](Host* hh) -> Routine {
      // Only the inner routine waits, for half a second that ends in frame 30. The parent goes on
      // in that same frame.
      co_await WaitForSeconds(0.5);
      hh->log.push_back("child woke at " + std::to_string(Engine::get().frameCount()));
    }(h);
    h->log.push_back("parent at " + std::to_string(Engine::get().frameCount()));
  }(host));
  frames(40);
  EXPECT_EQ(host->log, (Log{"child woke at 30", "parent at 30"}));
}

TEST_F(RoutineHandles, CancellingTheParentDestroysTheChild) {
  RoutineHandle h = host->startRoutine(host->parentOf(5));
  frames(1);
  // Only the parent has a handle, yet the child must stop as well: child2 would have been logged
  // in the next frame.
  h.cancel();
  frames(6);
  EXPECT_EQ(host->log, (Log{"parent before", "child0", "child1"}));
}

TEST_F(RoutineHandles, HidingTheOwnerEndsParentAndChild) {
  host->startRoutine(host->parentOf(5));
  frames(1);
  obj->setActive(false);
  // Shown again before any frame passes, so the routines must end at the moment of hiding, and
  // showing the owner does not bring them back.
  obj->setActive(true);
  frames(6);
  EXPECT_EQ(host->log, (Log{"parent before", "child0", "child1"}));
  EXPECT_EQ(engine.routineCount(), 0u);
}

TEST_F(RoutineHandles, AwaitingAHandleResumesAfterThatRoutineEnded) {
  RoutineHandle other = host->startRoutine(host->ticking(2, "o"));
  host->startRoutine(host->awaiting(other));
  // The awaited routine ends in frame 2 and the waiter resumes within that frame; the third is
  // spare.
  frames(3);
  EXPECT_EQ(host->log, (Log{"o0", "waiting", "o1", "o done", "other ended at 2"}));
}

TEST_F(RoutineHandles, AwaitingAHandleThatAlreadyEndedGoesOnAtOnce) {
  RoutineHandle other = host->startRoutine(host->instant("o"));
  host->startRoutine(host->awaiting(other));
  EXPECT_EQ(host->log, (Log{"o", "waiting", "other ended at 0"}));
}

TEST_F(RoutineHandles, AwaitingACancelledRoutineResumes) {
  RoutineHandle other = host->startRoutine(host->forever());
  host->startRoutine(host->awaiting(other));
  frames(2);
  // Cancelled between frames 2 and 3. The waiter is not resumed inside cancel but in the next
  // frame, so it reports 3.
  other.cancel();
  frames(1);
  EXPECT_EQ(host->log.back(), "other ended at 3");
}

// ---------------------------------------------------------------- waiting for a game time

class Stepper : public Component {
 public:
  const char* typeName() const override { return "Stepper"; }
  std::vector<std::string> log;
  void note(const std::string& what) { log.push_back(what + "@" + std::to_string(Engine::get().frameCount())); }
  void byCall() { note("call"); }
  // The waits are for absolute game times, so the caller passes the time to count from.
  Routine steps(double from) {
    co_await WaitUntilGameTime(from + 0.03);
    note("a");
    co_await WaitUntilGameTime(from + 0.03);  // already due: no frame passes
    note("b");
    co_await WaitUntilGameTime(from + 0.06);
    note("c");
  }
};

TEST(WaitUntilGameTime, WakesInTheFrameADelayedCallDueThenRunsAndDoesNotWaitWhenDue) {
  Engine engine;
  engine.timeScale = 0.1f;
  // One frame first, so game time is no longer zero and a wait that mistook its absolute time for
  // a duration would wake late.
  engine.frame(kFrame);
  auto* s = engine.createObject("s")->addComponent<Stepper>();
  // The delay is relative to now, while the routine below gets the current time added to the same
  // 0.03, so both fall due together. The last step, at 0.06, is 36 frames after frame 1, hence 37.
  s->invoke(&Stepper::byCall, 0.03);
  s->startRoutine(s->steps(engine.time));
  for (int i = 0; i < 60; ++i) engine.frame(kFrame);
  // 0.03 game s at a tenth of the speed is 18 frames after frame 1; the call runs first, as the
  // frame's delayed calls come before its routines.
  EXPECT_EQ(s->log, (Log{"call@19", "a@19", "b@19", "c@37"}));
}

// ---------------------------------------------------------------- owned by another behaviour

class ForeignOwner : public RoutineHandles {
 protected:
  // A separate object from the owner's, so hiding or destroying one leaves the other as it was.
  Object* targetObj = engine.createObject("target");
  Host* target = targetObj->addComponent<Host>();
};

TEST_F(ForeignOwner, HidingTheTargetDoesNotEndIt) {
  RoutineHandle h = target->startRoutineOwnedBy(*host, host->animate(target));
  targetObj->setActive(false);
  frames(3);
  EXPECT_TRUE(h.running());
  // One tick at the start and one for each of the three frames: a hidden target is still animated
  // as long as the owner is active.
  EXPECT_EQ(target->ticks, 4);
}

TEST_F(ForeignOwner, HidingTheOwnerEndsIt) {
  RoutineHandle h = target->startRoutineOwnedBy(*host, host->animate(target));
  frames(1);
  obj->setActive(false);
  frames(3);
  EXPECT_FALSE(h.running());
  // The start and the single frame before hiding give 2; the later frames add nothing although the
  // target is still active.
  EXPECT_EQ(target->ticks, 2);
}

TEST_F(ForeignOwner, DestroyingTheTargetEndsItBeforeItTouchesTheTarget) {
  RoutineHandle h = target->startRoutineOwnedBy(*host, host->animate(target));
  frames(1);
  // The owner stays alive and active here, so it is the loss of the target alone that has to end
  // the routine.
  targetObj->destroy();
  frames(3);  // the target is freed at the end of the first of these; animate must not run again
  EXPECT_FALSE(h.running());
  EXPECT_EQ(engine.routineCount(), 0u);
}

TEST_F(ForeignOwner, StartingOnAHiddenOwnerIsRefused) {
  obj->setActive(false);
  // The owner's state decides, not the target's: the target is active, yet the body does not run
  // even once.
  RoutineHandle h = target->startRoutineOwnedBy(*host, host->animate(target));
  EXPECT_FALSE(h.running());
  EXPECT_EQ(target->ticks, 0);
}

}  // namespace
