#pragma once
// Resumable routines: C++20 coroutines started on a behaviour (Component::startRoutine).
// Starting one runs it at once up to its first wait. It ends when its object is hidden or destroyed
// or its scene is left; its frame is then destroyed without running the rest of its body.
//
//   eng::Routine FadeIn() {
//     while (group->alpha < 0.9f) { group->alpha += eng::Time::delta() / 0.3f; co_await eng::NextFrame{}; }
//   }
//
// Forbidden: awaiting inside a routine anything but the waits below; capturing a reference to a
// local of the caller (the caller returns before the routine resumes).
#include <coroutine>
#include <exception>
#include <utility>

namespace eng {

enum class WaitKind { None, GameSeconds, RealSeconds, NextFrame };

struct WaitState {
  WaitKind kind = WaitKind::None;
  double seconds = 0;  // for the two timed waits
};

class Routine {
 public:
  struct promise_type {
    WaitState wait;
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() { std::terminate(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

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

 private:
  void reset() {
    if (h_) h_.destroy();
    h_ = {};
  }
  Handle h_{};
};

namespace detail {
template <WaitKind K>
struct TimedWait {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    h.promise().wait = WaitState{K, seconds};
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
// Waits until the next frame's routine step.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept { h.promise().wait = WaitState{WaitKind::NextFrame, 0}; }
  void await_resume() const noexcept {}
};
}  // namespace eng
