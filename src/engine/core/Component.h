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
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Method.h"
#include "engine/core/Ref.h"
#include "engine/core/Reflect.h"
#include "engine/time/Routine.h"

namespace eng {

class Object;
class Engine;

// Up to two world contact points (Box2D's manifold size), held in place: a contact costs no heap.
class ContactPoints {
 public:
  static constexpr size_t kCapacity = 2;
  ContactPoints() = default;
  ContactPoints(std::initializer_list<Vec2> l) {
    for (const Vec2& p : l) push_back(p);
  }
  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  const Vec2& operator[](size_t i) const { return p_[i]; }
  const Vec2* begin() const { return p_; }
  const Vec2* end() const { return p_ + n_; }
  // Points beyond the capacity are dropped.
  void push_back(Vec2 p) {
    if (n_ < kCapacity) p_[n_++] = p;
  }
  void emplace_back(float x, float y) { push_back(Vec2{x, y}); }
  void clear() { n_ = 0; }

 private:
  Vec2 p_[kCapacity];
  size_t n_ = 0;
};

struct Collision2D {
  Object* other = nullptr;
  ContactPoints points;  // world contact points
  Vec2 normal;           // world normal, pointing from the other body towards this one
};

// What the engine's systems look for in a component, found once when it is attached (never per
// frame). The Hook bits say which per-frame callbacks its class overrides.
namespace kind {
constexpr uint32_t kImage = 1u << 0;
constexpr uint32_t kText = 1u << 1;
constexpr uint32_t kParticles = 1u << 2;
constexpr uint32_t kSelectable = 1u << 3;
constexpr uint32_t kCanvasGroup = 1u << 4;
constexpr uint32_t kCollider = 1u << 5;
constexpr uint32_t kRigidbody = 1u << 6;
constexpr uint32_t kAudioSource = 1u << 7;
constexpr uint32_t kHookUpdate = 1u << 8;
constexpr uint32_t kHookFixedUpdate = 1u << 9;
constexpr uint32_t kAny = 1u << 10;  // every component
}  // namespace kind

namespace detail {
// One address per type, for the engine's lookups by type (getComponent, findAll) without RTTI
// comparisons.
template <class T>
const void* typeKey() {
  static const char key = 0;
  return &key;
}
}  // namespace detail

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

  // --- routines: run at once to the first wait; end when the object is hidden or destroyed, or
  // when the handle is cancelled.
  RoutineHandle startRoutine(Routine r);
  // A routine that animates this behaviour but lives on owner: it ends when owner's object is
  // hidden or destroyed (not when this one is hidden), and when this behaviour is destroyed, so
  // the body may use `this` freely after any wait.
  RoutineHandle startRoutineOwnedBy(Component& owner, Routine r);
  // Starts r in place of the routine h names (cancelled first if it still runs) and keeps the new
  // handle in h: the newest of a panel's fades is the one that finishes.
  void replaceRoutine(RoutineHandle& h, Routine r);
  void stopAllRoutines();

  // --- delayed calls of registered operations (game time). They survive hiding and lapse when the
  // object is destroyed or its scene is left.
  void invoke(const std::string& op, double delaySeconds);
  void invokeRepeating(const std::string& op, double delaySeconds, double intervalSeconds);
  void cancelInvoke(const std::string& op);
  void cancelInvoke();
  // By name: a typed call answers to the name its operation is registered under (Reflector::op0).
  bool isInvoking(const std::string& op) const;
  // Typed: `invoke(&Spawner::createWave, 5)`; T is this behaviour's class. No name, no heap.
  template <class T>
  void invoke(void (T::*op)(), double delaySeconds) {
    invokeMethod(MethodKey::of(op), delaySeconds, 0, false);
  }
  template <class T>
  void invokeRepeating(void (T::*op)(), double delaySeconds, double intervalSeconds) {
    invokeMethod(MethodKey::of(op), delaySeconds, intervalSeconds, true);
  }
  template <class T>
  void cancelInvoke(void (T::*op)()) {
    cancelMethod(MethodKey::of(op));
  }
  template <class T>
  bool isInvoking(void (T::*op)()) const {
    return invokingMethod(MethodKey::of(op));
  }

  bool awoken() const { return awoken_; }
  bool started() const { return started_; }
  // kind:: bits (see above).
  uint32_t kinds() const { return kinds_; }
  long creationOrder() const { return order_; }

 private:
  friend class Object;
  friend class Engine;
  friend class ComponentSet;
  void invokeMethod(const MethodKey& m, double delay, double interval, bool repeating);
  void cancelMethod(const MethodKey& m);
  bool invokingMethod(const MethodKey& m) const;
  Object* object_ = nullptr;
  Engine* engine_ = nullptr;  // the engine it is registered with, null when none
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enabledCalled_ = false;  // onEnable ran without a matching onDisable
  long order_ = 0;              // creation order
  uint32_t kinds_ = 0;
  uint32_t sets_ = 0;   // the engine's component sets it is in, one bit each
  size_t index_ = 0;    // slot in the engine's registry
  std::shared_ptr<Alive> alive_;
};

namespace detail {
// Which per-frame callbacks T overrides, read from T's own type: a class that inherits update()
// unchanged gets no update call at all. Where the member cannot be named (a private override),
// it counts as overridden.
template <class T>
constexpr uint32_t hooksOf() {
  uint32_t h = 0;
  if constexpr (requires { &T::update; }) {
    if constexpr (!std::is_same_v<decltype(&T::update), void (Component::*)()>) h |= kind::kHookUpdate;
  } else {
    h |= kind::kHookUpdate;
  }
  if constexpr (requires { &T::fixedUpdate; }) {
    if constexpr (!std::is_same_v<decltype(&T::fixedUpdate), void (Component::*)()>) h |= kind::kHookFixedUpdate;
  } else {
    h |= kind::kHookFixedUpdate;
  }
  return h;
}
}  // namespace detail

}  // namespace eng
