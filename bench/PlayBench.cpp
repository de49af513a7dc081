// Cost of the game itself on a busy play screen: one frame of the play scene with its spawn loop,
// falling balls, contacts and effects running, and one pool request. Goal: a frame well under 2 ms
// so the window keeps 60 frames per second on a modest laptop.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/Options.h"
#include "app/Session.h"
#include "engine/Engine.h"
#include "engine/Paths.h"
#include "game/core/GameManager.h"
#include "game/spawning/ObjectPooler.h"

namespace {

struct PlayRig {
  PlayRig() : dir(std::filesystem::temp_directory_path() / "gobble-bench") {
    std::filesystem::remove_all(dir);
    app::Options o;
    o.dataDir = dir.string();
    o.seed = 5;
    session = std::make_unique<app::Session>(o, false);
    for (int i = 0; i < 40; ++i) session->engine().frame(1.0 / 60);
    if (auto* gm = game::GameManager::Instance()) gm->tutorialDone = true;
    session->engine().loadScene("PlayScene");
    // Let the screen fill up with balls.
    for (int i = 0; i < 60 * 20; ++i) frame();
  }
  // Rainbow mode makes no contact fatal, so the run (and the busy screen) goes on for as long as
  // the benchmark needs it.
  void frame() {
    if (auto* gm = game::GameManager::Instance()) gm->rainbowEnabled = true;
    session->engine().frame(1.0 / 60);
  }
  ~PlayRig() {
    session.reset();
    game::GameManager::resetForTests();
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path dir;
  std::unique_ptr<app::Session> session;
};

void BM_PlaySceneFrame(benchmark::State& state) {
  PlayRig rig;
  if (rig.session->engine().sceneName() != "PlayScene") {
    state.SkipWithError("the run ended before the measurement");
    return;
  }
  for (auto _ : state) rig.frame();
}
BENCHMARK(BM_PlaySceneFrame)->Unit(benchmark::kMicrosecond);

void BM_PoolRequest(benchmark::State& state) {
  PlayRig rig;
  game::ObjectPooler* pool = game::ObjectPooler::SharedInstance;
  if (!pool) {
    state.SkipWithError("no pool in the play scene");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(pool->GetPooledObject("colorball"));
}
BENCHMARK(BM_PoolRequest)->Unit(benchmark::kMicrosecond);

}  // namespace
