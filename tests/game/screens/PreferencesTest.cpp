// The preferences file: what it keeps, how it is written, and the language a launch starts in.
#include "game/screens/Preferences.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/BuildInfo.h"
#include "engine/ui/Localization.h"
#include "engine/core/Log.h"
#include "engine/platform/Paths.h"
#include "engine/ScopedEnv.h"
#include "game/GameFixture.h"

namespace {

namespace fs = std::filesystem;
using game::Preferences;

// Each test gets a data directory of its own. Preferences is a single shared object, so it is
// loaded again after the directory changes; otherwise it would still hold the values of the test
// before.
class Prefs : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::Paths::setDataDir(dir.str());
    // A list of system languages installed by an earlier test would otherwise decide the start
    // language here.
    Preferences::systemLanguages = nullptr;
    Preferences::get().load();
  }
  void TearDown() override {
    Preferences::systemLanguages = nullptr;
    Preferences::get().load();
    eng::Paths::setDataDir("");
  }
  // The stream is a temporary, closed at the end of this statement, so the text is in the file
  // before the test calls load(). Binary mode keeps the bytes exactly as given.
  void write(const std::string& text) { std::ofstream(Preferences::path(), std::ios::binary) << text; }
  gametest::TempDir dir;
};

TEST_F(Prefs, AFirstLaunchHasTheDefaults) {
  const Preferences& p = Preferences::get();
  EXPECT_EQ(p.language, "");
  EXPECT_FALSE(p.reduceMotion);
  EXPECT_FALSE(p.largeNumbers);
  EXPECT_FALSE(fs::exists(Preferences::path())) << "reading writes nothing";
}

TEST_F(Prefs, WhatIsSavedComesBackAtTheNextLoad) {
  Preferences& p = Preferences::get();
  p.language = "fr";
  p.reduceMotion = true;
  p.largeNumbers = true;
  ASSERT_TRUE(p.save());
  p.load();
  EXPECT_EQ(p.language, "fr");
  EXPECT_TRUE(p.reduceMotion);
  EXPECT_TRUE(p.largeNumbers);
  // Written whole in place of the old file: no temporary file is left beside it.
  for (const auto& e : fs::directory_iterator(dir.str()))
    EXPECT_EQ(e.path().filename(), "preferences.json") << e.path();
  // The object already held these values before load(), so the file is also parsed on its own to
  // show that they were really written.
  std::ifstream in(Preferences::path());
  nlohmann::json j = nlohmann::json::parse(in);
  EXPECT_EQ(j["language"], "fr");
  EXPECT_EQ(j["reduceMotion"], true);
}

TEST_F(Prefs, ADamagedFileIsKeptAsideAndTheDefaultsUsed) {
  // The three texts are JSON cut short, valid JSON that is not an object, and no JSON at all. From
  // the second round on a ".damaged" file is already there, and setting the next one aside must
  // still work.
  for (const char* text : {"{\"language\": \"fr\"", "[1, 2]", "not json"}) {
    write(text);
    eng::LogCapture log;
    Preferences::get().load();
    EXPECT_EQ(Preferences::get().language, "") << text;
    EXPECT_TRUE(fs::exists(Preferences::path() + ".damaged")) << text;
    EXPECT_FALSE(fs::exists(Preferences::path())) << text;
    EXPECT_TRUE(log.contains("cannot be read")) << text;
  }
}

TEST_F(Prefs, KeysOfTheWrongKindAreLeftAtTheirDefaults) {
  // Each key is judged alone: the number and the string are ignored, the valid "largeNumbers" is
  // still taken, and an unknown key does no harm.
  write(R"({"language": 3, "reduceMotion": "yes", "largeNumbers": true, "other": 1})");
  Preferences::get().load();
  EXPECT_EQ(Preferences::get().language, "");
  EXPECT_FALSE(Preferences::get().reduceMotion);
  EXPECT_TRUE(Preferences::get().largeNumbers);
}

struct StartCase {
  const char* name;
  const char* chosen;
  std::vector<std::string> system;  // empty: the runner gave none
  const char* starts;
};

class StartLanguage : public Prefs, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartLanguage, IsTheChoiceElseTheSystemsElseEnglish) {
  const StartCase& c = GetParam();
  Preferences& p = Preferences::get();
  p.language = c.chosen;
  // With an empty list the function stays null, as SetUp() left it. The lambda holds its own copy
  // of the case, so it does not depend on the reference c.
  if (!c.system.empty()) Preferences::systemLanguages = [c] { return c.system; };
  EXPECT_EQ(p.startLanguage({"en", "de", "es", "fr"}), c.starts);
}

// A choice that is no longer offered goes straight to English: "it" gives "en" even though the
// system asks for "fr". System entries are tried in order and cut down to their language, so
// "pt_BR" and "it" are passed over and "de-AT" gives "de" before "fr" is reached.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartLanguage,
    ::testing::Values(StartCase{"Chosen", "es", {"fr_FR.UTF-8"}, "es"},
                      StartCase{"ChosenButGoneFallsToEnglish", "it", {"fr"}, "en"},
                      StartCase{"SystemLocaleWithRegionAndCharset", "", {"fr_FR.UTF-8"}, "fr"},
                      StartCase{"FirstOfTheSystemsThatWeHave", "", {"pt_BR", "it", "de-AT", "fr"}, "de"},
                      StartCase{"SystemCodeInCapitals", "", {"ES"}, "es"},
                      StartCase{"NoLanguageOfOurs", "", {"pt_BR", "C.UTF-8"}, "en"},
                      StartCase{"PosixLocale", "", {"POSIX"}, "en"},
                      StartCase{"NoneGiven", "", {}, "en"}),
    [](const ::testing::TestParamInfo<StartCase>& i) { return std::string(i.param.name); });

TEST_F(Prefs, TheEnvironmentGivesItsLanguagesBestFirst) {
  // LANGUAGE is split at its colon and comes first, followed by LC_MESSAGES. LANG is left out
  // because LC_MESSAGES is set, so "en_GB.UTF-8" must not appear in the result.
  enginetest::ScopedEnv language("LANGUAGE", "de:fr"), all("LC_ALL", nullptr), messages("LC_MESSAGES", "es_ES.UTF-8"),
      lang("LANG", "en_GB.UTF-8");
  EXPECT_EQ(Preferences::environmentLanguages(), (std::vector<std::string>{"de", "fr", "es_ES.UTF-8"}));
}

// Boot selects the start language in the game's localization.
TEST_F(Prefs, ALaunchSelectsTheStartLanguage) {
  // The localization is shared by the whole process, so it is emptied before this test and again
  // at its end, to keep the table and the selected locale from leaking into other tests.
  eng::Localization::global().clear();
  ASSERT_TRUE(eng::Localization::global().loadTable("GTStringTable",
                                                    std::string(eng::sourceAssetDir()) + "/strings/GTStringTable.json"));
  Preferences::systemLanguages = [] { return std::vector<std::string>{"fr_CA.UTF-8"}; };
  Preferences::applyLanguage();
  EXPECT_EQ(eng::Localization::global().selectedLocale(), "fr");
  Preferences::chooseLanguage("de");
  // Loading again drops what is only in memory, so "de" can win below only if chooseLanguage()
  // wrote it to the file.
  Preferences::get().load();
  Preferences::applyLanguage();
  EXPECT_EQ(eng::Localization::global().selectedLocale(), "de") << "a choice beats the system's";
  eng::Localization::global().clear();
}

}  // namespace
