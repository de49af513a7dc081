#pragma once
// The engine: scenes, the frame loop, routines and delayed calls, templates by resource path.
//
// Frame order (Engine::frame), written down once:
//   1. input edges           5. tweens
//   2. fixed steps (physics, 60 per game second; fixedUpdate; contact callbacks after each step)
//   3. start()/update() of active, enabled behaviours in creation order
//   4. routines and delayed calls whose time has come
//   6. particles             7. audio sync, draw      8. end-of-frame destruction, pending scene load
//
// Bookkeeping follows what is live, not what exists: the frame phases walk sets of the components
// that take part (ComponentSet.h), kept up to date as components are enabled, disabled, shown,
// hidden, started and destroyed, so pooled, hidden and disabled parts cost nothing per frame. A
// steady frame makes no heap allocation of its own.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/ComponentSet.h"
#include "engine/core/Object.h"
#include "engine/time/Routine.h"

namespace eng {

// Optional systems plugged in by the physics, tween, particle, audio and render modules.
class System {
 public:
  virtual ~System() = default;
  virtual void fixedStep(float /*dt*/) {}
  virtual void afterUpdate(float /*dt*/, float /*unscaledDt*/) {}  // tweens, particles
  virtual void beforeDraw() {}                                     // audio sync
  virtual void draw() {}
  virtual void sceneUnloaded() {}
  virtual void objectDestroyed(Object*) {}
};

using SceneBuilder = std::function<void(Object& sceneRoot)>;
using TemplateBuilder = std::function<void(Object& root)>;

class Engine {
 public:
  Engine();
  ~Engine();
  static Engine& get();        // the current engine; exists while one is alive
  static Engine* current();
  // Distinct for every engine made in this process (an address may be reused, this is not).
  long serial() const { return serial_; }

  // --- scenes
  void registerScene(const std::string& name, SceneBuilder b);
  bool hasScene(const std::string& name) const;
  // Replaces the current scene at the end of the frame. Unknown names are logged and ignored.
  void loadScene(const std::string& name);
  // Loads at once (used before the first frame and by tests).
  void loadSceneNow(const std::string& name);
  const std::string& sceneName() const { return sceneName_; }
  Object* sceneRoot() { return sceneRoot_.get(); }
  Object* persistentRoot() { return persistentRoot_.get(); }
  // Moves an object (a root-level one) under the persistent root so it survives scene loads.
  void dontDestroyOnLoad(Object* o);
  // A new object at the top of the current scene.
  Object* createObject(const std::string& name);

  // --- templates by resource path ("Prefabs/killer", "audio/AudioSource_2")
  void registerTemplate(const std::string& path, TemplateBuilder b);
  bool hasTemplate(const std::string& path) const;
  // A fresh copy of the template under parent (the scene root when null). Its creation callbacks run
  // once it is attached, with every field the builder set in place. Unknown path: logged, null.
  Object* instantiate(const std::string& path, Object* parent = nullptr);
  // Builds a detached object with a builder (not yet in any scene).
  std::unique_ptr<Object> build(const std::string& name, const TemplateBuilder& b);

  // --- searches over the loaded scenes (current scene and persistent root)
  Object* find(const std::string& name);
  // Components of type T (or derived from it), in creation order. The list of each type is found
  // once and kept until a component is attached or freed, so a repeated search costs a walk over
  // that type's components only.
  template <class T>
  std::vector<T*> findAll(bool activeOnly = true) {
    std::vector<T*> out;
    for (const TypedEntry& e : typed<T>())
      if (!activeOnly || e.component->isActiveAndEnabled()) out.push_back(static_cast<T*>(e.cast));
    return out;
  }
  template <class T>
  T* findFirst(bool activeOnly = true) {
    for (const TypedEntry& e : typed<T>())
      if (!activeOnly || e.component->isActiveAndEnabled()) return static_cast<T*>(e.cast);
    return nullptr;
  }
  // First component whose typeName() matches (active ones first, then any).
  Component* findByTypeName(const std::string& type);
  // Every registered component in creation order; a freed one leaves a null until the frame ends.
  const std::vector<Component*>& components() const { return components_; }

  // The set of components with any of these kind:: bits in that state (made on first request and
  // kept up to date from then on; see ComponentSet.h).
  ComponentSet& componentSet(uint32_t kinds, ComponentSet::When when);
  // The creation order of the newest component (ComponentSet::forEach's limit for "those that
  // exist now").
  long lastCreationOrder() const { return componentSeq_; }

  // --- frame loop
  // One frame with this much real time elapsed.
  void frame(double realDt);
  long frameCount() const { return frameCount_; }
  void addSystem(System* s);  // not owned
  void removeSystem(System* s);
  const std::vector<System*>& systems() const { return systems_; }
  // Runs once when the application shuts down: every scene and persistent object is destroyed with
  // its callbacks, and afterwards no game code runs.
  void shutdown();
  bool isShutDown() const { return shutDown_; }
  // Set by a quit event or the `quit` command; the runners end their loop.
  void requestQuit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }

  // --- time (see Time.h for the static view)
  float timeScale = 1.0f;
  float delta = 0;         // scaled frame step
  float unscaledDelta = 0;
  double time = 0;         // game time
  double realTime = 0;
  // Target frame rate and vsync as asked for by the game; the window runner honours them.
  int targetFrameRate = -1;
  int vSyncCount = 0;

  // --- routines and delayed calls (used by Component)
  // target: the behaviour the routine animates when it is not owner; its destruction ends it too.
  RoutineHandle startRoutine(Component* owner, Routine r, Component* target = nullptr);
  void stopRoutines(Component* owner);
  void cancelRoutine(uint64_t id);
  bool routineRunning(uint64_t id) const;
  void invoke(Component* owner, const std::string& op, double delay, double interval, bool repeating);
  void invoke(Component* owner, const MethodKey& m, double delay, double interval, bool repeating);
  // Empty op: all of that owner. By name, typed calls match the name their operation is
  // registered under.
  void cancelInvoke(Component* owner, const std::string& op);
  void cancelInvoke(Component* owner, const MethodKey& m);
  bool isInvoking(const Component* owner, const std::string& op) const;
  bool isInvoking(const Component* owner, const MethodKey& m) const;
  size_t routineCount() const;
  // A plain callback after some game seconds, lapsing with its owner (engine-internal uses, tests).
  void after(Component* owner, double delay, std::function<void()> fn);

  // --- bookkeeping used by Object/Component
  void registerComponent(Component* c);
  void unregisterComponent(Component* c);
  // Brings c's set memberships in line with its state (called on every change of it).
  void refreshComponent(Component* c);
  int nextInstanceId() { return ++lastId_; }

 private:
  friend class Object;
  struct TypedEntry {
    Component* component;
    void* cast;  // the component as the searched type
  };
  struct TypeIndex {
    const void* key = nullptr;
    uint64_t registryVersion = ~0ull;
    std::vector<TypedEntry> entries;
  };
  template <class T>
  const std::vector<TypedEntry>& typed() {
    TypeIndex& ti = typeIndex(detail::typeKey<T>());
    if (ti.registryVersion != registryVersion_) {
      ti.entries.clear();
      for (Component* c : components_)
        if (c)
          if (T* t = dynamic_cast<T*>(c)) ti.entries.push_back({c, t});
      ti.registryVersion = registryVersion_;
    }
    return ti.entries;
  }
  TypeIndex& typeIndex(const void* key);
  struct RoutineSlot {
    Ref<Component> owner;
    Ref<Component> target;  // set only for a routine owned by another behaviour
    bool hasTarget = false;
    uint64_t id = 0;
    Routine::Handle handle;  // the outermost frame; the one to resume is Routine::innermost(handle)
    double wakeGame = 0, wakeReal = 0;
    long wakeFrame = 0;
  };
  struct InvokeSlot {
    Ref<Component> owner;
    std::string op;
    MethodKey method;          // a typed call: no name, found through reflect only when asked
    std::function<void()> fn;  // for after()
    double due = 0, interval = 0;
    bool repeating = false;
    long seq = 0;
    bool cancelled = false;
  };
  void resumeRoutine(RoutineSlot& s);
  static bool opMatches(const InvokeSlot& s, Component* owner, const std::string& op);
  // Fills the owner, due time and order of a delayed call whose target is already set, and queues it.
  void schedule(Component* owner, InvokeSlot&& s, double delay, double interval, bool repeating);
  bool routineWakes(const RoutineSlot& s) const;
  void runRoutinesAndInvokes();
  void runUpdates();
  void endOfFrame();
  void unloadCurrentScene();
  void destroyObjectNow(Object* o);

  std::map<std::string, SceneBuilder> scenes_;
  std::map<std::string, TemplateBuilder> templates_;
  std::unique_ptr<Object> sceneRoot_;
  std::unique_ptr<Object> persistentRoot_;
  std::string sceneName_;
  std::string pendingScene_;
  bool hasPendingScene_ = false;
  std::vector<Component*> components_;
  static constexpr size_t kRoutineRoom = 128;
  std::vector<RoutineSlot> routines_;
  std::vector<Routine::Handle> running_;  // routines inside resume(), innermost last
  std::vector<InvokeSlot> invokes_;
  std::vector<System*> systems_;
  std::vector<System*> systemsScratch_;  // the systems as a phase began (one may leave meanwhile)
  std::vector<Object*> pendingDestroy_;
  std::vector<Object*> subtreeScratch_;
  std::vector<std::unique_ptr<ComponentSet>> sets_;
  ComponentSet* updates_ = nullptr;     // live, overriding update()
  ComponentSet* fixedUpdates_ = nullptr;  // live, overriding fixedUpdate()
  ComponentSet* unstarted_ = nullptr;   // live, start() not yet run
  std::vector<std::unique_ptr<TypeIndex>> typeIndex_;
  uint64_t registryVersion_ = 0;
  size_t registryHoles_ = 0;  // nulls left in components_ by freed components
  std::string opScratch_;
  long frameCount_ = 0;
  long invokeSeq_ = 0;
  uint64_t routineSeq_ = 0;
  long componentSeq_ = 0;
  int lastId_ = 0;
  double fixedAccumulator_ = 0;
  bool shutDown_ = false;
  bool quitRequested_ = false;
  bool inRoutinePhase_ = false;
  Engine* previous_ = nullptr;
  long serial_ = 0;
};

}  // namespace eng
