// Every label of the menu, the first-run card and the play screen stays inside its rectangle in
// every language: one-line labels shrink to their width (never cut), wrapped ones to their box
// with every word whole.
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/BuildInfo.h"
#include "engine/ui/Localization.h"
#include "engine/render/Text.h"
#include "engine/render/TextFit.h"
#include "game/scenes/PlayFieldFixture.h"
#include "game/screens/LocalizedLabel.h"
#include "game/screens/TextBoxFit.h"

namespace {

class TextFits : public gametest::PlayFieldFixture, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    eng::Localization::global().clear();
    ASSERT_TRUE(eng::Localization::global().loadTable("GTStringTable",
                                                      std::string(eng::sourceAssetDir()) + "/strings/GTStringTable.json"));
    PlayFieldFixture::SetUp();
  }
  void TearDown() override {
    PlayFieldFixture::TearDown();
    eng::Localization::global().clear();
  }
  // Brings every label of the scene, shown or not, to the text and size it would have.
  void settle() {
    std::function<void(eng::Object*)> walk = [&](eng::Object* o) {
      if (auto* l = o->getComponent<game::LocalizedLabel>(); l && l->enabled()) l->refresh();
      if (auto* f = o->getComponent<eng::TextFit>()) f->fit();
      if (auto* f = o->getComponent<game::TextBoxFit>()) f->fit();
      for (size_t i = 0; i < o->childCount(); ++i) walk(o->child(i));
    };
    walk(engine->sceneRoot());
  }
  void checkScene(const std::string& scene) {
    engine->loadSceneNow(scene);
    frames(2);
    settle();
    int checked = 0;
    std::function<void(eng::Object*)> walk = [&](eng::Object* o) {
      auto* t = o->getComponent<eng::Text>();
      if (t && o->hasRect && !t->text.empty()) {
        ++checked;
        const std::string what = scene + "/" + o->name() + " \"" + std::string(t->text) + "\"";
        const float w = o->rect.w, h = o->rect.h;
        if (o->getComponent<game::TextBoxFit>()) {
          EXPECT_LE(game::TextBoxFit::widestWord(t->text, t->fontSize, t->bold), w) << what;
          EXPECT_LE(static_cast<float>(game::TextBoxFit::wrappedLines(t->text, t->fontSize, w * 0.94f, t->bold)) *
                        t->fontSize * game::TextBoxFit::kLineHeight,
                    h)
              << what;
        } else {
          EXPECT_EQ(std::string(t->text).find("\u2026"), std::string::npos) << what << " was cut";
          EXPECT_LE(eng::TextFit::measure(t->text, t->fontSize, t->bold), w) << what;
        }
      }
      for (size_t i = 0; i < o->childCount(); ++i) walk(o->child(i));
    };
    walk(engine->sceneRoot());
    EXPECT_GT(checked, 5) << scene;
  }
};

TEST_P(TextFits, EveryLabelOfEveryScreen) {
  eng::Localization::global().selectLocale(GetParam());
  gm().gamePlayedOnce = true;
  for (const char* scene : {"MainScene", "test_yellow", "PlayScene"}) checkScene(scene);
  eng::Localization::global().selectLocale("en");
}

INSTANTIATE_TEST_SUITE_P(Languages, TextFits, ::testing::Values("en", "de", "es", "fr"));

// A long word shrinks instead of breaking, and a wrapped text shrinks to its box.
TEST(TextBoxFitSizes, ALongWordShrinksToTheWidthAndTheLinesToTheHeight) {
  const float word = eng::TextFit::measure("Abandonner", 36, true);
  const float size = game::TextBoxFit::fitSize("Abandonner", 36, word * 0.8f, 100, true, 10);
  EXPECT_LT(size, 36);
  EXPECT_LE(eng::TextFit::measure("Abandonner", size, true), word * 0.8f);
  EXPECT_EQ(game::TextBoxFit::wrappedLines("Abandonner", size, word * 0.8f, true), 1);
  // Four words that take two lines at 40 need a smaller size to fit one line's height.
  const std::string text = "one two three four";
  const float half = eng::TextFit::measure(text, 40, true) * 0.6f;
  EXPECT_EQ(game::TextBoxFit::wrappedLines(text, 40, half, true), 2);
  EXPECT_FLOAT_EQ(game::TextBoxFit::fitSize(text, 40, half, 2 * 40 * game::TextBoxFit::kLineHeight, true, 10), 40);
  const float one = game::TextBoxFit::fitSize(text, 40, half, 40 * game::TextBoxFit::kLineHeight, true, 10);
  EXPECT_LT(one, 40 * 0.61f);
  EXPECT_EQ(game::TextBoxFit::wrappedLines(text, one, half, true), 1);
  // Line breaks of the text count.
  EXPECT_EQ(game::TextBoxFit::wrappedLines("a\nb\nc", 20, 500, true), 3);
  EXPECT_EQ(game::TextBoxFit::wrappedLines("", 20, 500, true), 0);
}

}  // namespace
