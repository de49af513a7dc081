// Typed text and the one-line text field: what Input hands out per frame, the keyboard capture,
// and what the field takes, keeps, shows and reports. No window: the tests feed Input directly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/render/Image.h"
#include "engine/ui/Input.h"
#include "engine/ui/InputField.h"
#include "engine/render/Text.h"
#include "engine/render/TextFit.h"
#include "engine/ui/UISystem.h"

using namespace eng;

namespace {

// Feeds text, keys and presses to the Input singleton, lets a frame hand them out, and reads the
// outcome from the field's text, label, focus and callbacks. TypedInput calls beginFrame itself,
// while Field runs whole engine frames with a UISystem, so what is fed takes effect in the next
// frame. Input is shared by the whole process, which is why both fixtures reset it before and
// after each test. A focused field holds the keyboard capture and the text focus, and gives them
// back when its edit ends. The tests at the end cover TextFit, which measures, shrinks and cuts
// text.
constexpr double kFrame = 1.0 / 60.0;

// Reference-screen pixels of a world point under the default camera.
Vec2 px(float wx, float wy) { return {kReferenceWidth / 2 + wx * 192, kReferenceHeight / 2 + wy * 192}; }

// ------------------------------------------------------------------ Input

class TypedInput : public ::testing::Test {
 protected:
  void SetUp() override { Input::get().reset(); }
  void TearDown() override { Input::get().reset(); }
  Input& in = Input::get();
};

TEST_F(TypedInput, TextAndKeysFedBetweenFramesBelongToTheNextFrameOnly) {
  in.feedText("ab");
  in.feedText("\xC3\xA9");  // é
  in.feedKey(Key::Enter);
  EXPECT_EQ(in.text(), "") << "nothing before the frame begins";
  // beginFrame makes what was fed since the last one the current input and drops what was current
  // before. The second call has nothing new, so text and key are gone.
  in.beginFrame();
  EXPECT_EQ(in.text(), "ab\xC3\xA9");
  EXPECT_TRUE(in.keyPressed(Key::Enter));
  in.beginFrame();
  EXPECT_EQ(in.text(), "");
  EXPECT_FALSE(in.keyPressed(Key::Enter));
}

TEST_F(TypedInput, WhileCapturedOnlyTheHoldersSeeTheKeys) {
  int screen = 0, field = 0, stranger = 0;
  in.capture(&screen);
  in.capture(&field);
  // A holder counts once however often it captures. If captures were counted, the single release
  // of field below would leave the keyboard captured after both releases.
  in.capture(&field);  // held once
  in.feedKey(Key::Escape);
  in.feedKey(Key::P);
  in.beginFrame();
  EXPECT_TRUE(in.captured());
  EXPECT_FALSE(in.keyPressed(Key::Escape)) << "the game sees no key while a screen holds the keyboard";
  EXPECT_FALSE(in.keyPressed(Key::P));
  EXPECT_TRUE(in.keyPressedFor(&screen, Key::Escape));
  EXPECT_TRUE(in.keyPressedFor(&field, Key::P));
  EXPECT_FALSE(in.keyPressedFor(&stranger, Key::Escape));

  in.release(&field);
  EXPECT_TRUE(in.captured()) << "the other holder still holds it";
  in.release(&screen);
  EXPECT_FALSE(in.captured());
  // The capture is looked at when a key is asked for, not when it is fed, so a key of this frame
  // is still there once the last holder lets go.
  EXPECT_TRUE(in.keyPressed(Key::Escape)) << "released within the frame: the keys are the game's again";
}

TEST_F(TypedInput, RepeatedPressesOfAKeyAreCounted) {
  int holder = 0;
  in.capture(&holder);
  for (int i = 0; i < 3; ++i) in.feedKey(Key::Backspace);
  in.beginFrame();
  EXPECT_EQ(in.keyPressesFor(&holder, Key::Backspace), 3);
  EXPECT_EQ(in.keyPressesFor(&holder, Key::Enter), 0);
  // A null holder never captured, so it is told of no presses although the key was pressed three
  // times.
  EXPECT_EQ(in.keyPressesFor(nullptr, Key::Backspace), 0);
}

TEST_F(TypedInput, TextFocusIsClearedOnlyByItsOwner) {
  int a = 0, b = 0;
  in.setTextFocus(&a);
  // A clear from anyone but the owner is ignored, so a field that lets go late cannot take the
  // focus from the one that has it by then.
  in.clearTextFocus(&b);
  EXPECT_EQ(in.textFocus(), &a);
  in.clearTextFocus(&a);
  EXPECT_EQ(in.textFocus(), nullptr);
}

TEST(KeyNames, ScriptsNameKeysWithoutMindingCase) {
  const std::pair<const char*, Key> cases[] = {{"Escape", Key::Escape},
                                               {"esc", Key::Escape},
                                               {"P", Key::P},
                                               {"F11", Key::F11},
                                               {"Return", Key::Enter},
                                               {"ENTER", Key::Enter},
                                               {"Backspace", Key::Backspace},
                                               {"tab", Key::Tab},
                                               {"Shift+Tab", Key::BackTab},
                                               {"Left", Key::Left},
                                               {"right", Key::Right},
                                               {"Up", Key::Up},
                                               {"down", Key::Down}};
  for (const auto& [name, key] : cases) {
    auto k = Input::keyNamed(name);
    // Stops here for an unknown name, because reading an empty optional on the next line would be
    // undefined.
    ASSERT_TRUE(k.has_value()) << name;
    EXPECT_EQ(*k, key) << name;
  }
  // A name without a key gives an empty optional, not some default key.
  EXPECT_FALSE(Input::keyNamed("Space").has_value());
  EXPECT_FALSE(Input::keyNamed("").has_value());
}

// ------------------------------------------------------------------ UTF-8

TEST(InputFieldText, LengthCountsCharactersNotBytes) {
  EXPECT_EQ(InputField::length(""), 0u);
  EXPECT_EQ(InputField::length("abc"), 3u);
  // Four bytes, three characters: the last one takes two bytes.
  EXPECT_EQ(InputField::length("Zo\xC3\xAB"), 3u);                    // Zoë
  // Three bytes for the first character and four for the second: seven bytes count as 2.
  EXPECT_EQ(InputField::length("\xE2\x82\xAC\xF0\x9F\x98\x80"), 2u);  // € and an emoji
}

TEST(InputFieldText, CleanDropsControlsAndBrokenSequencesAndCutsAtCharacters) {
  struct Case {
    const char* in;
    // Counted in characters; 0 means no limit, as the cases that pass it show.
    size_t max;
    const char* out;
  };
  // Some literals are split because a \x escape takes in every hex digit that follows: "\x07c"
  // would be one escape, not a control byte and a c.
  const Case cases[] = {
      {"a\tb\x07"
       "c\n",
       0, "abc"},  // C0 controls
      {"a\x7F"
       "b\xC2\x85"
       "c",
       0, "abc"},  // DEL and a C1 control (NEL)
      {"a\xE2\x80\xA8"
       "b",
       0, "ab"},  // line separator
      {"a\xFF"
       "b\xC3",
       0, "ab"},  // a stray byte and a cut-off sequence
      {"\xC0\xAF"
       "x",
       0, "x"},  // an overlong '/'
      {"\xED\xA0\x80"
       "y",
       0, "y"},                                             // a UTF-16 surrogate
      {"\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9"},  // cut at two characters, not two bytes
      {"ab\xF0\x9F\x98\x80"
       "cd",
       3, "ab\xF0\x9F\x98\x80"},
  };
  // In the last case a, b and the emoji make three characters in six bytes; the c and d after them
  // are dropped.
  for (const Case& c : cases) EXPECT_EQ(InputField::clean(c.in, c.max), c.out) << c.in;
}

// ------------------------------------------------------------------ the field

class Field : public ::testing::Test {
 protected:
  void SetUp() override {
    // Camera::main() is shared like Input, and px() counts on the default camera, where a world
    // unit is 192 pixels.
    Camera::main() = Camera{};
    Input::get().reset();
    engine.addSystem(&ui);
    engine.registerScene("S", [](Object&) {});
    engine.loadSceneNow("S");
    Object* o = engine.createObject("field");
    o->setRectSize(400, 100);  // about 2 x 0.5 world units, centred on the origin
    o->addComponent<Image>();
    f = o->addComponent<InputField>();
    Object* l = o->addChild("label");
    l->setRectSize(380, 90);
    f->label = l->addComponent<Text>();
    Object* p = o->addChild("placeholder");
    p->setRectSize(380, 90);
    f->placeholder = p->addComponent<Text>();
    f->placeholder->text = "Your name";
    // The three callbacks only record what they are given, so a test can check both the texts and
    // the number of reports.
    f->onValueChanged.push_back([this](const std::string& s) { changed.push_back(s); });
    f->onSubmit.push_back([this](const std::string& s) { submitted.push_back(s); });
    f->onEndEdit.push_back([this](const std::string& s) { ended.push_back(s); });
    // Runs one frame before the test body, so the first checks see a field that has been through
    // an update.
    frame();
  }
  void TearDown() override { Input::get().reset(); }
  void frame() { engine.frame(kFrame); }
  // The whole string arrives in one frame, so the field takes it as one change and reports it
  // once.
  void type(const std::string& s) {
    Input::get().feedText(s);
    frame();
  }
  void key(Key k) {
    Input::get().feedKey(k);
    frame();
  }
  // Press and release go into separate frames, so a click takes two frames and each half is seen
  // by itself.
  void clickAt(Vec2 p) {
    Input::get().feedPress(p);
    frame();
    Input::get().feedRelease();
    frame();
  }

  // Before the engine: a field still focused at shutdown reports its end of edit into them.
  std::vector<std::string> changed, submitted, ended;
  UISystem ui;  // outlives the engine, which calls it while shutting down
  Engine engine;
  InputField* f = nullptr;
};

TEST_F(Field, AClickFocusesItAndTakesTheKeyboard) {
  EXPECT_FALSE(f->focused());
  EXPECT_TRUE(f->placeholder->enabled()) << "empty and unfocused: the hint shows";
  clickAt(px(0, 0));
  EXPECT_TRUE(f->focused());
  EXPECT_TRUE(Input::get().holds(f));
  EXPECT_EQ(Input::get().textFocus(), f);
  EXPECT_FALSE(f->placeholder->enabled());
  type("Bo");
  EXPECT_EQ(f->text(), "Bo");
  // Both letters came in one frame, hence one report with the full text instead of one per letter.
  EXPECT_EQ(changed, (std::vector<std::string>{"Bo"}));
  Input::get().feedKey(Key::P);
  frame();
  EXPECT_FALSE(Input::get().keyPressed(Key::P)) << "a key pressed while typing is not the game's";
}

TEST_F(Field, TypedTextIsFilteredAndCutAtMaxLengthInCharacters) {
  f->maxLength = 4;
  // accept is asked about whole characters, not bytes, so é reaches it as a single value.
  f->accept = [](char32_t c) { return c != '#'; };
  f->focus();
  // The tab is dropped as a control character and # is refused by accept, which leaves three of
  // the five characters and one free place.
  type("a\tb#\xC3\xA9");  // a, tab, b, #, é
  EXPECT_EQ(f->text(), "ab\xC3\xA9");
  type("\xE2\x82\xAC\xE2\x82\xAC");  // two euro signs, room for one
  EXPECT_EQ(f->text(), "ab\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(InputField::length(f->text()), 4u);
  type("z");
  EXPECT_EQ(f->text(), "ab\xC3\xA9\xE2\x82\xAC") << "full";
  // The two reports are for the first three characters and for the one euro sign that fitted.
  EXPECT_EQ(changed.size(), 2u) << "a refused keystroke changes nothing";
}

TEST_F(Field, BackspaceRemovesOneWholeCharacter) {
  f->focus();
  type("a\xC3\xA9\xF0\x9F\x98\x80");  // a, é, emoji
  // The text is seven bytes long: the first Backspace has to take the four of the emoji, the next
  // the two of é. Taking single bytes would leave broken sequences.
  key(Key::Backspace);
  EXPECT_EQ(f->text(), "a\xC3\xA9");
  key(Key::Backspace);
  EXPECT_EQ(f->text(), "a");
  // Only the a is left, so one press removes it and the other finds an empty field.
  Input::get().feedKey(Key::Backspace);
  Input::get().feedKey(Key::Backspace);  // two in one frame (a held key repeating)
  frame();
  EXPECT_EQ(f->text(), "");
  key(Key::Backspace);
  EXPECT_EQ(f->text(), "") << "nothing to remove";
}

TEST_F(Field, TextTypedAndBackspaceInOneFrameApplyInThatOrder) {
  f->focus();
  Input::get().feedText("abc");
  // Taken the other way round, Backspace would find nothing to remove and the field would end up
  // with abc.
  Input::get().feedKey(Key::Backspace);
  frame();
  EXPECT_EQ(f->text(), "ab");
}

TEST_F(Field, EnterSubmitsAndLetsGo) {
  f->focus();
  type("Kim");
  key(Key::Enter);
  EXPECT_EQ(submitted, (std::vector<std::string>{"Kim"}));
  // Enter reports twice, as a submit and as the end of the edit; leaving the field any other way
  // must not add to submitted.
  EXPECT_EQ(ended, (std::vector<std::string>{"Kim"}));
  EXPECT_FALSE(f->focused());
  EXPECT_FALSE(Input::get().captured());
  EXPECT_EQ(Input::get().textFocus(), nullptr);
  type("x");
  EXPECT_EQ(f->text(), "Kim") << "no keyboard, no typing";
}

TEST_F(Field, EscapePutsBackTheTextItHadAndCommitsNothing) {
  // This is the text Escape has to bring back: the one the field had when it got the focus, not an
  // empty one.
  f->setTextWithoutNotify("Old");
  f->focus();
  type("er");
  key(Key::Escape);
  EXPECT_EQ(f->text(), "Old");
  EXPECT_TRUE(ended.empty());
  EXPECT_FALSE(f->focused());
  EXPECT_FALSE(Input::get().captured());
}

TEST_F(Field, APressOutsideOrHidingEndsTheEdit) {
  f->focus();
  type("A");
  // Three world units are 576 pixels from the centre, while the field reaches only 50 up and down.
  clickAt(px(0, 3));  // well above the field
  EXPECT_FALSE(f->focused());
  EXPECT_EQ(ended, (std::vector<std::string>{"A"}));

  // This is 96 pixels across and 19.2 up from the centre, inside the 200 by 50 the field reaches
  // to each side.
  clickAt(px(0.5f, 0.1f));  // inside
  EXPECT_TRUE(f->focused());
  type("B");
  // No frame is run after this: hiding the object ends the edit at once. The report is AB because
  // B was added to the text kept from the first edit.
  f->obj().setActive(false);
  EXPECT_FALSE(f->focused());
  EXPECT_EQ(ended, (std::vector<std::string>{"A", "AB"}));
  EXPECT_FALSE(Input::get().captured());
}

TEST_F(Field, OneFieldAtATimeHasTheKeyboard) {
  Object* o2 = engine.createObject("field2");
  o2->setRectSize(400, 100);
  // This field has no label, placeholder or callbacks. It has to work without them, and whatever
  // lands in ended comes from f.
  auto* g = o2->addComponent<InputField>();
  f->focus();
  g->focus();
  EXPECT_FALSE(f->focused());
  EXPECT_TRUE(g->focused());
  EXPECT_EQ(ended.size(), 1u) << "the first field's edit ended";
  // The first field gives up the focus while the second takes it; what f clears on its way out
  // must not undo what g has set.
  EXPECT_EQ(Input::get().textFocus(), g);
  type("q");
  EXPECT_EQ(g->text(), "q");
  EXPECT_EQ(f->text(), "");
  o2->destroy();
  // The check comes after a frame, by which time the destroyed object must have released the
  // keyboard.
  frame();
  EXPECT_FALSE(Input::get().captured()) << "a destroyed field holds nothing";
  EXPECT_EQ(Input::get().textFocus(), nullptr);
}

TEST_F(Field, TheLabelShowsTheTextWithABlinkingCaretWhileFocused) {
  f->setTextWithoutNotify("Hi");
  frame();
  EXPECT_EQ(f->label->text, "Hi");
  f->focus();
  frame();
  EXPECT_EQ(f->label->text, "Hi|");
  // One frame has run since the focus, so this makes 34, about 0.57 s, and the caret is in its
  // hidden half second. The 30 after it make 64, about 1.07 s, and it shows again. Both checks sit
  // a few frames past a change, so rounding cannot move them across it.
  for (int i = 0; i < 33; ++i) frame();  // past half a second
  EXPECT_EQ(f->label->text, "Hi");
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_EQ(f->label->text, "Hi|");
  f->blur();
  frame();
  EXPECT_EQ(f->label->text, "Hi");
}

TEST_F(Field, ALongTextShrinksTheLabelToItsRectangle) {
  f->minFontSize = 8;
  f->label->fontSize = 40;
  f->focus();
  type("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
  EXPECT_LT(f->label->fontSize, 40);
  // Measured with the caret, which takes room in the label too; 380 is the width the label was
  // given in SetUp.
  EXPECT_LE(TextFit::measure(f->text() + "|", f->label->fontSize, f->label->bold), 380);
}

TEST_F(Field, PastTheSmallestSizeTheEndOfTheTextStaysInView) {
  // The floor is set high enough that shrinking alone cannot make the text fit, so the view has to
  // be cut as well.
  f->minFontSize = 30;
  f->label->fontSize = 40;
  f->focus();
  type(std::string(20, 'W') + "xyz");
  EXPECT_EQ(f->text(), std::string(20, 'W') + "xyz") << "only the view is cut";
  EXPECT_EQ(f->label->fontSize, 30);
  const std::string& shown = f->label->text;
  // The substr calls below count back from the end; on a shorter string size() - 4 would wrap
  // around and throw.
  ASSERT_GT(shown.size(), 4u);
  EXPECT_EQ(shown.substr(0, 3), "\xE2\x80\xA6");
  // The cut is at the front, so the letters typed last and the caret stay visible. TextFit::cut
  // works the other way and keeps the start.
  EXPECT_EQ(shown.substr(shown.size() - 4), "xyz|");
  EXPECT_LE(TextFit::measure(shown, 30, f->label->bold), 380);
}

// ------------------------------------------------------------------ measuring

TEST(TextFitting, ShortTextsKeepTheirSizeAndLongOnesShrinkToTheWidth) {
  const float w = TextFit::measure("Bo", 40, true);
  EXPECT_GT(w, 0);
  EXPECT_NEAR(TextFit::measure("Bo", 80, true), 2 * w, 0.01f) << "widths scale with the size";
  EXPECT_GT(TextFit::measure("Marguerite-Antoinette", 40, true), TextFit::measure("Marguerite", 40, true));
  EXPECT_EQ(TextFit::fitSize("Bo", 40, 400, true, 10), 40);
  float s = TextFit::fitSize("Marguerite-Antoinette Duval-Lefebvre", 40, 400, true, 10);
  EXPECT_LT(s, 40);
  EXPECT_LE(TextFit::measure("Marguerite-Antoinette Duval-Lefebvre", s, true), 400);
  // One size larger would already be too wide, so the result is the largest that fits, to within
  // one step.
  EXPECT_GT(TextFit::measure("Marguerite-Antoinette Duval-Lefebvre", s + 1, true), 400) << "no smaller than needed";
  // The floor goes before the width: the caller gets 10 and has to deal with a line that may still
  // be too wide.
  EXPECT_EQ(TextFit::fitSize(std::string(200, 'W'), 40, 400, true, 10), 10) << "never below the floor";
}

TEST(TextFitting, TheComponentFitsItsLabelWheneverTheTextChanges) {
  Engine engine;
  engine.registerScene("S", [](Object&) {});
  engine.loadSceneNow("S");
  Object* o = engine.createObject("label");
  o->setRectSize(300, 60);
  auto* t = o->addComponent<Text>();
  t->fontSize = 40;
  t->text = "Short";
  auto* fit = o->addComponent<TextFit>();
  // Adding the component leaves a text that fits at the size it had.
  EXPECT_EQ(t->fontSize, 40);
  t->text = "A much longer text than fits";
  engine.frame(kFrame);
  EXPECT_LT(t->fontSize, 40);
  EXPECT_LE(TextFit::measure(t->text, t->fontSize, t->bold), 300 * fit->widthShare);
  // The size must be worked out again from the original 40, not from the shrunken one, or a label
  // could only ever get smaller.
  t->text = "Short";
  engine.frame(kFrame);
  EXPECT_EQ(t->fontSize, 40) << "back to the size it was built with";

  // Too long even at the floor: cut with an ellipsis rather than wrapped onto a second line.
  const std::string longText(80, 'W');
  t->text = longText;
  engine.frame(kFrame);
  EXPECT_EQ(t->fontSize, fit->minFontSize);
  // Guards the substr calls below, which count back the three bytes of the ellipsis from the end.
  ASSERT_GE(t->text.size(), 3u);
  EXPECT_EQ(t->text.substr(t->text.size() - 3), "\xE2\x80\xA6");
  EXPECT_EQ(t->text.substr(0, t->text.size() - 3), longText.substr(0, t->text.size() - 3));
  EXPECT_LE(TextFit::measure(t->text, t->fontSize, t->bold), 300 * fit->widthShare);
  // The component has changed the text itself, so on this frame it must not take its own result
  // for a new text and cut it once more.
  engine.frame(kFrame);
  EXPECT_EQ(t->text.substr(t->text.size() - 3), "\xE2\x80\xA6") << "a cut text stays as it was cut";
}

TEST(TextFitting, CutNeverSplitsACharacter) {
  const std::string s = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";  // eight é
  // The width leaves room for three characters, the ellipsis and one spare pixel, so a fourth é
  // cannot fit. Each é is two bytes, and a cut counted in bytes could leave half of one.
  std::string c = TextFit::cut(s, 40, TextFit::measure("\xC3\xA9\xC3\xA9\xC3\xA9\xE2\x80\xA6", 40, true) + 1, true);
  EXPECT_EQ(c, "\xC3\xA9\xC3\xA9\xC3\xA9\xE2\x80\xA6");
  // A text that fits comes back unchanged, without an ellipsis.
  EXPECT_EQ(TextFit::cut("Bo", 40, 400, true), "Bo");
}

}  // namespace
