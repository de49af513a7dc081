#pragma once
// The player's preferences that live outside the settings store: the chosen language and the
// accessibility settings. They are kept in a file of their own in the data directory,
// preferences.json, written whole and atomically (a crash leaves the old file or the new one):
//   {"language": "fr", "reduceMotion": false, "largeNumbers": true}
// An absent file or key means the default; a file that cannot be read as such is set aside as
// preferences.json.damaged (kept, not deleted) and the defaults are used.
//
// The language of a launch: the chosen one while the string table has it; else, before any choice,
// the first of the system's preferred languages that the table has; else English. The system's
// languages come from `systemLanguages`, which the runner sets (the platform knows them; by default
// there are none, so tests and headless runs start in English wherever they run).
//
// Main thread only.
#include <functional>
#include <string>
#include <vector>

namespace game {

class Preferences {
 public:
  static Preferences& get();

  std::string language;  // locale code; empty until the player chooses one
  // No screen shake, no background rush, no pulsing, softer flashes.
  bool reduceMotion = false;
  // The numbers on the balls drawn larger.
  bool largeNumbers = false;

  // The system's preferred languages, best first, as codes ("fr", "fr-CA", "pt_BR"): set by the
  // runner; empty by default.
  static inline std::function<std::vector<std::string>()> systemLanguages;
  // The preferred languages as the environment gives them (LANGUAGE, then LC_ALL, LC_MESSAGES,
  // LANG), for a runner without a better source.
  static std::vector<std::string> environmentLanguages();

  static std::string path();  // dataDir()/preferences.json
  // Reads the file (defaults for what it lacks). Resets to the defaults first.
  void load();
  // Writes the file atomically; false (and a logged warning) when it cannot.
  bool save() const;

  // The language code to start in, out of `available` (codes of the string table, fallback first).
  std::string startLanguage(const std::vector<std::string>& available) const;
  // Selects the start language in the game's localization (after load and the string tables).
  static void applyLanguage();
  // The player chose a language: it is selected and kept.
  static void chooseLanguage(const std::string& code);

 private:
  Preferences() = default;
};

}  // namespace game
