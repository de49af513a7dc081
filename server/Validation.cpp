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

// Decodes strict UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool decodeUtf8(const std::string& s, std::vector<uint32_t>* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    uint32_t cp = 0;
    size_t len = 0;
    uint32_t min = 0;
    if (b < 0x80) {
      cp = b;
      len = 1;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F;
      len = 2;
      min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F;
      len = 3;
      min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07;
      len = 4;
      min = 0x10000;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if (len > 1 && cp < min) return false;
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    out->push_back(cp);
    i += len;
  }
  return true;
}

bool isSpace(uint32_t c) {
  return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool isControl(uint32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

void encodeUtf8(uint32_t cp, std::string* out) {
  if (cp < 0x80) {
    *out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out += static_cast<char>(0xC0 | (cp >> 6));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out += static_cast<char>(0xE0 | (cp >> 12));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (cp >> 18));
    *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

bool validDeviceId(const std::string& s) { return s.size() >= 16 && s.size() <= 128 && allIdChars(s); }

bool plausiblePlayerId(const std::string& s) { return !s.empty() && s.size() <= 64 && allIdChars(s); }

std::optional<std::string> normalizeName(const std::string& raw, std::string* why) {
  std::vector<uint32_t> cps;
  if (!decodeUtf8(raw, &cps)) {
    *why = "name is not valid UTF-8";
    return std::nullopt;
  }
  size_t b = 0, e = cps.size();
  while (b < e && isSpace(cps[b])) ++b;
  while (e > b && isSpace(cps[e - 1])) --e;
  if (b == e) {
    *why = "name is empty";
    return std::nullopt;
  }
  if (e - b > kMaxNameChars) {
    *why = "name is longer than 24 characters";
    return std::nullopt;
  }
  std::string out;
  for (size_t i = b; i < e; ++i) {
    if (isControl(cps[i])) {
      *why = "name contains a control character";
      return std::nullopt;
    }
    encodeUtf8(cps[i], &out);
  }
  return out;
}

std::optional<nlohmann::json> parseObject(const std::string& body, std::initializer_list<const char*> allowed,
                                          std::string* why) {
  const bool blank = body.find_first_not_of(" \t\r\n") == std::string::npos;
  if (blank) return nlohmann::json::object();

  // Keys seen per open object, to refuse a field given twice (the parser would keep the last).
  std::vector<std::set<std::string>> open;
  std::string duplicate;
  auto watch = [&](int, nlohmann::json::parse_event_t ev, nlohmann::json& parsed) {
    using E = nlohmann::json::parse_event_t;
    if (ev == E::object_start) open.emplace_back();
    else if (ev == E::object_end && !open.empty()) open.pop_back();
    else if (ev == E::key && !open.empty() && !open.back().insert(parsed.get<std::string>()).second && duplicate.empty())
      duplicate = parsed.get<std::string>();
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
