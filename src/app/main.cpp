// build/gobble: the window runner by default, the headless runner with --headless.
#include <iostream>

#include "app/HeadlessRunner.h"
#include "app/Options.h"
#include "app/WindowRunner.h"

int main(int argc, char** argv) {
  std::string error;
  auto opts = app::parseOptions(argc, argv, error);
  if (!opts) {
    std::cerr << "gobble: " << error << "\n" << app::usage();
    return 2;
  }
  if (opts->help) {
    std::cout << app::usage();
    return 0;
  }
  if (opts->version) {
    std::cout << "gobble " << GOBBLE_VERSION << std::endl;
    return 0;
  }
  return opts->headless ? app::runHeadless(*opts) : app::runWindow(*opts);
}
