#include "game/effects/NumberScale.h"

#include "engine/Object.h"
#include "game/screens/Preferences.h"

namespace game {

void NumberScale::awake() { built_ = obj().localScale; }

void NumberScale::onEnable() {
  const float k = Preferences::get().largeNumbers ? kLarger : 1.0f;
  obj().localScale = {built_.x * k, built_.y * k, built_.z};
}

}  // namespace game
