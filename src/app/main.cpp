// build/gobble: the window runner by default (from the media module, opened for it), the headless
// runner with --headless.
#include <exception>
#include <iostream>

#include "app/Balance.h"
#include "app/HeadlessRunner.h"
#include "app/InstanceLock.h"
#include "app/Options.h"
#include "app/Preflight.h"
#include "app/ScriptParser.h"
#include "app/Signals.h"
#include "app/WindowLauncher.h"
#include "engine/core/BuildInfo.h"

int main(int argc, char** argv) {
  // Nothing may end the game by an uncaught exception: it is reported and the status is 1 (a fault
  // of the game, as opposed to 2 for a bad command line or script).
  try {
    std::string error;
    auto opts = app::parseOptions(argc, argv, error);
    if (!opts) {
      std::cerr << "gobble: " << app::printable(error, 400) << "\n" << app::usage();
      return 2;
    }
    if (opts->help) {
      std::cout << app::usage();
      return 0;
    }
    if (opts->version) {
      std::cout << "gobble " << eng::buildVersion() << std::endl;
      return 0;
    }
    // The report only starts other games, each on a data directory of its own.
    if (opts->balance > 0) return app::runBalance(*opts);
    app::installQuitSignals();
    app::InstanceLock lock;
    if (!app::preflight(*opts, lock, error)) {
      std::cerr << "gobble: " << app::printable(error, 600) << std::endl;
      return 2;
    }
    return opts->headless ? app::runHeadless(*opts) : app::launchWindow(*opts);
  } catch (const std::exception& e) {
    std::cerr << "gobble: stopped by an unexpected error: " << app::printable(e.what(), 600) << std::endl;
  } catch (...) {
    std::cerr << "gobble: stopped by an unexpected error" << std::endl;
  }
  return 1;
}
