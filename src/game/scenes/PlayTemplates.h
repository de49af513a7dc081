#pragma once
// The falling-ball templates of the play field, by resource path, and the play scene's burst object.
// Every ball has the structure FallingBall.h documents: child 0 the label holder (with the number
// label, when the kind carries one), child 1 the killer's pulsing part, child 2 the highlight.
#include "engine/Engine.h"

namespace game {

// Resource paths. The pool's two rows use the first two.
inline constexpr const char* kColorBallTemplate = "Prefabs/ColorBall";
inline constexpr const char* kGreyBallTemplate = "Prefabs/GreyBall";
inline constexpr const char* kRainbowTemplate = "Prefabs/rainbow";
inline constexpr const char* kKillerTemplate = "Prefabs/killer";
inline constexpr const char* kTutorialColorBallTemplate = "Prefabs/TutorialColorBall";
inline constexpr const char* kTutorialGreyBallTemplate = "Prefabs/TutorialGreyBall";
inline constexpr const char* kExplosionTemplate = "Prefabs/explosion";

void registerPlayTemplates(eng::Engine& engine);

}  // namespace game
