/*
 * Implements the scene tree: ownership of children and components, activation, deferred
 * destruction and 2D placement. An object counts as active only when its whole parent chain is
 * switched on and ends in a scene root. Code that changes the chain or a switch notes the old
 * state first, makes the change, then calls propagateActivation(), which runs the component
 * callbacks if the state differs. Those callbacks can change the tree, so the walks work on copies
 * and check the alive token.
 */
#include "engine/Object.h"

#include <algorithm>
#include <cmath>

#include "engine/Component.h"
#include "engine/Engine.h"

namespace eng {

namespace {
int fallbackId = 0;
constexpr float kDegToRad = 3.14159265358979f / 180.0f;
}  // namespace

Object::Object(std::string name) : name_(std::move(name)), alive_(std::make_shared<Alive>()) {
  Engine* e = Engine::current();
  id_ = e ? e->nextInstanceId() : ++fallbackId;
}

Object::~Object() {
  // Cleared first, so that references held elsewhere already read as dead while children and
  // components are torn down.
  alive_->alive = false;
  // Children first, so that a component never outlives the object it hangs on.
  children_.clear();
  Engine* e = Engine::current();
  for (auto& c : components_) {
    // The engine holds raw component pointers, so they are withdrawn before the components are
    // freed.
    if (e) e->unregisterComponent(c.get());
  }
  components_.clear();
}

std::string Object::str() const { return name_ + " (Object)"; }

Object* Object::childAt(std::initializer_list<size_t> path) const {
  const Object* o = this;
  for (size_t i : path) {
    o = o->child(i);
    if (!o) return nullptr;
  }
  return const_cast<Object*>(o);
}

Object* Object::addChild(const std::string& name) { return adopt(std::make_unique<Object>(name)); }

Object* Object::adopt(std::unique_ptr<Object> child) {
  Object* raw = child.get();
  // Read before the parent link is set; afterwards the old state could no longer be worked out.
  bool was = raw->activeInHierarchy();
  raw->parent_ = this;
  children_.push_back(std::move(child));
  raw->propagateActivation(was);
  return raw;
}

// Hands ownership to the caller and runs no activation callbacks; null if the object is not a
// direct child.
std::unique_ptr<Object> Object::detachChild(Object* child) {
  auto it = std::find_if(children_.begin(), children_.end(), [&](auto& p) { return p.get() == child; });
  if (it == children_.end()) return nullptr;
  std::unique_ptr<Object> out = std::move(*it);
  children_.erase(it);
  out->parent_ = nullptr;
  return out;
}

void Object::setParent(Object* newParent, bool keepWorld) {
  // isAncestorOf() also holds for the object itself, so this refuses any move that would close a
  // loop in the tree.
  if (!newParent || newParent == parent_ || isAncestorOf(newParent)) return;
  Vec3 world = worldPosition();
  float rot = worldRotationZ();
  bool was = activeInHierarchy();
  std::unique_ptr<Object> self;
  if (parent_) self = parent_->detachChild(this);
  if (!self) return;  // a root is never re-parented this way
  parent_ = newParent;
  newParent->children_.push_back(std::move(self));
  // Position and rotation are restored before the callbacks run, so they see the final placement.
  // Scale is not compensated.
  if (keepWorld) {
    setWorldPosition(world);
    setWorldRotationZ(rot);
  }
  propagateActivation(was);
}

Object* Object::findChild(const std::string& name) const {
  for (auto& c : children_)
    if (c->name_ == name) return c.get();
  return nullptr;
}

Object* Object::findDescendant(const std::string& name) {
  // An object waiting to be destroyed is passed over, but its children are still searched.
  if (name_ == name && !destroyPending_) return this;
  for (auto& c : children_)
    if (Object* f = c->findDescendant(name)) return f;
  return nullptr;
}

bool Object::isAncestorOf(const Object* o) const {
  for (const Object* p = o; p; p = p->parent_)
    if (p == this) return true;
  return false;
}

Object* Object::root() {
  Object* o = this;
  while (o->parent_) o = o->parent_;
  return o;
}

bool Object::activeInHierarchy() const {
  const Object* o = this;
  for (;;) {
    if (!o->active_) return false;
    // A tree that hangs on no scene root, such as a detached one, is inactive whatever its own
    // switches say.
    if (!o->parent_) return o->sceneRoot_;
    o = o->parent_;
  }
}

void Object::setActive(bool on) {
  if (on == active_) return;
  bool was = activeInHierarchy();
  active_ = on;
  propagateActivation(was);
}

void Object::propagateActivation(bool wasActive) {
  bool now = activeInHierarchy();
  if (now == wasActive) return;
  Engine* e = Engine::current();
  // Walk over snapshots: callbacks may add children or components as we go.
  std::vector<Component*> comps;
  for (auto& c : components_) comps.push_back(c.get());
  // A shared copy of the token, still readable if a callback ends this object's life.
  auto alive = alive_;
  for (Component* c : comps) {
    if (!alive->alive) return;
    if (now) {
      if (!c->awoken_) {
        c->awoken_ = true;
        c->awake();
      }
      // Asked again because awake() may just have hidden the object or disabled the component.
      if (c->enabled_ && !c->enabledCalled_ && activeInHierarchy()) {
        c->enabledCalled_ = true;
        c->onEnable();
      }
    } else {
      if (e) e->stopRoutines(c);
      if (c->enabledCalled_) {
        c->enabledCalled_ = false;
        c->onDisable();
      }
    }
  }
  std::vector<Object*> kids;
  for (auto& ch : children_) kids.push_back(ch.get());
  for (Object* k : kids) {
    if (!alive->alive) return;
    // A child that is switched on shared its parent's old state, so wasActive holds for it too;
    // one that is switched off was inactive before and stays so. The parent check skips children
    // that a callback moved elsewhere.
    if (k->active_ && k->parent_ == this) k->propagateActivation(wasActive);
  }
}

void Object::collectSubtree(std::vector<Object*>& out) {
  out.push_back(this);
  for (auto& c : children_) c->collectSubtree(out);
}

void Object::destroy() {
  // Repeated calls queue the object once; the engine's list holds a raw pointer to it.
  if (destroyPending_) return;
  destroyPending_ = true;
  if (Engine* e = Engine::current()) e->pendingDestroy_.push_back(this);
}

void Object::attachComponent(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->object_ = this;
  components_.push_back(std::move(c));
  if (Engine* e = Engine::current()) e->registerComponent(raw);
  // On an inactive object nothing runs yet: propagateActivation() wakes the component when the
  // object is first shown.
  if (activeInHierarchy()) {
    auto alive = raw->alive_;
    raw->awoken_ = true;
    raw->awake();
    if (alive->alive && raw->enabled_ && !raw->enabledCalled_ && activeInHierarchy()) {
      raw->enabledCalled_ = true;
      raw->onEnable();
    }
  }
}

// --- placement: 2D rotation about z, scale in x and y, z offsets add up.
Vec3 Object::worldPosition() const {
  if (!parent_) return localPosition;
  Vec3 pp = parent_->worldPosition();
  float rot = parent_->worldRotationZ() * kDegToRad;
  Vec2 sc = parent_->worldScale();
  // Scale, then rotate, then shift: under a parent at (10, 0) turned 90 degrees with scale 2,
  // local (1, 0) becomes (2, 0), then (0, 2), then world (10, 2).
  float lx = localPosition.x * sc.x, ly = localPosition.y * sc.y;
  float c = std::cos(rot), s = std::sin(rot);
  return {pp.x + c * lx - s * ly, pp.y + s * lx + c * ly, pp.z + localPosition.z};
}

void Object::setWorldPosition(const Vec3& p) {
  if (!parent_) {
    localPosition = p;
    return;
  }
  Vec3 pp = parent_->worldPosition();
  float rot = parent_->worldRotationZ() * kDegToRad;
  Vec2 sc = parent_->worldScale();
  float dx = p.x - pp.x, dy = p.y - pp.y;
  // The inverse of worldPosition(): shift back, rotate by the negative angle, divide by the scale.
  // An axis with zero scale cannot be inverted and gets 0.
  float c = std::cos(-rot), s = std::sin(-rot);
  float lx = c * dx - s * dy, ly = s * dx + c * dy;
  localPosition = {sc.x != 0 ? lx / sc.x : 0, sc.y != 0 ? ly / sc.y : 0, p.z - pp.z};
}

float Object::worldRotationZ() const { return localEuler.z + (parent_ ? parent_->worldRotationZ() : 0); }

void Object::setWorldRotationZ(float deg) { localEuler.z = deg - (parent_ ? parent_->worldRotationZ() : 0); }

Vec2 Object::worldScale() const {
  Vec2 s{localScale.x, localScale.y};
  if (parent_) {
    // Scales multiply per axis and ignore rotation, so a turned child under an unevenly scaled
    // parent is not sheared.
    Vec2 p = parent_->worldScale();
    s.x *= p.x;
    s.y *= p.y;
  }
  return s;
}

}  // namespace eng
