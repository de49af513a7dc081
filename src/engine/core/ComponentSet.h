#pragma once
// The components of some kinds that are in a given state, in creation order. The engine keeps each
// set up to date as components are attached, enabled, disabled, shown, hidden, started and
// destroyed, so a frame phase or a system walks only what it serves: hidden, pooled and disabled
// components cost it nothing.
//
// Sets are made by Engine::componentSet and live as long as their engine. Forbidden: keeping a
// pointer to a member past the frame (members are freed with their objects at its end).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/Component.h"

namespace eng {

class ComponentSet {
 public:
  enum class When {
    Registered,     // attached to an object while the engine was current, whatever its state
    InScene,        // its object is active in the scene and not destroyed (enabled or not)
    Live,           // in the scene and enabled: isActiveAndEnabled()
    LiveUnstarted,  // live, and start() has not run yet
  };

  uint32_t kinds() const { return kinds_; }
  When when() const { return when_; }
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  Component* operator[](size_t i) const { return items_[i]; }
  std::vector<Component*>::const_iterator begin() const { return items_.begin(); }
  std::vector<Component*>::const_iterator end() const { return items_.end(); }
  // Moves on every insertion and removal.
  uint64_t version() const { return version_; }

  // Calls f on each member in creation order, exactly as a walk over every component that checks
  // the state at each one's turn would: a component that joins ahead of the walk is visited, one
  // that joins behind it or leaves before its turn is not, and none created after limitOrder (a
  // creation order, Engine::lastCreationOrder()) is. f may change any component's state.
  template <class F>
  void forEach(long limitOrder, F&& f) {
    size_t i = 0;
    while (i < items_.size()) {
      Component* c = items_[i];
      const long at = c->order_;
      if (at > limitOrder) break;
      const uint64_t v = version_;
      f(c);
      i = version_ == v ? i + 1 : upperBound(at);
    }
  }

 private:
  friend class Engine;
  ComponentSet(uint32_t kinds, When when, uint32_t bit) : kinds_(kinds), when_(when), bit_(bit) {}
  bool wants(const Component& c) const;
  // Brings c's membership in line with its state.
  void refresh(Component& c);
  void remove(Component& c);
  size_t upperBound(long order) const;

  std::vector<Component*> items_;
  uint32_t kinds_;
  When when_;
  uint32_t bit_;  // this set's bit in Component::sets_
  uint64_t version_ = 0;
};

}  // namespace eng
