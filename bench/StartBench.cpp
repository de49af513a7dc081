// Cold start to the first frame, as a player meets it: a fresh process of the game, from fork to
// the line the script prints after frame 1 (`frames 1`, `state`), headless and with a window (SDL's
// offscreen driver unless a display is set); each the very first start in an empty data directory,
// and a later one that finds what the earlier run kept there (saves, glyph numbers, rasters); and the same for a bare SDL program that
// opens the same window and presents one frame (this binary run with --bare-sdl-start), and `gobble --version`
// (every library loaded, nothing of the game run: the floor of any start). Also the peak resident
// memory of a minute and of five minutes of bot play in the window (a long scene holds more sizes
// of its pictures, and its later screens are built on top of them), and of the bare program.
// Median of five runs.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "Results.h"

namespace {

namespace fs = std::filesystem;

fs::path selfDir() { return fs::read_symlink("/proc/self/exe").parent_path(); }

struct ChildRun {
  double firstLineMs = -1;  // fork to the child's first line on standard output
  double totalMs = 0;
  long peakRssKb = 0;
  int status = -1;
};

// Runs argv with extra environment, feeding `input` on standard input.
ChildRun run(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& input) {
  ChildRun out;
  int in[2], outp[2];
  if (pipe(in) != 0 || pipe(outp) != 0) return out;
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(outp[1], 1);
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, 2);
    close(in[1]);
    close(outp[0]);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(in[0]);
  close(outp[1]);
  if (!input.empty() && write(in[1], input.data(), input.size()) < 0) {
  }
  close(in[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(outp[0], buf, sizeof buf)) > 0) {
    if (out.firstLineMs < 0 && std::find(buf, buf + n, '\n') != buf + n)
      out.firstLineMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  close(outp[0]);
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  out.totalMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  out.peakRssKb = ru.ru_maxrss;
  out.status = status;
  return out;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

std::vector<std::string> windowEnv() {
  std::vector<std::string> env;
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) env.push_back("SDL_VIDEODRIVER=offscreen");
  return env;
}

void BM_ColdStart(benchmark::State& state) {
  const fs::path game = selfDir() / "gobble";
  const fs::path self = fs::read_symlink("/proc/self/exe");
  if (!fs::exists(game)) {
    state.SkipWithError("gobble is not built next to gobble_bench");
    return;
  }
  const fs::path data = fs::temp_directory_path() / ("gobble-bench-start-" + std::to_string(::getpid()));
  const std::string script = "frames 1\nstate\nquit\n";
  std::vector<double> headless, headlessFirst, window, windowFirst, bare, loading;
  long rssBare = 0;
  for (auto _ : state) {
    for (int i = 0; i < 5; ++i) {
      fs::remove_all(data);
      const std::vector<std::string> headlessArgs = {game.string(), "--headless", "--data-dir", data.string(), "--script", "-"};
      // The first start reads the glyph numbers the build measured and shipped beside the binary; a
      // later one those kept in the data directory. Neither maps any SDL.
      headlessFirst.push_back(run(headlessArgs, {}, script).firstLineMs);
      headless.push_back(run(headlessArgs, {}, script).firstLineMs);
      fs::remove_all(data);
      windowFirst.push_back(run({game.string(), "--data-dir", data.string(), "--script", "-"}, windowEnv(), script).firstLineMs);
      // Every later start finds the data directory of the runs before it (saves, kept rasters).
      window.push_back(run({game.string(), "--data-dir", data.string(), "--script", "-"}, windowEnv(), script).firstLineMs);
      // The process floor: every library the binary links loaded and initialised (the media and
      // network modules are not opened), nothing of the game run.
      loading.push_back(run({game.string(), "--version"}, {}, "").firstLineMs);
      ChildRun b = run({self.string(), "--bare-sdl-start"}, windowEnv(), "");
      bare.push_back(b.firstLineMs);
      rssBare = std::max(rssBare, b.peakRssKb);
    }
  }
  // A minute and five minutes of bot play in the window (3600 and 18000 frames; offscreen they run
  // as fast as they can), each from an empty data directory.
  fs::remove_all(data);
  ChildRun play = run({game.string(), "--autoplay", "--frames", "3600", "--data-dir", data.string()}, windowEnv(), "");
  fs::remove_all(data);
  ChildRun longPlay = run({game.string(), "--autoplay", "--frames", "18000", "--data-dir", data.string()}, windowEnv(), "");
  fs::remove_all(data);
  state.counters["headless_ms"] = median(headless);
  state.counters["headless_first_ms"] = median(headlessFirst);
  state.counters["window_ms"] = median(window);
  state.counters["window_first_ms"] = median(windowFirst);
  state.counters["bare_sdl_ms"] = median(bare);
  state.counters["version_ms"] = median(loading);
  state.counters["window_peak_rss_MB"] = static_cast<double>(play.peakRssKb) / 1024.0;
  state.counters["window_5min_peak_rss_MB"] = static_cast<double>(longPlay.peakRssKb) / 1024.0;
  state.counters["bare_peak_rss_MB"] = static_cast<double>(rssBare) / 1024.0;
  bench::report("start headless ms", median(headless));
  bench::report("start headless first ms", median(headlessFirst));
  bench::report("start window ms", median(window));
  bench::report("start window first ms", median(windowFirst));
  bench::report("start bare sdl ms", median(bare));
  bench::report("start version ms", median(loading));
  bench::report("peak rss window MB", static_cast<double>(play.peakRssKb) / 1024.0);
  bench::report("peak rss window 5 min MB", static_cast<double>(longPlay.peakRssKb) / 1024.0);
  bench::report("peak rss bare sdl MB", static_cast<double>(rssBare) / 1024.0);
}
BENCHMARK(BM_ColdStart)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

namespace bench {

// The floor of a windowed start: SDL brought up, a 540 x 960 window with a renderer (software where
// the game would use software), one cleared frame presented, a line printed.
int bareSdlStart() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* w = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 540, 960, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  const char* d = SDL_GetCurrentVideoDriver();
  const bool offscreen = d && (std::string(d) == "offscreen" || std::string(d) == "dummy");
  if (offscreen) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Renderer* r = w ? SDL_CreateRenderer(w, -1, offscreen ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC) : nullptr;
  if (!r && w) r = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
  if (r) {
    SDL_SetRenderDrawColor(r, 14, 18, 44, 255);
    SDL_RenderClear(r);
    SDL_RenderPresent(r);
  }
  std::cout << "{\"frame\": 1}" << std::endl;
  if (r) SDL_DestroyRenderer(r);
  if (w) SDL_DestroyWindow(w);
  SDL_Quit();
  return 0;
}

}  // namespace bench
