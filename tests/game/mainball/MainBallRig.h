#pragma once
// A small play field for the main ball's tests: a PlaySceneManager ancestor, the main ball with the
// child structure its behaviour reaches by index, its sound player, the score and praise labels,
// and falling balls built on demand. Physics and tweens run as in the game.
#include <gtest/gtest.h>

#include <string>

#include "engine/AudioSource.h"
#include "engine/BuildInfo.h"
#include "engine/CanvasGroup.h"
#include "engine/Haptics.h"
#include "engine/Image.h"
#include "engine/Input.h"
#include "engine/Localization.h"
#include "engine/ParticleSystem.h"
#include "engine/Physics.h"
#include "engine/Physics2D.h"
#include "engine/Text.h"
#include "engine/Time.h"
#include "engine/TweenModule.h"
#include "game/GameFixture.h"
#include "game/mainball/MainBallMovement.h"
#include "game/mainball/MainBallTemplates.h"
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

  eng::Object* ball = canvas->addChild("mainBall");
  ball->setRectSize(88, 88);
  ball->addComponent<eng::Image>()->sprite = "main_ball";
  auto* col = ball->addComponent<eng::CircleCollider2D>();
  col->radius = 22;
  auto* rb = ball->addComponent<eng::Rigidbody2D>();
  rb->bodyType = eng::BodyType::Dynamic;
  auto* mbm = ball->addComponent<game::MainBallMovement>();
  psm->mainBall = ball;

  eng::Object* disc = ball->addChild("body")->addChild("discHolder")->addChild("colorDisc");
  disc->addComponent<eng::Image>();
  disc->addChild("plate")->addComponent<eng::Image>()->sprite = "plate_0";
  label(ball, "valueLabel", "1");
  eng::Object* anchor = ball->addChild("trailAnchor");
  anchor->setRectSize(10, 10);
  eng::Object* trail = anchor->addChild("mainBallPS");
  mbm->mainBallPS = trail->addComponent<eng::ParticleSystem>();
  mbm->voraxParticles = ball->addChild("voraxParticles")->addComponent<eng::ParticleSystem>();
  mbm->gameOverParticles = ball->addChild("gameOverParticles")->addComponent<eng::ParticleSystem>();
  mbm->colorBallEffectObject = hidden(ball->addChild("colorBallEffectObject"));
  mbm->colorBallEffectObject2 = hidden(ball->addChild("colorBallEffectObject2"));
  mbm->rainbowPs = hidden(ball->addChild("rainbowPs"));
  mbm->rainbowPs->addComponent<eng::ParticleSystem>();
  hidden(ball->addChild("rainbowRing"));  // child 8

  eng::Object* popup = canvas->addChild("popupObj");
  mbm->popupObj = popup;
  mbm->popupText = label(popup, "popupText", "");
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
  mbm->ballDisappearingImage1 = "burst_1";
  mbm->ballDisappearingImage2 = "burst_2";
  mbm->ballDisappearingImage3 = "burst_3";
  mbm->ballDisappearingImage4 = "burst_4";
  mbm->ballDisappearingImage5 = "burst_5";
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

  // A falling ball of the game's shape: label holder at child 0 with the number label under it.
  eng::Object* makeBall(const std::string& tag, int n, eng::Vec2 at = {0, 3}) {
    eng::Object* o = engine->find("balls")->addChild(tag + "_" + std::to_string(++made_));
    o->setTag(tag);
    o->setRectSize(100, 100);
    o->addComponent<eng::Image>()->sprite = tag == "greyball" ? "ball_grey_0" : "ball_color_0";
    o->addComponent<eng::CircleCollider2D>()->radius = 50;
    o->addComponent<game::FallingBall>();
    o->setWorldPosition({at.x, at.y, 0});
    eng::Object* holder = o->addChild("labelHolder");
    holder->addChild("numberLabel")->addComponent<eng::Text>()->text = std::to_string(n);
    o->addChild("pulse");
    o->addChild("highlight");
    if (tag == "jelly") {
      eng::Object* inner = o->child(0);
      inner->addComponent<eng::ParticleSystem>();
      inner->addComponent<eng::AudioSource>();
    }
    return o;
  }
  // The contact handler as the physics engine calls it, with a contact from straight above.
  void touch(eng::Object* other) { mbm->onCollisionEnter(eng::Collision2D{other, {{0, 0.2f}}, {0, -1}}); }

  void setValue(int v) {
    ball->child(1)->getComponent<eng::Text>()->text = std::to_string(v);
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
