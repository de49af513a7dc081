#pragma once
// Script commands that reach the game-services platform: seeding the embedded provider's boards
// and friends, and the sign-in and offline switches.
#include <string>
#include <vector>

namespace app {

// Runs `board`, `friend` or `services`. False when w[0] is none of them (handled stays false), or
// with a reason in `why` for a bad line (handled true).
bool runServicesCommand(const std::vector<std::string>& w, std::string& why, bool& handled);

}  // namespace app
