/*
 * Loads JSON string tables and answers text lookups for the selected locale. A load parses into a
 * local table and only then replaces the stored one, after which the list of available locales is
 * rebuilt. selectLocale() accepts codes from that list alone, and each lookup asks
 * selectedLocale() afresh, so a change of locale needs no reload. get() and appendTo() share
 * lookup(), which falls back to the table's first locale and remembers the misses it has logged
 * until a load or clear().
 */
#include "engine/ui/Localization.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/core/Log.h"

namespace eng {

namespace {
constexpr const char* kDefaultLocale = "en";
}

Localization& Localization::global() {
  static Localization l;
  return l;
}

bool Localization::loadTable(const std::string& tableName, const std::string& jsonPath, std::string* why) {
  auto fail = [&](const std::string& reason) {
    Log::error("Localization: cannot load table '" + tableName + "' from '" + jsonPath + "': " + reason);
    if (why) *why = reason;
    return false;
  };
  std::error_code ec;
  const auto status = std::filesystem::status(jsonPath, ec);
  if (ec || !std::filesystem::exists(status)) return fail("the file does not exist");
  if (!std::filesystem::is_regular_file(status)) return fail("it is not a regular file");
  const auto size = std::filesystem::file_size(jsonPath, ec);
  if (ec) return fail("its size cannot be read (" + ec.message() + ")");
  if (size > kMaxTableBytes) return fail("it is larger than " + std::to_string(kMaxTableBytes) + " bytes");
  std::ifstream in(jsonPath, std::ios::binary);
  if (!in) return fail("the file cannot be opened");
  std::string text;
  // The size limit has been checked by now, so a huge file never gets this buffer. read() fails if
  // the file yields fewer bytes than asked for, so a half-read table is not parsed.
  text.resize(static_cast<size_t>(size));
  if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) return fail("the file cannot be read");
  return loadTableText(tableName, text, jsonPath, why);
}

bool Localization::loadTableText(const std::string& tableName, const std::string& jsonText, const std::string& origin,
                                 std::string* why) {
  auto fail = [&](const std::string& reason) {
    Log::error("Localization: cannot load table '" + tableName + "' from '" + origin + "': " + reason);
    if (why) *why = reason;
    return false;
  };
  nlohmann::json doc = nlohmann::json::parse(jsonText, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return fail("it is not valid JSON");
  if (!doc.is_object()) return fail("the top level is not an object");

  // Everything is collected here first: a failure at the last entry returns with tables_
  // untouched.
  Table table;
  auto locales = doc.find("locales");
  if (locales == doc.end() || !locales->is_array() || locales->empty())
    return fail("\"locales\" must be a non-empty array");
  for (const auto& l : *locales) {
    if (!l.is_object() || !l.contains("code") || !l["code"].is_string() || !l.contains("name") ||
        !l["name"].is_string())
      return fail("every locale needs a text \"code\" and \"name\"");
    Locale loc{l["code"].get<std::string>(), l["name"].get<std::string>()};
    if (loc.code.empty()) return fail("a locale has an empty code");
    for (const Locale& seen : table.locales)
      if (seen.code == loc.code) return fail("locale '" + loc.code + "' is listed twice");
    table.locales.push_back(std::move(loc));
  }

  auto entries = doc.find("entries");
  if (entries == doc.end() || !entries->is_object()) return fail("\"entries\" must be an object");
  for (const auto& [key, texts] : entries->items()) {
    if (!texts.is_object()) return fail("entry '" + key + "' is not an object of texts by locale");
    // This creates the key even when it has no texts, so a lookup of "key": {} reports a missing
    // text and not a missing key.
    auto& byLocale = table.entries[key];
    for (const auto& item : texts.items()) {
      const std::string& code = item.key();
      const auto& text = item.value();
      if (!text.is_string()) return fail("entry '" + key + "' for '" + code + "' is not a text");
      bool known = std::any_of(table.locales.begin(), table.locales.end(),
                               [&](const Locale& l) { return l.code == code; });
      // Only a warning: the text is still stored, and lookup() finds it if another table makes
      // that code selectable.
      if (!known) Log::warning("Localization: table '" + tableName + "' entry '" + key + "' has text for '" +
                               code + "', which is not among its locales");
      byLocale[code] = text.get<std::string>();
    }
  }

  // A replaced table keeps its old place in the order, and the cleared misses let gaps in the new
  // content be logged again.
  if (tables_.find(tableName) == tables_.end()) loadOrder_.push_back(tableName);
  tables_[tableName] = std::move(table);
  reportedMisses_.clear();
  rebuildAvailable();
  return true;
}

// The first table to list a code supplies its display name: en, de followed by de, fr gives en,
// de, fr with the first table's de.
void Localization::rebuildAvailable() {
  available_.clear();
  for (const std::string& name : loadOrder_) {
    for (const Locale& l : tables_[name].locales) {
      if (!isAvailable(l.code)) available_.push_back(l);
    }
  }
}

bool Localization::isAvailable(const std::string& code) const {
  return std::any_of(available_.begin(), available_.end(), [&](const Locale& l) { return l.code == code; });
}

void Localization::initialize() { ready_ = true; }

std::string Localization::selectedLocale() const {
  if (!chosen_.empty()) return chosen_;
  if (available_.empty() || isAvailable(kDefaultLocale)) return kDefaultLocale;
  return available_.front().code;
}

void Localization::selectLocale(const std::string& code) {
  if (!isAvailable(code)) {
    Log::warning("Localization: no locale '" + code + "'; keeping '" + selectedLocale() + "'");
    return;
  }
  const std::string before = selectedLocale();
  // The old code had to be taken before this line. Choosing "en" while it is already the default
  // stores the choice but calls nobody.
  chosen_ = code;
  if (before == code) return;
  // A listener may add or remove listeners: walk a copy.
  auto snapshot = listeners_;
  // A listener removed during the walk is still called this once; one added waits for the next
  // change.
  for (auto& [id, f] : snapshot) f(code);
}

int Localization::addLocaleListener(std::function<void(const std::string&)> f) {
  int id = nextListenerId_++;
  listeners_.emplace_back(id, std::move(f));
  return id;
}

void Localization::removeLocaleListener(int id) {
  listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(), [&](const auto& p) { return p.first == id; }),
                   listeners_.end());
}

std::string Localization::notFoundText(const std::string& table, const std::string& key) {
  return "No translation found for '" + key + "' in " + table;
}

// The pointer leads into tables_, so it holds only until that table is replaced or clear() runs;
// both callers copy the text at once.
const std::string* Localization::lookup(std::string_view table, std::string_view key) const {
  const std::string locale = selectedLocale();
  auto miss = [&](const std::string& why) {
    if (reportedMisses_.emplace(table, key, locale).second)
      Log::warning("Localization: " + why + " (table '" + std::string(table) + "', key '" + std::string(key) + "', locale '" +
                   locale + "')");
  };
  auto t = tables_.find(table);
  if (t == tables_.end()) {
    miss("no such table");
    return nullptr;
  }
  auto e = t->second.entries.find(key);
  if (e == t->second.entries.end()) {
    miss("no such key");
    return nullptr;
  }
  const auto& byLocale = e->second;
  auto text = byLocale.find(locale);
  if (text != byLocale.end() && !text->second.empty()) return &text->second;
  // front() is valid because loading refuses a table without locales. For {"en": "Play", "de": ""}
  // with de selected and en first, the empty text counts as missing and "Play" is returned.
  const std::string& fallback = t->second.locales.front().code;
  text = byLocale.find(fallback);
  if (text != byLocale.end() && !text->second.empty()) {
    if (locale != fallback) miss("no text for the locale; using '" + fallback + "'");
    return &text->second;
  }
  miss("no text for the locale or the table's first locale");
  return nullptr;
}

std::string Localization::get(const std::string& table, const std::string& key) const {
  const std::string* text = lookup(table, key);
  return text ? *text : notFoundText(table, key);
}

void Localization::appendTo(std::string& out, std::string_view table, std::string_view key) const {
  if (const std::string* text = lookup(table, key))
    out += *text;
  else
    out += notFoundText(std::string(table), std::string(key));
}

// nextListenerId_ keeps counting, so an id handed out earlier cannot remove a listener added
// later.
void Localization::clear() {
  tables_.clear();
  loadOrder_.clear();
  available_.clear();
  chosen_.clear();
  ready_ = false;
  listeners_.clear();
  reportedMisses_.clear();
}

}  // namespace eng
