#pragma once
// One input of the string-table loader's fuzz target: the bytes are a table's file. It loads or is
// refused with a reason, and a loaded table answers every lookup with some text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/ui/Localization.h"

namespace fuzz {

inline const char* stringTableOne(const uint8_t* data, size_t size) {
  eng::Localization l;
  std::string why;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (!l.loadTableText("T", text, "fuzz input", &why)) return why.empty() ? "refused without a reason" : nullptr;
  if (l.availableLocales().empty()) return "a loaded table without locales";
  for (const auto& loc : l.availableLocales()) {
    l.selectLocale(loc.code);
    if (l.selectedLocale() != loc.code) return "a listed locale could not be chosen";
    for (const char* key : {"Superb", "save_unavailable", "", "crossed_score_long_praise"})
      if (l.get("T", key).empty()) return "an empty answer";
  }
  // A second load over the first replaces it cleanly.
  if (!l.loadTableText("T", text, "fuzz input", &why)) return "the same text loaded once and not twice";
  return nullptr;
}

}  // namespace fuzz
