// Headless bot play, the way `gobble --headless --autoplay --seed N` plays: one life per seed over a
// fixed set of seeds, each from the menu through the first-run lesson to the end of the life.
// Reported: game seconds played per second of wall time (the session's start is not counted; the
// cold start has its own figure).
#include <benchmark/benchmark.h>

#include <chrono>

#include "PlayRig.h"
#include "Results.h"
#include "app/Autoplay.h"

namespace {

constexpr unsigned kSeeds[] = {1, 2, 3, 4, 5, 6, 7, 8};

void BM_BotPlay(benchmark::State& state) {
  double game = 0, wall = 0;
  long frames = 0;
  for (auto _ : state) {
    for (unsigned seed : kSeeds) {
      const auto dir = std::filesystem::temp_directory_path() / ("gobble-bench-bot-" + std::to_string(::getpid()));
      std::filesystem::remove_all(dir);
      bench::resetGame();
      app::Options o;
      o.dataDir = dir.string();
      o.seed = seed;
      o.autoplay = true;
      {
        app::Session session(o, false);
        app::Autoplay bot;
        eng::Engine& e = session.engine();
        const double t0 = e.time;
        const auto w0 = std::chrono::steady_clock::now();
        for (long i = 0; i < 60L * 60 * 30 && !bot.finished() && !e.quitRequested(); ++i, ++frames) {
          bot.beforeFrame(e);
          e.frame(1.0 / 60);
        }
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        game += e.time - t0;
        session.shutdown();
      }
      bench::resetGame();
      std::filesystem::remove_all(dir);
    }
  }
  state.counters["game_s"] = game;
  state.counters["wall_s"] = wall;
  state.counters["game_s_per_wall_s"] = wall > 0 ? game / wall : 0;
  state.counters["us_per_frame"] = frames > 0 ? wall * 1e6 / static_cast<double>(frames) : 0;
  bench::report("bot game seconds per wall second", wall > 0 ? game / wall : 0);
}
BENCHMARK(BM_BotPlay)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
