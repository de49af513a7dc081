/*
 * Moves a canvas group's alpha by elapsed time, either one step per call or as a routine that
 * repeats that step each frame until it answers false.
 */
#include "engine/time/Fade.h"

#include "engine/ui/CanvasGroup.h"
#include "engine/core/Object.h"
#include "engine/time/Time.h"

namespace eng {

bool fadeStep(CanvasGroup* g, float to, float secondsPerUnit, FadeClock clock) {
  // A zero or negative duration ends the fade with alpha untouched, which also keeps the divisions
  // below from dividing by zero.
  if (!g || secondsPerUnit <= 0) return false;
  const bool up = to >= 0.5f;
  if (up ? g->alpha >= to : g->alpha <= to) return false;
  const float dt = clock == FadeClock::Game ? Time::delta() : Time::unscaledDelta();
  if (up)
    g->alpha += dt / secondsPerUnit;
  else
    g->alpha -= dt / secondsPerUnit;
  return true;
}

Routine fade(CanvasGroup* group, float to, float secondsPerUnit, FadeClock clock) {
  if (!group) co_return;
  const Ref<CanvasGroup> g = group->refAs<CanvasGroup>();
  while (g && !g->object()->isDestroyed() && fadeStep(g.get(), to, secondsPerUnit, clock)) co_await NextFrame{};
}

}  // namespace eng
