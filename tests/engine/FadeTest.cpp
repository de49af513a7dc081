// Panel fades: their rate, their clock, their end, and a newer fade superseding an older one.
#include <gtest/gtest.h>

#include "Journal.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/core/Engine.h"
#include "engine/time/Fade.h"

using namespace eng;
using enginetest::kFrame;

namespace {

class Panel : public Component {
 public:
  const char* typeName() const override { return "Panel"; }
  long endedAt = -1;
  Routine fadeThenNote(CanvasGroup* g, float to, float seconds, FadeClock clock) {
    co_await fade(g, to, seconds, clock);
    endedAt = Engine::get().frameCount();
  }
};

class Fades : public ::testing::Test {
 protected:
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.frame(kFrame);
  }
  Engine engine;
  Object* obj = engine.createObject("panel");
  Panel* panel = obj->addComponent<Panel>();
  CanvasGroup* group = obj->addComponent<CanvasGroup>();
};

struct FadeCase {
  const char* name;
  float from, to, seconds;
  float speed;
  FadeClock clock;
  long endFrame;  // the frame the awaiting routine goes on; -1: not within 200 frames
};

class FadeTimes : public Fades, public ::testing::WithParamInterface<FadeCase> {};

// One step of dt/seconds per frame, the first at once with the frame step of the frame it starts in
// (here the first frame has run, so that step is 1/60 s of game time times the speed).
TEST_P(FadeTimes, EndsOnTheFrameAfterAlphaPassesItsTarget) {
  const FadeCase& c = GetParam();
  engine.timeScale = c.speed;
  frames(1);
  group->alpha = c.from;
  panel->startRoutine(panel->fadeThenNote(group, c.to, c.seconds, c.clock));
  for (int i = 0; i < 200 && panel->endedAt < 0; ++i) engine.frame(kFrame);
  EXPECT_EQ(panel->endedAt, c.endFrame);
  if (c.endFrame == 1) {
    EXPECT_EQ(group->alpha, c.from) << "already at or past its target: left as it is";
  } else if (c.endFrame >= 0) {
    EXPECT_TRUE(c.to >= 0.5f ? group->alpha >= c.to : group->alpha <= c.to) << group->alpha;
  }
}

// At 1 alpha per 0.5 s a step is 1/30 at full speed: 0.95 takes 29 steps (the 29th on frame 29) and
// the awaiting routine goes on at frame 30; at half speed 0.94 takes 57 steps of 1/60. Targets sit
// between steps so rounding cannot move them.
INSTANTIATE_TEST_SUITE_P(
    Clocks, FadeTimes,
    ::testing::Values(FadeCase{"InGameTime", 0.f, 0.95f, 0.5f, 1.f, FadeClock::Game, 30},
                      FadeCase{"OutGameTime", 1.f, 0.05f, 0.5f, 1.f, FadeClock::Game, 30},
                      FadeCase{"ToAThreshold", 0.f, 0.62f, 0.5f, 1.f, FadeClock::Game, 20},
                      FadeCase{"GameTimeAtHalfSpeed", 0.f, 0.94f, 0.5f, 0.5f, FadeClock::Game, 58},
                      FadeCase{"GameTimeFrozen", 0.f, 0.95f, 0.5f, 0.f, FadeClock::Game, -1},
                      FadeCase{"RealTimeFrozen", 0.f, 0.95f, 0.5f, 0.f, FadeClock::Real, 30},
                      FadeCase{"AlreadyThere", 0.9f, 0.9f, 0.5f, 1.f, FadeClock::Game, 1},
                      FadeCase{"InPastItsTarget", 0.95f, 0.9f, 0.5f, 1.f, FadeClock::Game, 1},
                      FadeCase{"OutPastItsTarget", 0.05f, 0.1f, 0.5f, 1.f, FadeClock::Game, 1}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(Fades, ANewerFadeReplacesTheOlderFromWhereItIs) {
  frames(1);
  group->alpha = 0;
  RoutineHandle fading;
  panel->replaceRoutine(fading, fade(group, 1.f, 0.5f));
  const RoutineHandle in = fading;
  frames(10);
  const float mid = group->alpha;
  EXPECT_NEAR(mid, 11.f / 30.f, 1e-5f);
  panel->replaceRoutine(fading, fade(group, 0.05f, 0.5f));
  EXPECT_FALSE(in.running());
  EXPECT_TRUE(fading.running());
  frames(10);  // 10 steps down from 11/30 (the first at once): the fade-in no longer pushes back
  EXPECT_FALSE(fading.running());
  EXPECT_NEAR(group->alpha, 1.f / 30.f, 1e-5f);
}

TEST_F(Fades, ANullOrDestroyedGroupEndsIt) {
  panel->startRoutine(panel->fadeThenNote(nullptr, 1.f, 0.5f, FadeClock::Game));
  EXPECT_EQ(panel->endedAt, 0);

  Object* other = engine.createObject("other");
  auto* g = other->addComponent<CanvasGroup>();
  g->alpha = 0;
  panel->endedAt = -1;
  panel->startRoutine(panel->fadeThenNote(g, 1.f, 0.5f, FadeClock::Game));
  frames(2);
  other->destroy();
  frames(3);
  EXPECT_EQ(panel->endedAt, 3);
}

}  // namespace
