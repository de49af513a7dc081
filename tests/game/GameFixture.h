#pragma once
// A fresh engine with the game registered and a private data directory, for the game's unit tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "engine/core/Engine.h"
#include "engine/ui/Localization.h"
#include "engine/core/Log.h"
#include "engine/platform/Paths.h"
#include "engine/core/Random.h"
#include "game/core/GameManager.h"
#include "game/scenes/Scenes.h"
#include "game/services/AndroidLeaderboardManager.h"
#include "game/services/LeaderboardManager.h"
#include "services/Platform.h"
#include "FakeProvider.h"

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
    game::GameManager::resetForNewSession();
    resetServices();
    newEngine();
  }
  void TearDown() override {
    engine.reset();
    services::Platform::get().reset();
    game::GameManager::resetForNewSession();
    eng::Paths::setDataDir("");
  }
  // A new engine (a new launch of the game) over the same data directory.
  void newEngine() {
    engine.reset();
    game::GameManager::resetForNewSession();
    game::AndroidLeaderboardManager::resetForNewSession();
    game::LeaderboardManager::resetForNewSession();
    engine = std::make_unique<eng::Engine>();
    game::registerAll(*engine);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine->frame(1.0 / 60.0);
  }
  game::GameManager& gm() { return *game::GameManager::Instance(); }

  // A fresh platform with a fake provider (owned by the platform), active, nobody signed in.
  void resetServices() {
    services::Platform::get().reset();
    auto p = std::make_unique<FakeProvider>();
    provider = p.get();
    services::Platform::get().setProvider(std::move(p));
    services::Platform::get().activate();
  }
  // Signs the local player in at once (the completion is delivered here, not in a frame).
  void signIn() {
    services::Platform::get().authenticate(nullptr);
    services::Platform::get().pump();
  }
  int reports() const { return static_cast<int>(provider->reports.size()); }
  game::AndroidLeaderboardManager& lb() { return *game::AndroidLeaderboardManager::Instance(); }
  FakeProvider* provider = nullptr;

  TempDir dataDir;
  std::unique_ptr<eng::Engine> engine;
};

}  // namespace gametest
