#pragma once
// Registers the game's scenes and templates with the engine and offers the runners the few hooks
// they need (state report, application events).
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/core/Math.h"

#include "engine/core/Engine.h"

namespace game {

void registerAll(eng::Engine& engine);
// Creates the game-wide manager so that it loads the store and counts the launch.
void boot(eng::Engine& engine);

// What the runners' `state` command prints beside the engine's own keys (gm, mainBall, balls).
nlohmann::json stateReport(eng::Engine& engine);

// Places a falling ball of that tag and number (at a world position, or on the main ball) for the
// runners' `put` command. False with a reason when the current scene has no play field.
bool putBall(const std::string& tag, int number, std::optional<eng::Vec2> at, std::string& why);

// Application events from the platform.
void onQuit();
// The window lost the focus (or was minimised): the settings are saved, a run in play pauses, and
// the clocks that end a run by themselves stand still until onFocusGained.
void onFocusLost();
void onFocusGained();

}  // namespace game
