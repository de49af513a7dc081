#include "game/screens/TimedPlayTimer.h"

#include <cmath>
#include <cstdio>

#include "engine/core/Object.h"
#include "game/screens/AppFocus.h"
#include "game/mainball/MainBallMovement.h"

namespace game {

std::string TimedPlayTimer::format(int m, int s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d", m, s);
  return buf;
}

void TimedPlayTimer::start() { time = timeAmt; }

void TimedPlayTimer::update() {
  if (!(time > 0)) {
    // Repeats every frame until the scene is left.
    endRun();
    return;
  }
  time -= AppFocus::delta();
  int whole = static_cast<int>(time);  // toward zero
  minutes = whole / 60;
  secs = whole % 60;
  if (timeText) timeText->text = format(minutes, secs);
  if (std::ceil(time) <= 0) endRun();
}

void TimedPlayTimer::endRun() {
  if (!mbm) return;
  // Leaving the run destroys the main ball (at the end of the frame); until then it is only marked.
  if (mbm->object() == nullptr || mbm->obj().isDestroyed()) return;
  mbm->timedGameOver();
}

void TimedPlayTimer::reflect(eng::Reflector& r) {
  r.field("timeAmt", timeAmt);
  r.field("time", time);
  r.field("minutes", minutes);
  r.field("secs", secs);
}

}  // namespace game
