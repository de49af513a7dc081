// Frame cost of the engine core: a busy play screen has a few hundred behaviours, a few dozen
// routines waiting and delayed calls pending. Goal: well under 1 ms per frame on a laptop core.
#include <benchmark/benchmark.h>

#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/time/Routine.h"
#include "engine/time/Time.h"

namespace {

class Spinner : public eng::Component {
 public:
  const char* typeName() const override { return "Spinner"; }
  float angle = 0;
  void update() override { obj().localEuler.z = (angle += eng::Time::delta() * 90); }
  void reflect(eng::Reflector& r) override { r.op0("tick", [this] { angle = 0; }); }
};

class Waiter : public eng::Component {
 public:
  const char* typeName() const override { return "Waiter"; }
  void start() override { startRoutine(loop()); }
  eng::Routine loop() {
    for (;;) {
      co_await eng::WaitForSeconds(0.25);
      obj().localPosition.y -= 0.01f;
    }
  }
};

void BM_EngineFrame(benchmark::State& state) {
  eng::Engine engine;
  const int n = static_cast<int>(state.range(0));
  engine.registerScene("Bench", [n](eng::Object& root) {
    for (int i = 0; i < n; ++i) {
      eng::Object* o = root.addChild("o" + std::to_string(i));
      o->addComponent<Spinner>();
      if (i % 4 == 0) o->addComponent<Waiter>();
      o->addChild("label")->addChild("text");
    }
  });
  engine.loadSceneNow("Bench");
  auto spinners = engine.findAll<Spinner>();
  for (size_t i = 0; i < spinners.size(); i += 8) spinners[i]->invokeRepeating("tick", 0.5, 0.5);
  for (auto _ : state) engine.frame(1.0 / 60);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_EngineFrame)->Arg(100)->Arg(400)->Unit(benchmark::kMicrosecond);

}  // namespace
