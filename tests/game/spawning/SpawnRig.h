#pragma once
// A small field for the construction operations: a pool with rows the test chooses, the spawn-line
// reference, a ball holder and a spawner whose own start (and so its loop) never runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/physics/Physics2D.h"
#include "engine/core/Trace.h"
#include "game/GameFixture.h"
#include "game/scenes/PlayTemplates.h"
#include "game/spawning/FallingBall.h"
#include "game/spawning/FallingBallSpawner.h"
#include "game/spawning/ObjectPooler.h"

namespace gametest {

class SpawnRig : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    game::ObjectPooler::SharedInstance = nullptr;
    game::registerPlayTemplates(*engine);
    eng::Trace::captureInMemory(true);
    game::GameManager::Instance();
    frames(2);  // the manager has loaded the store
  }
  void TearDown() override {
    eng::Trace::captureInMemory(false);
    game::ObjectPooler::SharedInstance = nullptr;
    GameFixture::TearDown();
  }

  // Builds the field with these pool rows and runs the frame in which the pool is built.
  void build(std::vector<game::ObjectPoolItem> rows, eng::Vec2 referenceOffset = {0, 0}) {
    engine->registerScene("SpawnRig", [this, rows, referenceOffset](eng::Object& root) {
      eng::Object* field = root.addChild("field");
      spawner_ = field->addComponent<game::FallingBallSpawner>();
      spawner_->setEnabled(false);  // construction only: no start, no loop
      eng::Object* poolObj = field->addChild("ObjectPooler");
      pooler_ = poolObj->addComponent<game::ObjectPooler>();
      pooler_->itemsToPool = rows;
      eng::Object* ref = field->addChild("colorBallObj");
      ref->setAnchoredPosition({0, kSpawnLineY});
      auto* col = ref->addComponent<eng::CircleCollider2D>();
      col->offset = referenceOffset;
      ref->setActive(false);
      pooler_->colorBallObj = ref;
      eng::Object* balls = field->addChild("fallingBalls");
      spawner_->colorBallObj = ref;
      spawner_->ballParent = balls;
      for (int k = 0; k < 7; ++k) {
        spawner_->possibleSprites.push_back("ball_color_" + std::to_string(k));
        spawner_->possibleFoulSprites.push_back("ball_grey_" + std::to_string(k));
        spawner_->possibleKillerSprites.push_back("ball_killer_" + std::to_string(k));
      }
    });
    engine->loadSceneNow("SpawnRig");
    frames(1);
  }

  static game::ObjectPoolItem row(const char* tag, int amount, bool expand) {
    return {tag == std::string("colorball") ? game::kColorBallTemplate : game::kGreyBallTemplate, tag, amount, expand};
  }

  game::FallingBallSpawner& spawner() { return *spawner_; }
  game::ObjectPooler& pooler() { return *pooler_; }

  // The "ball" record of the ball built last.
  nlohmann::json lastBall() const {
    const auto& all = eng::Trace::captured();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if (it->value("kind", "") == "ball") return *it;
    return {};
  }

  static constexpr float kSpawnLineY = 1018;  // canvas units

 private:
  game::FallingBallSpawner* spawner_ = nullptr;
  game::ObjectPooler* pooler_ = nullptr;
};

}  // namespace gametest
