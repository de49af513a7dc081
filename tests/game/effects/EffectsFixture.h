#pragma once
// An empty scene with physics, tweens and the UI running as in the game, for the decoration and
// background behaviours, which each need little more than one object to work on.
#include <gtest/gtest.h>

#include <string>

#include "game/GameFixture.h"
#include "engine/ui/Input.h"
#include "engine/core/Object.h"
#include "engine/physics/Physics.h"
#include "engine/time/TweenModule.h"
#include "engine/ui/UISystem.h"
#include "game/effects/ShakeScript.h"

namespace gametest {

class EffectsFixture : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    eng::Camera::main().position = {0, 0, -10};
    game::ShakeScript::debugControls = false;
    engine->addSystem(&physics);
    engine->addSystem(&tweens);
    engine->addSystem(&ui);
    engine->registerScene("Effects", [](eng::Object&) {});
    engine->loadSceneNow("Effects");
  }
  void TearDown() override {
    GameFixture::TearDown();
    eng::Camera::main().position = {0, 0, -10};
    game::ShakeScript::debugControls = false;
  }
  // An object at the top of the scene at a local (here also world) position.
  eng::Object* place(const std::string& name, eng::Vec3 at) {
    eng::Object* o = engine->sceneRoot()->addChild(name);
    o->localPosition = at;
    return o;
  }
  double gameTime() const { return engine->time; }

  eng::Physics physics;
  eng::TweenModule tweens;
  eng::UISystem ui;  // outlives the engine, which calls it while shutting down
};

}  // namespace gametest
