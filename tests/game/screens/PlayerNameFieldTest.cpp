// The display name in the settings panel: what it shows, what it saves through the platform and
// when, what it refuses, and that the panel's own controls keep their places around it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/Input.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Localization.h"
#include "game/screens/PlayerNameField.h"
#include "game/screens/ScreensFixture.h"
#include "services/Platform.h"

namespace {

using game::PlayerNameField;
using Verdict = PlayerNameField::Verdict;

// validate() returns the verdict and also writes the trimmed name through its second argument, for
// refused names too. Length is counted in characters after trimming, not in bytes.
TEST(PlayerNameRules, TrimsAndAllowsOneToTwentyFourCharacters) {
  struct Case {
    std::string in;
    Verdict verdict;
    std::string trimmed;
  };
  // These 24 characters take 48 bytes, so a limit counted in bytes would wrongly refuse them.
  const std::string e24 = [] {
    std::string s;
    for (int i = 0; i < 24; ++i) s += "\xC3\xA9";  // é: two bytes, one character
    return s;
  }();
  // Spaces, tabs and no-break spaces go from both ends, while the space inside "Ana Lu" stays.
  // Three spaces, 24 letters and three spaces make 30 characters as typed but 24 once trimmed, so
  // that name passes; a 25th character, of one byte or two, is too long.
  const Case cases[] = {
      {"Ana", Verdict::Ok, "Ana"},
      {"  Ana Lu \t", Verdict::Ok, "Ana Lu"},
      {"\xC2\xA0Zo\xC3\xAB\xC2\xA0", Verdict::Ok, "Zo\xC3\xAB"},  // no-break spaces at the ends
      {"", Verdict::Empty, ""},
      {"    ", Verdict::Empty, ""},
      {e24, Verdict::Ok, e24},
      {"   " + std::string(24, 'x') + "   ", Verdict::Ok, std::string(24, 'x')},
      {std::string(25, 'x'), Verdict::TooLong, std::string(25, 'x')},
      {e24 + "\xC3\xA9", Verdict::TooLong, e24 + "\xC3\xA9"},
  };
  for (const Case& c : cases) {
    std::string t;
    EXPECT_EQ(PlayerNameField::validate(c.in, &t), c.verdict) << "'" << c.in << "'";
    EXPECT_EQ(t, c.trimmed) << "'" << c.in << "'";
  }
}

class NameField : public gametest::ScreensFixture {
 protected:
  void SetUp() override {
    ScreensFixture::SetUp();
    // The input is shared by the whole process, so it is reset before and after each test.
    // Otherwise keys or text fed by one test could reach the field of another.
    eng::Input::get().reset();
    enter("MainScene");
  }
  void TearDown() override {
    eng::Input::get().reset();
    ScreensFixture::TearDown();
  }
  void openSettings() {
    click("settingsButton");
    frames(40);  // past the fade in: closing during it is a fault of its own
    field = find("playerNameField")->getComponent<eng::InputField>();
    pnf = find("playerNameRow")->getComponent<PlayerNameField>();
  }
  // The text goes to whichever field has the focus, so a test clicks "playerNameField" before it
  // calls type() or key().
  void type(const std::string& s) {
    eng::Input::get().feedText(s);
    frames(1);
  }
  void key(eng::Key k) {
    eng::Input::get().feedKey(k);
    frames(1);
  }
  void clearField() {
    // One Backspace removes one character, so the count comes from InputField::length() and not
    // from the size in bytes: "Zo\xC3\xAB" is four bytes but needs three presses. The count is
    // taken once, before the first key changes the text.
    for (size_t n = eng::InputField::length(field->text()); n > 0; --n) key(eng::Key::Backspace);
  }
  std::string tr(const std::string& key) { return eng::Localization::global().get("GTStringTable", key); }

  // Both pointers are null until openSettings() has run, so a test must call it before it touches
  // the field or the row.
  eng::InputField* field = nullptr;
  PlayerNameField* pnf = nullptr;
};

TEST_F(NameField, ShowsTheNameTheServicesKnow) {
  openSettings();
  EXPECT_TRUE(shown("playerNameField"));
  EXPECT_EQ(field->text(), "Me");
  EXPECT_EQ(text("playerNameLabel"), "Your name");
  EXPECT_TRUE(field->interactable);
}

TEST_F(NameField, EnterSavesTheTrimmedNameThroughThePlatform) {
  openSettings();
  click("playerNameField");
  clearField();
  // Two spaces in front and one behind must be gone from all three places checked below: the
  // provider, the platform's local user and the field itself.
  type("  Zo\xC3\xAB ");
  key(eng::Key::Enter);
  frames(2);
  EXPECT_EQ(provider->me.userName, "Zo\xC3\xAB");
  EXPECT_EQ(services::Platform::get().localUser().userName, "Zo\xC3\xAB");
  EXPECT_EQ(field->text(), "Zo\xC3\xAB");
  EXPECT_EQ(pnf->messageKey(), "player_name_saved");
  EXPECT_TRUE(shown("playerNameMessage"));
}

TEST_F(NameField, LeavingTheFieldSavesItToo) {
  openSettings();
  click("playerNameField");
  // No Enter follows. The new letter lands after the "Me" already there, and closing the panel has
  // to be enough to save "Mey".
  type("y");
  EXPECT_EQ(field->text(), "Mey");
  click("homeButton");  // the panel closes: the field lets go on the way out
  frames(40);
  EXPECT_FALSE(shown("settingsPanel"));
  EXPECT_FALSE(field->focused());
  EXPECT_EQ(provider->me.userName, "Mey");
}

TEST_F(NameField, AnEmptyOrTooLongNameIsRefusedWithAMessageAndTheOldNameComesBack) {
  struct Case {
    std::string typed;
    const char* message;
  };
  const Case cases[] = {{"   ", "player_name_empty"}, {std::string(25, 'n'), "player_name_too_long"}};
  openSettings();
  for (const Case& c : cases) {
    click("playerNameField");
    clearField();
    type(c.typed);
    // A name that is too long is reported while it is typed, before Enter, whereas an empty one is
    // judged only when it is entered. The size in bytes will do here because both cases are plain
    // ASCII.
    if (c.typed.size() > 24) {
      EXPECT_EQ(pnf->messageKey(), "player_name_too_long") << "said while typing";
    }
    key(eng::Key::Enter);
    frames(2);
    EXPECT_EQ(pnf->messageKey(), c.message);
    EXPECT_EQ(text("playerNameMessage"), tr(c.message));
    // A refusal puts the saved name back into the field, so the second case starts from "Me" just
    // as the first did.
    EXPECT_EQ(field->text(), "Me");
    EXPECT_EQ(provider->me.userName, "Me") << "nothing reached the platform";
  }
}

TEST_F(NameField, EscapeGivesBackTheSavedName) {
  openSettings();
  click("playerNameField");
  type("xyz");
  // The field holds "Mexyz" at this point. Escape must drop the edit without starting a save,
  // which is why saving() is checked as well as the two names.
  key(eng::Key::Escape);
  frames(2);
  EXPECT_EQ(field->text(), "Me");
  EXPECT_FALSE(pnf->saving());
  EXPECT_EQ(provider->me.userName, "Me");
}

TEST_F(NameField, WhileNobodyIsSignedInItIsReadOnlyAndSaysWhy) {
  services::Platform::get().signOut();
  openSettings();
  EXPECT_FALSE(field->interactable);
  // commit() is called directly because the field takes no typing while it is not interactable.
  // The refusal must therefore hold in commit() too, not only in the field.
  pnf->commit("Someone");
  frames(2);
  EXPECT_EQ(pnf->messageKey(), "player_name_signed_out");
  EXPECT_EQ(provider->me.userName, "Me");
}

TEST_F(NameField, WorksInEveryLanguage) {
  for (const char* code : {"en", "de", "es", "fr"}) {
    eng::Localization::global().selectLocale(code);
    openSettings();
    EXPECT_EQ(text("playerNameLabel"), tr("player_name")) << code;
    pnf->commit("");
    EXPECT_EQ(text("playerNameMessage"), tr("player_name_empty")) << code;
    // rfind() with position 0 matches only at the start of the text. A key without a translation
    // could give the same placeholder on both sides of the check above, which would then pass, so
    // the placeholder itself is ruled out here.
    EXPECT_NE(text("playerNameMessage").rfind("No translation", 0), 0u) << code;
    // The panel has to be closed and faded out before the next round, which opens it again under
    // another language.
    click("homeButton");
    frames(40);
  }
}

// The panel's rows top to bottom, each within the card and clear of the next.
TEST_F(NameField, TheRowSitsBetweenTheTitleAndTheTogglesAndEverythingStaysOnTheCard) {
  openSettings();
  eng::Object* card = find("settingsCard");
  // Positions are centres and y grows upward, so the top edge is y plus half the height and the
  // bottom edge is y minus half of it.
  const float cardTop = card->anchoredPosition().y + card->rect.h / 2;
  const float cardBottom = card->anchoredPosition().y - card->rect.h / 2;
  struct Span {
    const char* name;
    float top, bottom;
  };
  // World positions are turned into canvas units and the panel's own position is taken off. Rows
  // nested at different depths can then be compared with each other and with the card's edges.
  auto span = [&](const char* name) {
    eng::Object* o = find(name);
    float y = o->worldPosition().y * eng::kCanvasUnitsPerWorldUnit -
              find("settingsPanel")->worldPosition().y * eng::kCanvasUnitsPerWorldUnit;
    return Span{name, y + o->rect.h / 2, y - o->rect.h / 2};
  };
  const std::vector<Span> order = {span("settingsIcon"),     span("settingsTitle"),     span("playerNameLabel"),
                                   span("playerNameField"),  span("playerNameMessage"), span("musicToggle"),
                                   span("soundToggle"),      span("hapticToggle"),      span("languageLabel"),
                                   span("languageDropdown"), span("homeButton")};
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_LE(order[i].top, cardTop) << order[i].name;
    EXPECT_GE(order[i].bottom, cardBottom) << order[i].name;
    // The last row has no neighbour below it. For the others, touching edges are allowed and only
    // an overlap fails.
    if (i + 1 < order.size()) {
      EXPECT_GE(order[i].bottom, order[i + 1].top) << order[i].name << " / " << order[i + 1].name;
    }
  }
  EXPECT_LE(cardTop, eng::kReferenceHeight / 2) << "the card fits the screen";
}

}  // namespace
