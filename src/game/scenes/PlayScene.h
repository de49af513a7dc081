#pragma once
// The play scene "PlayScene": the play field (background, pool, spawner, falling balls, wave,
// jelly), the main ball and the play screen's UI, and the runners' hooks into it.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace game {

// Draw order is tree order: background, balls, main ball, then the UI.
void buildPlayScene(eng::Object& root);

// The `state` keys of the play scene: "mainBall" (value, score, side, tint, visible, trigger) and
// "balls" (every shown falling ball: tag, number, x, y, fallSpeed, side). {} in any other scene.
nlohmann::json playStateReport(eng::Engine& engine);

// The `put` command: a ball of that tag and number at a world position (on the main ball when none
// is given), standing still until something takes it. False with a reason when there is no play
// field, the tag is unknown or the pool has no free ball.
bool putBallInPlay(const std::string& tag, int number, std::optional<eng::Vec2> at, std::string& why);

}  // namespace game
