#pragma once
// Behaviour components. The engine calls, in this order over a component's life:
//   awake()     once, when its object first becomes active in the scene (at once for addComponent on
//               an active object; for a template built hidden, at its first showing)
//   onEnable()  at every activation (object shown, or component enabled)
//   start()     once, before its first update()
//   update()    every frame while active and enabled, in creation order
//   fixedUpdate() every physics step; onCollisionEnter() once per new non-trigger contact, after the step
//   onDisable() when hidden or disabled;  onDestroy() when destroyed
// Forbidden inside callbacks: deleting objects directly (use Object::destroy, it is deferred).
#include <memory>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/Reflect.h"
#include "engine/Routine.h"

namespace eng {

class Object;
class Engine;

struct Collision2D {
  Object* other = nullptr;
  std::vector<Vec2> points;  // world contact points (up to Box2D's manifold size)
  Vec2 normal;               // world normal, pointing from the other body towards this one
};

class Component {
 public:
  Component();
  virtual ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  // The type name used by the runners' `call TYPE.OP` and `set TYPE.FIELD`.
  virtual const char* typeName() const { return "Component"; }
  // Fields and operations by name (delayed calls and the runners use them).
  virtual void reflect(Reflector&) {}

  virtual void awake() {}
  virtual void onEnable() {}
  virtual void start() {}
  virtual void update() {}
  virtual void fixedUpdate() {}
  virtual void onCollisionEnter(const Collision2D&) {}
  virtual void onDisable() {}
  virtual void onDestroy() {}

  Object* object() const { return object_; }
  Object& obj() const { return *object_; }
  bool enabled() const { return enabled_; }
  void setEnabled(bool on);
  // Active in the scene and enabled.
  bool isActiveAndEnabled() const;
  Ref<Component> ref() { return Ref<Component>(this, alive_); }
  template <class T>
  Ref<T> refAs() {
    return Ref<T>(static_cast<T*>(this), alive_);
  }
  std::shared_ptr<Alive> aliveToken() const { return alive_; }

  // --- routines: run at once to the first wait; end when the object is hidden or destroyed.
  void startRoutine(Routine r);
  // Starts a routine registered as an operation that returns a Routine (see routineOp).
  void stopAllRoutines();

  // --- delayed calls of registered operations (game time). They survive hiding and lapse when the
  // object is destroyed or its scene is left.
  void invoke(const std::string& op, double delaySeconds);
  void invokeRepeating(const std::string& op, double delaySeconds, double intervalSeconds);
  void cancelInvoke(const std::string& op);
  void cancelInvoke();
  bool isInvoking(const std::string& op) const;

  bool awoken() const { return awoken_; }
  bool started() const { return started_; }

 private:
  friend class Object;
  friend class Engine;
  Object* object_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enabledCalled_ = false;  // onEnable ran without a matching onDisable
  long order_ = 0;              // creation order
  std::shared_ptr<Alive> alive_;
};

}  // namespace eng
