#pragma once
// The window runner lives in the media module with SDL: the binary asks for it here, which opens
// the module, and the module's entry function hands it in.
#include "app/Options.h"

namespace app {

using WindowRunnerFn = int (*)(const Options&);

// Called by the media module's entry function.
void installWindowRunner(WindowRunnerFn run);

// Opens the module and runs the window. A module that cannot be loaded fails as a window that
// cannot be opened does: one line on stderr, status 1.
int launchWindow(const Options& opts);

}  // namespace app
