#pragma once
// A small play field for the main ball's tests: a PlaySceneManager ancestor, the main ball built by
// the play scene's own builder, its sound player, the score and praise labels, and falling balls
// built on demand by the templates' builders. Physics and tweens run as in the game.
#include <gtest/gtest.h>

#include <string>

#include "engine/audio/AudioSource.h"
#include "engine/core/BuildInfo.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/platform/Haptics.h"
#include "engine/render/Image.h"
#include "engine/ui/Input.h"
#include "engine/ui/Localization.h"
#include "engine/render/ParticleSystem.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Physics2D.h"
#include "engine/render/Text.h"
#include "engine/time/Time.h"
#include "engine/time/TweenModule.h"
#include "game/GameFixture.h"
#include "game/mainball/MainBallMovement.h"
#include "game/mainball/MainBallTemplates.h"
#include "game/scenes/PlayTemplates.h"
#include "game/mainball/MonoSoundPlayer.h"
#include "game/screens/PlaySceneManager.h"
#include "game/spawning/FallingBall.h"

namespace gametest {

inline eng::Object* hidden(eng::Object* o) {
  o->setActive(false);
  return o;
}

inline eng::Text* label(eng::Object* parent, const std::string& name, const std::string& text) {
  eng::Object* o = parent->addChild(name);
  o->setRectSize(400, 100);
  auto* t = o->addComponent<eng::Text>();
  t->text = text;
  return t;
}

// The main ball and its play screen, linked the way the play scene links them.
inline void buildMainBallRig(eng::Object& root) {
  eng::Object* canvas = root.addChild("PlayCanvas");
  auto* psm = canvas->addComponent<game::PlaySceneManager>();

  psm->alertPanel = canvas->addChild("alertPanel");
  psm->alertPanel->addComponent<eng::Image>()->sprite = "alert_panel";
  psm->tutorialPanel = hidden(canvas->addChild("tutorialPanel"));
  psm->timerPanel = hidden(canvas->addChild("timerPanel"));
  psm->topPanel = canvas->addChild("topPanel");
  psm->topPanel->setRectSize(1080, 200);
  psm->topPanel->setAnchoredPosition({0, 860});
  psm->gameOverPanel = hidden(canvas->addChild("gameOverPanel"));
  psm->gameOverPanel->addComponent<eng::CanvasGroup>()->alpha = 0;
  psm->pauseButton = canvas->addChild("pauseButton");
  psm->leaderboardPanel = hidden(canvas->addChild("leaderboardPanel"));
  psm->leaderboardPanel->addComponent<eng::CanvasGroup>()->alpha = 0;

  eng::Object* sound = canvas->addChild("monoSoundPlayer");
  auto* msp = sound->addComponent<game::MonoSoundPlayer>();

  game::MainBallDef def;
  def.position = {0, 0};
  def.plate = "plate_0";
  game::MainBallParts parts = game::buildMainBall(*canvas, def);
  game::MainBallMovement* mbm = parts.movement;
  psm->mainBall = parts.ball;

  mbm->scoreText = label(psm->topPanel, "scoreText", "0");
  mbm->praiseText1 = label(canvas, "praiseText1", "");
  mbm->praiseText2 = label(canvas, "praiseText2", "");
  mbm->praiseText1->setEnabled(false);
  mbm->praiseText2->setEnabled(false);
  mbm->rainbowTut = hidden(canvas->addChild("rainbowTut"));
  mbm->killerTut = hidden(canvas->addChild("killerTut"));
  mbm->jellyTut = hidden(canvas->addChild("jellyTut"));
  mbm->monoSoundPlayer = msp;
  mbm->greyBallImage = "ball_grey_0";
  mbm->possiblePlateFood = {"plate_0"};

  canvas->addChild("balls");
}

class MainBallRig : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    // Signed in, so that the score reports of the end of run reach the platform.
    signIn();
    engine->addSystem(&physics);
    engine->addSystem(&tweens);
    game::registerMainBallTemplates(*engine);
    engine->registerScene("MainBallRig", buildMainBallRig);
    eng::Haptics::global().setSupportedForTesting(false);
    eng::Haptics::global().clearPlayed();
    eng::Localization::global().clear();
    eng::Localization::global().loadTable("GTStringTable", std::string(eng::sourceAssetDir()) + "/strings/GTStringTable.json");
    eng::Input::get().feedRelease();
    eng::Input::get().beginFrame();
    eng::Camera::main() = eng::Camera();
    // The manager's store and flags first, as the game boots it before any play screen.
    game::boot(*engine);
    frames(1);
    gm().tutorialDone = true;
    gm().rainbowFirstTime = false;
    gm().killerFirstTime = false;
    gm().jellyFirstTime = false;
    loadRig();
  }
  void TearDown() override {
    eng::Haptics::global().setSupportedForTesting(false);
    eng::Haptics::global().clearPlayed();
    eng::Localization::global().clear();
    eng::Input::get().feedRelease();
    eng::Input::get().beginFrame();
    GameFixture::TearDown();
  }
  // Loads the rig and runs its first frame (every start step).
  void loadRig() {
    engine->loadSceneNow("MainBallRig");
    frames(1);
    mbm = engine->findFirst<game::MainBallMovement>(false);
    psm = engine->findFirst<game::PlaySceneManager>(false);
    ball = engine->find("mainBall");
    ASSERT_NE(mbm, nullptr);
  }

  // A falling ball built as the game builds that kind, a little larger than a fresh one; the jelly
  // is the scene's own, shown, and linked to the main ball as the scene links it.
  eng::Object* makeBall(const std::string& tag, int n, eng::Vec2 at = {0, 3}) {
    eng::Object* balls = engine->find("balls");
    eng::Object* o = nullptr;
    if (tag == "jelly") {
      game::JellyParts j = game::buildJelly(*balls);
      mbm->jellyEat = j.eat;
      o = j.jelly;
      o->setActive(true);
    } else {
      o = balls->addChild(tag + "_" + std::to_string(++made_));
      const bool numbered = tag != "killerball" && tag != "rainbowball";
      game::buildFallingBall(*o, {tag.c_str(), tag == "greyball" ? "ball_grey_0" : "ball_color_0", numbered});
      if (auto* label = o->getComponent<game::FallingBall>()->numberLabel) label->text = std::to_string(n);
      o->setRectSize(100, 100);
      o->getComponent<eng::CircleCollider2D>()->radius = 50;
    }
    o->setWorldPosition({at.x, at.y, 0});
    return o;
  }
  // The contact handler as the physics engine calls it, with a contact from straight above.
  void touch(eng::Object* other) { mbm->onCollisionEnter(eng::Collision2D{other, {{0, 0.2f}}, {0, -1}}); }

  void setValue(int v) {
    mbm->valueLabel->text = std::to_string(v);
    mbm->updateSize(v, ball);
  }
  int value() const { return mbm->getMainBallNum(); }
  eng::Color alertColour() const { return psm->alertPanel->getComponent<eng::Image>()->color; }
  int voraxSounds() const { return mbm->monoSoundPlayer->audio->oneShotCount(); }
  void seconds(double s) { frames(static_cast<int>(s * 60 + 0.5)); }
  bool lifeEnded() const { return mbm->tmp == 1 && ball->getComponent<eng::CircleCollider2D>()->isTrigger; }

  eng::Physics physics;
  eng::TweenModule tweens;
  game::MainBallMovement* mbm = nullptr;
  game::PlaySceneManager* psm = nullptr;
  eng::Object* ball = nullptr;
  int made_ = 0;
};

}  // namespace gametest
