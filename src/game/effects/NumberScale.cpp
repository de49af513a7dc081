#include "game/effects/NumberScale.h"

#include "engine/core/Object.h"
#include "engine/render/Text.h"
#include "game/screens/Preferences.h"

namespace game {

void NumberScale::awake() { built_ = obj().localScale; }

void NumberScale::onEnable() {
  const float k = Preferences::get().largeNumbers ? kLarger : 1.0f;
  obj().localScale = {built_.x * k, built_.y * k, built_.z};
  // A ball's number reads at every size: never under kMinHeightShare of the screen's height.
  for (const auto& child : obj().children())
    if (auto* t = child->getComponent<eng::Text>()) t->minHeightShare = kMinHeightShare;
}

}  // namespace game
