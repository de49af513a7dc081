#pragma once
// Chooses the game-services provider at start: --services URL (kept for later launches),
// --services embedded, or the kept choice; the embedded provider when nothing else is chosen.
#include <string>

#include "app/Options.h"

namespace app {

// Installs the provider on the platform (the command line has already checked --services).
void setupServices(const Options& opts, const std::string& dataDir);
// Drops the provider (and its worker) once the engine is down.
void shutdownServices();

}  // namespace app
