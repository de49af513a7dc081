#pragma once
// The one rule for display names, kept by the server and by the game's providers alike: what one
// accepts, the other accepts.
#include <cstddef>
#include <optional>
#include <string>

namespace boards {

constexpr size_t kMaxNameChars = 24;

// The name as it is kept: surrounding white space trimmed, then 1 to 24 characters (code points) of
// valid UTF-8 without control characters. Control characters here are C0, DEL and C1, the line and
// paragraph separators, and the bidirectional embedding, override and isolate marks (they would
// reorder the text around a name wherever it is shown). nullopt with `why` otherwise.
std::optional<std::string> normalizeName(const std::string& raw, std::string* why);

// A name made to fit the rule: invalid bytes and control characters dropped, white space trimmed,
// cut to 24 characters (never inside one). Empty when nothing is left.
std::string clipName(const std::string& raw);

}  // namespace boards
