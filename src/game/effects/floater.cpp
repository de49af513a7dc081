#include "game/effects/floater.h"

#include <cmath>

#include "engine/Object.h"
#include "engine/Time.h"

namespace game {

void floater::start() { originalY = obj().localPosition.y; }

void floater::update() {
  obj().localPosition.y = originalY + floatStrength * static_cast<float>(std::sin(eng::Time::time()));
}

void floater::reflect(eng::Reflector& r) {
  r.field("floatStrength", floatStrength);
  r.field("originalY", originalY);
}

}  // namespace game
