#pragma once
// Whole-file writes that a crash cannot leave half done: the old file or the new one survives.
#include <string>

namespace eng {

// Writes `content` to a temporary file beside `path`, flushes it to the disk and renames it over
// `path`; the folder is flushed too, so that the rename itself lasts. False (nothing replaced)
// when any step fails.
bool writeFileAtomically(const std::string& path, const std::string& content);

// The whole file, or false when it cannot be opened or is larger than maxBytes.
bool readSmallFile(const std::string& path, size_t maxBytes, std::string& out);

}  // namespace eng
