#pragma once
// The physics module: circle colliders over a Box2D 2.4 world with zero gravity.
//
// Each fixed step (60 per game second) it
//   1. syncs bodies with the scene: one body per object that carries a CircleCollider2D or a
//      Rigidbody2D, one fixture per enabled collider. A body is disabled while its object is hidden
//      or it has neither an enabled collider nor a rigid body, and freed when its object is destroyed.
//      Only bodies of objects in the scene are visited: the engine's set of colliders and rigid
//      bodies in the scene says when that changes, so a hidden or pooled ball costs a step nothing;
//   2. places every body where its object is (world position, rotation about z). The objects are the
//      authority: the game moves bodies by setting positions each frame;
//   3. steps the world, recording new contacts only;
//   4. writes back the positions of dynamic and kinematic bodies that have a velocity
//      (Rigidbody2D::velocity, world units per second); every other body was only a copy of its
//      object and is not written back, so a push from the solver never moves an object;
//   5. dispatches the recorded contacts in the order Box2D found them: onCollisionEnter on every
//      active, enabled component of both objects (the object whose body was made first hears
//      first), unless either collider is a trigger or either object is gone or hidden by then. A
//      side hidden by the other side's callback hears nothing of that contact.
//
// Body types come from the object's Rigidbody2D: Dynamic (never sleeps unless told otherwise),
// Kinematic, Static (only a Rigidbody2D on the collider's own object counts; there are no compound
// bodies); an object without one gets a kinematic body, which is how a collider with no
// rigid body behaves (it touches dynamic bodies only). Box2D reports no contact between two
// non-dynamic bodies, so two kinematic balls pass through each other silently; the main ball is
// dynamic and the falling balls kinematic, and that pair is reported.
//
// Units: world units (192 canvas units each). A collider's radius and offset are canvas units scaled
// by the object's world scale (the larger of x and y for the radius).
//
// Forbidden: calling step() from inside a contact callback; the module refuses (logs and returns).
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Math.h"
#include "engine/physics/Physics2D.h"
#include "engine/core/Ref.h"

class b2World;
class b2Body;
class b2Fixture;

namespace eng {

class Physics : public System {
 public:
  Physics();
  // Removes itself from the live engine's systems, so a module may die before its engine.
  ~Physics() override;
  Physics(const Physics&) = delete;
  Physics& operator=(const Physics&) = delete;

  // The live module (the most recent one constructed and not yet destroyed), or null.
  static Physics* live();

  void fixedStep(float dt) override;
  void objectDestroyed(Object* o) override;
  void sceneUnloaded() override;

  // One full step (sync, Box2D step, write-back, dispatch) of dt game seconds.
  void step(float dt);

  // True while Box2D is stepping (contacts are being recorded, game code must not run).
  bool stepping() const { return stepping_; }
  // True while recorded contacts are being handed to the behaviours.
  bool dispatching() const { return dispatching_; }
  // Bodies currently alive, and how many of them are enabled.
  size_t bodyCount() const { return bodies_.size(); }
  size_t enabledBodyCount() const;
  // Contacts handed out since the module was made (each counted once, not per side).
  long dispatchedContacts() const { return dispatched_; }
  // Whether the object has a body, and its Box2D position (world units) when it has.
  bool hasBody(const Object* o) const;
  Vec2 bodyPosition(const Object* o) const;
  // What Box2D holds now, body by body in creation order (benchmarks rebuild the same world bare).
  struct BodyView {
    const Object* object = nullptr;
    BodyType type = BodyType::Kinematic;
    bool enabled = false;
    Vec2 position;  // world units
    float angle = 0;  // radians
    struct Circle {
      float radius = 0;  // world units
      Vec2 offset;
      bool sensor = false;
    };
    std::vector<Circle> circles;
  };
  std::vector<BodyView> bodies() const;

 private:
  struct FixtureSlot {
    Ref<Component> collider;
    CircleCollider2D* raw = nullptr;
    b2Fixture* fixture = nullptr;  // null while the collider is disabled
    bool sensor = false;
  };
  struct BodySlot {
    Ref<Object> object;
    Object* raw = nullptr;
    b2Body* body = nullptr;
    Ref<Component> rigidbody;  // the object's first Rigidbody2D, if any
    std::vector<FixtureSlot> fixtures;
    long order = 0;  // creation order, so stepping never depends on pointer values
  };
  // Held by handle: a behaviour handling an earlier contact may get its scene unloaded.
  struct PendingContact {
    Ref<Object> a, b;
    bool sensor = false;
    ContactPoints points;
    Vec2 normal;  // from a towards b
  };
  class Listener;

  void syncBodies();
  // Bodies, fixtures and the visited list from the engine's set, after it changed.
  void rebuild(const ComponentSet& inScene);
  void syncSlot(BodySlot& s);
  void freeSlot(BodySlot& s);
  BodySlot* findSlot(const Object* o) const;
  // A cleared slot from the spares (made now only when none is left).
  BodySlot* takeSlot();
  // Slots and list room for n bodies, made ahead: a pooled ball entering play for the first time
  // then allocates nothing here.
  void reserveSlots(size_t n);
  void dispatch(const PendingContact& c);

  std::unique_ptr<b2World> world_;
  std::unique_ptr<Listener> listener_;
  std::vector<std::unique_ptr<BodySlot>> slots_;  // every slot made, in use or spare
  std::vector<BodySlot*> spare_;                   // slots not in use, cleared
  std::vector<std::pair<const Object*, BodySlot*>> bodies_;  // the slots in use, by object address
  std::vector<BodySlot*> ordered_;  // bodies_ in creation order
  // The bodies a step visits, in creation order: those of objects in the scene, and any still
  // enabled that must be switched off.
  std::vector<BodySlot*> visited_;
  const void* seenEngine_ = nullptr;
  long seenEngineSerial_ = -1;
  uint64_t seenVersion_ = ~0ull;
  bool revisit_ = true;  // the visited list is to be made again before the next step
  std::vector<PendingContact> pending_;
  std::vector<PendingContact> dispatchQueue_;  // the step's contacts while they are handed out
  std::vector<Ref<Component>> listeners_;      // one side's behaviours while a contact is handed out
  long nextOrder_ = 0;
  long dispatched_ = 0;
  bool stepping_ = false;
  bool dispatching_ = false;
};

}  // namespace eng
