// Delayed calls named by member pointer: timing, repetition, cancelling, and the name they still
// answer to through reflect (the runners' `call`, isInvoking and cancelInvoke by name).
#include <gtest/gtest.h>

#include "Journal.h"
#include "engine/core/Engine.h"

using namespace eng;
using enginetest::kFrame;

namespace {

class Clock : public Component {
 public:
  const char* typeName() const override { return "Clock"; }
  int rings = 0;
  int chimes = 0;
  // Starts at -1, the same value DelayCase uses for a call that never comes, so both can be
  // compared directly.
  long rangAt = -1;
  void ring() {
    ++rings;
    rangAt = Engine::get().frameCount();
  }
  void chime() { ++chimes; }
  // Left out of reflect on purpose, to stand for a member without a registered name. It shares the
  // counter with chime.
  void unnamed() { ++chimes; }
  void reflect(Reflector& r) override {
    r.op0("ring", this, &Clock::ring);
    r.op0("chime", this, &Clock::chime);
  }
};

class TypedInvoke : public ::testing::Test {
 protected:
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.frame(kFrame);
  }
  Engine engine;
  // Initialised from engine, so it must stay declared after it.
  Clock* clock = engine.createObject("clock")->addComponent<Clock>();
};

struct DelayCase {
  const char* name;
  double delay;
  float speed;
  // Counted from 1 for the first frame run after the call is scheduled.
  long frame;  // -1: not within 120 frames
};

class TypedInvokeDelays : public TypedInvoke, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(TypedInvokeDelays, FiresAtItsDelayInGameTime) {
  const DelayCase& c = GetParam();
  // Set before the frames run, since the delay is counted in game time.
  engine.timeScale = c.speed;
  clock->invoke(&Clock::ring, c.delay);
  frames(120);
  EXPECT_EQ(clock->rangAt, c.frame);
  EXPECT_EQ(clock->rings, c.frame < 0 ? 0 : 1);
}

// A delay of 0 waits for the first frame. 0.5 s is 30 frames at full speed and 60 at half speed,
// and at speed 0 even 0.1 s never passes.
INSTANTIATE_TEST_SUITE_P(Speeds, TypedInvokeDelays,
                         ::testing::Values(DelayCase{"Now", 0, 1.f, 1}, DelayCase{"HalfSecond", 0.5, 1.f, 30},
                                           DelayCase{"HalfSpeed", 0.5, 0.5f, 60}, DelayCase{"Frozen", 0.1, 0.f, -1}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(TypedInvoke, RepeatsAtItsIntervalUntilCancelled) {
  clock->invokeRepeating(&Clock::chime, 0.5, 0.25);
  EXPECT_TRUE(clock->isInvoking(&Clock::chime));
  EXPECT_FALSE(clock->isInvoking(&Clock::ring));
  frames(120);  // at 0.5, 0.75, ... 2.0
  EXPECT_EQ(clock->chimes, 7);
  clock->cancelInvoke(&Clock::chime);
  EXPECT_FALSE(clock->isInvoking(&Clock::chime));
  // Another second would have held four more chimes.
  frames(60);
  EXPECT_EQ(clock->chimes, 7);
}

TEST_F(TypedInvoke, CancelTypedLeavesTheOtherOperations) {
  clock->invoke(&Clock::ring, 0.1);
  clock->invoke(&Clock::chime, 0.1);
  clock->cancelInvoke(&Clock::chime);
  // 12 frames are 0.2 s, twice the delay, so a call that was not cancelled has had its turn.
  frames(12);
  EXPECT_EQ(clock->rings, 1);
  EXPECT_EQ(clock->chimes, 0);
}

TEST_F(TypedInvoke, AnswersByTheNameItsOperationIsRegisteredUnder) {
  clock->invoke(&Clock::ring, 1);
  clock->invoke(&Clock::unnamed, 1);
  EXPECT_TRUE(clock->isInvoking("ring"));
  // The pending call to unnamed must not be reported as chime.
  EXPECT_FALSE(clock->isInvoking("chime"));
  clock->cancelInvoke("ring");
  EXPECT_FALSE(clock->isInvoking("ring"));
  EXPECT_TRUE(clock->isInvoking(&Clock::unnamed)) << "an unregistered member still runs, it has no name";
  frames(90);
  EXPECT_EQ(clock->rings, 0);
  // This one chime comes from unnamed, which cancelling by name did not touch.
  EXPECT_EQ(clock->chimes, 1);
}

// One call is made by member and one by name, and cancelInvoke without arguments must drop both.
TEST_F(TypedInvoke, CancelAllIncludesTypedCalls) {
  clock->invoke(&Clock::ring, 0.1);
  clock->invoke("chime", 0.1);
  clock->cancelInvoke();
  frames(12);
  EXPECT_EQ(clock->rings + clock->chimes, 0);
}

TEST_F(TypedInvoke, SurvivesHidingAndLapsesWithItsObject) {
  clock->invoke(&Clock::ring, 0.2);
  clock->object()->setActive(false);
  // 0.2 s is 12 frames; hiding the object does not hold the call back.
  frames(13);
  EXPECT_EQ(clock->rings, 1);

  // Copied now, because clock must not be read once its object has been destroyed.
  int before = clock->rings;
  // A reference that turns false when its component goes, which the raw pointer cannot show.
  auto ref = clock->refAs<Clock>();
  clock->invoke(&Clock::ring, 0.2);
  clock->object()->destroy();
  frames(30);
  EXPECT_FALSE(ref);
  EXPECT_EQ(before, 1);  // and nothing ran on the freed behaviour (the sanitizer build would say)
}

TEST_F(TypedInvoke, TheRegisteredNameStillCallsItThroughReflect) {
  // Runs the operation at once, with no frame in between.
  EXPECT_TRUE(callOp(*clock, "ring"));
  EXPECT_EQ(clock->rings, 1);
  EXPECT_EQ(opNameOf(*clock, MethodKey::of(&Clock::chime)), "chime");
  // A member that reflect does not register gives an empty name, not an error.
  EXPECT_EQ(opNameOf(*clock, MethodKey::of(&Clock::unnamed)), "");
}

TEST_F(TypedInvoke, InterleavesWithNamedCallsByDueTimeThenOrderScheduled) {
  std::vector<std::string> order;
  engine.after(clock, 0.1, [&] { order.push_back("after"); });
  clock->invoke(&Clock::ring, 0.1);
  // Scheduled last but due first, so it has to come before "after" in the list.
  engine.after(clock, 0.05, [&] { order.push_back("early"); });
  frames(1);
  frames(10);
  ASSERT_EQ(clock->rings, 1);
  // ring notes its frame instead of writing to the list, so that number is added afterwards: 0.1 s
  // is frame 6.
  order.push_back(std::to_string(clock->rangAt));
  EXPECT_EQ(order, (std::vector<std::string>{"early", "after", "6"}));
}

}  // namespace
