// The particle module steps active emitters with game time, or real time when they ask for it.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/render/ParticleModule.h"
#include "engine/render/ParticleSystem.h"

using namespace eng;

namespace {

TEST(ParticleModule, StepsActiveEmittersWithTheirClock) {
  ParticleModule module;  // outlives the engine, which calls it while shutting down
  Engine engine;
  engine.addSystem(&module);
  engine.registerScene("S", [](Object&) {});
  engine.loadSceneNow("S");
  auto make = [&](const char* name, bool unscaled) {
    auto* ps = engine.createObject(name)->addComponent<ParticleSystem>();
    ps->useUnscaledTime = unscaled;
    ps->startSpeed = 0;
    ps->lifetime = 100;
    ps->burstCount = 3;
    ps->play();
    return ps;
  };
  ParticleSystem* game = make("game", false);
  ParticleSystem* real = make("real", true);
  ParticleSystem* hidden = make("hidden", false);
  engine.frame(1.0 / 60);  // emits the bursts
  ASSERT_EQ(game->particles().size(), 3u);
  ASSERT_EQ(real->particles().size(), 3u);
  hidden->obj().setActive(false);

  engine.timeScale = 0;
  engine.frame(0.25);
  EXPECT_FLOAT_EQ(game->particles()[0].age, 0) << "frozen with the game";
  EXPECT_FLOAT_EQ(real->particles()[0].age, 0.25f);

  engine.timeScale = 0.5f;
  engine.frame(0.25);
  EXPECT_FLOAT_EQ(game->particles()[0].age, 0.125f);
  EXPECT_FLOAT_EQ(real->particles()[0].age, 0.5f);
  EXPECT_FLOAT_EQ(hidden->particles()[0].age, 0) << "a hidden emitter stands still";
}

}  // namespace
