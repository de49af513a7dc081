#pragma once
// Request targets: "/path?a=1&b=two" into a decoded path and decoded query pairs. Malformed
// escapes are kept as they are, as browsers do.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace server {

// %XX escapes decoded; with plusIsSpace (query parts) '+' becomes ' '.
std::string percentDecode(std::string_view s, bool plusIsSpace);

std::vector<std::pair<std::string, std::string>> parseQueryString(std::string_view query);

// Splits a request target at the first '?' and decodes both parts.
void splitTarget(std::string_view target, std::string* path, std::vector<std::pair<std::string, std::string>>* query);

}  // namespace server
