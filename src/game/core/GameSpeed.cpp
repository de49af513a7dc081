#include "game/core/GameSpeed.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/time/Time.h"

namespace game {

namespace {

struct Requests {
  const eng::Engine* engine = nullptr;
  float written = GameSpeed::kFull;
  std::vector<GameSpeed::Slow> held;
};

// The requests belong to the engine they were made of: another engine, or one whose speed is not
// the one last written here (a new engine may take the old one's address), has none in force.
Requests& requests() {
  static Requests r;
  const eng::Engine* now = eng::Engine::current();
  if (r.engine != now || (!r.held.empty() && eng::Time::timeScale() != r.written)) {
    r.engine = now;
    r.held.clear();
  }
  return r;
}

float resolve(const Requests& r) { return r.held.empty() ? GameSpeed::kFull : GameSpeed::speedOf(r.held.back()); }

void apply(Requests& r) {
  r.written = resolve(r);
  eng::Time::setTimeScale(r.written);
}

}  // namespace

float GameSpeed::speedOf(Slow why) {
  switch (why) {
    case Slow::PausePanel:
    case Slow::Halt:
      return kFrozen;
    case Slow::Burst:
      return kBurst;
  }
  return kFull;
}

void GameSpeed::slow(Slow why) {
  Requests& r = requests();
  r.held.erase(std::remove(r.held.begin(), r.held.end(), why), r.held.end());
  r.held.push_back(why);
  apply(r);
}

void GameSpeed::full(Full /*why*/) {
  Requests& r = requests();
  r.held.clear();
  apply(r);
}

float GameSpeed::speed() { return resolve(requests()); }

bool GameSpeed::inForce(Slow why) {
  const std::vector<Slow>& held = requests().held;
  return std::find(held.begin(), held.end(), why) != held.end();
}

const std::vector<GameSpeed::Slow>& GameSpeed::held() { return requests().held; }

}  // namespace game
