/*
 * Switches a behaviour on and off, and passes its routines and delayed calls to the engine.
 * setEnabled() pairs onEnable() with onDisable() through enabledCalled_. The scheduling methods
 * keep no state here: they go to Engine::current(), and without one they do nothing, return an
 * empty handle or answer false.
 */
#include "engine/core/Component.h"

#include "engine/core/Engine.h"
#include "engine/core/Object.h"

namespace eng {

Component::Component() : alive_(std::make_shared<Alive>()) {}

// Holders of aliveToken() share this flag, so they can still read it after the component is gone.
Component::~Component() { alive_->alive = false; }

void Component::setEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  // Done before the early return below, so a hidden object's component is refreshed too, and
  // before the callbacks run.
  if (engine_) engine_->refreshComponent(this);
  if (!object_ || !object_->activeInHierarchy()) return;
  if (on) {
    if (!awoken_) {
      awoken_ = true;
      awake();
    }
    if (!enabledCalled_) {
      // Set before the call: if onEnable() disables its own component, the nested
      // setEnabled(false) finds the flag and runs onDisable().
      enabledCalled_ = true;
      onEnable();
    }
  } else if (enabledCalled_) {
    enabledCalled_ = false;
    onDisable();
  }
}

bool Component::isActiveAndEnabled() const { return enabled_ && object_ && object_->activeInHierarchy() && !object_->isDestroyed(); }

RoutineHandle Component::startRoutine(Routine r) {
  Engine* e = Engine::current();
  return e ? e->startRoutine(this, std::move(r)) : RoutineHandle();
}

RoutineHandle Component::startRoutineOwnedBy(Component& owner, Routine r) {
  Engine* e = Engine::current();
  return e ? e->startRoutine(&owner, std::move(r), this) : RoutineHandle();
}

void Component::replaceRoutine(RoutineHandle& h, Routine r) {
  // Cancelling comes first because startRoutine() runs r at once up to its first wait.
  h.cancel();
  h = startRoutine(std::move(r));
}

void Component::stopAllRoutines() {
  if (Engine* e = Engine::current()) e->stopRoutines(this);
}

void Component::invoke(const std::string& op, double delaySeconds) {
  if (Engine* e = Engine::current()) e->invoke(this, op, delaySeconds, 0, false);
}

void Component::invokeRepeating(const std::string& op, double delaySeconds, double intervalSeconds) {
  if (Engine* e = Engine::current()) e->invoke(this, op, delaySeconds, intervalSeconds, true);
}

void Component::cancelInvoke(const std::string& op) {
  if (Engine* e = Engine::current()) e->cancelInvoke(this, op);
}

void Component::cancelInvoke() { cancelInvoke(std::string()); }

void Component::invokeMethod(const MethodKey& m, double delay, double interval, bool repeating) {
  if (Engine* e = Engine::current()) e->invoke(this, m, delay, interval, repeating);
}

void Component::cancelMethod(const MethodKey& m) {
  if (Engine* e = Engine::current()) e->cancelInvoke(this, m);
}

bool Component::invokingMethod(const MethodKey& m) const {
  Engine* e = Engine::current();
  return e && e->isInvoking(this, m);
}

bool Component::isInvoking(const std::string& op) const {
  Engine* e = Engine::current();
  return e && e->isInvoking(this, op);
}

}  // namespace eng
