#pragma once
// Script commands that stand in for the platform around the game: the game-services platform
// (seeding the embedded provider's boards and friends, the sign-in and offline switches, waiting
// for answers), the keyboard (typed text and named keys) and the window's focus.
#include <string>
#include <vector>

#include "app/Host.h"

namespace app {

// Runs `board`, `friend`, `services`, `type`, `key` or `focus`. False when w[0] is none of them
// (handled stays false), or with a reason in `why` for a bad line (handled true).
bool runPlatformCommand(Host& host, const std::vector<std::string>& w, std::string& why, bool& handled);

}  // namespace app
