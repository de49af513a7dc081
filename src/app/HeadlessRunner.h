#pragma once
#include "app/Options.h"

namespace app {

// Runs without a window or audio device; every frame advances exactly 1/60 s of real time.
int runHeadless(const Options& opts);

}  // namespace app
