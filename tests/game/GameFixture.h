#pragma once
// A fresh engine with the game registered and a private data directory, for the game's unit tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "engine/Engine.h"
#include "engine/Localization.h"
#include "engine/Log.h"
#include "engine/Paths.h"
#include "engine/Random.h"
#include "game/core/GameManager.h"
#include "game/scenes/Scenes.h"
#include "game/services/GameServices.h"

namespace gametest {

// A unique empty directory under the system temp dir, removed with the object.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("gobble-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string str() const { return path_.string(); }
  std::filesystem::path path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class GameFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::Paths::setDataDir(dataDir.str());
    eng::Random::global().seed(1234);
    game::GameManager::resetForTests();
    game::services::resetForTests();
    newEngine();
  }
  void TearDown() override {
    engine.reset();
    game::GameManager::resetForTests();
    eng::Paths::setDataDir("");
  }
  // A new engine (a new launch of the game) over the same data directory.
  void newEngine() {
    engine.reset();
    game::GameManager::resetForTests();
    engine = std::make_unique<eng::Engine>();
    game::registerAll(*engine);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine->frame(1.0 / 60.0);
  }
  game::GameManager& gm() { return *game::GameManager::Instance(); }

  TempDir dataDir;
  std::unique_ptr<eng::Engine> engine;
};

}  // namespace gametest
