#pragma once
#include "app/Options.h"

namespace app {

// Opens the portrait window (or SDL's offscreen driver where no display can be opened) and plays.
int runWindow(const Options& opts);

}  // namespace app
