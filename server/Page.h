#pragma once
// The server's web page: each board's top 50 of all time, this week and today, rendered on the
// server as plain HTML that reads well on a phone. Every name is escaped.
#include <cstdint>
#include <optional>
#include <string>

#include "boards/BoardStore.h"

namespace server {

// nullopt when storage failed.
std::optional<std::string> renderBoardsPage(boards::BoardStore& store, int64_t nowMs);

// Text made safe for HTML element content and quoted attribute values.
std::string escapeHtml(const std::string& s);

constexpr int kPageRows = 50;

}  // namespace server
