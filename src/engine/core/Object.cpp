#include "engine/core/Object.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioSource.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/core/Component.h"
#include "engine/ui/Controls.h"
#include "engine/core/Engine.h"
#include "engine/render/Image.h"
#include "engine/render/ParticleSystem.h"
#include "engine/physics/Physics2D.h"
#include "engine/render/Text.h"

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
  alive_->alive = false;
  // Children first, so that a component never outlives the object it hangs on.
  children_.clear();
  for (auto& c : components_)
    if (c->engine_) c->engine_->unregisterComponent(c.get());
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
  bool was = raw->activeInHierarchy();
  raw->parent_ = this;
  children_.push_back(std::move(child));
  raw->propagateActivation(was);
  return raw;
}

std::unique_ptr<Object> Object::detachChild(Object* child) {
  auto it = std::find_if(children_.begin(), children_.end(), [&](auto& p) { return p.get() == child; });
  if (it == children_.end()) return nullptr;
  std::unique_ptr<Object> out = std::move(*it);
  children_.erase(it);
  out->parent_ = nullptr;
  // A detached object is never active; no callback runs here (the caller attaches it elsewhere
  // and runs them, or frees it).
  out->refreshHierarchy();
  return out;
}

void Object::setParent(Object* newParent, bool keepWorld) {
  if (!newParent || newParent == parent_ || isAncestorOf(newParent)) return;
  Vec3 world = worldPosition();
  float rot = worldRotationZ();
  bool was = activeInHierarchy();
  std::unique_ptr<Object> self;
  if (parent_) self = parent_->detachChild(this);
  if (!self) return;  // a root is never re-parented this way
  parent_ = newParent;
  newParent->children_.push_back(std::move(self));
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

void Object::refreshHierarchy() {
  const bool now = active_ && (parent_ ? parent_->hier_ : sceneRoot_);
  if (now == hier_) return;  // then every descendant is unchanged too
  hier_ = now;
  for (auto& c : components_)
    if (c->engine_) c->engine_->refreshComponent(c.get());
  for (auto& ch : children_) ch->refreshHierarchy();
}

void Object::setActive(bool on) {
  if (on == active_) return;
  bool was = activeInHierarchy();
  active_ = on;
  propagateActivation(was);
}

namespace {
// Snapshots of the walks below share one stack: callbacks may add children or components as we
// go, and may show or hide others, which stacks a walk of its own above ours. Walked by index.
std::vector<Component*>& componentStack() {
  static std::vector<Component*> s;
  return s;
}
std::vector<Object*>& objectStack() {
  static std::vector<Object*> s;
  return s;
}
}  // namespace

void Object::propagateActivation(bool wasActive) {
  refreshHierarchy();
  activationCallbacks(wasActive);
}

void Object::activationCallbacks(bool wasActive) {
  bool now = activeInHierarchy();
  if (now == wasActive) return;
  Engine* e = Engine::current();
  std::vector<Component*>& comps = componentStack();
  const size_t cBase = comps.size();
  for (auto& c : components_) comps.push_back(c.get());
  const size_t cEnd = comps.size();
  struct Trim {
    std::vector<Component*>& v;
    size_t n;
    ~Trim() { v.resize(n); }
  } trimComps{comps, cBase};
  auto alive = alive_;
  for (size_t i = cBase; i < cEnd; ++i) {
    Component* c = comps[i];
    if (!alive->alive) return;
    if (now) {
      if (!c->awoken_) {
        c->awoken_ = true;
        c->awake();
      }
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
  std::vector<Object*>& kids = objectStack();
  const size_t kBase = kids.size();
  for (auto& ch : children_) kids.push_back(ch.get());
  const size_t kEnd = kids.size();
  struct TrimKids {
    std::vector<Object*>& v;
    size_t n;
    ~TrimKids() { v.resize(n); }
  } trimKids{kids, kBase};
  for (size_t i = kBase; i < kEnd; ++i) {
    Object* k = kids[i];
    if (!alive->alive) return;
    if (k->active_ && k->parent_ == this) k->activationCallbacks(wasActive);
  }
}

void Object::collectSubtree(std::vector<Object*>& out) {
  out.push_back(this);
  for (auto& c : children_) c->collectSubtree(out);
}

void Object::destroy() {
  if (destroyPending_) return;
  destroyPending_ = true;
  // A destroyed object takes no further part in the frame: out of every live set at once.
  for (auto& c : components_)
    if (c->engine_) c->engine_->refreshComponent(c.get());
  if (Engine* e = Engine::current()) e->pendingDestroy_.push_back(this);
}

namespace {
// What the engine's systems look for in a component: asked once, here, never per frame.
uint32_t kindsOf(Component* c) {
  uint32_t k = kind::kAny;
  if (dynamic_cast<Image*>(c)) k |= kind::kImage;
  if (dynamic_cast<Text*>(c)) k |= kind::kText;
  if (dynamic_cast<ParticleSystem*>(c)) k |= kind::kParticles;
  if (dynamic_cast<Selectable*>(c)) k |= kind::kSelectable;
  if (dynamic_cast<CanvasGroup*>(c)) k |= kind::kCanvasGroup;
  if (dynamic_cast<CircleCollider2D*>(c)) k |= kind::kCollider;
  if (dynamic_cast<Rigidbody2D*>(c)) k |= kind::kRigidbody;
  if (dynamic_cast<AudioSource*>(c)) k |= kind::kAudioSource;
  return k;
}
}  // namespace

void Object::attachComponent(std::unique_ptr<Component> c, uint32_t hooks) {
  Component* raw = c.get();
  raw->object_ = this;
  raw->kinds_ = kindsOf(raw) | hooks;
  components_.push_back(std::move(c));
  // A kept miss may now have an answer.
  lookup_.erase(std::remove_if(lookup_.begin(), lookup_.end(), [](const TypeSlot& s) { return !s.found; }), lookup_.end());
  if (Engine* e = Engine::current()) e->registerComponent(raw);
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
// One walk up the tree gives all three; each level applies its parent's in the same operations as
// the single queries below would, so every form gives the same floats.
Vec3 Object::placeUnder(const Vec3& pp, float parentRotationZ, Vec2 sc) const {
  float rot = parentRotationZ * kDegToRad;
  float lx = localPosition.x * sc.x, ly = localPosition.y * sc.y;
  // cos 0 is 1 and sin(+-0) is +-0 exactly: the same result without the calls.
  float c = rot == 0 ? 1.0f : std::cos(rot), s = rot == 0 ? rot : std::sin(rot);
  return {pp.x + c * lx - s * ly, pp.y + s * lx + c * ly, pp.z + localPosition.z};
}

void Object::worldPlacement(Vec3& position, float& rotationZ, Vec2& scale) const {
  // The chain from the root down, walked once without recursion (a deeper tree recurses above
  // this depth).
  constexpr int kMaxDepth = 32;
  const Object* chain[kMaxDepth];
  int n = 0;
  const Object* o = this;
  for (; o && n < kMaxDepth; o = o->parent_) chain[n++] = o;
  if (o) {
    o->worldPlacement(position, rotationZ, scale);
  } else {
    const Object* root = chain[--n];
    position = root->localPosition;
    rotationZ = root->localEuler.z + 0;
    scale = {root->localScale.x, root->localScale.y};
  }
  while (n > 0) {
    const Object* x = chain[--n];
    position = x->placeUnder(position, rotationZ, scale);
    rotationZ = x->localEuler.z + rotationZ;
    scale = {x->localScale.x * scale.x, x->localScale.y * scale.y};
  }
}

Vec3 Object::worldPosition() const {
  if (!parent_) return localPosition;
  Vec3 pp;
  float prot = 0;
  Vec2 sc;
  parent_->worldPlacement(pp, prot, sc);
  return placeUnder(pp, prot, sc);
}

void Object::setWorldPosition(const Vec3& p) {
  if (!parent_) {
    localPosition = p;
    return;
  }
  Vec3 pp;
  float prot = 0;
  Vec2 sc;
  parent_->worldPlacement(pp, prot, sc);
  float rot = prot * kDegToRad;
  float dx = p.x - pp.x, dy = p.y - pp.y;
  float c = rot == 0 ? 1.0f : std::cos(-rot), s = rot == 0 ? -rot : std::sin(-rot);
  float lx = c * dx - s * dy, ly = s * dx + c * dy;
  localPosition = {sc.x != 0 ? lx / sc.x : 0, sc.y != 0 ? ly / sc.y : 0, p.z - pp.z};
}

float Object::worldRotationZ() const { return localEuler.z + (parent_ ? parent_->worldRotationZ() : 0); }

void Object::setWorldRotationZ(float deg) { localEuler.z = deg - (parent_ ? parent_->worldRotationZ() : 0); }

Vec2 Object::worldScale() const {
  Vec2 s{localScale.x, localScale.y};
  if (parent_) {
    Vec2 p = parent_->worldScale();
    s.x *= p.x;
    s.y *= p.y;
  }
  return s;
}

}  // namespace eng
