/*
 * Tests the string table loader and the lookups made on it. Most tests write small JSON tables
 * into a temporary directory, load them under a table name, then check the text, the selected
 * locale and the captured log. Loading comes first in nearly every test because the locales on
 * offer come from the loaded tables. The last group loads the game's own table from the source
 * assets and checks its content rather than the lookup code.
 */
#include "engine/ui/Localization.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/BuildInfo.h"
#include "engine/core/Log.h"

namespace eng {
namespace {

namespace fs = std::filesystem;

// The order of the locales matters: en comes first, so it is both the default and the fallback.
// The entries cover a text in each locale, one in en alone, an empty de text, and one with no en
// text to fall back to.
const char* kSmallTable = R"({
  "locales": [ {"code": "en", "name": "English"}, {"code": "de", "name": "Deutsch"}, {"code": "fr", "name": "Français"} ],
  "entries": {
    "hello": {"en": "Hello", "de": "Hallo", "fr": "Bonjour"},
    "only_en": {"en": "Only English"},
    "empty_de": {"en": "Filled", "de": ""},
    "none_first": {"de": "Nur Deutsch"}
  }
})";

// GoogleTest builds a new fixture for each test, so each starts with an empty Localization and a
// directory of its own.
class LocalizationTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "gobble-l10n-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and the real path
    // can be copied to dir_ only after the call.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string file(const std::string& name, const std::string& text) {
    std::string p = (fs::path(dir_) / name).string();
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the path is returned. Writing the same name again replaces the earlier content.
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

  std::string dir_;
  Localization l10n;
};

TEST_F(LocalizationTest, LooksUpTheSelectedLocale) {
  ASSERT_TRUE(l10n.loadTable("T", file("t.json", kSmallTable)));
  EXPECT_EQ(l10n.selectedLocale(), "en");
  EXPECT_EQ(l10n.get("T", "hello"), "Hello");
  l10n.selectLocale("fr");
  EXPECT_EQ(l10n.selectedLocale(), "fr");
  EXPECT_EQ(l10n.get("T", "hello"), "Bonjour");
  l10n.selectLocale("de");
  EXPECT_EQ(l10n.get("T", "hello"), "Hallo");
}

// Lookup goes from the selected locale to the first one, then to a visible message naming the key
// and the table. With de selected, "only_en" gives the English text, while "nope" gives the
// message.
TEST_F(LocalizationTest, MissingEntriesFallBackThenShowNotFound) {
  ASSERT_TRUE(l10n.loadTable("T", file("t.json", kSmallTable)));
  l10n.selectLocale("de");
  LogCapture log;
  struct {
    const char* table;
    const char* key;
    std::string expected;
  } cases[] = {
      {"T", "only_en", "Only English"},                                 // no German text: the first locale's
      {"T", "empty_de", "Filled"},                                      // an empty text counts as missing
      {"T", "none_first", "Nur Deutsch"},                               // present for the selected locale
      {"T", "nope", "No translation found for 'nope' in T"},            // unknown key
      {"Other", "hello", "No translation found for 'hello' in Other"},  // unknown table
  };
  for (const auto& c : cases) {
    EXPECT_EQ(l10n.get(c.table, c.key), c.expected) << c.key;
    std::string line = "> ";  // appended to what is there, as a label's text is rebuilt
    // This asks for the same entry a second time, through the appending call, so each missing one
    // has been looked up twice before the warnings are counted.
    l10n.appendTo(line, c.table, c.key);
    EXPECT_EQ(line, "> " + c.expected) << c.key;
  }
  l10n.selectLocale("fr");
  EXPECT_EQ(l10n.get("T", "none_first"), "No translation found for 'none_first' in T");  // neither fr nor en
  // Each distinct miss is reported once, however often it is asked for.
  const size_t warnings = log.count(LogLevel::Warning, "Localization");
  // Five distinct misses: only_en, empty_de, nope and the unknown table under de, then none_first
  // under fr. They come from nine lookups, as the first four were asked for twice. A fallback that
  // finds a text still counts as a miss.
  EXPECT_EQ(warnings, 5u);
  l10n.get("T", "none_first");
  l10n.get("T", "none_first");
  EXPECT_EQ(log.count(LogLevel::Warning, "Localization"), warnings);
}

// Before any load the selected locale already reads "en". A table offering only es and fr then
// moves it to es, the first listed, without a call to selectLocale.
TEST_F(LocalizationTest, DefaultIsEnglishElseTheFirstLocale) {
  EXPECT_EQ(l10n.selectedLocale(), "en");  // nothing loaded
  ASSERT_TRUE(l10n.loadTable("T", file("t.json", R"({"locales":[{"code":"es","name":"Español"},{"code":"fr","name":"Français"}],
                                                   "entries":{"k":{"es":"hola","fr":"salut"}}})")));
  EXPECT_EQ(l10n.selectedLocale(), "es");
  EXPECT_EQ(l10n.get("T", "k"), "hola");
}

TEST_F(LocalizationTest, UnknownLocaleChangesNothing) {
  ASSERT_TRUE(l10n.loadTable("T", file("t.json", kSmallTable)));
  l10n.selectLocale("de");
  int calls = 0;
  l10n.addLocaleListener([&](const std::string&) { ++calls; });
  // Capturing starts after the table is loaded and de is selected, so the one warning counted
  // below comes from the refused selection.
  LogCapture log;
  l10n.selectLocale("xx");
  EXPECT_EQ(l10n.selectedLocale(), "de");
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(log.count(LogLevel::Warning, "'xx'"), 1u);
}

// Selecting the current locale again notifies nobody, so de is heard once although it is selected
// twice. The first listener is removed before fr, which also shows that removing one id leaves the
// other listener registered.
TEST_F(LocalizationTest, ListenersHearRealChangesOnly) {
  ASSERT_TRUE(l10n.loadTable("T", file("t.json", kSmallTable)));
  std::vector<std::string> heard, other;
  int id = l10n.addLocaleListener([&](const std::string& code) { heard.push_back(code); });
  l10n.addLocaleListener([&](const std::string& code) { other.push_back(code); });
  l10n.selectLocale("en");  // already the default: no change
  l10n.selectLocale("de");
  l10n.selectLocale("de");
  l10n.removeLocaleListener(id);
  l10n.selectLocale("fr");
  EXPECT_EQ(heard, std::vector<std::string>{"de"});
  EXPECT_EQ(other, (std::vector<std::string>{"de", "fr"}));
}

// Table B repeats en and adds es, so en keeps its place from table A and es goes to the end. The
// default is en even though de was loaded first: the first locale is used only where en is not
// offered.
TEST_F(LocalizationTest, LocalesAreTheUnionInLoadOrder) {
  ASSERT_TRUE(l10n.loadTable("A", file("a.json", R"({"locales":[{"code":"de","name":"Deutsch"},{"code":"en","name":"English"}],"entries":{}})")));
  ASSERT_TRUE(l10n.loadTable("B", file("b.json", R"({"locales":[{"code":"en","name":"English"},{"code":"es","name":"Español"}],"entries":{}})")));
  std::vector<std::string> codes, names;
  for (const auto& l : l10n.availableLocales()) {
    codes.push_back(l.code);
    names.push_back(l.name);
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"de", "en", "es"}));
  EXPECT_EQ(names, (std::vector<std::string>{"Deutsch", "English", "Español"}));
  EXPECT_EQ(l10n.selectedLocale(), "en");
}

// Each bad file is loaded under the name of the good table, so a load that cleared or partly
// filled the table before failing would show up in the lookup or in the count of three locales.
TEST_F(LocalizationTest, BadFilesAreRejectedAndKeepTheOldTable) {
  ASSERT_TRUE(l10n.loadTable("T", file("good.json", kSmallTable)));
  struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"not json", "{ \"locales\": [ "},
      {"not an object", "[1, 2]"},
      {"no locales", R"({"entries":{}})"},
      {"empty locales", R"({"locales":[],"entries":{}})"},
      {"locale without name", R"({"locales":[{"code":"en"}],"entries":{}})"},
      {"empty code", R"({"locales":[{"code":"","name":"?"}],"entries":{}})"},
      {"twice the same locale", R"({"locales":[{"code":"en","name":"A"},{"code":"en","name":"B"}],"entries":{}})"},
      {"no entries", R"({"locales":[{"code":"en","name":"English"}]})"},
      {"entry not an object", R"({"locales":[{"code":"en","name":"English"}],"entries":{"k":"text"}})"},
      {"text not a string", R"({"locales":[{"code":"en","name":"English"}],"entries":{"k":{"en":3}}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case overwrites the same bad.json. The log capture is made anew in each round, so the
    // expected count of errors naming this path stays at one.
    const std::string p = file("bad.json", c.text);
    LogCapture log;
    EXPECT_FALSE(l10n.loadTable("T", p));
    EXPECT_EQ(log.count(LogLevel::Error, p), 1u);
    EXPECT_EQ(l10n.get("T", "hello"), "Hello");
    EXPECT_EQ(l10n.availableLocales().size(), 3u);
  }
  LogCapture log;
  EXPECT_FALSE(l10n.loadTable("U", (fs::path(dir_) / "missing.json").string()));
  EXPECT_TRUE(log.contains("missing.json"));
}

// Paths and texts that once crashed the loader or could: each is refused with a reason, never thrown.
TEST_F(LocalizationTest, UnreadablePathsAndHostileTextsAreRefusedWithoutThrowing) {
  ASSERT_TRUE(l10n.loadTable("T", file("good.json", kSmallTable)));
  // A directory with a table's file name: the path exists, so a check for existence alone would
  // let it through.
  fs::create_directory(fs::path(dir_) / "table.json");
  // One byte over the limit. Spaces alone are not valid JSON either, so the expected reason,
  // "larger than", shows that the size is checked before the text is parsed.
  const std::string huge = file("huge.json", std::string(Localization::kMaxTableBytes + 1, ' '));
  // The bytes ff and fe cannot occur in UTF-8. The structure around them is well formed, so the
  // refusal depends on the encoding of the name alone.
  const std::string badUtf8 = file("utf8.json", "{\"locales\":[{\"code\":\"en\",\"name\":\"\xff\xfe\"}],\"entries\":{}}");
  // The brackets balance, so this is well-formed JSON with an array at its root, hence the reason
  // "not an object". The depth is the real test: code that recursed once per level would go
  // 100,000 calls deep.
  const std::string deep = file("deep.json", std::string(100000, '[') + std::string(100000, ']'));
  const struct {
    std::string path;
    const char* says;
  } cases[] = {
      {(fs::path(dir_) / "table.json").string(), "not a regular file"},
      {(fs::path(dir_) / "missing.json").string(), "does not exist"},
      {huge, "larger than"},
      {badUtf8, "not valid JSON"},
      {deep, "not an object"},
      {"/dev/null", "not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string why;
    LogCapture log;
    // The reason comes back through the third argument, while the log must name the path in
    // exactly one error.
    EXPECT_FALSE(l10n.loadTable("T", c.path, &why));
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
    EXPECT_EQ(log.count(LogLevel::Error, c.path), 1u);
    EXPECT_EQ(l10n.get("T", "hello"), "Hello");
  }
}

// The second load replaces the table whole instead of merging into it: de and fr came only from
// the first file, so the locale count drops from three to one.
TEST_F(LocalizationTest, ReloadReplacesTheTable) {
  ASSERT_TRUE(l10n.loadTable("T", file("t.json", kSmallTable)));
  ASSERT_TRUE(l10n.loadTable("T", file("t2.json", R"({"locales":[{"code":"en","name":"English"}],"entries":{"hello":{"en":"Hi"}}})")));
  EXPECT_EQ(l10n.get("T", "hello"), "Hi");
  EXPECT_EQ(l10n.availableLocales().size(), 1u);
}

TEST_F(LocalizationTest, InitializeMakesReadyOnceAndClearForgets) {
  EXPECT_FALSE(l10n.isReady());
  l10n.initialize();
  l10n.initialize();
  EXPECT_TRUE(l10n.isReady());
  ASSERT_TRUE(l10n.loadTable("T", file("t.json", kSmallTable)));
  l10n.selectLocale("de");
  int calls = 0;
  l10n.addLocaleListener([&](const std::string&) { ++calls; });
  // Clearing drops the tables, the ready state, the selected locale and the listeners together.
  // Selecting de beforehand makes the return to en visible.
  l10n.clear();
  EXPECT_FALSE(l10n.isReady());
  EXPECT_TRUE(l10n.availableLocales().empty());
  EXPECT_EQ(l10n.selectedLocale(), "en");
  ASSERT_TRUE(l10n.loadTable("T", file("t.json", kSmallTable)));
  l10n.selectLocale("fr");
  // Going from en to fr is a real change, so a count of zero shows that the listener added before
  // clear() is gone.
  EXPECT_EQ(calls, 0);
}

// The game's own table: every key the screens and the praise lines use, in every locale.
class GameStringTable : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(l10n.loadTable("GTStringTable", std::string(eng::sourceAssetDir()) + "/strings/GTStringTable.json"));
  }
  Localization l10n;
};

// The checks walk this list and not the file, so a key added to the game is covered only once it
// is added here too.
const char* kGameKeys[] = {
    "crossed_score_long_praise", "Superb", "Well_done", "Excellent", "Perfect", "Incredible", "Fantastic", "Awesome",
    "play", "timed_play", "best", "score", "new_high_score", "time_up", "paused", "resume", "home", "continue",
    "give_up", "settings", "music", "sound", "haptics", "language", "help_title", "help_body", "tut_rainbow",
    "tut_killer", "tut_jelly", "tutorial_hint", "game_over", "leaderboard_title",
};

TEST_F(GameStringTable, HasTheFourLocales) {
  std::vector<std::string> codes;
  for (const auto& l : l10n.availableLocales()) {
    codes.push_back(l.code);
    EXPECT_FALSE(l.name.empty());
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"en", "de", "es", "fr"}));
}

TEST_F(GameStringTable, EveryKeyHasItsOwnTextInEveryLocale) {
  for (const auto& locale : std::vector<std::string>{"en", "de", "es", "fr"}) {
    l10n.selectLocale(locale);
    LogCapture log;  // a fallback to English would be reported here
    for (const char* key : kGameKeys) {
      const std::string text = l10n.get("GTStringTable", key);
      // This catches a key with no text in either the locale or the fallback. A text borrowed from
      // English passes here and is caught by the warning count after the loop.
      EXPECT_NE(text, Localization::notFoundText("GTStringTable", key)) << locale << " " << key;
      // Position 0 means that the text is not empty and does not begin with a space or a newline;
      // an empty text would give npos.
      EXPECT_EQ(text.find_first_not_of(" \n"), 0u) << locale << " " << key;
    }
    EXPECT_EQ(log.count(LogLevel::Warning, "Localization"), 0u) << locale;
  }
}

TEST_F(GameStringTable, TextsFitWhereTheGameUsesThem) {
  for (const auto& locale : std::vector<std::string>{"en", "de", "es", "fr"}) {
    SCOPED_TRACE(locale);
    l10n.selectLocale(locale);
    // The praise line is this text, a space and a number: no trailing space or sentence mark.
    const std::string crossed = l10n.get("GTStringTable", "crossed_score_long_praise");
    // Must stop the test on an empty text, since back() on the next line needs at least one
    // character.
    ASSERT_FALSE(crossed.empty());
    EXPECT_EQ(std::string(" .!\n").find(crossed.back()), std::string::npos) << crossed;
    // Help: a few short lines.
    const std::string help = l10n.get("GTStringTable", "help_body");
    // Lines are counted as newlines plus one, so two to four newlines pass. A newline at the very
    // end would count as an extra, empty line, which is why the last character is checked as well.
    const auto lines = 1 + std::count(help.begin(), help.end(), '\n');
    EXPECT_GE(lines, 3);
    EXPECT_LE(lines, 5);
    EXPECT_NE(help.back(), '\n');
  }
}

}  // namespace
}  // namespace eng
