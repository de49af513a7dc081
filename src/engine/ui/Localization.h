#pragma once
// Localized string tables. A table is a JSON file:
//   { "locales": [ {"code": "en", "name": "English"}, ... ],
//     "entries": { "key": {"en": "...", "de": "..."}, ... } }
// The first locale of a table is its fallback. Lookups never throw and never return an empty text
// for a missing entry: the player sees "No translation found for 'KEY' in TABLE", which is visible,
// harmless and easy to trace. Main thread only.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace eng {

class Localization {
 public:
  struct Locale {
    std::string code, name;
  };

  static Localization& global();

  // Loads or replaces a table. On a file that cannot be read (missing, a directory, larger than
  // kMaxTableBytes) or does not have the form above: false, the fault in *why and an Error line
  // naming the file, and any table already loaded under that name is kept. Never throws.
  bool loadTable(const std::string& tableName, const std::string& jsonPath, std::string* why = nullptr);
  // The same from the file's text; `origin` names it in the messages.
  bool loadTableText(const std::string& tableName, const std::string& text, const std::string& origin,
                     std::string* why = nullptr);
  // A string table is a few kilobytes; anything this large is not one.
  static constexpr size_t kMaxTableBytes = 4u << 20;

  // Starts the package up. Here it is ready at once; calling it again does nothing.
  void initialize();
  bool isReady() const { return ready_; }

  // Every locale of the loaded tables, once each, in load order then file order.
  const std::vector<Locale>& availableLocales() const { return available_; }
  // The chosen code; before any choice "en" if available (or if nothing is), else the first available.
  std::string selectedLocale() const;
  // An unknown code logs a Warning and changes nothing. Listeners hear only real changes.
  void selectLocale(const std::string& code);
  int addLocaleListener(std::function<void(const std::string&)> f);
  void removeLocaleListener(int id);

  // The text for the selected locale; a missing or empty entry falls back to the table's first
  // locale, and failing that to the not-found text. Each distinct miss is logged once as a Warning.
  std::string get(const std::string& table, const std::string& key) const;
  // The same text added to the end of `out`: a line rebuilt in place (a label's own text) costs
  // no allocation once it has room.
  void appendTo(std::string& out, std::string_view table, std::string_view key) const;
  static std::string notFoundText(const std::string& table, const std::string& key);

  // Forgets tables, choice, listeners and readiness (tests).
  void clear();

 private:
  struct Table {
    std::vector<Locale> locales;
    std::map<std::string, std::map<std::string, std::string>, std::less<>> entries;  // key -> locale code -> text
  };

  // The text get() gives, or null for the not-found text (the miss logged as get() says).
  const std::string* lookup(std::string_view table, std::string_view key) const;
  void rebuildAvailable();
  bool isAvailable(const std::string& code) const;

  std::map<std::string, Table, std::less<>> tables_;
  std::vector<std::string> loadOrder_;
  std::vector<Locale> available_;
  std::string chosen_;  // empty until selectLocale() succeeds
  bool ready_ = false;
  int nextListenerId_ = 1;
  std::vector<std::pair<int, std::function<void(const std::string&)>>> listeners_;
  mutable std::set<std::tuple<std::string, std::string, std::string>> reportedMisses_;
};

}  // namespace eng
