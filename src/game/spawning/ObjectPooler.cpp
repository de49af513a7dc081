/*
 * Builds the balls hidden, once, then answers each request with a hidden one of the wanted tag,
 * moved to the spawn line. The caller has to activate the ball, since being inactive is what marks
 * it as free; deactivating it returns it to the pool. When none is free, an item that may expand
 * adds one more ball to the same list.
 */
#include "game/spawning/ObjectPooler.h"

#include "engine/core/Engine.h"
#include "engine/ui/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"

namespace game {

void ObjectPooler::awake() { SharedInstance = this; }

void ObjectPooler::start() { build(); }

// The pointer is cleared only if it is still this pooler's, so one that has registered since in
// awake() stays reachable.
void ObjectPooler::onDestroy() {
  if (SharedInstance == this) SharedInstance = nullptr;
}

eng::Object* ObjectPooler::makeCopy(const ObjectPoolItem& item) {
  eng::Engine* e = eng::Engine::current();
  if (!e) return nullptr;
  // Attached under the pooler with the template's own local placement.
  eng::Object* o = e->instantiate(item.objectToPool, &obj());
  // A ball in play is asked for a handful of component types (the spawner, physics, the effects).
  if (o) o->reserveTypeCache(kTypeCacheRoom);
  return o;
}

void ObjectPooler::build() {
  if (built_) return;
  built_ = true;
  // The world position of the reference resolution's far corner; place() uses its x as a
  // half-width around 0.
  screenBounds = eng::Camera::main().screenToWorld({eng::kReferenceWidth, eng::kReferenceHeight, 0}).xy();
  pooledObjects.clear();
  for (ObjectPoolItem& item : itemsToPool) {
    for (int i = 0; i < item.amountToPool; ++i) {
      eng::Object* o = makeCopy(item);
      if (!o) break;
      // An item without a tag takes it from its first copy; the expansion in GetPooledObject()
      // matches on this value.
      if (item.tag.empty()) item.tag = o->tag();
      o->setActive(false);
      pooledObjects.push_back(o);
    }
  }
}

void ObjectPooler::place(eng::Object* ball) {
  const float x = eng::Random::global().range(-screenBounds.x, screenBounds.x);
  const float y = colorBallObj ? colorBallObj->worldPosition().y : screenBounds.y;
  ball->setWorldPosition({x, y, 0});
}

eng::Object* ObjectPooler::GetPooledObject(const std::string& tag) {
  if (eng::Log::listened()) eng::Log::info("getPooled object tag = " + tag);
  build();
  ++lastInstanceUsed;
  const size_t n = pooledObjects.size();
  // Start one after the ball last handed out, so balls go round and a ball that has just retired
  // is not the first candidate.
  for (size_t i = 0; i < n; ++i) {
    // With 3 balls and ball 1 handed out last, the increment gives 2 and the search tries 2, 0, 1.
    const size_t j = (i + static_cast<size_t>(lastInstanceUsed)) % n;
    eng::Object* ball = pooledObjects[j];
    if (ball && !ball->isDestroyed() && !ball->activeInHierarchy() && ball->tag() == tag) {
      lastInstanceUsed = static_cast<int>(j);
      place(ball);
      if (eng::Log::listened()) eng::Log::info("ball Instance ID = " + std::to_string(ball->instanceId()));
      return ball;
    }
  }
  for (const ObjectPoolItem& item : itemsToPool) {
    if (item.tag != tag || !item.shouldExpand) continue;
    eng::Log::info("Went into expand");
    eng::Object* o = makeCopy(item);
    if (!o) break;
    // The new ball is placed and hidden before it joins the list, so the caller gets it in the
    // same state as a reused one.
    place(o);
    o->setActive(false);
    pooledObjects.push_back(o);
    eng::Log::info("should expand ball Instance ID = " + std::to_string(o->instanceId()));
    return o;
  }
  eng::Log::info("WENT INTO NULL");
  return nullptr;
}

void ObjectPooler::reflect(eng::Reflector& r) {
  r.field("lastInstanceUsed", lastInstanceUsed);
  r.field("screenBounds", screenBounds);
  r.readonly("pooledObjects", [this] { return eng::Json(pooledObjects.size()); });
  r.readonly("itemsToPool", [this] {
    eng::Json rows = eng::Json::array();
    for (const ObjectPoolItem& it : itemsToPool)
      rows.push_back({{"objectToPool", it.objectToPool},
                      {"tag", it.tag},
                      {"amountToPool", it.amountToPool},
                      {"shouldExpand", it.shouldExpand}});
    return rows;
  });
  r.op("GetPooledObject", [this](const eng::Args& a) {
    if (!a.empty()) GetPooledObject(a[0]);
  });
}

}  // namespace game
