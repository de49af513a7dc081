// Heap allocations per frame of busy play, counted by this binary's own operator new and malloc
// (AllocCounter.cpp): headless and through SDL's software renderer, with the pointer free and held.
// Ten seconds of play per case, after 20 s of play (and after five minutes: what a
// long session's steady play allocates once every size and list has been met); the mean, the share
// of frames that allocate nothing, and the worst frame. Frames in which something happens (a ball
// is spawned or eaten) count like the rest.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "AllocCounter.h"
#include "PlayRig.h"
#include "Results.h"
#include "engine/store/SqliteMemory.h"

namespace {

using bench::PlayRig;
using bench::RigOptions;

void BM_FrameAllocations(benchmark::State& state) {
  RigOptions o;
  o.renderer = state.range(0) != 0;
  o.pointerHeld = state.range(1) != 0;
  o.warmSeconds = static_cast<double>(state.range(2));
  PlayRig rig(o);
  if (!rig.playing()) {
    state.SkipWithError("the run ended before the measurement");
    return;
  }
  constexpr int kFrames = 600;
  std::vector<uint64_t> news, heaps;
  for (auto _ : state) {
    news.clear();
    heaps.clear();
    for (int i = 0; i < kFrames; ++i) {
      bench::AllocationCount before = bench::allocations();
      {
        bench::Counting counting;
        rig.frame();
      }
      bench::AllocationCount after = bench::allocations();
      news.push_back(after.cppNew - before.cppNew);
      heaps.push_back(after.heap - before.heap);
    }
  }
  auto mean = [](const std::vector<uint64_t>& v) {
    double s = 0;
    for (uint64_t x : v) s += static_cast<double>(x);
    return v.empty() ? 0.0 : s / static_cast<double>(v.size());
  };
  const double quiet = static_cast<double>(std::count(heaps.begin(), heaps.end(), 0u)) / static_cast<double>(std::max<size_t>(1, heaps.size()));
  std::vector<uint64_t> sorted = heaps;
  std::sort(sorted.begin(), sorted.end());
  state.counters["new_per_frame"] = mean(news);
  state.counters["heap_per_frame"] = mean(heaps);
  state.counters["median_heap"] = sorted.empty() ? 0.0 : static_cast<double>(sorted[sorted.size() / 2]);
  state.counters["frames_without"] = quiet;
  state.counters["worst_frame"] = sorted.empty() ? 0.0 : static_cast<double>(sorted.back());
  const char* mode[] = {"headless", "headless, pointer held", "renderer", "renderer, pointer held"};
  const std::string key = std::string("allocs ") + mode[state.range(0) * 2 + state.range(1)] + (state.range(2) >= 300 ? ", after 5 min" : "");
  bench::report(key + " new", mean(news));
  bench::report(key + " heap", mean(heaps));
  bench::report(key + " quiet", quiet);
  bench::report(key + " median", state.counters["median_heap"]);
  bench::dumpAllocationSites(key.c_str(), 40);
}
BENCHMARK(BM_FrameAllocations)
    ->ArgNames({"renderer", "held", "warm"})
    ->Args({0, 0, 20})
    ->Args({0, 1, 20})
    ->Args({1, 0, 20})
    ->Args({1, 1, 20})
    ->Args({0, 0, 300})
    ->Args({0, 1, 300})
    ->Args({1, 0, 300})
    ->Args({1, 1, 300})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The save at a life's end (GameManager::Save: ten keys in one SQLite transaction on the store),
// counted by itself after a few saves of warm-up. The play rig never ends a life, so the frame
// figures above do not include it.
void BM_SaveAllocations(benchmark::State& state) {
  PlayRig rig;
  game::GameManager* gm = game::GameManager::Instance();
  if (!gm) {
    state.SkipWithError("no game manager");
    return;
  }
  for (int i = 0; i < 5; ++i) gm->Save();
  bench::dumpAllocationSites("(warm-up saves, not shown)", 0);
  const uint64_t sqliteHeapBefore = eng::sqliteMemoryStats().fromHeap;
  std::vector<uint64_t> heaps;
  for (auto _ : state) {
    bench::AllocationCount before = bench::allocations();
    {
      bench::Counting counting;
      gm->Save();
    }
    heaps.push_back(bench::allocations().heap - before.heap);
  }
  double sum = 0;
  for (uint64_t h : heaps) sum += static_cast<double>(h);
  state.counters["heap_per_save"] = heaps.empty() ? 0.0 : sum / static_cast<double>(heaps.size());
  state.counters["worst_save"] = heaps.empty() ? 0.0 : static_cast<double>(*std::max_element(heaps.begin(), heaps.end()));
  // SQLite's own allocations that its pool could not serve (counted above too, when there are any).
  state.counters["sqlite_from_malloc"] = static_cast<double>(eng::sqliteMemoryStats().fromHeap - sqliteHeapBefore);
  bench::dumpAllocationSites("save", 40);
}
BENCHMARK(BM_SaveAllocations)->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace
