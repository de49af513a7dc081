#pragma once
// What the API accepts from clients: device ids, display names, player ids in paths, and request
// bodies that are one flat JSON object of known fields.
#include <initializer_list>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "boards/DisplayName.h"

namespace server {

// A device id is the device's own secret: 16 to 128 of A-Z a-z 0-9 - _.
bool validDeviceId(const std::string& s);

// A player id as it may appear in a path or a list: 1 to 64 of A-Z a-z 0-9 - _. Anything else
// cannot name a player.
bool plausiblePlayerId(const std::string& s);

// Display names follow the one rule the game's providers follow too.
using boards::normalizeName;
using boards::kMaxNameChars;

// Parses a body that must be one JSON object whose keys are all in `allowed`, each at most once.
// An empty body (or only white space) counts as {}. nullopt with `why` otherwise.
std::optional<nlohmann::json> parseObject(const std::string& body, std::initializer_list<const char*> allowed,
                                          std::string* why);

}  // namespace server
