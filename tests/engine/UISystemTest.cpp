// Pointer routing to the UI controls: what is on top takes the pointer, hover enter/exit, and a
// click as a press and a release over the same control. No window or SDL involved.
#include <gtest/gtest.h>

#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Controls.h"
#include "engine/core/Engine.h"
#include "engine/render/Image.h"
#include "engine/ui/Input.h"
#include "engine/time/Time.h"
#include "engine/ui/UISystem.h"

using namespace eng;

namespace {

constexpr double kFrame = 1.0 / 60.0;

// Reference-screen pixels of a world point under the default camera (192 pixels per unit).
Vec2 px(float wx, float wy) { return {kReferenceWidth / 2 + wx * 192, kReferenceHeight / 2 + wy * 192}; }

class UI : public ::testing::Test {
 protected:
  void SetUp() override {
    Camera::main() = Camera{};
    engine.addSystem(&ui);
    engine.registerScene("S", [](Object&) {});
    engine.loadSceneNow("S");
    // Input is process-wide: start each test from a released pointer and no pending edges.
    Input::get().feedRelease();
    Input::get().feedMove({kReferenceWidth / 2, kReferenceHeight / 2});
    Input::get().beginFrame();
    Input::get().beginFrame();
  }
  void TearDown() override {
    Input::get().feedRelease();
    Input::get().beginFrame();
  }

  // A 1 x 1 world-unit picture with a button, at world (x, y).
  Button* button(const std::string& name, float x, float y, Object* parent = nullptr, int* clicks = nullptr) {
    Object* o = parent ? parent->addChild(name) : engine.createObject(name);
    o->localPosition = {x, y, 0};
    o->setRectSize(192, 192);
    o->addComponent<Image>();
    Button* b = o->addComponent<Button>();
    if (clicks) b->onClick.push_back([clicks] { ++*clicks; });
    return b;
  }
  void press(Vec2 p) {
    Input::get().feedPress(p);
    engine.frame(kFrame);
  }
  void move(Vec2 p) {
    Input::get().feedMove(p);
    engine.frame(kFrame);
  }
  void release() {
    Input::get().feedRelease();
    engine.frame(kFrame);
  }
  void clickAt(Vec2 p) {
    press(p);
    release();
  }

  UISystem ui;  // outlives the engine, which calls it while shutting down
  Engine engine;
};

TEST_F(UI, ClickNeedsPressAndReleaseOnTheSameControl) {
  int a = 0, b = 0;
  button("a", -2, 0, nullptr, &a);
  button("b", 2, 0, nullptr, &b);
  clickAt(px(-2, 0));
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);

  press(px(-2, 0));  // pressed on a, dragged to b, released there
  move(px(2, 0));
  release();
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);

  press(px(0, 3));  // pressed on nothing
  move(px(2, 0));
  release();
  EXPECT_EQ(b, 0);

  // Held down across frames, wandering within the control: still one click.
  press(px(2, 0));
  move(px(2.3f, 0.2f));
  release();
  EXPECT_EQ(b, 1);
}

TEST_F(UI, PressAndReleaseFedBetweenTwoFramesStillClick) {
  int n = 0;
  button("a", 0, 0, nullptr, &n);
  Input::get().feedPress(px(0, 0));
  Input::get().feedRelease();
  engine.frame(kFrame);
  EXPECT_EQ(n, 1);
}

// Rectangle edges under position, parent scale and rotation.
TEST_F(UI, HitAreaFollowsScaleAndRotation) {
  Object* holder = engine.createObject("holder");
  holder->localPosition = {1, 1, 0};
  holder->localScale = {2, 1, 1};
  Button* wide = button("wide", 0, 0, holder);  // 2 x 1 world units around (1, 1)
  Object* tilted = engine.createObject("tilted");
  tilted->localPosition = {-2, -2, 0};
  tilted->localEuler = {0, 0, 45};
  Button* diamond = tilted->addComponent<Button>();
  tilted->setRectSize(192, 192);  // 1 x 1, turned into a diamond reaching 0.707 along the axes

  struct Case {
    Vec2 world;
    Selectable* expected;
  } cases[] = {
      {{1, 1}, wide},         {{1.95f, 1}, wide},   {{0.05f, 1.45f}, wide}, {{2.05f, 1}, nullptr},
      {{1, 1.55f}, nullptr},  {{-2, -2}, diamond},  {{-2 + 0.68f, -2}, diamond},
      {{-2 + 0.45f, -2 + 0.45f}, nullptr},  // the square's corner area, cut off by the turn
  };
  for (const Case& c : cases)
    EXPECT_EQ(ui.controlAt(px(c.world.x, c.world.y)), c.expected) << "at " << c.world.x << ", " << c.world.y;
}

// Overlapping controls: the one drawn last is on top; a higher layer is drawn later anywhere.
TEST_F(UI, TopmostControlTakesTheClick) {
  struct Case {
    int layerFirst, layerSecond;
    bool firstWins;
  } cases[] = {{0, 0, false}, {1, 0, true}, {0, 1, false}, {-1, 0, false}, {2, 1, true}};
  for (const Case& c : cases) {
    engine.loadSceneNow("S");
    int first = 0, second = 0;
    Button* f = button("first", 0, 0, nullptr, &first);
    Button* s = button("second", 0.5f, 0, nullptr, &second);
    f->obj().getComponent<Image>()->layer = c.layerFirst;
    s->obj().getComponent<Image>()->layer = c.layerSecond;
    clickAt(px(0.25f, 0));
    EXPECT_EQ(first, c.firstWins ? 1 : 0) << c.layerFirst << " vs " << c.layerSecond;
    EXPECT_EQ(second, c.firstWins ? 0 : 1) << c.layerFirst << " vs " << c.layerSecond;
  }
}

TEST_F(UI, PictureOnTopBlocksUnlessItTakesNoPointer) {
  int n = 0;
  button("under", 0, 0, nullptr, &n);
  Object* panel = engine.createObject("panel");
  panel->setRectSize(1080, 1920);
  Image* img = panel->addComponent<Image>();

  clickAt(px(0, 0));
  EXPECT_EQ(n, 0) << "a full-screen picture lies over the button";

  img->raycastTarget = false;
  clickAt(px(0, 0));
  EXPECT_EQ(n, 1);

  img->raycastTarget = true;
  panel->addComponent<CanvasGroup>()->alpha = 0;  // faded out: not there for the pointer
  clickAt(px(0, 0));
  EXPECT_EQ(n, 2);

  panel->setActive(false);
  panel->getComponent<CanvasGroup>()->alpha = 1;
  clickAt(px(0, 0));
  EXPECT_EQ(n, 3);
}

TEST_F(UI, ChildPictureClicksItsParentControl) {
  int n = 0;
  Button* b = button("button", 0, 0, nullptr, &n);
  Object* icon = b->obj().addChild("icon");
  icon->localPosition = {0.6f, 0, 0};  // sticks out of the button's own rectangle
  icon->setRectSize(96, 96);
  icon->addComponent<Image>();
  clickAt(px(0.8f, 0));
  EXPECT_EQ(n, 1);
}

TEST_F(UI, ControlWithoutPictureIsHitByItsRectangle) {
  Object* o = engine.createObject("bare");
  o->setRectSize(192, 96);
  int n = 0;
  o->addComponent<Button>()->onClick.push_back([&] { ++n; });
  clickAt(px(0.4f, 0.2f));
  clickAt(px(0.4f, 0.3f));  // outside: the rectangle is only half a unit high
  EXPECT_EQ(n, 1);
}

TEST_F(UI, NonInteractableControlsTakeNeitherHoverNorClicks) {
  int n = 0, enters = 0;
  Button* b = button("b", 0, 0, nullptr, &n);
  b->onPointerEnter.push_back([&] { ++enters; });
  Object* group = engine.createObject("group");
  b->obj().setParent(group);
  auto* g = group->addComponent<CanvasGroup>();
  g->interactable = false;
  move(px(0, 0));
  clickAt(px(0, 0));
  EXPECT_EQ(n, 0);
  EXPECT_EQ(enters, 0);
  EXPECT_EQ(ui.hovered(), nullptr);

  g->interactable = true;
  b->interactable = false;
  clickAt(px(0, 0));
  EXPECT_EQ(n, 0);

  b->interactable = true;
  clickAt(px(0, 0));
  EXPECT_EQ(n, 1);
  EXPECT_EQ(enters, 1);
}

TEST_F(UI, EnterAndExitFireOnceEachAsThePointerCrosses) {
  std::vector<std::string> log;
  Button* a = button("a", -1, 0);
  Button* b = button("b", 1, 0);
  a->onPointerEnter.push_back([&] { log.push_back("enter a"); });
  a->onPointerExit.push_back([&] { log.push_back("exit a"); });
  b->onPointerEnter.push_back([&] { log.push_back("enter b"); });
  b->onPointerExit.push_back([&] { log.push_back("exit b"); });

  move(px(-1, 0));
  move(px(-0.8f, 0.1f));
  EXPECT_TRUE(a->hovered);
  EXPECT_EQ(ui.hovered(), a);
  move(px(1, 0));
  move(px(0, 3));
  EXPECT_FALSE(a->hovered);
  EXPECT_FALSE(b->hovered);
  EXPECT_EQ(log, (std::vector<std::string>{"enter a", "exit a", "enter b", "exit b"}));
}

TEST_F(UI, NothingIsHoveredBeforeThePointerShowsItself) {
  int enters = 0;
  Button* b = button("middle", 0, 0);  // right where the pointer starts
  b->onPointerEnter.push_back([&] { ++enters; });
  for (int i = 0; i < 3; ++i) engine.frame(kFrame);
  EXPECT_EQ(enters, 0);
  move(px(0.1f, 0));
  EXPECT_EQ(enters, 1);
}

TEST_F(UI, HiddenHoveredControlGetsItsExit) {
  int exits = 0;
  Button* a = button("a", 0, 0);
  a->onPointerExit.push_back([&] { ++exits; });
  move(px(0.1f, 0));
  a->obj().setActive(false);
  engine.frame(kFrame);
  EXPECT_EQ(exits, 1);
  EXPECT_FALSE(a->hovered);
}

TEST_F(UI, WorksWhileTheGameIsFrozen) {
  int n = 0;
  button("a", 0, 0, nullptr, &n);
  Time::setTimeScale(0);
  clickAt(px(0, 0));
  EXPECT_EQ(n, 1);
}

TEST_F(UI, ToggleFlipsAndDropdownStepsToTheNextOption) {
  Object* t = engine.createObject("toggle");
  t->localPosition = {-1, 0, 0};
  t->setRectSize(192, 192);
  t->addComponent<Image>();
  Toggle* toggle = t->addComponent<Toggle>();
  std::vector<bool> changes;
  toggle->onValueChanged.push_back([&](bool on) { changes.push_back(on); });

  Object* d = engine.createObject("dropdown");
  d->localPosition = {1, 0, 0};
  d->setRectSize(192, 192);
  d->addComponent<Image>();
  Dropdown* dd = d->addComponent<Dropdown>();
  dd->options = {"en", "fr", "de"};
  dd->value = 1;

  clickAt(px(-1, 0));
  clickAt(px(-1, 0));
  EXPECT_EQ(changes, (std::vector<bool>{false, true}));
  clickAt(px(1, 0));
  EXPECT_EQ(dd->value, 2);
  clickAt(px(1, 0));
  EXPECT_EQ(dd->value, 0);  // wraps around
}

TEST_F(UI, ControlDestroyedWhilePressedIsNotClicked) {
  int n = 0;
  Button* a = button("a", 0, 0, nullptr, &n);
  press(px(0, 0));
  a->obj().destroy();
  engine.frame(kFrame);
  int m = 0;
  button("b", 0, 0, nullptr, &m);  // a new control where the old one was
  release();
  EXPECT_EQ(n, 0);
  EXPECT_EQ(m, 0);
  EXPECT_EQ(ui.pressed(), nullptr);
}

TEST_F(UI, ClickHandlerThatLoadsASceneLeavesNoStaleState) {
  engine.registerScene("T", [](Object&) {});
  Button* a = button("a", 0, 0);
  a->onClick.push_back([&] { engine.loadScene("T"); });
  clickAt(px(0, 0));
  EXPECT_EQ(engine.sceneName(), "T");
  EXPECT_EQ(ui.hovered(), nullptr);
  move(px(0.1f, 0));  // nothing left to exit
  EXPECT_EQ(ui.hovered(), nullptr);
}

}  // namespace
