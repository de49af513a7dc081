#pragma once
// Templates by resource path ("audio/AudioSource_2", "Prefabs/killer", ...), built in code.
#include "engine/core/Engine.h"

namespace game {

void registerTemplates(eng::Engine& engine);

}  // namespace game
