#pragma once
// Script commands that reach the game-services platform (seeding the embedded provider's boards
// and friends, the sign-in and offline switches, waiting for answers) and the keyboard (typed
// text and named keys).
#include <string>
#include <vector>

#include "app/Host.h"

namespace app {

// Runs `board`, `friend`, `services`, `type` or `key`. False when w[0] is none of them (handled
// stays false), or with a reason in `why` for a bad line (handled true).
bool runServicesCommand(Host& host, const std::vector<std::string>& w, std::string& why, bool& handled);

}  // namespace app
