// One pool request on a busy play screen (the busy frame itself is in PhysicsFloorBench.cpp).
#include <benchmark/benchmark.h>

#include "PlayRig.h"
#include "game/spawning/ObjectPooler.h"

namespace {

void BM_PoolRequest(benchmark::State& state) {
  bench::PlayRig rig;
  game::ObjectPooler* pool = game::ObjectPooler::SharedInstance;
  if (!pool) {
    state.SkipWithError("no pool in the play scene");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(pool->GetPooledObject("colorball"));
}
BENCHMARK(BM_PoolRequest)->Unit(benchmark::kMicrosecond);

}  // namespace
