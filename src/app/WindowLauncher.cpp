/*
 * Keeps the window runner's pointer and calls it once the media module is open.
 */
#include "app/WindowLauncher.h"

#include <iostream>

#include "app/ScriptParser.h"
#include "engine/platform/Media.h"

namespace app {

namespace {
WindowRunnerFn& runner() {
  static WindowRunnerFn run = nullptr;
  return run;
}
}  // namespace

void installWindowRunner(WindowRunnerFn run) { runner() = run; }

int launchWindow(const Options& opts) {
  std::string error;
  // The module must be opened before runner() is tested, because its entry function is what fills
  // the pointer in.
  if (!eng::media::get(&error) || !runner()) {
    if (error.empty()) error = "the media module has no window runner";
    std::cerr << "gobble: no window could be opened: " << printable(error, 600) << std::endl;
    return 1;
  }
  return runner()(opts);
}

}  // namespace app
