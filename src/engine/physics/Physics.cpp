#include "engine/physics/Physics.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/core/Log.h"
#include "engine/core/Object.h"

namespace eng {

namespace {
Physics* g_live = nullptr;
constexpr float kDegToRad = 3.14159265358979f / 180.0f;

b2BodyType toBox2D(const Rigidbody2D* rb) {
  if (!rb) return b2_kinematicBody;
  switch (rb->bodyType) {
    case BodyType::Dynamic: return b2_dynamicBody;
    case BodyType::Static: return b2_staticBody;
    case BodyType::Kinematic: break;
  }
  return b2_kinematicBody;
}

struct CircleShapeValues {
  float radius;
  b2Vec2 offset;
};

// Canvas units to world units, scaled like the object.
CircleShapeValues shapeOf(const CircleCollider2D& c, Vec2 sc) {
  float k = std::max(std::fabs(sc.x), std::fabs(sc.y)) / kCanvasUnitsPerWorldUnit;
  float r = std::max(0.0f, c.radius * k);
  return {r, b2Vec2(c.offset.x * sc.x / kCanvasUnitsPerWorldUnit, c.offset.y * sc.y / kCanvasUnitsPerWorldUnit)};
}

bool usable(const Object* o) { return o && !o->isDestroyed() && o->activeInHierarchy(); }

// Orders the slots in use by object address (lookups only: nothing iterates in this order).
constexpr auto byObject = [](const auto& entry, const Object* o) { return std::less<const Object*>()(entry.first, o); };
}  // namespace

// Records new contacts only. Box2D is mid-step here: nothing may be created, destroyed or moved,
// and no game code may run, so the events wait in a queue until the step is over.
class Physics::Listener : public b2ContactListener {
 public:
  explicit Listener(Physics& p) : p_(p) {}
  void BeginContact(b2Contact* contact) override {
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    auto* sa = reinterpret_cast<BodySlot*>(fa->GetBody()->GetUserData().pointer);
    auto* sb = reinterpret_cast<BodySlot*>(fb->GetBody()->GetUserData().pointer);
    if (!sa || !sb) return;
    PendingContact pc;
    pc.sensor = fa->IsSensor() || fb->IsSensor();
    // The older body's side hears first, whatever order Box2D keeps the pair in.
    bool swap = sb->order < sa->order;
    pc.a = swap ? sb->object : sa->object;
    pc.b = swap ? sa->object : sb->object;
    if (!pc.sensor) {
      b2WorldManifold wm;
      contact->GetWorldManifold(&wm);
      int n = std::min(contact->GetManifold()->pointCount, b2_maxManifoldPoints);
      for (int i = 0; i < n; ++i) pc.points.emplace_back(wm.points[i].x, wm.points[i].y);
      pc.normal = swap ? Vec2{-wm.normal.x, -wm.normal.y} : Vec2{wm.normal.x, wm.normal.y};
    }
    p_.pending_.push_back(std::move(pc));
  }

 private:
  Physics& p_;
};

Physics::Physics() : world_(std::make_unique<b2World>(b2Vec2(0.0f, 0.0f))), listener_(std::make_unique<Listener>(*this)) {
  world_->SetContactListener(listener_.get());
  g_live = this;
}

Physics::~Physics() {
  if (Engine* e = Engine::current()) e->removeSystem(this);
  if (g_live == this) g_live = nullptr;
  world_->SetContactListener(nullptr);
  bodies_.clear();
  ordered_.clear();
  world_.reset();  // frees every body and fixture
}

Physics* Physics::live() { return g_live; }

void Physics::fixedStep(float dt) { step(dt); }

void Physics::step(float dt) {
  if (stepping_ || dispatching_) {
    Log::error("Physics step refused: a step cannot start inside another step or its contact callbacks");
    return;
  }
  syncBodies();

  pending_.clear();
  stepping_ = true;
  world_->Step(dt, 8, 3);
  stepping_ = false;

  // Bodies with a velocity move under the step; every other body only mirrored its object.
  for (BodySlot* s : visited_) {
    if (!s->body || !s->body->IsEnabled() || s->body->GetType() == b2_staticBody) continue;
    Object* o = s->object.get();
    if (!o) continue;
    auto* rb = static_cast<Rigidbody2D*>(s->rigidbody.get());
    if (!rb || (rb->velocity.x == 0 && rb->velocity.y == 0)) continue;
    b2Vec2 p = s->body->GetPosition();
    float z = o->worldPosition().z;
    o->setWorldPosition({p.x, p.y, z});
  }

  // The queue changes hands so that both keep their capacity from step to step.
  dispatchQueue_.clear();
  dispatchQueue_.swap(pending_);
  dispatching_ = true;
  for (const PendingContact& c : dispatchQueue_) dispatch(c);
  dispatching_ = false;
  dispatchQueue_.clear();
}

void Physics::syncBodies() {
  Engine* e = Engine::current();
  if (!e) {
    for (BodySlot* s : visited_) syncSlot(*s);
    return;
  }
  const ComponentSet& inScene = e->componentSet(kind::kCollider | kind::kRigidbody, ComponentSet::When::InScene);
  if (e != seenEngine_ || e->serial() != seenEngineSerial_ || inScene.version() != seenVersion_ || revisit_) {
    seenEngine_ = e;
    seenEngineSerial_ = e->serial();
    seenVersion_ = inScene.version();
    // Hidden objects (a pool's balls) count too: each may need a body once it is shown.
    reserveSlots(e->componentSet(kind::kCollider | kind::kRigidbody, ComponentSet::When::Registered).size());
    rebuild(inScene);
  }
  bool switchedOff = false;
  for (BodySlot* s : visited_) {
    const bool wasOn = s->body && s->body->IsEnabled();
    syncSlot(*s);
    if (wasOn && !s->body->IsEnabled()) switchedOff = true;
  }
  // A body switched off stays off until its object is back in the scene: leave it out from now.
  if (switchedOff) revisit_ = true;
}

void Physics::rebuild(const ComponentSet& inScene) {
  revisit_ = false;
  // Drop bodies whose objects are gone (freed without a destruction callback, or marked destroyed).
  for (size_t i = 0; i < ordered_.size();) {
    BodySlot* s = ordered_[i];
    Object* o = s->object.get();
    if (!o || o->isDestroyed())
      freeSlot(*s);  // removes it from ordered_
    else
      ++i;
  }

  // New colliders and rigid bodies on objects that are in the scene now, in creation order.
  for (Component* c : inScene) {
    const bool isCollider = (c->kinds() & kind::kCollider) != 0;
    Object* o = c->object();
    BodySlot* slot = findSlot(o);
    if (!slot) {
      slot = takeSlot();
      slot->object = o->ref();
      slot->raw = o;
      slot->order = ++nextOrder_;
      b2BodyDef def;
      def.type = toBox2D(o->getComponent<Rigidbody2D>());
      Vec3 p = o->worldPosition();
      def.position.Set(p.x, p.y);
      def.angle = o->worldRotationZ() * kDegToRad;
      def.userData.pointer = reinterpret_cast<uintptr_t>(slot);
      slot->body = world_->CreateBody(&def);
      ordered_.push_back(slot);
      bodies_.insert(std::lower_bound(bodies_.begin(), bodies_.end(), o, byObject), {o, slot});
    }
    if (isCollider) {
      auto* col = static_cast<CircleCollider2D*>(c);
      auto& fx = slot->fixtures;
      bool known = std::any_of(fx.begin(), fx.end(), [&](const FixtureSlot& f) { return f.raw == col && f.collider.get(); });
      if (!known) {
        FixtureSlot f;
        f.collider = col->ref();
        f.raw = col;
        fx.push_back(f);
      }
    }
  }

  visited_.clear();
  for (BodySlot* s : ordered_) {
    Object* o = s->object.get();
    const bool inSceneNow = usable(o);
    if (!inSceneNow && !(s->body && s->body->IsEnabled())) continue;
    if (o) {
      Rigidbody2D* rb = o->getComponent<Rigidbody2D>();
      s->rigidbody = rb ? rb->ref() : Ref<Component>();
    }
    visited_.push_back(s);
  }
}

void Physics::syncSlot(BodySlot& s) {
  Object* o = s.object.get();
  if (!o) return;
  b2Body* body = s.body;
  bool active = usable(o);
  auto* rb = static_cast<Rigidbody2D*>(s.rigidbody.get());
  Vec3 p;
  float rotationZ = 0;
  Vec2 worldScale;
  o->worldPlacement(p, rotationZ, worldScale);

  b2BodyType type = toBox2D(rb);
  if (body->GetType() != type) body->SetType(type);
  body->SetSleepingAllowed(type == b2_dynamicBody && rb && !rb->neverSleep);
  if (rb) body->SetGravityScale(rb->gravityScale);

  // Fixtures follow their colliders: none while a collider is disabled (Box2D has no per-fixture
  // switch), rebuilt when the trigger flag flips so that an overlap starts as a fresh contact.
  bool massChanged = false;
  bool anyFixture = false;
  for (auto& f : s.fixtures) {
    CircleCollider2D* col = static_cast<CircleCollider2D*>(f.collider.get());
    bool want = col && col->enabled();
    if (f.fixture && (!want || f.sensor != col->isTrigger)) {
      body->DestroyFixture(f.fixture);
      f.fixture = nullptr;
      massChanged = true;
    }
    if (!want) continue;
    CircleShapeValues v = shapeOf(*col, worldScale);
    if (!f.fixture) {
      b2CircleShape shape;
      shape.m_radius = v.radius;
      shape.m_p = v.offset;
      b2FixtureDef fd;
      fd.shape = &shape;
      fd.density = 1.0f;
      fd.isSensor = col->isTrigger;
      f.fixture = body->CreateFixture(&fd);
      f.sensor = col->isTrigger;
      massChanged = true;
    } else {
      // A size change (the main ball grows every absorb) keeps the contact it is in: the shape is
      // edited in place, and the transform set below refreshes its bounds.
      auto* shape = static_cast<b2CircleShape*>(f.fixture->GetShape());
      if (shape->m_radius != v.radius || shape->m_p.x != v.offset.x || shape->m_p.y != v.offset.y) {
        shape->m_radius = v.radius;
        shape->m_p = v.offset;
        massChanged = true;
      }
    }
    anyFixture = true;
  }
  s.fixtures.erase(std::remove_if(s.fixtures.begin(), s.fixtures.end(),
                                  [](const FixtureSlot& f) { return !f.collider.get() && !f.fixture; }),
                   s.fixtures.end());
  if (massChanged && type == b2_dynamicBody) body->ResetMassData();

  bool enable = active && (anyFixture || rb);
  if (body->IsEnabled() != enable) body->SetEnabled(enable);
  if (!enable) return;

  float angle = rotationZ * kDegToRad;
  b2Vec2 now = body->GetPosition();
  bool moved = now.x != p.x || now.y != p.y || body->GetAngle() != angle;
  // An unmoved body is left alone: setting its transform again would only make Box2D look for new
  // contacts of every body next step. A reshaped one is set, which refreshes its bounds.
  if (moved || massChanged) body->SetTransform(b2Vec2(p.x, p.y), angle);
  if (type == b2_staticBody) return;
  Vec2 v = rb ? rb->velocity : Vec2{};
  body->SetLinearVelocity(b2Vec2(v.x, v.y));
  body->SetAngularVelocity(0.0f);
  if (moved || massChanged) body->SetAwake(true);
}

void Physics::freeSlot(BodySlot& s) {
  const Object* key = s.raw;
  ordered_.erase(std::remove(ordered_.begin(), ordered_.end(), &s), ordered_.end());
  visited_.erase(std::remove(visited_.begin(), visited_.end(), &s), visited_.end());
  if (s.body) world_->DestroyBody(s.body);  // its fixtures and contacts with it
  s.body = nullptr;
  auto it = std::lower_bound(bodies_.begin(), bodies_.end(), key, byObject);
  if (it != bodies_.end() && it->first == key) bodies_.erase(it);
  // Back to the spares, holding nothing (the fixture list keeps its room).
  s.object = {};
  s.raw = nullptr;
  s.rigidbody = {};
  s.fixtures.clear();
  s.order = 0;
  spare_.push_back(&s);
}

Physics::BodySlot* Physics::findSlot(const Object* o) const {
  auto it = std::lower_bound(bodies_.begin(), bodies_.end(), o, byObject);
  return it != bodies_.end() && it->first == o ? it->second : nullptr;
}

Physics::BodySlot* Physics::takeSlot() {
  if (spare_.empty()) reserveSlots(slots_.size() + 1);
  BodySlot* s = spare_.back();
  spare_.pop_back();
  return s;
}

void Physics::reserveSlots(size_t n) {
  if (slots_.size() >= n) return;
  slots_.reserve(n);
  spare_.reserve(n);
  bodies_.reserve(n);
  ordered_.reserve(n);
  visited_.reserve(n);
  while (slots_.size() < n) {
    slots_.push_back(std::make_unique<BodySlot>());
    slots_.back()->fixtures.reserve(1);
    spare_.push_back(slots_.back().get());
  }
}

void Physics::objectDestroyed(Object* o) {
  if (stepping_) return;  // cannot happen: destruction is deferred to the end of the frame
  if (BodySlot* s = findSlot(o)) freeSlot(*s);
}

void Physics::sceneUnloaded() {
  for (size_t i = 0; i < ordered_.size();) {
    BodySlot* s = ordered_[i];
    Object* o = s->object.get();
    if (!o || o->isDestroyed())
      freeSlot(*s);
    else
      ++i;
  }
  pending_.clear();
  revisit_ = true;
}

void Physics::dispatch(const PendingContact& c) {
  if (c.sensor) return;  // a trigger reports no contact
  Object* a = c.a.get();
  Object* b = c.b.get();
  if (!usable(a) || !usable(b)) return;
  ++dispatched_;

  auto deliver = [&](Object* self, const Ref<Object>& otherRef, Vec2 normal) {
    Object* other = otherRef.get();
    if (!other || !self) return;
    Collision2D col;
    col.other = other;
    col.points = c.points;
    col.normal = normal;
    // By handle: a behaviour may destroy a neighbour. Nothing here steps, so the buffer is ours.
    listeners_.clear();
    for (auto& comp : self->components()) listeners_.push_back(comp->ref());
    for (size_t i = 0; i < listeners_.size(); ++i)
      if (Component* comp = listeners_[i].get(); comp && comp->isActiveAndEnabled()) comp->onCollisionEnter(col);
    listeners_.clear();
  };
  // Box2D's normal points from a to b; each side gets the one pointing at itself.
  deliver(a, c.b, Vec2{-c.normal.x, -c.normal.y});
  deliver(c.b.get(), c.a, c.normal);
}

size_t Physics::enabledBodyCount() const {
  size_t n = 0;
  for (const BodySlot* s : ordered_)
    if (s->body && s->body->IsEnabled()) ++n;
  return n;
}

bool Physics::hasBody(const Object* o) const { return findSlot(o) != nullptr; }

Vec2 Physics::bodyPosition(const Object* o) const {
  const BodySlot* s = findSlot(o);
  if (!s || !s->body) return {};
  b2Vec2 p = s->body->GetPosition();
  return {p.x, p.y};
}

std::vector<Physics::BodyView> Physics::bodies() const {
  std::vector<BodyView> out;
  for (const BodySlot* s : ordered_) {
    if (!s->body) continue;
    BodyView v;
    v.object = s->object.get();
    switch (s->body->GetType()) {
      case b2_staticBody: v.type = BodyType::Static; break;
      case b2_kinematicBody: v.type = BodyType::Kinematic; break;
      case b2_dynamicBody: v.type = BodyType::Dynamic; break;
    }
    v.enabled = s->body->IsEnabled();
    v.position = {s->body->GetPosition().x, s->body->GetPosition().y};
    v.angle = s->body->GetAngle();
    for (const b2Fixture* f = s->body->GetFixtureList(); f; f = f->GetNext()) {
      const auto* c = static_cast<const b2CircleShape*>(f->GetShape());
      v.circles.push_back({c->m_radius, {c->m_p.x, c->m_p.y}, f->IsSensor()});
    }
    out.push_back(std::move(v));
  }
  return out;
}

}  // namespace eng
