#pragma once
// Fades its object's picture out over a number of game seconds, then destroys the object.
// Used by one-off effects (the end-of-life burst) that nothing else removes.
#include "engine/core/Component.h"

namespace game {

class FadeAndDestroy : public eng::Component {
 public:
  static constexpr const char* kTypeName = "FadeAndDestroy";
  const char* typeName() const override { return kTypeName; }
  float lifetime = 0.13f;  // game seconds
  float age = 0;
  void update() override;
  void reflect(eng::Reflector& r) override;
};

}  // namespace game
