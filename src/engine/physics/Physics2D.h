#pragma once
// Circle colliders and rigid bodies over Box2D 2.4. The physics module reads placements from the
// objects before each step (the game moves bodies by setting positions), steps Box2D, queues new
// contacts during the step and dispatches them after it: onCollisionEnter reaches the behaviours on
// both objects, once per new contact between two non-trigger colliders. A trigger reports nothing.
#include "engine/core/Component.h"

namespace eng {

class CircleCollider2D : public Component {
 public:
  const char* typeName() const override { return "CircleCollider2D"; }
  // Canvas units, like the layout rectangle, scaled by the object's world scale.
  float radius = 50;
  Vec2 offset;
  bool isTrigger = false;
  void reflect(Reflector& r) override {
    r.field("radius", radius);
    r.field("offset", offset);
    r.field("isTrigger", isTrigger);
  }
};

enum class BodyType { Dynamic, Kinematic, Static };

class Rigidbody2D : public Component {
 public:
  const char* typeName() const override { return "Rigidbody2D"; }
  BodyType bodyType = BodyType::Kinematic;
  float gravityScale = 0;
  bool neverSleep = true;
  // World units per second; a body with a velocity moves under the physics step.
  Vec2 velocity;
};

}  // namespace eng
