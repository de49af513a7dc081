#pragma once
// A behaviour's operation without arguments, named by its member pointer (&T::op) and kept by value:
// a delayed call holds one of these, so scheduling and firing it cost no heap and no name lookup.
#include <cstring>
#include <type_traits>

namespace eng {

class Component;

class MethodKey {
 public:
  MethodKey() = default;
  template <class T>
  static MethodKey of(void (T::*fn)()) {
    static_assert(std::is_base_of_v<Component, T>, "an operation of a behaviour");
    static_assert(sizeof(fn) <= kBits, "member pointer larger than its storage");
    MethodKey k;
    k.thunk_ = &thunk<T>;
    std::memcpy(k.bits_, &fn, sizeof(fn));
    return k;
  }
  explicit operator bool() const { return thunk_ != nullptr; }
  // c must be a T (the behaviour the operation was taken from).
  void call(Component& c) const { thunk_(c, bits_); }
  bool operator==(const MethodKey& o) const { return thunk_ == o.thunk_ && std::memcmp(bits_, o.bits_, kBits) == 0; }

 private:
  static constexpr size_t kBits = 2 * sizeof(void*);  // a member pointer: address and this-offset
  template <class T>
  static void thunk(Component& c, const unsigned char* bits) {
    void (T::*fn)();
    std::memcpy(&fn, bits, sizeof(fn));
    (static_cast<T&>(c).*fn)();
  }
  void (*thunk_)(Component&, const unsigned char*) = nullptr;
  alignas(void*) unsigned char bits_[kBits] = {};
};

}  // namespace eng
