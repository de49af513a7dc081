#include "engine/core/Engine.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "engine/ui/Input.h"
#include "engine/core/Log.h"
#include "engine/platform/ReviewService.h"
#include "engine/time/Time.h"

namespace eng {

namespace {
Engine* g_current = nullptr;
long g_serial = 0;
constexpr double kEps = 1e-9;
// Frame steps are floats: 1/3 s in float falls short of 20 float steps by 2e-8 s, which must not
// push the 20th step into the next frame.
constexpr double kStepEps = 1e-6;
}  // namespace

Engine::Engine() {
  previous_ = g_current;
  g_current = this;
  serial_ = ++g_serial;
  updates_ = &componentSet(kind::kHookUpdate, ComponentSet::When::Live);
  fixedUpdates_ = &componentSet(kind::kHookFixedUpdate, ComponentSet::When::Live);
  unstarted_ = &componentSet(kind::kAny, ComponentSet::When::LiveUnstarted);
  // Effects start routines all through play: room for a busy moment's worth is made here, so the
  // first time that many run at once costs no allocation mid-frame.
  routines_.reserve(kRoutineRoom);
  running_.reserve(kRoutineRoom / 4);
  persistentRoot_ = std::make_unique<Object>("DontDestroyOnLoad");
  persistentRoot_->sceneRoot_ = true;
  persistentRoot_->refreshHierarchy();
  sceneRoot_ = std::make_unique<Object>("(no scene)");
  sceneRoot_->sceneRoot_ = true;
  sceneRoot_->refreshHierarchy();
}

Engine::~Engine() {
  if (!shutDown_) shutdown();
  for (auto& r : routines_)
    if (r.handle) r.handle.destroy();
  routines_.clear();
  sceneRoot_.reset();
  persistentRoot_.reset();
  // Components of detached objects that outlive the engine forget it.
  for (Component* c : components_)
    if (c) {
      c->engine_ = nullptr;
      c->sets_ = 0;
    }
  g_current = previous_;
}

Engine& Engine::get() {
  assert(g_current && "no engine alive");
  return *g_current;
}

Engine* Engine::current() { return g_current; }

// ---------------------------------------------------------------- scenes

void Engine::registerScene(const std::string& name, SceneBuilder b) { scenes_[name] = std::move(b); }

bool Engine::hasScene(const std::string& name) const { return scenes_.count(name) > 0; }

void Engine::loadScene(const std::string& name) {
  if (!hasScene(name)) {
    Log::error("Scene '" + name + "' couldn't be loaded because it has not been added to the build");
    return;
  }
  pendingScene_ = name;
  hasPendingScene_ = true;
}

void Engine::unloadCurrentScene() {
  if (!sceneRoot_) return;
  std::vector<Object*> tops;
  for (auto& c : sceneRoot_->children_) tops.push_back(c.get());
  for (Object* o : tops) destroyObjectNow(o);
  for (System* s : systems_) s->sceneUnloaded();
}

void Engine::loadSceneNow(const std::string& name) {
  auto it = scenes_.find(name);
  if (it == scenes_.end()) {
    Log::error("Scene '" + name + "' couldn't be loaded because it has not been added to the build");
    return;
  }
  unloadCurrentScene();
  // Objects waiting for destruction belonged to the old scene or are persistent ones.
  endOfFrame();
  sceneName_ = name;
  // Built detached, so that every link is in place before the first creation callback runs.
  auto root = std::make_unique<Object>(name);
  it->second(*root);
  sceneRoot_ = std::move(root);
  sceneRoot_->sceneRoot_ = true;
  sceneRoot_->propagateActivation(false);
  Log::info("Scene loaded: " + name);
}

void Engine::dontDestroyOnLoad(Object* o) {
  if (!o || o->isAncestorOf(persistentRoot_.get())) return;
  Object* top = o;
  while (top->parent_ && !top->parent_->sceneRoot_) top = top->parent_;
  top->setParent(persistentRoot_.get(), true);
}

Object* Engine::createObject(const std::string& name) { return sceneRoot_->addChild(name); }

// ---------------------------------------------------------------- templates

void Engine::registerTemplate(const std::string& path, TemplateBuilder b) { templates_[path] = std::move(b); }

bool Engine::hasTemplate(const std::string& path) const { return templates_.count(path) > 0; }

std::unique_ptr<Object> Engine::build(const std::string& name, const TemplateBuilder& b) {
  auto o = std::make_unique<Object>(name);
  b(*o);
  return o;
}

Object* Engine::instantiate(const std::string& path, Object* parent) {
  auto it = templates_.find(path);
  if (it == templates_.end()) {
    Log::error("Resource not found: " + path);
    return nullptr;
  }
  std::string name = path.substr(path.find_last_of('/') + 1) + "(Clone)";
  auto o = build(name, it->second);
  return (parent ? parent : sceneRoot_.get())->adopt(std::move(o));
}

// ---------------------------------------------------------------- searches

Object* Engine::find(const std::string& name) {
  if (Object* o = sceneRoot_->findDescendant(name); o && o != sceneRoot_.get()) return o;
  if (Object* o = persistentRoot_->findDescendant(name); o && o != persistentRoot_.get()) return o;
  return nullptr;
}

Component* Engine::findByTypeName(const std::string& type) {
  Component* any = nullptr;
  for (Component* c : components_) {
    if (!c || type != c->typeName() || c->object()->isDestroyed()) continue;
    if (c->isActiveAndEnabled()) return c;
    if (!any) any = c;
  }
  return any;
}

void Engine::registerComponent(Component* c) {
  c->order_ = ++componentSeq_;
  c->index_ = components_.size();
  c->engine_ = this;
  components_.push_back(c);
  ++registryVersion_;
  refreshComponent(c);
}

void Engine::unregisterComponent(Component* c) {
  if (!c || c->engine_ != this) return;
  stopRoutines(c);
  if (c->index_ < components_.size() && components_[c->index_] == c) {
    components_[c->index_] = nullptr;
    ++registryHoles_;
  }
  for (auto& set : sets_) set->remove(*c);
  c->engine_ = nullptr;
  ++registryVersion_;
}

void Engine::refreshComponent(Component* c) {
  if (!c || c->engine_ != this) return;
  for (auto& set : sets_) set->refresh(*c);
}

ComponentSet& Engine::componentSet(uint32_t kinds, ComponentSet::When when) {
  for (auto& set : sets_)
    if (set->kinds() == kinds && set->when() == when) return *set;
  assert(sets_.size() < 32 && "one bit per set in Component::sets_");
  sets_.push_back(std::unique_ptr<ComponentSet>(new ComponentSet(kinds, when, 1u << sets_.size())));
  ComponentSet& set = *sets_.back();
  for (Component* c : components_)
    if (c) set.refresh(*c);
  return set;
}

Engine::TypeIndex& Engine::typeIndex(const void* key) {
  for (auto& ti : typeIndex_)
    if (ti->key == key) return *ti;
  typeIndex_.push_back(std::make_unique<TypeIndex>());
  typeIndex_.back()->key = key;
  return *typeIndex_.back();
}

void Engine::addSystem(System* s) { systems_.push_back(s); }

void Engine::removeSystem(System* s) { systems_.erase(std::remove(systems_.begin(), systems_.end(), s), systems_.end()); }

// ---------------------------------------------------------------- frame loop

void Engine::frame(double realDt) {
  if (shutDown_) return;
  ++frameCount_;
  unscaledDelta = static_cast<float>(std::min<double>(realDt, Time::kMaxFrameStep));
  delta = unscaledDelta * timeScale;
  time += delta;
  realTime += realDt;

  Input::get().beginFrame();

  fixedAccumulator_ += delta;
  int steps = 0;
  while (fixedAccumulator_ + kStepEps >= Time::kFixedStep && steps < 20) {
    fixedAccumulator_ -= Time::kFixedStep;
    ++steps;
    fixedUpdates_->forEach(componentSeq_, [](Component* c) {
      if (c->started_) c->fixedUpdate();
    });
    for (System* s : systems_) s->fixedStep(Time::kFixedStep);
  }
  if (fixedAccumulator_ < 0) fixedAccumulator_ = 0;

  runUpdates();
  // Platform operations complete here, so routines waiting on them see the result this frame.
  ReviewService::global().poll();
  runRoutinesAndInvokes();
  // Each phase walks the systems as they were when it began.
  systemsScratch_.assign(systems_.begin(), systems_.end());
  for (System* s : systemsScratch_) s->afterUpdate(delta, unscaledDelta);
  systemsScratch_.assign(systems_.begin(), systems_.end());
  for (System* s : systemsScratch_) s->beforeDraw();
  systemsScratch_.assign(systems_.begin(), systems_.end());
  for (System* s : systemsScratch_) s->draw();
  endOfFrame();
  if (hasPendingScene_) {
    hasPendingScene_ = false;
    loadSceneNow(pendingScene_);
  }
}

void Engine::runUpdates() {
  // Both passes see the components that existed when the first began.
  const long limit = componentSeq_;
  unstarted_->forEach(limit, [this](Component* c) {
    c->started_ = true;
    unstarted_->refresh(*c);
    c->start();
  });
  updates_->forEach(limit, [](Component* c) {
    if (c->started_) c->update();
  });
}

RoutineHandle Engine::startRoutine(Component* owner, Routine r, Component* target) {
  if (!owner || !r.valid() || shutDown_) return {};
  if (!owner->object() || !owner->object()->activeInHierarchy()) {
    // Like a coroutine started on an inactive object: refused.
    Log::warning(std::string("Coroutine couldn't be started because the game object is inactive: ") +
                 owner->typeName());
    return {};
  }
  if (target && (!target->object() || target->object()->isDestroyed())) return {};
  RoutineSlot slot;
  slot.owner = owner->ref();
  if (target && target != owner) {
    slot.target = target->ref();
    slot.hasTarget = true;
  }
  slot.id = ++routineSeq_;
  slot.handle = r.release();
  const RoutineHandle handle(serial_, slot.id);
  routines_.push_back(std::move(slot));
  resumeRoutine(routines_.back());
  return handle;
}

// Runs the routine to its next wait and records when it wants to be woken.
void Engine::resumeRoutine(RoutineSlot& s) {
  Routine::Handle h = s.handle;
  if (!h) return;
  running_.push_back(h);
  Routine::innermost(h).resume();
  running_.pop_back();
  // The slot may have moved (routines started inside the body push into routines_): find it again.
  RoutineSlot* slot = nullptr;
  for (auto& r : routines_)
    if (r.handle == h) slot = &r;
  if (!slot) {
    // Stopped while it ran (its object was hidden or its handle cancelled from inside the body):
    // the frame is ours to end.
    h.destroy();
    return;
  }
  if (h.done()) {
    h.destroy();
    slot->handle = {};
    return;
  }
  const WaitState& w = Routine::innermost(h).promise().wait;
  slot->wakeGame = w.kind == WaitKind::GameTimeAt ? w.seconds : time + w.seconds;
  slot->wakeReal = realTime + w.seconds;
  slot->wakeFrame = frameCount_ + 1;
}

namespace {
// Ends the routine in slot handle h. A running frame cannot be destroyed (a routine may hide its
// own object or cancel itself): resumeRoutine destroys it when it suspends.
void endRoutine(Routine::Handle& slotHandle, const std::vector<Routine::Handle>& running) {
  Routine::Handle h = std::exchange(slotHandle, {});
  if (!h || std::find(running.begin(), running.end(), h) != running.end()) return;
  h.destroy();
}
}  // namespace

void Engine::stopRoutines(Component* owner) {
  for (auto& r : routines_) {
    if (!r.handle) continue;
    Component* o = r.owner.get();
    if (o == owner || !o) endRoutine(r.handle, running_);
  }
}

void Engine::cancelRoutine(uint64_t id) {
  for (auto& r : routines_)
    if (r.id == id && r.handle) endRoutine(r.handle, running_);
}

bool Engine::routineRunning(uint64_t id) const {
  for (auto& r : routines_)
    if (r.id == id) return static_cast<bool>(r.handle);
  return false;
}

bool RoutineHandle::running() const {
  Engine* e = Engine::current();
  return id_ != 0 && e && e->serial() == engine_ && e->routineRunning(id_);
}

void RoutineHandle::cancel() {
  Engine* e = Engine::current();
  if (id_ != 0 && e && e->serial() == engine_) e->cancelRoutine(id_);
}

// Due as a delayed call due at `at` would be.
bool WaitUntilGameTime::await_ready() const noexcept {
  Engine* e = Engine::current();
  return !e || at <= e->time + kEps;
}

bool RoutineHandle::Awaiter::await_ready() const noexcept {
  Engine* e = Engine::current();
  return !e || !e->routineRunning(id);
}

size_t Engine::routineCount() const {
  size_t n = 0;
  for (auto& r : routines_)
    if (r.handle) ++n;
  return n;
}

void Engine::invoke(Component* owner, const std::string& op, double delay, double interval, bool repeating) {
  if (!owner || shutDown_) return;
  InvokeSlot s;
  s.op = op;
  schedule(owner, std::move(s), delay, interval, repeating);
}

void Engine::invoke(Component* owner, const MethodKey& m, double delay, double interval, bool repeating) {
  if (!owner || !m || shutDown_) return;
  InvokeSlot s;
  s.method = m;
  schedule(owner, std::move(s), delay, interval, repeating);
}

void Engine::schedule(Component* owner, InvokeSlot&& s, double delay, double interval, bool repeating) {
  s.owner = owner->ref();
  s.due = time + std::max(0.0, delay);
  s.interval = interval;
  s.repeating = repeating;
  s.seq = ++invokeSeq_;
  invokes_.push_back(std::move(s));
}

void Engine::after(Component* owner, double delay, std::function<void()> fn) {
  if (!owner || shutDown_) return;
  InvokeSlot s;
  s.owner = owner->ref();
  s.fn = std::move(fn);
  s.due = time + std::max(0.0, delay);
  s.seq = ++invokeSeq_;
  invokes_.push_back(std::move(s));
}

bool Engine::opMatches(const InvokeSlot& s, Component* owner, const std::string& op) {
  if (s.owner.get() != owner) return false;
  if (op.empty()) return true;
  // A typed call's name is looked up only here, off the firing path.
  return s.method ? opNameOf(*owner, s.method) == op : s.op == op;
}

void Engine::cancelInvoke(Component* owner, const std::string& op) {
  for (auto& s : invokes_)
    if (!s.cancelled && opMatches(s, owner, op)) s.cancelled = true;
}

void Engine::cancelInvoke(Component* owner, const MethodKey& m) {
  for (auto& s : invokes_)
    if (s.owner.get() == owner && s.method == m) s.cancelled = true;
}

bool Engine::isInvoking(const Component* owner, const std::string& op) const {
  // Naming a typed call walks the owner's reflect(), which takes a mutable behaviour; it only reads.
  for (auto& s : invokes_)
    if (!s.cancelled && opMatches(s, const_cast<Component*>(owner), op)) return true;
  return false;
}

bool Engine::isInvoking(const Component* owner, const MethodKey& m) const {
  for (auto& s : invokes_)
    if (!s.cancelled && s.owner.get() == owner && s.method == m) return true;
  return false;
}

bool Engine::routineWakes(const RoutineSlot& s) const {
  const WaitState& w = Routine::innermost(s.handle).promise().wait;
  switch (w.kind) {
    case WaitKind::GameSeconds:
    case WaitKind::GameTimeAt: return time + kEps >= s.wakeGame;
    case WaitKind::RealSeconds: return realTime + kEps >= s.wakeReal;
    case WaitKind::NextFrame: return frameCount_ >= s.wakeFrame;
    case WaitKind::Routine: return !routineRunning(w.routine);
    case WaitKind::None: return true;
  }
  return true;
}

void Engine::runRoutinesAndInvokes() {
  inRoutinePhase_ = true;
  // Delayed calls that are due, earliest first; the ones they add wait for a later frame.
  const long lastSeq = invokeSeq_;
  for (;;) {
    InvokeSlot* next = nullptr;
    for (auto& s : invokes_) {
      if (s.cancelled || s.due > time + kEps || s.seq > lastSeq) continue;
      if (!next || s.due < next->due || (s.due == next->due && s.seq < next->seq)) next = &s;
    }
    if (!next) break;
    Component* owner = next->owner.get();
    if (!owner || owner->object()->isDestroyed()) {
      next->cancelled = true;
      continue;
    }
    // Copied out: the call may add delayed calls, which moves the slots.
    const MethodKey method = next->method;
    if (!method) opScratch_.assign(next->op);
    std::function<void()> fn;
    if (next->repeating && next->interval > 0) {
      if (!method) fn = next->fn;
      next->due += next->interval;
      // Never run a repeating call more than once per frame.
      if (next->due <= time + kEps) next->due = time + next->interval;
    } else {
      fn = std::move(next->fn);
      next->cancelled = true;
    }
    if (method) {
      method.call(*owner);
    } else if (fn) {
      fn();
    } else if (!callOp(*owner, opScratch_)) {
      Log::error(std::string("Trying to Invoke method: ") + owner->typeName() + "." + opScratch_ + " couldn't be called.");
    }
    if (shutDown_) break;
  }
  invokes_.erase(std::remove_if(invokes_.begin(), invokes_.end(), [](const InvokeSlot& s) { return s.cancelled; }),
                 invokes_.end());

  // Routines whose wait is over, in start order; ones started meanwhile wait for their own wake.
  size_t n = routines_.size();
  for (size_t i = 0; i < n && i < routines_.size(); ++i) {
    RoutineSlot& s = routines_[i];
    if (!s.handle) continue;
    Component* owner = s.owner.get();
    bool gone = !owner || !owner->object() || !owner->object()->activeInHierarchy() || owner->object()->isDestroyed();
    if (s.hasTarget) {
      const Component* t = s.target.get();
      gone = gone || !t || !t->object() || t->object()->isDestroyed();
    }
    if (gone) {
      Routine::Handle h = s.handle;
      s.handle = {};
      h.destroy();
      continue;
    }
    if (routineWakes(s)) {
      Routine::innermost(s.handle).promise().wait = WaitState{};
      RoutineSlot copy = s;  // resumeRoutine finds the slot again by handle
      resumeRoutine(copy);
    }
    if (shutDown_) break;
  }
  routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [](const RoutineSlot& s) { return !s.handle; }),
                  routines_.end());
  inRoutinePhase_ = false;
}

void Engine::destroyObjectNow(Object* o) {
  if (!o) return;
  // The subtree goes on a shared scratch stack: a callback below may destroy another subtree now
  // (a scene load), which stacks its own above ours. Walked by index, as the stack may move.
  const size_t base = subtreeScratch_.size();
  o->collectSubtree(subtreeScratch_);
  const size_t end = subtreeScratch_.size();
  auto all = [&](size_t i) { return subtreeScratch_[i]; };
  // Disable callbacks for whatever was live, then destroy callbacks, then free.
  for (size_t i = base; i < end; ++i) {
    for (auto& c : all(i)->components_) {
      stopRoutines(c.get());
      if (c->enabledCalled_) {
        c->enabledCalled_ = false;
        c->onDisable();
      }
    }
  }
  for (size_t i = base; i < end; ++i)
    for (auto& c : all(i)->components_)
      if (c->awoken_) c->onDestroy();
  for (size_t i = base; i < end; ++i) {
    Object* x = all(i);
    x->destroyPending_ = true;
    for (auto& c : x->components_) refreshComponent(c.get());
    for (System* s : systems_) s->objectDestroyed(x);
  }
  // Forget pending destructions inside this subtree: they are freed now.
  auto first = subtreeScratch_.begin() + static_cast<long>(base), last = subtreeScratch_.begin() + static_cast<long>(end);
  pendingDestroy_.erase(std::remove_if(pendingDestroy_.begin(), pendingDestroy_.end(),
                                       [&](Object* p) { return std::find(first, last, p) != last; }),
                        pendingDestroy_.end());
  subtreeScratch_.resize(base);
  if (Object* parent = o->parent_) {
    auto owned = parent->detachChild(o);
    owned.reset();
  }
}

void Engine::endOfFrame() {
  while (!pendingDestroy_.empty()) {
    Object* o = pendingDestroy_.front();
    pendingDestroy_.erase(pendingDestroy_.begin());
    destroyObjectNow(o);
  }
  if (registryHoles_ > 0) {
    components_.erase(std::remove(components_.begin(), components_.end(), nullptr), components_.end());
    for (size_t i = 0; i < components_.size(); ++i) components_[i]->index_ = i;
    registryHoles_ = 0;
  }
}

void Engine::shutdown() {
  if (shutDown_) return;
  // Scene objects go first, while the game-wide managers still answer; then the managers.
  unloadCurrentScene();
  endOfFrame();
  std::vector<Object*> tops;
  for (auto& c : persistentRoot_->children_) tops.push_back(c.get());
  for (Object* o : tops) destroyObjectNow(o);
  endOfFrame();
  for (auto& s : invokes_) s.cancelled = true;
  invokes_.clear();
  shutDown_ = true;
}

}  // namespace eng
