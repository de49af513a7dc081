#pragma once
// Sends its object sliding at a constant vertical speed under the physics engine, from its start.
//
// Scene: on an object with a Rigidbody2D (kinematic is enough); without one it does nothing.
#include "engine/core/Component.h"
#include "engine/physics/Physics2D.h"

namespace game {

class ScrollerObject : public eng::Component {
 public:
  static constexpr const char* kTypeName = "ScrollerObject";
  const char* typeName() const override { return kTypeName; }

  float scrollSpeed = -1.5f;         // world units per second, up positive
  eng::Rigidbody2D* rb2d = nullptr;  // the object's own body, found at start

  void start() override;
  void reflect(eng::Reflector& r) override;
};

}  // namespace game
