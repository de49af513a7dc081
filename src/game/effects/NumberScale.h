#pragma once
// Draws a ball's number larger when the player has asked for larger numbers (Preferences): each
// time its object is shown, its scale becomes the one it was built with, times kLarger if asked
// for. The ball's own rules size the label's rectangle and font; this only scales the holder, so
// those rules and the label's place on the ball stay as they are. It also gives the number a
// floor: however small the ball, the renderer draws it at least kMinHeightShare of the screen high.
//
// Scene: on a label holder (a falling ball's child 0, the main ball's value label).
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace game {

class NumberScale : public eng::Component {
 public:
  static constexpr const char* kTypeName = "NumberScale";
  const char* typeName() const override { return kTypeName; }

  static constexpr float kLarger = 1.3f;
  // The least height of the number's glyphs, as a share of the screen's height (a floor the
  // renderer applies; the label's data stay).
  static constexpr float kMinHeightShare = 0.03f;

  void awake() override;
  void onEnable() override;

 private:
  eng::Vec3 built_{1, 1, 1};
};

}  // namespace game
