// Coroutine frames of routines, kept for reuse by size class. A behaviour's effect routines start
// and end many times a run; after the first few, starting one allocates nothing.
//
// Classes are 64 bytes wide up to 4 KiB; a larger frame goes straight to the system allocator.
// Each class keeps at most kKeptPerClass blocks, so a burst of routines cannot pin memory forever.
// The store is per thread (routines run on the engine's thread; a frame freed on another thread
// joins that thread's store, which is as good).
#include <algorithm>
#include <array>
#include <cstddef>
#include <new>

#include "engine/time/Routine.h"

namespace eng {

namespace {

constexpr std::size_t kClassBytes = 64;
constexpr std::size_t kClasses = 64;  // up to 4 KiB
constexpr std::size_t kKeptPerClass = 64;

struct FreeBlock {
  FreeBlock* next;
};

class FrameStore {
 public:
  // Set once the thread's store is destroyed: frames freed later (a routine held by a static
  // object) go straight back to the system allocator.
  static inline thread_local bool gone = false;

  FrameStore() = default;
  FrameStore(const FrameStore&) = delete;
  FrameStore& operator=(const FrameStore&) = delete;
  ~FrameStore() {
    gone = true;
    for (FreeBlock*& head : heads_)
      while (head) {
        FreeBlock* b = head;
        head = b->next;
        ::operator delete(static_cast<void*>(b));
      }
  }

  void* take(std::size_t n) {
    const std::size_t c = classOf(n);
    if (c >= kClasses) return ::operator new(n);
    if (!heads_[c]) {
      // A class run dry makes as many blocks ahead as are out now (as a vector doubles its room),
      // so that the n-th routine of a size running at once is seldom the one that allocates.
      const std::size_t ahead = std::min(out_[c], kKeptPerClass);
      for (std::size_t i = 0; i < ahead; ++i) push(c, ::operator new((c + 1) * kClassBytes));
      fresh_ += ahead;
    }
    ++out_[c];
    if (FreeBlock* b = heads_[c]) {
      heads_[c] = b->next;
      --counts_[c];
      --kept_;
      return b;
    }
    ++fresh_;
    return ::operator new((c + 1) * kClassBytes);
  }

  void give(void* p, std::size_t n) noexcept {
    if (!p) return;
    const std::size_t c = classOf(n);
    if (c < kClasses && out_[c] > 0) --out_[c];  // a frame made on another thread is not counted
    if (c >= kClasses || counts_[c] >= kKeptPerClass) {
      ::operator delete(p);
      return;
    }
    push(c, p);
  }

  detail::RoutineFrameStats stats() const { return {fresh_, kept_}; }

 private:
  static std::size_t classOf(std::size_t n) { return n == 0 ? 0 : (n - 1) / kClassBytes; }
  void push(std::size_t c, void* p) noexcept {
    auto* b = static_cast<FreeBlock*>(p);
    b->next = heads_[c];
    heads_[c] = b;
    ++counts_[c];
    ++kept_;
  }

  std::array<FreeBlock*, kClasses> heads_{};
  std::array<std::size_t, kClasses> counts_{};
  std::array<std::size_t, kClasses> out_{};  // handed out and not yet given back
  std::size_t fresh_ = 0;
  std::size_t kept_ = 0;
};

FrameStore& store() {
  thread_local FrameStore s;
  return s;
}

}  // namespace

void* Routine::promise_type::operator new(std::size_t n) {
  if (FrameStore::gone) return ::operator new(n);
  return store().take(n);
}

void Routine::promise_type::operator delete(void* p, std::size_t n) noexcept {
  if (FrameStore::gone) {
    ::operator delete(p);
    return;
  }
  store().give(p, n);
}

namespace detail {
RoutineFrameStats routineFrameStats() { return FrameStore::gone ? RoutineFrameStats{} : store().stats(); }
}  // namespace detail

}  // namespace eng
