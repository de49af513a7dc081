#pragma once
// Scene objects: a name, one tag, ordered children reached by index, a placement relative to the
// parent, an optional layout rectangle, and components.
//
// Activity: setActive sets the object's own flag; the object is active in the scene when it and all
// its ancestors are, and it hangs under a scene root. A detached object (being built) is never active.
// Destruction is deferred to the end of the frame; a destroyed object keeps answering until then.
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"

namespace eng {

class Component;
class Engine;

class Object {
 public:
  explicit Object(std::string name = "GameObject");
  ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // --- identity
  const std::string& name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }
  const std::string& tag() const { return tag_; }
  void setTag(std::string t) { tag_ = std::move(t); }
  int instanceId() const { return id_; }
  // The engine's text form of an object: "name (Object)".
  std::string str() const;
  Ref<Object> ref() { return Ref<Object>(this, alive_); }

  // --- hierarchy
  Object* parent() const { return parent_; }
  size_t childCount() const { return children_.size(); }
  Object* child(size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
  // Child i of child j of ...: child({0,0,0}).
  Object* childAt(std::initializer_list<size_t> path) const;
  // For walks over a whole subtree. Code that needs one particular part keeps the handle its
  // builder returned instead of counting on the order of the children.
  const std::vector<std::unique_ptr<Object>>& children() const { return children_; }
  Object* addChild(const std::string& name);  // created active, attached at once
  // Attaches a detached object (built elsewhere) as the last child; activation callbacks run if it
  // becomes active in the scene.
  Object* adopt(std::unique_ptr<Object> child);
  // Moves this object under a new parent. keepWorld: keep its world placement (else keep the local).
  void setParent(Object* newParent, bool keepWorld = false);
  Object* findChild(const std::string& name) const;       // direct children
  Object* findDescendant(const std::string& name);         // depth first, including this
  bool isAncestorOf(const Object* o) const;
  Object* root();

  // --- activity
  void setActive(bool on);
  bool activeSelf() const { return active_; }
  // Kept up to date on every change of the object's or an ancestor's flag or parent.
  bool activeInHierarchy() const { return hier_; }
  bool isDestroyed() const { return destroyPending_; }
  // Marks for destruction at the end of the frame (the subtree with it).
  void destroy();

  // --- placement (world units; rotation in degrees, z the screen axis)
  Vec3 localPosition;
  Vec3 localEuler;
  Vec3 localScale{1, 1, 1};
  Vec3 worldPosition() const;
  void setWorldPosition(const Vec3& p);
  float worldRotationZ() const;
  void setWorldRotationZ(float deg);
  Vec2 worldScale() const;
  // All three at once (one walk up the tree): world position, rotation about z in degrees, scale.
  void worldPlacement(Vec3& position, float& rotationZ, Vec2& scale) const;

  // --- layout rectangle (canvas units). The anchored position is the local position in canvas units.
  bool hasRect = false;
  RectSize rect;
  // Above 0, the object is drawn and hit at its parent's drawn size times this (a rectangle whose
  // anchors stretch with the parent); its own rect is then ignored for drawing.
  float stretchWithParent = 0;
  void setRectSize(float w, float h) { hasRect = true; rect = {w, h}; }
  Vec2 anchoredPosition() const { return {localPosition.x * kCanvasUnitsPerWorldUnit, localPosition.y * kCanvasUnitsPerWorldUnit}; }
  void setAnchoredPosition(Vec2 p) { localPosition.x = p.x / kCanvasUnitsPerWorldUnit; localPosition.y = p.y / kCanvasUnitsPerWorldUnit; }

  // --- components
  template <class T, class... A>
  T* addComponent(A&&... a) {
    static_assert(std::is_base_of_v<Component, T>);
    auto c = std::make_unique<T>(std::forward<A>(a)...);
    T* raw = c.get();
    attachComponent(std::move(c), detail::hooksOf<T>());
    return raw;
  }
  // The first component of type T (or derived from it). Each type's answer is found once per
  // object and kept (a component added later clears the kept misses).
  template <class T>
  T* getComponent() const {
    const void* key = detail::typeKey<T>();
    for (const TypeSlot& slot : lookup_)
      if (slot.key == key) return static_cast<T*>(slot.found);
    T* found = nullptr;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) {
        found = t;
        break;
      }
    lookup_.push_back({key, found});
    return found;
  }
  // Room for `n` children, made ahead (a holder that pooled objects move into during play).
  void reserveChildren(size_t n) { children_.reserve(n); }
  // Room for `types` kept answers on this object and every descendant, made ahead (a pool's
  // warm-up) so that the first lookups in play allocate nothing.
  void reserveTypeCache(size_t types) {
    lookup_.reserve(types);
    for (auto& ch : children_) ch->reserveTypeCache(types);
  }
  template <class T>
  T* getComponentInParent() const {  // this object first, then its ancestors
    for (const Object* o = this; o; o = o->parent_)
      if (auto* t = o->getComponent<T>()) return t;
    return nullptr;
  }
  template <class T>
  T* getComponentInChildren() const {  // this object first, then depth first
    if (auto* t = getComponent<T>()) return t;
    for (auto& ch : children_)
      if (auto* t = ch->getComponentInChildren<T>()) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Scene roots are created by the engine only.
  bool isSceneRoot() const { return sceneRoot_; }

 private:
  friend class Engine;
  friend class Component;
  struct TypeSlot {
    const void* key;
    void* found;
  };
  // This object's world position given its parent's world placement.
  Vec3 placeUnder(const Vec3& parentPosition, float parentRotationZ, Vec2 parentScale) const;
  void attachComponent(std::unique_ptr<Component> c, uint32_t hooks);
  // After a change of the flag, the parent or the scene-root mark: caches first (so that every
  // callback sees the new state everywhere), then the activation callbacks.
  void propagateActivation(bool wasActive);
  void activationCallbacks(bool wasActive);
  // Recomputes the cached active-in-hierarchy state of this subtree and the engine's sets.
  void refreshHierarchy();
  void collectSubtree(std::vector<Object*>& out);
  std::unique_ptr<Object> detachChild(Object* child);

  std::string name_;
  std::string tag_ = "Untagged";
  int id_;
  Object* parent_ = nullptr;
  std::vector<std::unique_ptr<Object>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  bool active_ = true;
  bool hier_ = false;  // active in the scene
  bool sceneRoot_ = false;
  bool destroyPending_ = false;
  std::shared_ptr<Alive> alive_;
  mutable std::vector<TypeSlot> lookup_;  // getComponent's answers by type
};

}  // namespace eng
