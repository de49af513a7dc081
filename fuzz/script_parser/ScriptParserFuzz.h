#pragma once
// One input of the script parser's fuzz target: the text is read as script lines, each parsed,
// and what the runner would print about it checked. Returns null, or the rule the input broke.
// Shared by the libFuzzer target (main.cpp) and the regression test that replays fuzz/*/regressions.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/ScriptParser.h"

namespace fuzz {

inline const char* scriptParserOne(const uint8_t* data, size_t size) {
  using app::ScriptLimits;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::string line;
  bool tooLong = false;
  for (int n = 0; n < 64 && app::readScriptLine(in, line, tooLong, 4096); ++n) {
    if (line.size() > 4096) return "a line longer than its limit was kept";
    app::ScriptCommand c;
    std::string why;
    const bool ok = app::parseScriptLine(line, c, why);
    if (!ok && why.empty()) return "a refused line without a reason";
    // What the runner prints for a bad line: short, and printable ASCII only.
    const std::string message = app::printable(why, 4 * ScriptLimits::kMaxShownBytes) + ": " + app::printable(line);
    // Each quoted part is cut at its limit, with at most a short note of the full length after it.
    if (message.size() > 5 * ScriptLimits::kMaxShownBytes + 2 + 2 * 32) return "a long message";
    for (char ch : message)
      if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) >= 0x7f) return "an unprintable byte";
    if (app::printable(message, message.size()) != message) return "quoting twice changed the text";
    if (!ok) continue;
    using K = app::ScriptCommand::Kind;
    switch (c.kind) {
      case K::Frames:
        if (c.count < 0 || c.count > ScriptLimits::kMaxFrames) return "frames beyond the limit";
        break;
      case K::Seconds:
        if (!(c.seconds >= 0 && c.seconds <= ScriptLimits::kMaxSeconds)) return "seconds beyond the limit";
        break;
      case K::Press:
      case K::Move:
        if (!(std::fabs(c.x) <= ScriptLimits::kMaxPixels && std::fabs(c.y) <= ScriptLimits::kMaxPixels))
          return "pixels beyond the limit";
        break;
      case K::Put:
        if (c.count < ScriptLimits::kMinBallNumber || c.count > ScriptLimits::kMaxBallNumber) return "a ball number beyond the limit";
        if (c.hasPosition && !(std::fabs(c.x) <= ScriptLimits::kMaxWorld && std::fabs(c.y) <= ScriptLimits::kMaxWorld))
          return "a world position beyond the limit";
        break;
      case K::Set: {
        // The runner's checks against each kind of field must answer, not throw.
        std::string range;
        for (const nlohmann::json& current : {nlohmann::json(3), nlohmann::json(1.5), nlohmann::json::array({0.5, 1}),
                                              nlohmann::json(true), nlohmann::json("text")})
          if (!app::checkSetValue(current, c.value, range) && range.empty()) return "a refused value without a reason";
        break;
      }
      default:
        break;
    }
    // `inspect` answers with the name it was given, whatever bytes it holds.
    const std::string reply = app::jsonLine(nlohmann::json{{"name", c.name}, {"found", false}});
    if (nlohmann::json::parse(reply, nullptr, false).is_discarded()) return "an inspect reply that is not JSON";
  }
  return nullptr;
}

}  // namespace fuzz
