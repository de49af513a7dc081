#pragma once
// What the script commands need from a runner: advance one frame, and save a picture.
#include <string>

#include "engine/core/Engine.h"

namespace app {

class Host {
 public:
  virtual ~Host() = default;
  virtual eng::Engine& engine() = 0;
  // One frame: platform events, the engine's frame, drawing where there is a window.
  virtual void stepFrame() = 0;
  // Real seconds one frame takes (the headless runner: exactly 1/60).
  virtual double frameSeconds() const = 0;
  virtual bool screenshot(const std::string& path) = 0;
};

}  // namespace app
