#include "game/scenes/PlayTemplates.h"

#include "engine/Image.h"
#include "engine/ParticleSystem.h"
#include "engine/Physics2D.h"
#include "engine/Text.h"
#include "game/effects/FadeAndDestroy.h"
#include "game/effects/NumberScale.h"
#include "game/spawning/FallingBall.h"

namespace game {

namespace {

// Side of a freshly made ball (number 1) and its label holder, canvas units; the builders resize
// both as soon as a number is drawn.
constexpr float kSide = 88;
constexpr float kHolderW = 40, kHolderH = 35;
constexpr float kLabelScale = 1.9f;

struct BallDef {
  const char* tag;
  const char* sprite;
  bool numberLabel = true;  // the kinds whose number the main ball reads
  bool pulse = false;       // child 1 shown (the killer's aura)
  bool highlight = false;   // child 2 shown (rainbow and tutorial balls)
};

void buildBall(eng::Object& root, const BallDef& def) {
  root.setTag(def.tag);
  root.setRectSize(kSide, kSide);
  root.addComponent<eng::Image>()->sprite = def.sprite;
  root.addComponent<eng::CircleCollider2D>()->radius = kSide * 17 / 80;
  // Kinematic, so that contacts with the main ball's dynamic body are reported.
  root.addComponent<eng::Rigidbody2D>()->bodyType = eng::BodyType::Kinematic;
  root.addComponent<FallingBall>();

  eng::Object* holder = root.addChild("labelHolder");
  holder->setRectSize(kHolderW, kHolderH);
  holder->setAnchoredPosition({kSide * 10 / 80, kSide * 28 / 80});
  // The holder's rectangle and font size follow the ball's rules; its scale is ours, so that a
  // number stays readable on a phone-sized screen.
  holder->localScale = {kLabelScale, kLabelScale, 1};
  holder->addComponent<NumberScale>();  // larger still when the player asks for it
  if (def.numberLabel) {
    eng::Object* label = holder->addChild("numberText");
    label->setRectSize(kHolderW, kHolderH);
    auto* t = label->addComponent<eng::Text>();
    t->text = "1";
    t->fontSize = 14;
    t->bold = true;
    t->color = eng::Color(1, 1, 1, 1);
    t->outline = 2.1f;
    t->outlineColor = eng::Color(0.08f, 0.05f, 0.12f, 0.9f);
  }

  eng::Object* pulse = root.addChild("pulse");
  pulse->setRectSize(kSide * 1.35f, kSide * 1.35f);
  if (def.pulse) pulse->addComponent<eng::Image>()->sprite = "killer_pulse";
  pulse->setActive(def.pulse);

  eng::Object* glow = root.addChild("highlight");
  glow->setRectSize(kSide * 1.4f, kSide * 1.4f);
  glow->addComponent<eng::Image>()->sprite = "highlight";
  glow->setActive(def.highlight);
}

void explosion(eng::Object& root) {
  root.setRectSize(260, 260);
  root.addComponent<eng::Image>()->sprite = "explosion";
  auto* ps = root.addComponent<eng::ParticleSystem>();
  ps->burstCount = 36;
  ps->startSpeed = 2.5f;
  ps->startSize = 0.14f;
  ps->lifetime = 0.9f;
  ps->startColor = eng::Color(1.0f, 0.75f, 0.3f, 1);
  ps->playOnAwake = true;
  // Gone with the burst (0.13 s of game time), before the game-over panel comes in.
  root.addComponent<FadeAndDestroy>()->lifetime = 0.13f;
}

}  // namespace

void registerPlayTemplates(eng::Engine& engine) {
  engine.registerTemplate(kColorBallTemplate, [](eng::Object& o) { buildBall(o, {"colorball", "ball_color_0"}); });
  engine.registerTemplate(kGreyBallTemplate, [](eng::Object& o) { buildBall(o, {"greyball", "ball_grey_0"}); });
  engine.registerTemplate(kRainbowTemplate, [](eng::Object& o) {
    buildBall(o, {"rainbowball", "ball_rainbow", /*numberLabel=*/false, /*pulse=*/false, /*highlight=*/true});
  });
  engine.registerTemplate(kKillerTemplate, [](eng::Object& o) {
    buildBall(o, {"killerball", "ball_killer_0", /*numberLabel=*/false, /*pulse=*/true, /*highlight=*/false});
  });
  // The lesson runs with sprite set 1, the set of every first run.
  engine.registerTemplate(kTutorialColorBallTemplate, [](eng::Object& o) {
    buildBall(o, {"tutorialcolorball", "ball_color_1", /*numberLabel=*/true, /*pulse=*/false, /*highlight=*/true});
  });
  engine.registerTemplate(kTutorialGreyBallTemplate, [](eng::Object& o) {
    buildBall(o, {"tutorialgreyball", "ball_grey_1", /*numberLabel=*/true, /*pulse=*/false, /*highlight=*/true});
  });
  engine.registerTemplate(kExplosionTemplate, explosion);
}

}  // namespace game
