// Scene loads, objects that survive them, and handles that know when their object is gone.
#include <gtest/gtest.h>

#include "Journal.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"

using namespace eng;
using enginetest::Journal;
using enginetest::kFrame;
using enginetest::Recorder;
using Lines = std::vector<std::string>;

namespace {

class Scenes : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.registerScene("A", [this](Object& root) {
      Object* a = root.addChild("a");
      a->addComponent<Recorder>(j, "a");
      a->addChild("aChild")->addComponent<Recorder>(j, "aChild");
      root.addChild("keeper")->addComponent<Recorder>(j, "keeper", true);
    });
    engine.registerScene("B", [this](Object& root) { root.addChild("b")->addComponent<Recorder>(j, "b"); });
    engine.loadSceneNow("A");
    engine.frame(kFrame);
    // The scene has been built and run for one frame; emptying the journal now lets the tests see
    // only the callbacks they cause.
    j.clear();
  }
  // Declared before engine so that it is destroyed after it: the recorders on the engine's objects
  // were given this journal and must not outlive it.
  Journal j;
  Engine engine;
};

TEST_F(Scenes, LoadReplacesTheSceneAtTheEndOfTheFrame) {
  struct Loader : Component {
    bool asked = false;
    void update() override {
      // Asks once only; the load is merely noted here, and this component goes with "a" when it is
      // carried out.
      if (!asked) Engine::get().loadScene("B");
      asked = true;
    }
  };
  engine.find("a")->addComponent<Loader>();
  engine.frame(kFrame);
  // The frame that asked ran to its end on the old scene.
  long unloadAt = j.indexOf("a.onDisable");
  ASSERT_GE(unloadAt, 0);
  EXPECT_GE(j.indexOf("keeper.update"), 0);
  EXPECT_LT(j.indexOf("keeper.update"), unloadAt);
  EXPECT_EQ(engine.sceneName(), "B");
  EXPECT_EQ(engine.find("a"), nullptr);
  EXPECT_NE(engine.find("b"), nullptr);
  // The tail starts at the first unload callback and must match exactly, so it also proves that
  // the old scene is fully torn down before b is built.
  Lines tail(j.lines.begin() + unloadAt, j.lines.end());
  // Each top object goes with its subtree: disable callbacks, then destroy callbacks.
  EXPECT_EQ(tail, (Lines{"a.onDisable", "aChild.onDisable", "a.onDestroy", "aChild.onDestroy", "keeper.onDisable",
                         "keeper.onDestroy", "b.awake", "b.onEnable"}));
}

TEST_F(Scenes, LoadRequestedBetweenFramesWaitsForTheNextFrameEnd) {
  engine.loadScene("B");
  EXPECT_EQ(engine.sceneName(), "A");
  EXPECT_NE(engine.find("a"), nullptr);
  engine.frame(kFrame);
  EXPECT_EQ(engine.sceneName(), "B");
}

TEST_F(Scenes, UnknownNameIsLoggedAndIgnored) {
  LogCapture log;
  engine.loadScene("Nowhere");
  engine.frame(kFrame);
  engine.loadSceneNow("Nowhere");
  EXPECT_EQ(engine.sceneName(), "A");
  EXPECT_NE(engine.find("a"), nullptr);
  // One error from the queued load and one from the immediate load; neither touches the current
  // scene.
  EXPECT_EQ(log.count(LogLevel::Error, "Nowhere"), 2u);
  EXPECT_EQ(j.count("a.onDestroy"), 0);
}

TEST_F(Scenes, PersistentObjectsSurviveWithoutCallbacks) {
  Object* keeper = engine.find("keeper");
  engine.dontDestroyOnLoad(keeper);
  EXPECT_TRUE(keeper->activeInHierarchy());
  EXPECT_TRUE(j.lines.empty()) << "moving to the persistent root is no hide and show";
  engine.loadSceneNow("B");
  EXPECT_EQ(engine.find("keeper"), keeper);
  EXPECT_EQ(j.count("keeper.onDisable"), 0);
  EXPECT_EQ(j.count("keeper.onDestroy"), 0);
  engine.loadSceneNow("A");  // a fresh "keeper" comes with the scene; the old one stays too
  j.clear();
  engine.frame(kFrame);
  // Two updates in one frame: the kept keeper and the new one run side by side under the same
  // name.
  EXPECT_EQ(j.count("keeper.update"), 2);
}

TEST_F(Scenes, DontDestroyOnLoadOfAChildKeepsItsTopObject) {
  Object* child = engine.find("aChild");
  // Called with the child, it moves the whole tree of the top object "a": aChild keeps its parent,
  // and a is what hangs under the persistent root.
  engine.dontDestroyOnLoad(child);
  engine.loadSceneNow("B");
  EXPECT_EQ(engine.find("aChild"), child);
  ASSERT_NE(engine.find("a"), nullptr);
  EXPECT_EQ(child->parent(), engine.find("a"));
  EXPECT_EQ(engine.find("a")->parent(), engine.persistentRoot());
}

TEST_F(Scenes, ShutdownDestroysSceneThenPersistentObjects) {
  engine.dontDestroyOnLoad(engine.find("keeper"));
  engine.shutdown();
  EXPECT_LT(j.indexOf("a.onDestroy"), j.indexOf("keeper.onDestroy"));
  EXPECT_TRUE(engine.isShutDown());
  j.clear();
  engine.frame(kFrame);
  EXPECT_TRUE(j.lines.empty()) << "no game code runs after shutdown";
}

TEST(Refs, GoNullWhenTheObjectIsFreedAtTheEndOfTheFrame) {
  Journal j;
  Engine engine;
  Object* o = engine.createObject("o");
  auto* r = o->addComponent<Recorder>(j, "r");
  Ref<Object> ro = o->ref();
  Ref<Component> rc = r->ref();
  Ref<Recorder> rr = r->refAs<Recorder>();
  // destroy marks the object and takes it out of searches; the memory goes at the end of the
  // frame, when all three kinds of ref turn null.
  o->destroy();
  EXPECT_EQ(ro.get(), o) << "a destroyed object answers until the end of the frame";
  EXPECT_TRUE(o->isDestroyed());
  EXPECT_EQ(engine.find("o"), nullptr) << "but searches no longer find it";
  engine.frame(kFrame);
  EXPECT_FALSE(ro);
  EXPECT_FALSE(rc);
  EXPECT_FALSE(rr);
  EXPECT_EQ(ro.get(), nullptr);
  // A ref that was never set behaves the same as one whose object is gone.
  EXPECT_FALSE(Ref<Object>());
}

TEST(Refs, ChildrenGoWithTheirParent) {
  Engine engine;
  Object* parent = engine.createObject("parent");
  Ref<Object> child = parent->addChild("child")->ref();
  parent->destroy();
  engine.frame(kFrame);
  // Only the parent was destroyed by a call; the child's own ref turns null as the subtree goes.
  EXPECT_FALSE(child);
}

}  // namespace
