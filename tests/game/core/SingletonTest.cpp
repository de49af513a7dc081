/*
 * Checks the life of a singleton component: made on first access, kept across scene loads, refused
 * after its destruction, and reported when a scene holds two. A small probe manager stands in for
 * a real one and records what Instance() returns while it is being created. The singleton's state
 * outlives an engine, so resetForNewSession has to run between sessions. The last test tears down
 * the whole game in several scenes and then sends it late events.
 */
#include "game/core/Singleton.h"

#include <gtest/gtest.h>

#include "game/GameFixture.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace {

// A manager whose creation callback reads Instance(), as the game manager's does.
class ProbeManager : public game::Singleton<ProbeManager> {
 public:
  static constexpr const char* kTypeName = "ProbeManager";
  const char* typeName() const override { return kTypeName; }
  // Stays null unless the creation callback ran, so the test can tell that the nested access
  // really happened.
  ProbeManager* seenInAwake = nullptr;
  void awake() override { seenInAwake = Instance(); }
};

// A destroyed manager makes later accesses return null, so the state is reset on both sides of
// each test; otherwise one test would decide the next.
class SingletonTest : public ::testing::Test {
 protected:
  void SetUp() override { ProbeManager::resetForNewSession(); }
  void TearDown() override { ProbeManager::resetForNewSession(); }
};

TEST_F(SingletonTest, FirstAccessCreatesOneSurvivingObject) {
  eng::Engine engine;
  engine.registerScene("A", [](eng::Object&) {});
  engine.registerScene("B", [](eng::Object&) {});
  engine.loadSceneNow("A");
  eng::LogCapture log;
  ProbeManager* first = ProbeManager::Instance();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->obj().name(), "(singleton) ProbeManager");
  EXPECT_TRUE(log.contains("[Singleton] An instance of ProbeManager is needed in the scene"));
  // The nested access made during creation found the component being created.
  EXPECT_EQ(first->seenInAwake, first);
  // The nested access sees the object under its default name, so the singleton name is given only
  // after the creation callback.
  EXPECT_TRUE(log.contains("[Singleton] Using instance already created: New Game Object"));

  // Emptied so that the next check shows a repeated access logs nothing.
  log.clear();
  EXPECT_EQ(ProbeManager::Instance(), first);
  EXPECT_TRUE(log.lines().empty());

  // A scene load removes the objects of the old scene; the singleton must be the same one and
  // still active afterwards.
  engine.loadSceneNow("B");
  EXPECT_EQ(ProbeManager::Instance(), first);
  EXPECT_TRUE(first->obj().activeInHierarchy());
}

TEST_F(SingletonTest, AfterDestructionEveryAccessIsNullWithAWarning) {
  eng::Engine engine;
  ProbeManager* m = ProbeManager::Instance();
  ASSERT_NE(m, nullptr);
  m->obj().destroy();
  // One frame lets the destruction take effect before Instance() is asked again.
  engine.frame(1.0 / 60);
  eng::LogCapture log;
  EXPECT_EQ(ProbeManager::Instance(), nullptr);
  EXPECT_EQ(ProbeManager::Instance(), nullptr);
  // Two accesses, two warnings: the message is not limited to the first.
  EXPECT_EQ(log.count("[Singleton] Instance 'ProbeManager' already destroyed on application quit. Won't create "
                      "again - returning null."),
            2u);
}

TEST_F(SingletonTest, TwoInTheScenesIsAnErrorAndTheFirstIsUsed) {
  eng::Engine engine;
  engine.registerScene("Two", [](eng::Object& root) {
    root.addChild("one")->addComponent<ProbeManager>();
    root.addChild("two")->addComponent<ProbeManager>();
  });
  // The scene's own managers read Instance() in their creation callbacks; start clean after that.
  engine.loadSceneNow("Two");
  // Forgets the instance found while the scene was loading, so the access below has to search and
  // meets both managers.
  ProbeManager::resetForNewSession();
  eng::LogCapture log;
  ProbeManager* m = ProbeManager::Instance();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->obj().name(), "one");
  EXPECT_TRUE(log.contains("[Singleton] Something went really wrong  - there should never be more than 1 singleton!"));
  // Finding two must not lead to a third one being made.
  EXPECT_EQ(engine.find("(singleton) ProbeManager"), nullptr);
}

// Tearing the application down in any scene runs no game code after its managers are gone.
TEST(SingletonShutdown, NoManagerCodeCrashesAfterTeardownInAnyScene) {
  for (const char* scene : {"MainScene", "PlayScene", "test_yellow"}) {
    gametest::TempDir dir;
    eng::Paths::setDataDir(dir.str());
    game::GameManager::resetForNewSession();
    {
      eng::Engine engine;
      game::registerAll(engine);
      game::boot(engine);
      engine.loadSceneNow(scene);
      // Two seconds, enough to pass the delayed work at the start, such as the music object after
      // half a second and the sign-in after one.
      for (int i = 0; i < 120; ++i) engine.frame(1.0 / 60);
      engine.shutdown();
      // The null result is what the late events below have to cope with.
      EXPECT_EQ(game::GameManager::Instance(), nullptr) << scene;
      // Events the platform may still deliver after teardown are harmless.
      game::onQuit();
      game::onFocusLost();
      engine.frame(1.0 / 60);
      EXPECT_EQ(engine.components().size(), 0u) << scene;
    }
    // Runs after the inner block has destroyed the engine, and clears the destroyed state so that
    // the next scene can have a manager again.
    game::GameManager::resetForNewSession();
    eng::Paths::setDataDir("");
  }
}

}  // namespace
