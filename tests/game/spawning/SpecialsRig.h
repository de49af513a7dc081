#pragma once
// The real play scene for the special balls, the lesson and the waves, with physics, tweens and
// particles as in the game: the main ball can be put out of reach, so that nothing ends the run while
// a timetable plays out, and the trace is read by kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/CanvasGroup.h"
#include "engine/render/ParticleModule.h"
#include "engine/physics/Physics.h"
#include "engine/time/Time.h"
#include "engine/time/TweenModule.h"
#include "game/mainball/MainBallMovement.h"
#include "game/scenes/PlayFieldFixture.h"

namespace gametest {

class SpecialsRig : public PlayFieldFixture {
 protected:
  void SetUp() override {
    PlayFieldFixture::SetUp();
    engine->addSystem(&physics);
    engine->addSystem(&tweens);
    engine->addSystem(&particles);
  }
  void TearDown() override {
    engine->removeSystem(&particles);
    PlayFieldFixture::TearDown();
  }
  static constexpr double kFrame = 1.0 / 60;
  static constexpr float kSpawnLine = 1018 / eng::kCanvasUnitsPerWorldUnit;  // world y

  // Loads the play scene with exactly these flags and runs the frame in which it starts.
  void startWith(bool tutorialDone, bool rainbowFirst, bool killerFirst, bool jellyFirst) {
    gm().tutorialDone = tutorialDone;
    gm().rainbowFirstTime = rainbowFirst;
    gm().killerFirstTime = killerFirst;
    gm().jellyFirstTime = jellyFirst;
    eng::Trace::captured().clear();
    engine->loadSceneNow("PlayScene");
    frames(1);
    startTime = engine->time;
  }

  // Far below the screen: no falling ball reaches it, so the run cannot end by itself.
  void mainBallOutOfReach() { find("mainBall").setWorldPosition({0, -40, 0}); }

  // Runs frames until this many game seconds have passed since the scene started.
  void runUntil(double t) {
    while (engine->time - startTime < t - 1e-9) frames(1);
  }

  game::MainBallMovement& mbm() { return *engine->findFirst<game::MainBallMovement>(false); }
  eng::Object& jelly() { return *spawner().jelly; }
  float jellyAlpha() { return jelly().getComponent<eng::CanvasGroup>()->alpha; }

  std::vector<nlohmann::json> ballsTagged(const std::string& tag) const {
    std::vector<nlohmann::json> out;
    for (const auto& r : records("ball"))
      if (r["tag"] == tag) out.push_back(r);
    return out;
  }
  std::vector<nlohmann::json> jellyEvents(const std::string& event) const {
    std::vector<nlohmann::json> out;
    for (const auto& r : records("jelly"))
      if (r["event"] == event) out.push_back(r);
    return out;
  }
  // Shown falling balls of a tag.
  int shown(const std::string& tag) {
    int n = 0;
    for (game::FallingBall* fb : engine->findAll<game::FallingBall>(true)) n += fb->obj().tag() == tag;
    return n;
  }

  eng::Physics physics;
  eng::TweenModule tweens;
  eng::ParticleModule particles;
};

}  // namespace gametest
