#pragma once
// The main ball, built from a definition by the play scene and by every test that needs one, and
// the templates it creates at run time: the rainbow music ("audio/AudioSource_rainbow").
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/render/Text.h"
#include "game/scenes/PlayTemplates.h"

namespace game {

class MainBallMovement;

struct MainBallDef {
  const char* name = "mainBall";
  eng::Vec2 position{0, -560};  // canvas units, under the middle of the field
  float side = 88;              // canvas units at value 1; the spawner's start applies the value again
  eng::Color body = eng::Color::from255(245, 245, 43);
  const char* plate = "plate_1";
  const char* explosion = kExplosionTemplate;  // the burst at the end of a life
};

// The parts the behaviour holds; children in the order the ball has always had them.
struct MainBallParts {
  eng::Object* ball = nullptr;
  eng::Object* colorDisc = nullptr;
  eng::Object* plate = nullptr;
  eng::Text* value = nullptr;
  eng::Object* rainbowRing = nullptr;
  MainBallMovement* movement = nullptr;
};

// Builds the ball under parent, its behaviour last (linked to every part).
MainBallParts buildMainBall(eng::Object& parent, const MainBallDef& def = {});

void registerMainBallTemplates(eng::Engine& engine);

}  // namespace game
