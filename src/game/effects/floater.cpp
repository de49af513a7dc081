/*
 * Each frame sets the local y to the height stored at start plus floatStrength times the sine of
 * the game time, so objects with the same strength bob in step.
 */
#include "game/effects/floater.h"

#include <cmath>

#include "engine/core/Object.h"
#include "engine/time/Time.h"
#include "game/screens/Preferences.h"

namespace game {

void floater::start() { originalY = obj().localPosition.y; }

void floater::update() {
  // With reduced motion it rests where it started.
  const float bob = Preferences::get().reduceMotion ? 0.0f : static_cast<float>(std::sin(eng::Time::time()));
  obj().localPosition.y = originalY + floatStrength * bob;
}

void floater::reflect(eng::Reflector& r) {
  r.field("floatStrength", floatStrength);
  r.field("originalY", originalY);
}

}  // namespace game
