// gobble_bench's own main: Google Benchmark runs every benchmark as usual, then a summary sets the
// figures side by side as ratios (the game against its floor, and against the targets).
// `gobble_bench --bare-sdl-start` is the bare SDL program the cold-start benchmark compares with.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "Results.h"

namespace bench {

int bareSdlStart();

namespace {
std::map<std::string, double>& figures() {
  static std::map<std::string, double> f;
  return f;
}
}  // namespace

// A later report under the same name replaces the earlier one, so the last run's figure stands.
void report(const std::string& name, double value) { figures()[name] = value; }
const std::map<std::string, double>& reported() { return figures(); }

}  // namespace bench

namespace {

// Keeps each finished run's time per iteration (microseconds) by benchmark name.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // Failed runs and aggregate rows (mean, median of repetitions) are left out.
      if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
      // The multiplier is units per second, so a run in milliseconds gives 1e6 / 1e3 = 1000, and 2
      // ms is stored as 2000.
      const double toMicro = 1e6 / benchmark::GetTimeUnitMultiplier(r.time_unit);
      times[r.benchmark_name()] = r.GetAdjustedRealTime() * toMicro;
    }
  }
  std::map<std::string, double> times;
};

// Null means the figure was not recorded, for instance because a filter left its benchmark out.
// Otherwise the pointer reaches into the map itself.
const double* find(const std::map<std::string, double>& m, const std::string& k) {
  auto it = m.find(k);
  return it == m.end() ? nullptr : &it->second;
}

// The verdict compares ratio, not value, with target. A limit in milliseconds or megabytes must
// therefore be divided in by the caller: 8 ms against 10 gives 0.80, which meets a target of 1.0.
// With targetText but a target of 0, the text is printed without a verdict.
void line(const char* what, double value, const char* unit, double ratio, const char* against, double target = 0,
          const char* targetText = nullptr) {
  std::printf("  %-46s %10.2f %-5s %7.2fx %s", what, value, unit, ratio, against);
  if (targetText) std::printf("   (target %s%s)", targetText, target > 0 ? (ratio <= target ? ", met" : ", not met") : "");
  std::printf("\n");
}

// Each block prints only when the figures it needs were recorded, so a filtered run gives a
// shorter summary. The lookup names have to match, letter for letter, the benchmark names with
// their arguments and the strings passed to report().
void summary(const Collector& c) {
  const auto& t = c.times;
  const auto& f = bench::reported();
  std::printf("\nRatios (same run, this machine, one thread)\n");
  for (int extra : {0, 10, 50, 100, 200}) {
    const std::string e = std::to_string(extra);
    const double* game = find(t, "BM_PlayFrame/extra:" + e + "/held:0");
    const double* floor = find(t, "BM_Box2DFloor/extra:" + e);
    if (!game || !floor) continue;
    const std::string what = "play frame, +" + e + " balls (us)";
    line(what.c_str(), *game, "us", *game / *floor, "the bare Box2D step", 1.5, "<= 1.5x");
  }
  // The floor has no pointer variant, so the held frame is set against the same plain step as the
  // free one.
  if (const double *held = find(t, "BM_PlayFrame/extra:0/held:1"), *floor = find(t, "BM_Box2DFloor/extra:0"); held && floor)
    line("play frame, pointer held (us)", *held, "us", *held / *floor, "the bare Box2D step", 1.5, "<= 1.5x");
  if (const double *one = find(t, "BM_PlayFrameAfter/minutes:1"), *forty = find(t, "BM_PlayFrameAfter/minutes:40"); one && forty)
    line("play frame after 40 min (us)", *forty, "us", *forty / *one, "the frame after 1 min", 1.05, "<= 1.05x");
  if (const double *ours = find(t, "BM_RenderFrame"), *bare = find(t, "BM_BareSdlFrame"); ours && bare)
    line("software-renderer frame (us)", *ours, "us", *ours / *bare, "bare SDL, drawn-size textures", 1.1, "<= 1.1x");
  for (const char* mode : {"headless", "headless, pointer held", "renderer", "renderer, pointer held", "headless, after 5 min", "renderer, after 5 min"}) {
    const std::string k = std::string("allocs ") + mode;
    const double* heap = find(f, k + " heap");
    const double* cpp = find(f, k + " new");
    const double* quiet = find(f, k + " quiet");
    const double* med = find(f, k + " median");
    if (!heap || !cpp || !quiet || !med) continue;
    // quiet is a share from 0 to 1: 570 quiet frames of 600 print as 95.0%.
    std::printf("  allocations per frame, %-22s  new %.2f, all heap %.2f (median %.0f); %.1f%% of frames allocate nothing   (target 0)\n",
                mode, *cpp, *heap, *med, *quiet * 100);
  }
  // More is better here, so this has its own test instead of line(), whose verdict wants a ratio
  // at or below the target.
  if (const double* bot = find(f, "bot game seconds per wall second"))
    std::printf("  %-46s %10.0f x real time   (target >= 2000x%s)\n", "headless bot play", *bot, *bot >= 2000 ? ", met" : ", not met");
  // Without the loading time only its own comparison is dropped; without the bare start the whole
  // window block is.
  const double* bare = find(f, "start bare sdl ms");
  const double* loading = find(f, "start version ms");
  if (const double* h = find(f, "start headless ms")) {
    line("cold start to first frame, headless (ms)", *h, "ms", *h / 10.0, "the 10 ms target", 1.0, "<= 10 ms");
    if (loading) line("  against gobble --version (loading only)", *h, "ms", *h / *loading, "loading the libraries");
    if (const double* first = find(f, "start headless first ms"))
      line("  the first start (empty data directory)", *first, "ms", *first / 10.0, "the 10 ms target", 1.0, "<= 10 ms");
  }
  if (const double* w = find(f, "start window ms"); w && bare) {
    line("cold start to first frame, window (ms)", *w, "ms", *w / 40.0, "the 40 ms target", 1.0, "<= 40 ms");
    line("  against a bare SDL window", *w, "ms", *w / *bare, "bare SDL start");
    if (const double* first = find(f, "start window first ms"))
      line("  the first start (empty data directory)", *first, "ms", *first / 40.0, "the 40 ms target", 1.0, "<= 40 ms");
  }
  const double* bareRss = find(f, "peak rss bare sdl MB");
  if (const double* rss = find(f, "peak rss window MB"); rss && bareRss) {
    // Memory is judged like the times: 36 MB / 40 = 0.90x is met, 44 / 40 = 1.10x is not.
    line("peak RSS, a minute of bot play in the window", *rss, "MB", *rss / 40.0, "the 40 MB target", 1.0, "<= 40 MB");
    line("  against a bare SDL window", *rss, "MB", *rss / *bareRss, "bare SDL RSS");
    if (const double* five = find(f, "peak rss window 5 min MB"))
      line("peak RSS, five minutes of bot play, window", *five, "MB", *five / 40.0, "the 40 MB target", 1.0, "<= 40 MB");
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Tested before Initialize because Google Benchmark would report this flag as unrecognized; it
  // counts only as the first argument.
  if (argc > 1 && std::strcmp(argv[1], "--bare-sdl-start") == 0) return bench::bareSdlStart();
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the flags it knows, so anything left over ends the program with 1
  // before a benchmark runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Collector collector;
  // The collector stands in for the default console reporter and fills times as runs finish, so
  // summary must come after.
  benchmark::RunSpecifiedBenchmarks(&collector);
  summary(collector);
  benchmark::Shutdown();
  return 0;
}
