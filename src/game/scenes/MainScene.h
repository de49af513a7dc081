#pragma once
// The menu scene "MainScene". Its layout words (Build.h) are shared with the play and first-run
// scenes and the leaderboard screen.
#include "engine/core/Object.h"
#include "game/scenes/Build.h"

namespace game {

void buildMainScene(eng::Object& root);

}  // namespace game
