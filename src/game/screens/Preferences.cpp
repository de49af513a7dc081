/*
 * Keeps the player's preferences in one shared object, reads and writes them as JSON, and picks
 * the language to start in. load fills the object, startLanguage weighs the stored choice against
 * the system's languages, and applyLanguage hands the result to the localization. chooseLanguage
 * works the other way, from the player's pick to the file.
 */
#include "game/screens/Preferences.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/ui/Localization.h"
#include "engine/core/Log.h"
#include "engine/platform/Paths.h"
#include "engine/store/AtomicFile.h"

namespace game {

namespace {

constexpr const char* kFileName = "preferences.json";
// A preferences file holds a few dozen bytes; anything large is not one.
constexpr std::streamoff kMaxBytes = 64 * 1024;

// "fr_FR.UTF-8", "fr-CA", "de" -> "fr", "fr", "de"; "C" and "POSIX" name no language.
std::string languageOf(const std::string& tag) {
  // With no separator the whole tag is kept. "C.UTF-8" is cut to "c" and so gives an empty code,
  // which startLanguage skips.
  std::string code = tag.substr(0, tag.find_first_of("_-.@"));
  for (char& c : code)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return code == "c" || code == "posix" ? std::string() : code;
}

}  // namespace

Preferences& Preferences::get() {
  static Preferences p;
  return p;
}

std::string Preferences::path() { return eng::Paths::dataDir() + "/" + kFileName; }

std::vector<std::string> Preferences::environmentLanguages() {
  std::vector<std::string> out;
  // LANGUAGE is a colon-separated list, best first; the others name one locale each.
  if (const char* list = std::getenv("LANGUAGE"); list && *list) {
    // Empty entries are dropped: "fr_CA::de" gives "fr_CA" and "de".
    std::istringstream in(list);
    std::string one;
    while (std::getline(in, one, ':'))
      if (!one.empty()) out.push_back(one);
  }
  // Added after the LANGUAGE entries, so it counts only when none of those is in the table.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* v = std::getenv(var); v && *v) {
      out.push_back(v);
      break;  // the first one set is the one in force
    }
  return out;
}

void Preferences::load() {
  *this = Preferences();
  const std::string p = path();
  std::ifstream in(p, std::ios::binary);
  if (!in) return;  // none yet: a first launch
  std::stringstream ss;
  ss << in.rdbuf();
  // Without exceptions a parse error gives a discarded value, which is not an object, so broken
  // text and an empty file both end in the branch below.
  nlohmann::json j = nlohmann::json::parse(ss.str(), nullptr, /*allow_exceptions=*/false);
  if (ss.str().size() > static_cast<size_t>(kMaxBytes) || !j.is_object()) {
    // Closed first because some systems refuse to rename an open file.
    in.close();
    const std::string aside = p + ".damaged";
    std::rename(p.c_str(), aside.c_str());
    eng::Log::warning("Preferences: " + p + " cannot be read; kept as " + aside + ", starting from the defaults");
    return;
  }
  // Each key is checked for its type before it is read, so a wrong one keeps its default and does
  // not spoil the others.
  if (auto it = j.find("language"); it != j.end() && it->is_string()) language = it->get<std::string>();
  if (auto it = j.find("reduceMotion"); it != j.end() && it->is_boolean()) reduceMotion = it->get<bool>();
  if (auto it = j.find("largeNumbers"); it != j.end() && it->is_boolean()) largeNumbers = it->get<bool>();
}

bool Preferences::save() const {
  nlohmann::json j = nlohmann::json::object();
  // Left out while nothing is chosen, so the next launch still follows the system's languages.
  if (!language.empty()) j["language"] = language;
  j["reduceMotion"] = reduceMotion;
  j["largeNumbers"] = largeNumbers;
  std::string why;
  if (!eng::Paths::ensureDataDir(&why) || !eng::writeFileAtomically(path(), j.dump(2) + "\n")) {
    eng::Log::warning("Preferences: cannot write " + path() + (why.empty() ? "" : ": " + why));
    return false;
  }
  return true;
}

// With "en" and "fr" available and no choice made, system languages "pt_BR", "fr-CA" give "fr":
// "pt" is not in the table and the next one matches.
std::string Preferences::startLanguage(const std::vector<std::string>& available) const {
  auto has = [&](const std::string& code) {
    for (const std::string& a : available)
      if (a == code) return true;
    return false;
  };
  if (!language.empty() && has(language)) return language;
  // A stored choice the table lacks skips this step and goes straight to the fallback.
  if (language.empty() && systemLanguages)
    for (const std::string& tag : systemLanguages())
      if (const std::string code = languageOf(tag); !code.empty() && has(code)) return code;
  // Without "en" the first available code is used, so "de", "fr" gives "de"; an empty list still
  // gives "en".
  return has("en") || available.empty() ? "en" : available.front();
}

void Preferences::applyLanguage() {
  Preferences& p = get();
  eng::Localization& l10n = eng::Localization::global();
  std::vector<std::string> codes;
  for (const auto& l : l10n.availableLocales()) codes.push_back(l.code);
  if (codes.empty()) return;
  const std::string code = p.startLanguage(codes);
  if (code != l10n.selectedLocale()) l10n.selectLocale(code);
}

// The language is selected even when it is already the stored one, since the one in use may
// differ; the file is written only on a change. If that write fails, the choice still holds for
// this run.
void Preferences::chooseLanguage(const std::string& code) {
  eng::Localization::global().selectLocale(code);
  Preferences& p = get();
  if (p.language == code) return;
  p.language = code;
  p.save();
}

}  // namespace game
