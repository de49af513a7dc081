#include "game/effects/FadeAndDestroy.h"

#include "engine/render/Image.h"
#include "engine/core/Object.h"
#include "engine/time/Time.h"

namespace game {

void FadeAndDestroy::update() {
  age += eng::Time::delta();
  // Age 0.065 of 0.13 gives alpha 0.5. A lifetime of zero or less skips the division and, from age
  // 0, ends on the first update.
  float left = lifetime > 0 ? 1 - age / lifetime : 0;
  if (auto* img = obj().getComponent<eng::Image>()) img->color.a = left > 0 ? left : 0;
  if (age >= lifetime) obj().destroy();
}

void FadeAndDestroy::reflect(eng::Reflector& r) {
  r.field("lifetime", lifetime);
  r.field("age", age);
}

}  // namespace game
