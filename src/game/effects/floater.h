#pragma once
// Bobs its object up and down around the height it had at start, with a period of 2 pi game
// seconds. Only the local y is written, so another motion in x or z is left alone. With reduced
// motion (Preferences) it stays at that height.
//
// Scene: on menu decorations. floatStrength is in the object's local units, which are world units
// for an object under an unscaled parent: 0.08 is a gentle bob, the default 30 is far too much.
#include "engine/core/Component.h"

namespace game {

class floater : public eng::Component {
 public:
  static constexpr const char* kTypeName = "floater";
  const char* typeName() const override { return kTypeName; }

  float floatStrength = 30;  // amplitude, local units
  float originalY = 0;       // local y at start

  void start() override;
  void update() override;
  void reflect(eng::Reflector& r) override;
};

}  // namespace game
