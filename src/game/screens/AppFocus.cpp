/*
 * Holds one process-wide flag that decides whether delta passes on the engine's frame step.
 */
#include "game/screens/AppFocus.h"

#include "engine/ui/Input.h"
#include "engine/time/Time.h"

namespace game {

namespace {
bool gFocused = true;
}  // namespace

bool AppFocus::focused() { return gFocused; }

void AppFocus::setFocused(bool on) { gFocused = on; }

float AppFocus::delta() {
  // Tested first, so the frame of the press already counts.
  if (!gFocused && eng::Input::get().pointerPressed()) gFocused = true;
  return gFocused ? eng::Time::delta() : 0.0f;
}

}  // namespace game
