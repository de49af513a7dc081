#include "game/scenes/PlayTemplates.h"

#include "engine/audio/AudioSource.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/render/Image.h"
#include "engine/render/ParticleSystem.h"
#include "engine/physics/Physics2D.h"
#include "engine/render/Text.h"
#include "game/effects/FadeAndDestroy.h"
#include "game/effects/NumberScale.h"
#include "game/scenes/Build.h"
#include "game/spawning/FallingBall.h"

namespace game {

namespace {

// Side of a freshly made ball (number 1) and its label holder, canvas units; the builders resize
// both as soon as a number is drawn.
constexpr float kSide = 88;
constexpr float kHolderW = 40, kHolderH = 35;
constexpr float kLabelScale = 1.9f;

void buildBall(eng::Object& root, const BallDef& def) { buildFallingBall(root, def); }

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

FallingBall* buildFallingBall(eng::Object& root, const BallDef& def) {
  root.setTag(def.tag);
  root.setRectSize(kSide, kSide);
  root.addComponent<eng::Image>()->sprite = def.sprite;
  root.addComponent<eng::CircleCollider2D>()->radius = kSide * 17 / 80;
  // Kinematic, so that contacts with the main ball's dynamic body are reported.
  root.addComponent<eng::Rigidbody2D>()->bodyType = eng::BodyType::Kinematic;
  auto* fb = root.addComponent<FallingBall>();

  eng::Object* holder = root.addChild("labelHolder");
  holder->setRectSize(kHolderW, kHolderH);
  holder->setAnchoredPosition({kSide * 10 / 80, kSide * 28 / 80});
  // The holder's rectangle and font size follow the ball's rules; its scale is ours, so that a
  // number stays readable on a phone-sized screen.
  holder->localScale = {kLabelScale, kLabelScale, 1};
  holder->addComponent<NumberScale>();  // larger still when the player asks for it
  fb->labelHolder = holder;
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
    fb->numberLabel = t;
  }

  eng::Object* pulse = root.addChild("pulse");
  pulse->setRectSize(kSide * 1.35f, kSide * 1.35f);
  if (def.pulse) pulse->addComponent<eng::Image>()->sprite = "killer_pulse";
  pulse->setActive(def.pulse);

  eng::Object* glow = root.addChild("highlight");
  glow->setRectSize(kSide * 1.4f, kSide * 1.4f);
  glow->addComponent<eng::Image>()->sprite = "highlight";
  glow->setActive(def.highlight);
  fb->aura = pulse;
  fb->highlight = glow;
  return fb;
}


FallingBall* buildWaveBall(eng::Object& wave, int i) {
  using ui::image;
  using ui::node;
  const float side = 80;
  const float x = -2.6f * eng::kCanvasUnitsPerWorldUnit +
                  static_cast<float>(i) * (5.2f * eng::kCanvasUnitsPerWorldUnit / (kWaveBalls - 1));
  eng::Object* b = node(&wave, "waveBall" + std::to_string(i), {x, 0}, {side, side});
  b->setTag("colorballwave");
  image(b, "wave_ball");
  b->addComponent<eng::CircleCollider2D>()->radius = side * 17 / 80;
  b->addComponent<eng::Rigidbody2D>()->bodyType = eng::BodyType::Kinematic;
  auto* fb = b->addComponent<FallingBall>();
  fb->fallSpeed = 3;
  fb->labelHolder = node(b, "labelHolder", {side * 10 / 80, side * 28 / 80}, {40, 35});
  fb->labelHolder->setActive(false);
  fb->aura = node(b, "pulse", {0, 0});
  fb->aura->setActive(false);
  fb->highlight = node(b, "highlight", {0, 0});
  fb->highlight->setActive(false);
  return fb;
}

JellyParts buildJelly(eng::Object& field) {
  using ui::image;
  using ui::node;
  using ui::particles;
  JellyParts out;
  eng::Object* j = node(&field, "jelly", {0, 0}, {170, 170});
  out.jelly = j;
  j->setTag("jelly");
  image(j, "jelly");
  j->addComponent<eng::CircleCollider2D>()->radius = 52;
  j->addComponent<eng::Rigidbody2D>()->bodyType = eng::BodyType::Kinematic;
  j->addComponent<eng::CanvasGroup>()->alpha = 0;
  out.eat = node(j, "jellyEat", {0, 0});
  particles(out.eat, {1.0f, 0.45f, 0.75f, 1}, 40, 2.5f, 0.14f, 0.8f);
  out.eat->addComponent<eng::AudioSource>()->clip = "jelly";
  out.vanish = node(j, "jellyVanish", {0, 0});
  particles(out.vanish, {0.7f, 1.0f, 0.7f, 0.9f}, 24, 1.2f, 0.1f, 0.6f);
  out.highlight = node(j, "jellyHighlight", {0, 0}, {240, 240});
  image(out.highlight, "highlight");
  j->setActive(false);
  return out;
}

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
