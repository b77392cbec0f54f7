#pragma once
// Timed routines: C++20 coroutines started by a behaviour. A routine runs synchronously up to
// its first wait, then resumes in the frame's routine phase once its wait is over. It is
// destroyed, never resumed, when its behaviour's object is deactivated or destroyed.
#include <coroutine>
#include <functional>
#include <utility>

namespace sf {

enum class WaitKind { none, seconds, frame, until };

struct RoutineWait {
  WaitKind kind = WaitKind::none;
  double seconds = 0;
  std::function<bool()> condition;
};

class Routine {
 public:
  struct promise_type {
    RoutineWait wait;
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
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

  Handle release() { return std::exchange(h_, {}); }
  explicit operator bool() const { return bool(h_); }

 private:
  void reset() {
    if (h_) h_.destroy();
    h_ = {};
  }
  Handle h_{};
};

namespace detail {
struct WaitAwaiter {
  RoutineWait wait;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) noexcept { h.promise().wait = std::move(wait); }
  void await_resume() const noexcept {}
};
}  // namespace detail

// co_await waitSeconds(2.0): resumes once 2 seconds of scaled game time have passed.
inline detail::WaitAwaiter waitSeconds(double s) { return {RoutineWait{WaitKind::seconds, s, {}}}; }
// co_await nextFrame(): resumes in the next frame.
inline detail::WaitAwaiter nextFrame() { return {RoutineWait{WaitKind::frame, 0, {}}}; }
// co_await waitUntil(cond): resumes in the first routine phase in which cond() holds.
inline detail::WaitAwaiter waitUntil(std::function<bool()> cond) {
  return {RoutineWait{WaitKind::until, 0, std::move(cond)}};
}

}  // namespace sf
