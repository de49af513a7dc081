#pragma once
#include "engine/core/Object.h"

namespace game {

// The first-run scene "test_yellow": a welcome with the how-to-play before the first run; its play
// button leaves for "PlayScene" (the `unload` behaviour).
void buildTestYellowScene(eng::Object& root);

}  // namespace game
