/*
 * Works the language dropdown of the settings panel in both directions. A choice made through the
 * control changes the global localization, which retranslates the labels, and is stored in the
 * preferences; a change made on the localization itself reaches the dropdown and the labels but is
 * not stored. Entry numbers in the tests rest on the order English, German, Spanish, French. The
 * last test uses a label component on its own, without a scene.
 */
#include "game/screens/LocaleDropdown.h"

#include <gtest/gtest.h>

#include "engine/core/BuildInfo.h"
#include "engine/ui/Localization.h"
#include "game/screens/LocalizedLabel.h"
#include "game/screens/Preferences.h"
#include "game/screens/ScreensFixture.h"

namespace {

using gametest::ScreensFixture;

class Language : public ScreensFixture {
 protected:
  void SetUp() override {
    ScreensFixture::SetUp();
    enter("MainScene");
  }
  // Opens the settings panel and looks up the dropdown, which stays null in the fixture until
  // then. The frame in between is needed because the list is filled only once the dropdown has
  // started; before that it holds a loading entry.
  void open() {
    click("settingsButton");
    frames(1);
    dd = find("languageDropdown")->getComponent<eng::Dropdown>();
  }
  std::string caption() { return text("captionText"); }
  eng::Dropdown* dd = nullptr;
};

TEST_F(Language, ListsTheLocalesOfTheStringTablesAndSelectsTheCurrentOne) {
  eng::Localization::global().selectLocale("es");
  open();
  EXPECT_EQ(dd->options, (std::vector<std::string>{"English", "Deutsch", "Español", "Français"}));
  EXPECT_EQ(dd->value, 2);
  EXPECT_TRUE(dd->interactable);
  EXPECT_EQ(caption(), "Español");
  EXPECT_EQ(eng::Localization::global().selectedLocale(), "es") << "filling the list changes nothing";
}

TEST_F(Language, ChoosingAnEntrySwitchesThePraiseAndTheScreens) {
  open();
  ASSERT_EQ(eng::Localization::global().get("GTStringTable", "Superb"), "Superb!");
  dd->setValue(1);
  EXPECT_EQ(eng::Localization::global().selectedLocale(), "de");
  EXPECT_EQ(eng::Localization::global().get("GTStringTable", "Superb"), "Hervorragend!");
  EXPECT_EQ(eng::Localization::global().get("GTStringTable", "crossed_score_long_praise"), "Du bist über");
  EXPECT_EQ(caption(), "Deutsch");
  EXPECT_EQ(text("settingsTitle"), "Einstellungen");
  EXPECT_EQ(text("musicToggleLabel"), "Musik");
  // A click steps to the next entry.
  click("languageDropdown");
  EXPECT_EQ(eng::Localization::global().selectedLocale(), "es");
  EXPECT_EQ(eng::Localization::global().get("GTStringTable", "Well_done"), "¡Bien hecho!");
}

// The arrows step through the list, wrapping round: "‹" back, "›" on.
TEST_F(Language, TheArrowsGoBackAndOn) {
  open();
  ASSERT_EQ(dd->value, 0);
  // From entry 0, back wraps to 3 (fr) and then 2 (es); on goes to 3, wraps to 0 (en) and ends at
  // 1 (de).
  const std::pair<const char*, const char*> steps[] = {
      {"previous", "fr"}, {"previous", "es"}, {"next", "fr"}, {"next", "en"}, {"next", "de"}};
  for (auto [arrow, locale] : steps) {
    click(arrow);
    EXPECT_EQ(eng::Localization::global().selectedLocale(), locale) << arrow;
  }
  EXPECT_EQ(caption(), "Deutsch");
}

// The choice is kept for the next launch; the list alone (filling it, a change made elsewhere)
// keeps nothing.
TEST_F(Language, TheChoiceIsKeptForTheNextLaunch) {
  open();
  eng::Localization::global().selectLocale("es");
  // Loading again reads what was stored, so the empty language shows that selecting a locale
  // directly saved nothing.
  game::Preferences::get().load();
  EXPECT_EQ(game::Preferences::get().language, "");
  // One step back from Spanish, entry 2, gives German, entry 1.
  click("previous");
  ASSERT_EQ(eng::Localization::global().selectedLocale(), "de");
  game::Preferences::get().load();
  EXPECT_EQ(game::Preferences::get().language, "de");
}

TEST_F(Language, FollowsAChangeMadeElsewhere) {
  open();
  eng::Localization::global().selectLocale("fr");
  EXPECT_EQ(dd->value, 3);
  EXPECT_EQ(caption(), "Français");
  EXPECT_EQ(text("settingsTitle"), "Paramètres");
  find("timeUpPanel")->setActive(true);  // a label first shown after the change
  // The escape is a no-break space, which French sets before an exclamation mark.
  EXPECT_EQ(text("timeUpText"), "Temps écoulé\u00A0!");
}

TEST_F(Language, ShowsLoadingUntilStartedAndNothingToChooseWithoutLocales) {
  eng::Localization::global().clear();
  // Setup entered the scene with the tables loaded, so it is entered again to get a dropdown that
  // starts without them.
  enter("MainScene");
  click("settingsButton");
  // Looked up without the frame that open() steps, to catch the entry shown before the dropdown
  // starts.
  dd = find("languageDropdown")->getComponent<eng::Dropdown>();
  EXPECT_EQ(dd->options, std::vector<std::string>{"Loading..."});
  EXPECT_FALSE(dd->interactable);
  frames(1);
  EXPECT_EQ(dd->options, std::vector<std::string>{"No Locales Available"});
  EXPECT_FALSE(dd->interactable);
  EXPECT_EQ(caption(), "No Locales Available");
}

TEST(LocalizedLabelLine, PicksOneLineOfAMultiLineEntry) {
  eng::Engine engine;
  eng::Localization::global().clear();
  ASSERT_TRUE(eng::Localization::global().loadTable("GTStringTable",
                                                    std::string(eng::sourceAssetDir()) + "/strings/GTStringTable.json"));
  eng::Object* o = engine.createObject("label");
  auto* t = o->addComponent<eng::Text>();
  auto* l = o->addComponent<game::LocalizedLabel>();
  l->key = "help_body";
  l->line = 3;
  l->refresh();
  EXPECT_EQ(t->text, "A jelly doubles your score.");
  // A line past the end of the entry gives an empty text.
  l->line = 9;
  EXPECT_EQ(l->currentText(), "");
  // With -1 the text begins at the start of the entry, behind the prefix; rfind with position 0
  // matches only at the very front.
  l->line = -1;
  l->prefix = "> ";
  EXPECT_EQ(l->currentText().rfind("> Drag anywhere", 0), 0u);
  eng::Localization::global().clear();
}

}  // namespace
