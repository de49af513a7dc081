/*
 * Checks ids character by character and parses request bodies strictly. parseObject refuses bad
 * JSON, a non-object, a repeated key and an unknown field, in that order, and leaves value types
 * to its caller.
 */
#include "server/Validation.h"

#include <cstdint>
#include <set>
#include <vector>

namespace server {

namespace {

bool idChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool allIdChars(const std::string& s) {
  for (char c : s)
    if (!idChar(c)) return false;
  return true;
}

}  // namespace

bool validDeviceId(const std::string& s) { return s.size() >= 16 && s.size() <= 128 && allIdChars(s); }

bool plausiblePlayerId(const std::string& s) { return !s.empty() && s.size() <= 64 && allIdChars(s); }

std::optional<nlohmann::json> parseObject(const std::string& body, std::initializer_list<const char*> allowed,
                                          std::string* why) {
  // The parser would refuse an empty body, so a blank one is answered before it runs.
  const bool blank = body.find_first_not_of(" \t\r\n") == std::string::npos;
  if (blank) return nlohmann::json::object();

  // Keys seen per open object, to refuse a field given twice (the parser would keep the last).
  std::vector<std::set<std::string>> open;
  std::string duplicate;
  // Each open object has its own set, so {"a":{"b":1},"b":2} repeats nothing; insert reports false
  // for a key already there. Only the first repeat is kept, for the message.
  auto watch = [&](int, nlohmann::json::parse_event_t ev, nlohmann::json& parsed) {
    using E = nlohmann::json::parse_event_t;
    if (ev == E::object_start) open.emplace_back();
    else if (ev == E::object_end && !open.empty()) open.pop_back();
    else if (ev == E::key && !open.empty() && !open.back().insert(parsed.get<std::string>()).second && duplicate.empty())
      duplicate = parsed.get<std::string>();
    // Returning true keeps the parsed value in the result.
    return true;
  };
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(body, watch);
  } catch (const nlohmann::json::exception&) {
    *why = "body is not valid JSON";
    return std::nullopt;
  }
  if (!j.is_object()) {
    *why = "body must be a JSON object";
    return std::nullopt;
  }
  if (!duplicate.empty()) {
    *why = "field '" + duplicate + "' is given twice";
    return std::nullopt;
  }
  // Only top-level keys are held against allowed. key is a std::string, so == compares the text,
  // not the pointers.
  for (const auto& [key, value] : j.items()) {
    bool known = false;
    for (const char* a : allowed) known = known || key == a;
    if (!known) {
      *why = "unknown field '" + key + "'";
      return std::nullopt;
    }
  }
  return j;
}

}  // namespace server
