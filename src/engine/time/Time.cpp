/*
 * Reads and sets the clock values kept on the current engine; with no engine, readers return 0, or
 * 1 for the time scale.
 */
#include "engine/time/Time.h"

#include "engine/core/Engine.h"

namespace eng {

float Time::delta() { return Engine::current() ? Engine::current()->delta : 0.0f; }
float Time::unscaledDelta() { return Engine::current() ? Engine::current()->unscaledDelta : 0.0f; }
double Time::time() { return Engine::current() ? Engine::current()->time : 0.0; }
double Time::realTime() { return Engine::current() ? Engine::current()->realTime : 0.0; }
float Time::timeScale() { return Engine::current() ? Engine::current()->timeScale : 1.0f; }
// A negative speed is stored as 0; without an engine nothing is stored.
void Time::setTimeScale(float s) {
  if (Engine::current()) Engine::current()->timeScale = s < 0 ? 0 : s;
}
long Time::frameCount() { return Engine::current() ? Engine::current()->frameCount() : 0; }

}  // namespace eng
