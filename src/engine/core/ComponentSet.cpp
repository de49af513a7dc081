/*
 * Keeps the components that match a kind mask and a state, sorted by creation order. refresh()
 * compares a component's bit in sets_ with the answer of wants(), then inserts or removes it; each
 * such change raises version_.
 */
#include "engine/core/ComponentSet.h"

#include <algorithm>

#include "engine/core/Object.h"

namespace eng {

bool ComponentSet::wants(const Component& c) const {
  if (!(c.kinds_ & kinds_) || !c.engine_ || !c.object_) return false;
  if (when_ == When::Registered) return true;
  const bool inScene = c.object_->activeInHierarchy() && !c.object_->isDestroyed();
  switch (when_) {
    case When::InScene: return inScene;
    case When::Live: return inScene && c.enabled_;
    case When::LiveUnstarted: return inScene && c.enabled_ && !c.started_;
    case When::Registered: break;
  }
  return true;
}

// First slot whose order is greater: with orders 2, 5 and 9, both 5 and 6 give slot 2.
size_t ComponentSet::upperBound(long order) const {
  auto it = std::upper_bound(items_.begin(), items_.end(), order, [](long o, const Component* c) { return o < c->order_; });
  return static_cast<size_t>(it - items_.begin());
}

void ComponentSet::refresh(Component& c) {
  const bool in = (c.sets_ & bit_) != 0;
  const bool want = wants(c);
  if (in == want) return;
  if (!want) {
    remove(c);
    return;
  }
  // New components come last in creation order: most insertions are appends.
  if (items_.empty() || items_.back()->order_ < c.order_)
    items_.push_back(&c);
  else
    items_.insert(items_.begin() + static_cast<long>(upperBound(c.order_)), &c);
  c.sets_ |= bit_;
  ++version_;
}

void ComponentSet::remove(Component& c) {
  if (!(c.sets_ & bit_)) return;
  c.sets_ &= ~bit_;
  // The binary search relies on items_ being sorted, so order_ must not change while a component
  // is in the set.
  auto it = std::lower_bound(items_.begin(), items_.end(), c.order_, [](const Component* x, long o) { return x->order_ < o; });
  if (it != items_.end() && *it == &c) items_.erase(it);
  ++version_;
}

}  // namespace eng
