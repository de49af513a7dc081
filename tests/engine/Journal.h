#pragma once
// A shared journal of callbacks and a behaviour that writes its own into it, for tests that check
// the order in which the engine calls things.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace enginetest {

// Declare it before the engine: the engine's shutdown still calls the recorders back.
struct Journal {
  std::vector<std::string> lines;
  void add(const std::string& s) { lines.push_back(s); }
  void clear() { lines.clear(); }
  using Mark = size_t;
  Mark mark() const { return lines.size(); }
  std::vector<std::string> since(Mark m) const { return {lines.begin() + static_cast<long>(m), lines.end()}; }
  long count(const std::string& s) const { return std::count(lines.begin(), lines.end(), s); }
  // Position of the first line equal to s, or -1.
  long indexOf(const std::string& s) const {
    auto it = std::find(lines.begin(), lines.end(), s);
    return it == lines.end() ? -1 : static_cast<long>(it - lines.begin());
  }
};

// Writes "<label>.<callback>" for every lifecycle callback. Per-frame ones only when asked, so the
// journal of a lifecycle test stays readable.
class Recorder : public eng::Component {
 public:
  Recorder(Journal& j, std::string label, bool perFrame = false) : j_(j), label_(std::move(label)), perFrame_(perFrame) {}
  const char* typeName() const override { return "Recorder"; }
  void awake() override { j_.add(label_ + ".awake"); }
  void onEnable() override { j_.add(label_ + ".onEnable"); }
  void start() override { j_.add(label_ + ".start"); }
  void update() override {
    ++updates;
    if (perFrame_) j_.add(label_ + ".update");
  }
  void fixedUpdate() override {
    ++fixedUpdates;
    if (perFrame_) j_.add(label_ + ".fixedUpdate");
  }
  void onCollisionEnter(const eng::Collision2D& c) override {
    collisions.push_back(c);
    j_.add(label_ + ".onCollisionEnter");
  }
  void onDisable() override { j_.add(label_ + ".onDisable"); }
  void onDestroy() override { j_.add(label_ + ".onDestroy"); }

  int updates = 0;
  int fixedUpdates = 0;
  std::vector<eng::Collision2D> collisions;

 private:
  Journal& j_;
  std::string label_;
  bool perFrame_;
};

constexpr double kFrame = 1.0 / 60.0;

}  // namespace enginetest
