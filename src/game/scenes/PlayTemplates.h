#pragma once
// The falling-ball templates of the play field, by resource path, and the play scene's burst object;
// the builders behind them, for the scene's own balls and for tests. Every ball has the structure
// FallingBall.h documents, its parts linked to its FallingBall.
#include "engine/core/Engine.h"

namespace game {

// Resource paths. The pool's two rows use the first two.
inline constexpr const char* kColorBallTemplate = "Prefabs/ColorBall";
inline constexpr const char* kGreyBallTemplate = "Prefabs/GreyBall";
inline constexpr const char* kRainbowTemplate = "Prefabs/rainbow";
inline constexpr const char* kKillerTemplate = "Prefabs/killer";
inline constexpr const char* kTutorialColorBallTemplate = "Prefabs/TutorialColorBall";
inline constexpr const char* kTutorialGreyBallTemplate = "Prefabs/TutorialGreyBall";
inline constexpr const char* kExplosionTemplate = "Prefabs/explosion";

class FallingBall;

struct BallDef {
  const char* tag;
  const char* sprite;
  bool numberLabel = true;  // the kinds whose number the main ball reads
  bool pulse = false;       // the killer's aura shown
  bool highlight = false;   // the highlight shown (rainbow and tutorial balls)
};

// Builds a ball of that kind on root (a fresh object) and returns its behaviour.
FallingBall* buildFallingBall(eng::Object& root, const BallDef& def);

// One of the 13 unnumbered wave balls, i from the left: the falling-ball structure with the label
// holder kept empty and hidden.
FallingBall* buildWaveBall(eng::Object& wave, int i);
inline constexpr int kWaveBalls = 13;

// The jelly, hidden and clear until the spawner shows it.
struct JellyParts {
  eng::Object* jelly = nullptr;
  eng::Object* eat = nullptr;     // ParticleSystem and AudioSource
  eng::Object* vanish = nullptr;  // ParticleSystem
  eng::Object* highlight = nullptr;
};
JellyParts buildJelly(eng::Object& field);

void registerPlayTemplates(eng::Engine& engine);

}  // namespace game
