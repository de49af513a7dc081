// Heap allocations of a steady frame in which delayed calls and panel fades run: a typed repeating
// call firing every frame, a named one for comparison, and a routine awaiting a fade. The typed
// call and the fade's frames must cost nothing; the named call pays for its name's lookup.
#include <benchmark/benchmark.h>

#include <string>

#include "AllocCounter.h"
#include "Results.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/core/Engine.h"
#include "engine/time/Fade.h"

namespace {

class Ticker : public eng::Component {
 public:
  const char* typeName() const override { return "Ticker"; }
  int ticks = 0;
  void tick() { ++ticks; }
  void reflect(eng::Reflector& r) override { r.op0("aRatherLongOperationName", this, &Ticker::tick); }
};

enum Case { kTyped, kNamed, kFade };

void BM_DelayedCallAllocations(benchmark::State& state) {
  const auto which = static_cast<Case>(state.range(0));
  eng::Engine engine;
  eng::Object* o = engine.createObject("ticker");
  auto* t = o->addComponent<Ticker>();
  auto* g = o->addComponent<eng::CanvasGroup>();
  constexpr double kFrame = 1.0 / 60.0;
  if (which == kTyped) t->invokeRepeating(&Ticker::tick, 0, kFrame);
  if (which == kNamed) t->invokeRepeating("aRatherLongOperationName", 0, kFrame);
  for (int i = 0; i < 10; ++i) engine.frame(kFrame);  // settle: every vector at its steady size
  constexpr int kFrames = 600;
  uint64_t total = 0;
  for (auto _ : state) {
    if (which == kFade) {
      // Back and forth for the whole measurement; the fades' own frames are what is counted, so
      // each is started outside the counting.
      g->alpha = 0;
      t->startRoutine(eng::fade(g, 2.0f, 1e6f));
      engine.frame(kFrame);
    }
    const bench::AllocationCount before = bench::allocations();
    {
      bench::Counting counting;
      for (int i = 0; i < kFrames; ++i) engine.frame(kFrame);
    }
    total += bench::allocations().heap - before.heap;
    t->stopAllRoutines();
  }
  const double perFrame = static_cast<double>(total) / (static_cast<double>(state.iterations()) * kFrames);
  state.counters["heap_per_frame"] = perFrame;
  const char* names[] = {"typed repeating call", "named repeating call", "fade"};
  bench::report(std::string("allocs per frame, ") + names[which], perFrame);
}
BENCHMARK(BM_DelayedCallAllocations)->Arg(kTyped)->Arg(kNamed)->Arg(kFade)->Iterations(3);

}  // namespace
