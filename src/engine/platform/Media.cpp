/*
 * Keeps one process-wide set of backends: install() fills it, and get() hands out its address,
 * opening the module on first need.
 */
#include "engine/platform/Media.h"

namespace eng::media {

namespace {
struct State {
  Backends backends;
  bool in = false;
  bool tried = false;
  std::string error;
};
State& state() {
  static State s;
  return s;
}
}  // namespace

const Backends* get(std::string* error) {
  State& s = state();
  if (!s.in && !s.tried) {
    s.tried = true;
    if (!openModule(s.error) && s.error.empty()) s.error = "the media module did not start";
    // openModule can return true without install() having run; this gives that case a reason too.
    if (!s.in && s.error.empty()) s.error = "the media module installed nothing";
  }
  if (s.in) return &s.backends;
  if (error) *error = s.error;
  return nullptr;
}

bool loaded() { return state().in; }

void install(const Backends& b) {
  state().backends = b;
  state().in = true;
}

}  // namespace eng::media
