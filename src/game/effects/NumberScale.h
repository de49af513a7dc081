#pragma once
// Draws a ball's number larger when the player has asked for larger numbers (Preferences): each
// time its object is shown, its scale becomes the one it was built with, times kLarger if asked
// for. The ball's own rules size the label's rectangle and font; this only scales the holder, so
// those rules and the label's place on the ball stay as they are.
//
// Scene: on a label holder (a falling ball's child 0, the main ball's value label).
#include "engine/Component.h"
#include "engine/Math.h"

namespace game {

class NumberScale : public eng::Component {
 public:
  static constexpr const char* kTypeName = "NumberScale";
  const char* typeName() const override { return kTypeName; }

  static constexpr float kLarger = 1.3f;

  void awake() override;
  void onEnable() override;

 private:
  eng::Vec3 built_{1, 1, 1};
};

}  // namespace game
