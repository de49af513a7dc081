#include "game/mainball/MainBallTemplates.h"

#include "engine/audio/AudioSource.h"
#include "engine/physics/Physics2D.h"
#include "game/effects/NumberScale.h"
#include "game/mainball/MainBallMovement.h"
#include "game/scenes/Build.h"

namespace game {

namespace {

using ui::image;
using ui::label;
using ui::node;
using ui::particles;

// Silent until a rainbow ball is eaten; it loops for the whole mode and stops with it.
void rainbowMusic(eng::Object& root) {
  auto* src = root.addComponent<eng::AudioSource>();
  src->clip = "music_rainbow";
  src->loop = true;
}

// The disc under the plate (the colour the ball eats), and the value label over both.
void buildFace(eng::Object* ball, float s, const MainBallDef& def, MainBallParts& out) {
  eng::Object* inner = node(ball, "ballInner", {0, 0});
  eng::Object* mask = node(inner, "foodMask", {0, 0});
  out.colorDisc = node(mask, "colorDisc", {0, 0}, {s * 60 / 80, s * 60 / 80});
  image(out.colorDisc, "button_round");
  out.plate = node(out.colorDisc, "foodItem", {0, 0}, {s * 54 / 80, s * 54 / 80});
  image(out.plate, def.plate);
  // The plate is never resized by the value's rules: its rectangle stretches with the disc.
  out.plate->stretchWithParent = 54.0f / 60.0f;

  eng::Object* value = node(ball, "mainBallText", {0, 0}, {s * 40 / 80, s * 35 / 80});
  out.value = label(value, "1", 17);
  out.value->outline = 2.5f;
  // The label's rectangle and font size follow the value's rules; its scale is ours, so that the
  // value reads at a glance on a phone-sized screen.
  value->localScale = {2.3f, 2.3f, 1};
  value->addComponent<NumberScale>();
}

// What the behaviour is linked to once it exists. It is added after every part, as the last
// component, so that its callbacks come after those of the parts in the frame order.
struct EffectLinks {
  eng::ParticleSystem* mainBallPS = nullptr;
  eng::Object* colorBallEffectObject = nullptr;
  eng::Object* colorBallEffectObject2 = nullptr;
  eng::Object* popupObj = nullptr;
  eng::Text* popupText = nullptr;
  eng::ParticleSystem* voraxParticles = nullptr;
  eng::ParticleSystem* gameOverParticles = nullptr;
  eng::Object* rainbowPs = nullptr;
};

// The trail, the absorb flash and the first-touch hint, the points pop-up, the bursts and the
// rainbow mode's ring and sparkles.
void buildEffects(eng::Object* ball, float s, EffectLinks* fx, MainBallParts& out) {
  eng::Object* trail = node(ball, "trailAnchor", {s * -14 / 80, s * 17.5f / 80}, {20, 20});
  eng::Object* trailPs = node(trail, "mainBallPS", {0, 0});
  auto* trailSystem = particles(trailPs, eng::Color::from255(13, 171, 13), 0, 0.25f, s * 0.23f / 80, 0.45f);
  trailSystem->emissionRate = 40;
  trailSystem->loop = true;
  trailSystem->playOnAwake = true;
  trailSystem->maxParticles = 60;
  // The trail streams out behind the ball, not over its face.
  trailSystem->hasOwnLayer = true;
  trailSystem->layer = -1;
  fx->mainBallPS = trailSystem;

  fx->colorBallEffectObject = node(ball, "colorBallEffectObject", {0, 0}, {s * 100 / 80, s * 100 / 80});
  image(fx->colorBallEffectObject, "flash");
  fx->colorBallEffectObject->setActive(false);
  fx->colorBallEffectObject2 = node(ball, "colorBallEffectObject2", {0, 0}, {s * 1.6f, s * 1.6f});
  image(fx->colorBallEffectObject2, "hint_ring");
  fx->colorBallEffectObject2->setActive(false);

  fx->popupObj = node(ball, "popupObj", {0, 0});
  eng::Object* popupText = node(fx->popupObj, "popupText", {0, s * 30 / 80}, {240, 70});
  fx->popupText = label(popupText, "+1", 44, {1, 0.92f, 0.35f, 1});

  fx->voraxParticles = particles(node(ball, "voraxParticles", {0, 0}), {1, 0.95f, 0.6f, 1}, 16, 1.6f, 0.1f, 0.4f);
  fx->gameOverParticles =
      particles(node(ball, "gameOverParticles", {0, 0}), {1, 0.35f, 0.2f, 1}, 48, 3.0f, 0.16f, 1.0f);

  out.rainbowRing = node(ball, "rainbowRing", {0, 0}, {s * 85 / 80, s * 85 / 80});
  image(out.rainbowRing, "ring_rainbow");
  out.rainbowRing->setActive(false);

  fx->rainbowPs = node(ball, "rainbowPs", {0, 0});
  auto* rps = particles(fx->rainbowPs, {1, 0.6f, 1, 1}, 0, 0.8f, 0.12f, 0.7f);
  rps->emissionRate = 50;
  rps->loop = true;
  rps->playOnAwake = true;
  rps->shapeRadius = s * 0.4f / 80;
  rps->maxParticles = 33;
  fx->rainbowPs->setActive(false);
}

}  // namespace

MainBallParts buildMainBall(eng::Object& parent, const MainBallDef& def) {
  MainBallParts out;
  const float s = def.side;
  eng::Object* ball = node(&parent, def.name, def.position, {s, s});
  out.ball = ball;
  image(ball, "button_round", def.body);
  ball->addComponent<eng::CircleCollider2D>()->radius = s * 20 / 80;
  auto* body = ball->addComponent<eng::Rigidbody2D>();
  body->bodyType = eng::BodyType::Dynamic;
  body->gravityScale = 0;
  body->neverSleep = true;

  buildFace(ball, s, def, out);
  EffectLinks fx;
  buildEffects(ball, s, &fx, out);

  auto* ballMovement = ball->addComponent<MainBallMovement>();
  out.movement = ballMovement;
  ballMovement->colorDisc = out.colorDisc;
  ballMovement->plate = out.plate;
  ballMovement->valueLabel = out.value;
  ballMovement->rainbowRing = out.rainbowRing;
  ballMovement->popupText = fx.popupText;
  ballMovement->popupObj = fx.popupObj;
  ballMovement->colorBallEffectObject = fx.colorBallEffectObject;
  ballMovement->colorBallEffectObject2 = fx.colorBallEffectObject2;
  ballMovement->mainBallPS = fx.mainBallPS;
  ballMovement->rainbowPs = fx.rainbowPs;
  ballMovement->voraxParticles = fx.voraxParticles;
  ballMovement->gameOverParticles = fx.gameOverParticles;
  ballMovement->explosion = def.explosion;
  ballMovement->greyBallImage = "ball_grey_1";
  ballMovement->ballDisappearingImage1 = "burst_1";
  ballMovement->ballDisappearingImage2 = "burst_2";
  ballMovement->ballDisappearingImage3 = "burst_3";
  ballMovement->ballDisappearingImage4 = "burst_4";
  ballMovement->ballDisappearingImage5 = "burst_5";
  ballMovement->possiblePlateFood = ui::spriteSet("plate_");
  return out;
}

void registerMainBallTemplates(eng::Engine& engine) { engine.registerTemplate("audio/AudioSource_rainbow", rainbowMusic); }

}  // namespace game
