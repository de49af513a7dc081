#pragma once
// Resumable routines: C++20 coroutines started on a behaviour (Component::startRoutine).
// Starting one runs it at once up to its first wait. It ends when its owner's object is hidden or
// destroyed or its scene is left, or when its handle is cancelled; its frame is then destroyed
// without running the rest of its body.
//
//   eng::Routine Panel::fadeIn() {
//     co_await eng::fade(group, 0.9f, 0.3f);   // a child routine: runs now, resumes us when done
//     co_await eng::WaitForSeconds(1);
//   }
//
// A routine may await another Routine (a child: it runs at once to its first wait, the parent
// resumes in the same step the child finishes, and the child dies with the parent) or a
// RoutineHandle (resumes on the first routine step after that routine has ended).
// Forbidden: awaiting inside a routine anything but the waits below; capturing a reference to a
// local of the caller (the caller returns before the routine resumes).
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <utility>

namespace eng {

enum class WaitKind { None, GameSeconds, RealSeconds, NextFrame, Routine, GameTimeAt };

struct WaitState {
  WaitKind kind = WaitKind::None;
  double seconds = 0;     // for the two timed waits; for GameTimeAt, the game time itself
  uint64_t routine = 0;   // for WaitKind::Routine: the awaited routine's id
};

// Names one started routine. Safe to keep after the routine ended, its owner died or the engine
// went away: it then answers "not running" and cancel does nothing. Copies name the same routine.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  bool running() const;
  // Ends the routine (and any child it awaits) without running the rest of its body.
  void cancel();
  uint64_t id() const { return id_; }
  bool operator==(const RoutineHandle&) const = default;

  struct Awaiter {
    uint64_t id;
    bool await_ready() const noexcept;
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) const noexcept {
      h.promise().wait = WaitState{WaitKind::Routine, 0, id};
    }
    void await_resume() const noexcept {}
  };
  Awaiter operator co_await() const noexcept { return Awaiter{id_}; }

 private:
  friend class Engine;
  RoutineHandle(long engineSerial, uint64_t id) : engine_(engineSerial), id_(id) {}
  long engine_ = 0;  // Engine::serial() of the engine that runs it
  uint64_t id_ = 0;
};

class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct FinalAwait {
    bool await_ready() const noexcept { return false; }
    // A child hands control straight back to the parent that awaits it.
    std::coroutine_handle<> await_suspend(Handle h) const noexcept {
      if (Handle p = h.promise().parent) return p;
      return std::noop_coroutine();
    }
    void await_resume() const noexcept {}
  };

  struct promise_type {
    WaitState wait;
    Handle parent{};  // the routine awaiting this one, if any
    Handle child{};   // the routine this one awaits, owned: destroyed with this frame
    promise_type() = default;
    promise_type(const promise_type&) = delete;
    promise_type& operator=(const promise_type&) = delete;
    ~promise_type() {
      if (child) child.destroy();
    }
    // Frames come from kept blocks of their size class (RoutineFrames.cpp): routines started during
    // play reuse the frames of routines that ended.
    static void* operator new(std::size_t n);
    static void operator delete(void* p, std::size_t n) noexcept;
    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwait final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() { std::terminate(); }
  };

  // co_await on a Routine makes it a child of the awaiting routine.
  struct ChildAwait {
    Handle child;
    Handle parent{};
    explicit ChildAwait(Handle c) : child(c) {}
    ChildAwait(const ChildAwait&) = delete;
    ChildAwait& operator=(const ChildAwait&) = delete;
    ~ChildAwait() {
      if (child) child.destroy();
    }
    bool await_ready() const noexcept { return !child; }
    std::coroutine_handle<> await_suspend(Handle p) noexcept {
      parent = p;
      child.promise().parent = p;
      p.promise().child = std::exchange(child, {});
      return p.promise().child;
    }
    void await_resume() noexcept {
      if (parent && parent.promise().child) std::exchange(parent.promise().child, {}).destroy();
    }
  };

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { reset(); }

  bool valid() const { return static_cast<bool>(h_); }
  bool done() const { return !h_ || h_.done(); }
  Handle release() { return std::exchange(h_, {}); }
  ChildAwait operator co_await() && noexcept { return ChildAwait(release()); }

  // The frame that is suspended now: the deepest child being awaited, or h itself.
  static Handle innermost(Handle h) {
    while (h && h.promise().child) h = h.promise().child;
    return h;
  }

 private:
  void reset() {
    if (h_) h_.destroy();
    h_ = {};
  }
  Handle h_{};
};

namespace detail {
// The frame store's counts, for tests: blocks handed out by the system allocator since the thread
// started, and blocks kept for reuse now.
struct RoutineFrameStats {
  std::size_t fresh = 0;
  std::size_t kept = 0;
};
RoutineFrameStats routineFrameStats();

template <WaitKind K>
struct TimedWait {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    h.promise().wait = WaitState{K, seconds, 0};
  }
  void await_resume() const noexcept {}
};
}  // namespace detail

// Waits this many seconds of game time (stands still while the game speed is 0).
struct WaitForSeconds : detail::TimedWait<WaitKind::GameSeconds> {
  explicit WaitForSeconds(double s) : TimedWait{s} {}
};
// Waits this many seconds of real time, whatever the game speed.
struct WaitForRealSeconds : detail::TimedWait<WaitKind::RealSeconds> {
  explicit WaitForRealSeconds(double s) : TimedWait{s} {}
};
// Waits until the game time (Time::time()) reaches `at`, and not at all when it already has: steps
// kept on one schedule stay on it whichever frame the one before ran in, and two steps due at the
// same time run in the same frame, as delayed calls do.
struct WaitUntilGameTime {
  double at;
  explicit WaitUntilGameTime(double t) : at(t) {}
  bool await_ready() const noexcept;
  void await_suspend(Routine::Handle h) const noexcept { h.promise().wait = WaitState{WaitKind::GameTimeAt, at, 0}; }
  void await_resume() const noexcept {}
};
// Waits until the next frame's routine step.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept { h.promise().wait = WaitState{WaitKind::NextFrame, 0, 0}; }
  void await_resume() const noexcept {}
};
}  // namespace eng
