#pragma once
// A handle that knows when its object is gone. Anything held across frames (a routine, a tween,
// a delayed call, a link kept by a behaviour that may outlive its target) holds one of these.
#include <memory>

namespace eng {

struct Alive {
  bool alive = true;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(T* p, std::shared_ptr<Alive> token) : p_(p), token_(std::move(token)) {}
  T* get() const { return (token_ && token_->alive) ? p_ : nullptr; }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }

 private:
  T* p_ = nullptr;
  std::shared_ptr<Alive> token_;
};

}  // namespace eng
