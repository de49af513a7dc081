#pragma once
// Templates the main ball creates at run time: the rainbow music ("audio/AudioSource_rainbow").
#include "engine/Engine.h"

namespace game {

void registerMainBallTemplates(eng::Engine& engine);

}  // namespace game
