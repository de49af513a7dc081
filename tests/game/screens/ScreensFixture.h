#pragma once
// The menu and a small play screen for the screens' tests: the real "MainScene" and "test_yellow",
// and as "PlayScene" the main ball's rig with the timed-play clock on its timer panel and the
// continue ring on its game-over panel. The ring talks to a play screen that records which of its
// operations were asked for, so these tests do not depend on how the play screen carries them out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/CanvasGroup.h"
#include "engine/core/Engine.h"
#include "engine/render/Image.h"
#include "engine/platform/ReviewService.h"
#include "engine/render/Text.h"
#include "engine/platform/TrackingConsent.h"
#include "game/core/AdvMgr.h"
#include "game/mainball/MainBallRig.h"
#include "game/scenes/MainScene.h"
#include "game/scenes/TestYellowScene.h"
#include "game/screens/CircularProgress.h"
#include "game/screens/MainSceneManager.h"
#include "game/screens/PlaySceneManager.h"
#include "game/screens/TimedPlayTimer.h"

namespace gametest {

// A play screen whose game-over operations only say that they were asked for (the continue's one
// also raises the deferred resume, as the play screen's does).
class RecordingPlayScreen : public game::PlaySceneManager {
 public:
  static inline std::vector<std::string> calls;
  void reflect(eng::Reflector& r) override {
    // Registered first: the first operation of a name is the one that runs.
    r.op0("gameOverDeactivate", [] { calls.push_back("gameOverDeactivate"); });
    r.op0("hideGOPanel", [this] {
      calls.push_back("hideGOPanel");
      if (gameOverPanel) gameOverPanel->setActive(false);
    });
    r.op0("showAdToContinue", [] {
      calls.push_back("showAdToContinue");
      if (game::AdvMgr* a = game::AdvMgr::Instance()) a->resumeBackMusic = true;
    });
    PlaySceneManager::reflect(r);
  }
};

// Which of the two run-enders is created first (and so steps first in a frame).
inline bool g_ringBeforeTimer = false;

inline void addTimer(eng::Object& canvas, game::MainBallMovement* mbm) {
  eng::Object* panel = canvas.findChild("timerPanel");
  auto* timer = panel->addComponent<game::TimedPlayTimer>();
  timer->timeText = label(panel, "timeText", "05:00");
  timer->mbm = mbm;
}

inline void addRing(eng::Object& canvas, game::PlaySceneManager* psm) {
  eng::Object* screen = canvas.addChild("playScreenOps");
  auto* rec = screen->addComponent<RecordingPlayScreen>();
  rec->setEnabled(false);  // only its operations are used; the rig's own play screen runs the frame
  rec->mainBall = psm->mainBall;
  rec->gameOverPanel = psm->gameOverPanel;
  rec->pauseButton = psm->pauseButton;
  eng::Object* ring = psm->gameOverPanel->addChild("ring");
  ring->setRectSize(300, 300);
  auto* img = ring->addComponent<eng::Image>();
  img->sprite = "ring_progress";
  img->radialFill = true;
  auto* cp = ring->addComponent<game::CircularProgress>();
  cp->timeText = label(ring, "timeText", "");
  cp->psm = rec;
}

inline void buildPlayRig(eng::Object& root) {
  buildMainBallRig(root);
  eng::Object* canvas = root.findChild("PlayCanvas");
  auto* psm = canvas->getComponent<game::PlaySceneManager>();
  auto* mbm = psm->mainBall->getComponent<game::MainBallMovement>();
  if (g_ringBeforeTimer) {
    addRing(*canvas, psm);
    addTimer(*canvas, mbm);
  } else {
    addTimer(*canvas, mbm);
    addRing(*canvas, psm);
  }
}

class ScreensFixture : public MainBallRig {
 protected:
  void SetUp() override {
    game::AdvMgr::resetForNewSession();
    RecordingPlayScreen::calls.clear();
    g_ringBeforeTimer = false;
    eng::ReviewService::global().reset();
    eng::TrackingConsent::global().setAvailableForTesting(false);
    MainBallRig::SetUp();
    engine->registerScene("PlayScene", buildPlayRig);
    engine->registerScene("test_yellow", game::buildTestYellowScene);
  }
  void TearDown() override {
    MainBallRig::TearDown();
    game::AdvMgr::resetForNewSession();
    eng::ReviewService::global().reset();
  }

  // Loads a scene as the game does (at the end of a frame) and runs its first frame.
  void enter(const std::string& scene) {
    engine->loadScene(scene);
    frames(2);
    ASSERT_EQ(engine->sceneName(), scene);
    refreshLinks();
  }
  void refreshLinks() {
    msm = engine->findFirst<game::MainSceneManager>(false);
    mbm = engine->findFirst<game::MainBallMovement>(false);
    psm = engine->findFirst<game::PlaySceneManager>(false);
    timer = engine->findFirst<game::TimedPlayTimer>(false);
    ring = engine->findFirst<game::CircularProgress>(false);
    ball = engine->find("mainBall");
  }
  eng::Object* find(const std::string& name) { return engine->find(name); }
  bool shown(const std::string& name) {
    eng::Object* o = find(name);
    return o && o->activeInHierarchy();
  }
  std::string text(const std::string& name) {
    eng::Object* o = find(name);
    auto* t = o ? o->getComponent<eng::Text>() : nullptr;
    return t ? t->text : "<no label " + name + ">";
  }
  float alpha(const std::string& name) { return find(name)->getComponent<eng::CanvasGroup>()->alpha; }
  void click(const std::string& name) {
    eng::Object* o = find(name);
    ASSERT_NE(o, nullptr) << name;
    auto* s = o->getComponent<eng::Selectable>();
    ASSERT_NE(s, nullptr) << name;
    s->click();
  }

  game::MainSceneManager* msm = nullptr;
  game::TimedPlayTimer* timer = nullptr;
  game::CircularProgress* ring = nullptr;
};

}  // namespace gametest
