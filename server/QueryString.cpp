/*
 * Splits a request target into path and query and decodes the pieces. Splitting comes before
 * decoding throughout, so an escaped separator such as %26 or %3D stays inside its name or value.
 * Pairs keep their order and duplicates.
 */
#include "server/QueryString.h"

namespace server {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string percentDecode(std::string_view s, bool plusIsSpace) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    // Both digits must exist: "%41" passes with i = 0 because 2 < 3, while "%4" is copied as it
    // stands.
    if (c == '%' && i + 2 < s.size()) {
      const int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        // "%2B" gives 2 * 16 + 11 = 43, a '+' that stays a plus even with plusIsSpace, since the
        // result skips the line below.
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += (plusIsSpace && c == '+') ? ' ' : c;
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> parseQueryString(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t i = 0;
  // i may equal the size, where find and substr are still valid; the next step makes it size + 1
  // and ends the loop.
  while (i <= query.size()) {
    size_t j = query.find('&', i);
    if (j == std::string_view::npos) j = query.size();
    const std::string_view part = query.substr(i, j - i);
    if (!part.empty()) {
      const size_t eq = part.find('=');
      // Only the first '=' splits: "a=b=c" gives "a" and "b=c", and "a" alone gets an empty value.
      if (eq == std::string_view::npos) out.emplace_back(percentDecode(part, true), "");
      else out.emplace_back(percentDecode(part.substr(0, eq), true), percentDecode(part.substr(eq + 1), true));
    }
    i = j + 1;
  }
  return out;
}

void splitTarget(std::string_view target, std::string* path, std::vector<std::pair<std::string, std::string>>* query) {
  // Without a '?', q is npos and substr takes the whole target as the path.
  const size_t q = target.find('?');
  *path = percentDecode(target.substr(0, q), false);
  query->clear();
  if (q != std::string_view::npos) *query = parseQueryString(target.substr(q + 1));
}

}  // namespace server
