#pragma once
// The real play scene in an in-process engine, with the developer trace captured in memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/core/Trace.h"
#include "game/GameFixture.h"
#include "game/mainball/MainBallTemplates.h"
#include "game/scenes/PlayScene.h"
#include "game/scenes/PlayTemplates.h"
#include "game/spawning/FallingBall.h"
#include "game/spawning/FallingBallSpawner.h"
#include "game/spawning/ObjectPooler.h"

namespace gametest {

class PlayFieldFixture : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    game::ObjectPooler::SharedInstance = nullptr;
    engine->registerScene("PlayScene", game::buildPlayScene);
    game::registerPlayTemplates(*engine);
    game::registerMainBallTemplates(*engine);
    eng::Trace::captureInMemory(true);
    // The manager loads the store in its first frame and makes the music half a second later;
    // only then do the flags set by a test stay set.
    game::GameManager::Instance();
    frames(40);
  }
  void TearDown() override {
    eng::Trace::captureInMemory(false);
    game::ObjectPooler::SharedInstance = nullptr;
    GameFixture::TearDown();
  }

  // Loads the play scene as a normal (tutorialDone) or a first run, with the first-time specials
  // over unless asked for, and runs the frame in which its behaviours start.
  void startPlay(bool tutorialDone = true, bool firstTimeSpecials = false) {
    gm().tutorialDone = tutorialDone;
    gm().rainbowFirstTime = gm().killerFirstTime = gm().jellyFirstTime = firstTimeSpecials;
    eng::Trace::captured().clear();
    engine->loadSceneNow("PlayScene");
    frames(1);
    startTime = engine->time;
  }

  game::FallingBallSpawner& spawner() { return *engine->findFirst<game::FallingBallSpawner>(false); }
  game::ObjectPooler& pool() { return *engine->findFirst<game::ObjectPooler>(false); }
  eng::Object& find(const std::string& name) {
    eng::Object* o = engine->find(name);
    EXPECT_NE(o, nullptr) << name;
    return *o;
  }

  std::vector<nlohmann::json> records(const std::string& kind) const {
    std::vector<nlohmann::json> out;
    for (const auto& r : eng::Trace::captured())
      if (r.value("kind", "") == kind) out.push_back(r);
    return out;
  }
  // Game seconds since the scene's behaviours started.
  double since(const nlohmann::json& r) const { return r["t"].get<double>() - startTime; }

  double startTime = 0;
};

}  // namespace gametest
