#include "app/Autoplay.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "engine/ui/Input.h"
#include "engine/core/Object.h"
#include "engine/physics/Physics2D.h"
#include "engine/core/Random.h"
#include "engine/render/Text.h"
#include "game/core/GameManager.h"
#include "game/mainball/MainBallMovement.h"
#include "game/screens/PlaySceneManager.h"
#include "game/spawning/FallingBall.h"
#include "game/spawning/FallingBallSpawner.h"

namespace app {

namespace {

constexpr float kPixelsPerUnit = 50.0f;    // the drag rule: 1/50 world unit per pixel
constexpr float kFrameSeconds = 1.0f / 60;  // the pace the bot plans for
constexpr float kSampleSeconds = 0.05f;
// The finger stays this far inside the screen; past it, the bot lifts and grips again mid-screen.
constexpr float kFingerInset = 40.0f;
const eng::Vec2 kGrip{eng::kReferenceWidth / 2, eng::kReferenceHeight / 2};
// Where the bot waits when nothing is worth chasing: low on the screen, where falling balls have
// been on screen longest, but clear of the bottom edge.
constexpr float kHomeY = -2.2f;

// Above this value coloured balls become a risk and grey ones the way back; below it the reverse.
constexpr int kHighValue = 28;
// A coloured ball that would take the value past this is left alone even though it is not fatal.
constexpr int kColourCeiling = 38;
// A grey ball that would leave less than this is left alone.
constexpr int kGreyFloor = 6;

enum class Kind { Ignore, Chase, Avoid, Deadly };

struct Seenball {
  eng::Vec2 p;
  float fall = 0;  // world units per second, downwards
  float r = 0;     // collider radius, world units
  Kind kind = Kind::Ignore;
  float utility = 0;
  int id = 0;
};

float colliderRadius(const eng::Object& o) {
  auto* c = o.getComponent<eng::CircleCollider2D>();
  if (!c || !c->enabled()) return 0;
  eng::Vec2 s = o.worldScale();
  return c->radius * std::max(std::abs(s.x), std::abs(s.y)) / eng::kCanvasUnitsPerWorldUnit;
}

int labelNumber(const eng::Object& ball) {
  eng::Object* label = ball.childAt({0, 0});
  auto* t = label ? label->getComponent<eng::Text>() : nullptr;
  if (!t) return 0;
  try {
    return std::stoi(t->text);
  } catch (...) {
    return 0;
  }
}

// What touching this ball would do now, from what the screen shows.
void classify(Seenball& b, const std::string& tag, int n, int value, int score, bool rainbow) {
  const bool tutorial = tag == "tutorialcolorball" || tag == "tutorialgreyball";
  if (tutorial) n *= 2;
  if (tag == "killerball") {
    b.kind = rainbow ? Kind::Ignore : Kind::Deadly;
  } else if (tag == "colorball" || tag == "tutorialcolorball") {
    if (rainbow) {
      b.kind = Kind::Chase, b.utility = static_cast<float>(n);
    } else if (value + n >= 50) {
      b.kind = Kind::Deadly;
    } else if (value + n <= kColourCeiling) {
      b.kind = Kind::Chase;
      b.utility = static_cast<float>(n) * (value < kHighValue ? 1.5f : 1.0f);
    } else {
      b.kind = Kind::Avoid;
    }
  } else if (tag == "greyball" || tag == "tutorialgreyball") {
    if (rainbow) {
      b.kind = tag == "greyball" ? Kind::Chase : Kind::Ignore;
      b.utility = static_cast<float>(n);
    } else if (value - n <= 0) {
      b.kind = Kind::Deadly;
    } else if (value - n < kGreyFloor) {
      b.kind = Kind::Avoid;
    } else if (value >= kHighValue) {
      b.kind = Kind::Chase, b.utility = static_cast<float>(n) * 0.8f;
    }
  } else if (tag == "jelly") {
    b.kind = Kind::Chase, b.utility = std::min(200.0f, 10.0f + static_cast<float>(score));
  } else if (tag == "rainbowball") {
    b.kind = Kind::Chase, b.utility = 25;
  } else if (tag == "colorballwave") {
    b.kind = Kind::Chase, b.utility = 2;
  }
}

bool isBallTag(const std::string& t) {
  return t == "colorball" || t == "greyball" || t == "killerball" || t == "rainbowball" || t == "jelly" ||
         t == "colorballwave" || t == "tutorialcolorball" || t == "tutorialgreyball";
}

eng::Vec2 clampTo(eng::Vec2 p, eng::Vec2 bounds) {
  return {std::clamp(p.x, -bounds.x, bounds.x), std::clamp(p.y, -bounds.y, bounds.y)};
}

// What each noticed ball would do if touched now, with the bot's misreadings; balls it would
// ignore are left out.
std::vector<Seenball> judge(const std::vector<std::pair<eng::Object*, bool>>& noticed, int value, int score,
                            bool rainbow) {
  std::vector<Seenball> balls;
  for (const auto& [ball, misread] : noticed) {
    const eng::Object& o = *ball;
    Seenball b;
    b.id = o.instanceId();
    b.p = o.worldPosition().xy();
    b.r = colliderRadius(o);
    if (b.r <= 0) continue;
    if (auto* fb = o.getComponent<game::FallingBall>(); fb && fb->falling) b.fall = fb->fallSpeed;
    classify(b, o.tag(), labelNumber(o), value, score, rainbow);
    if (misread && (b.kind == Kind::Deadly || b.kind == Kind::Avoid)) {
      // A misread sum looks like a good catch; a misread killer simply goes unnoticed.
      const bool killer = o.tag() == "killerball";
      b.kind = killer ? Kind::Ignore : Kind::Chase;
      b.utility = killer ? 0.0f : static_cast<float>(labelNumber(o));
    }
    if (b.kind != Kind::Ignore) balls.push_back(b);
  }
  return balls;
}

eng::Vec2 whereAt(const Seenball& b, float t) { return eng::Vec2{b.p.x, b.p.y - b.fall * t}; }

struct Target {
  eng::Vec2 goal;
  const Seenball* ball = nullptr;  // null: nothing worth chasing, the goal is the waiting place
};

// The ball worth most per second of chasing, met where it will be when the bot gets there.
Target chooseTarget(const std::vector<Seenball>& balls, eng::Vec2 at, eng::Vec2 bounds, float maxSpeed) {
  std::optional<eng::Vec2> goal;
  float best = 0;
  const Seenball* chosen = nullptr;
  for (const Seenball& b : balls) {
    if (b.kind != Kind::Chase) continue;
    float t = 0;
    for (int i = 0; i < 3; ++i) t = (whereAt(b, t) - at).length() / maxSpeed;
    eng::Vec2 meet = whereAt(b, t);
    if (meet.y < -bounds.y || std::abs(meet.x) > bounds.x + b.r) continue;
    float worth = b.utility / (0.5f + t);
    if (worth > best) best = worth, goal = meet, chosen = &b;
  }
  if (!goal) goal = eng::Vec2{std::clamp(at.x, -bounds.x * 0.6f, bounds.x * 0.6f), kHomeY};
  return {*goal, chosen};
}

// Tries a handful of headings and speeds; keeps the one that gets closest to the goal without
// running into anything that would hurt within the look-ahead. World units per second.
eng::Vec2 safestVelocity(const std::vector<Seenball>& balls, const Target& target, eng::Vec2 at, float myR,
                         eng::Vec2 bounds, const Autoplay::Settings& settings) {
  std::vector<eng::Vec2> options{{0, 0}};
  for (int k = 0; k < 16; ++k) {
    float a = static_cast<float>(k) * 3.14159265f / 8;
    for (float f : {1.0f, 0.5f, 0.2f})
      options.push_back({std::cos(a) * settings.maxSpeed * f, std::sin(a) * settings.maxSpeed * f});
  }
  const Seenball* chosen = target.ball;
  eng::Vec2 bestVel{0, 0};
  float bestCost = 1e30f;
  const int samples = std::max(1, static_cast<int>(settings.lookAhead / kSampleSeconds));
  for (const eng::Vec2& vel : options) {
    float cost = 0;
    for (int k = 1; k <= samples; ++k) {
      const float t = static_cast<float>(k) * kSampleSeconds;
      const eng::Vec2 p = clampTo(at + vel * t, bounds);
      // Later samples count less: the bot can still change course.
      const float soon = 1.0f / (1.0f + 3.0f * t);
      for (const Seenball& b : balls) {
        if (b.kind != Kind::Deadly && b.kind != Kind::Avoid) continue;
        if (chosen && b.id == chosen->id) continue;
        const float gap = (p - whereAt(b, t)).length() - (myR + b.r);
        if (gap >= settings.margin) continue;
        const float weight = b.kind == Kind::Deadly ? 1000.0f : 4.0f;
        cost += weight * soon * (1.0f + settings.margin - gap);
      }
    }
    const float lead = 0.2f;
    const eng::Vec2 goalThen = chosen ? whereAt(*chosen, lead) : target.goal;
    cost += (clampTo(at + vel * lead, bounds) - goalThen).length();
    if (cost < bestCost) bestCost = cost, bestVel = vel;
  }
  return bestVel;
}

}  // namespace

nlohmann::json Autoplay::resultJson() const {
  return {{"score", score_},
          {"lifeSeconds", lifeSeconds_},
          {"finished", finished_},
          {"endedBy", endedBy_.empty() ? nlohmann::json() : nlohmann::json(endedBy_)},
          {"jellyPoints", jellyPoints_}};
}

void Autoplay::press(eng::Vec2 p) {
  eng::Input::get().feedPress(p);
  finger_ = p;
  holding_ = true;
}

void Autoplay::release() {
  if (holding_) eng::Input::get().feedRelease();
  holding_ = false;
}

void Autoplay::beforeFrame(eng::Engine& engine) {
  if (finished_) return;
  if (!seeded_) {
    seeded_ = true;
    slips_.seed(eng::Random::global().seedValue() ^ 0x5eedb07ULL);
  }
  auto* ballMovement = engine.findFirst<game::MainBallMovement>(false);
  if (ballMovement && !ballMovement->object()->isDestroyed()) {
    playFrame(engine);
  } else if (lifeEnded_) {
    // The play scene went away after the life ended (given up, or the menu came back).
    finished_ = true;
  } else {
    menuFrame(engine);
  }
}

void Autoplay::menuFrame(eng::Engine& engine) {
  inPlay_ = false;
  eng::Object* play = engine.find("playButton");
  if (!play || !play->activeInHierarchy()) return;
  // A short look at the menu, then a tap on the button; tapped again if the menu is still there.
  ++menuFrames_;
  if (menuFrames_ % 60 == 30) {
    eng::Vec3 s = eng::Camera::main().worldToScreen(play->worldPosition());
    press({s.x, s.y});
  } else if (menuFrames_ % 60 == 31) {
    release();
  }
}

void Autoplay::playFrame(eng::Engine& engine) {
  auto* ballMovement = engine.findFirst<game::MainBallMovement>(false);
  game::GameManager* gm = game::GameManager::Instance();
  if (!gm) return;
  if (!followLife(engine, *ballMovement, *gm)) return;
  eng::Object& me = ballMovement->obj();
  if (!me.activeInHierarchy() || gm->paused) return;

  eng::Vec2 bounds{2.8125f, 5.0f};
  if (auto* playScreen = engine.findFirst<game::PlaySceneManager>(true))
    if (playScreen->screenBounds.x > 0) bounds = {playScreen->screenBounds.x, playScreen->screenBounds.y};

  const eng::Vec2 at = me.worldPosition().xy();
  const float myR = colliderRadius(me);
  const int value = ballMovement->getMainBallNum();
  const std::vector<Seenball> balls = judge(notice(engine, me), value, ballMovement->score, gm->rainbowEnabled);

  if (!holding_) {
    press(kGrip);
    return;
  }
  const Target target = chooseTarget(balls, at, bounds, settings_.maxSpeed);
  moveFinger(engine, safestVelocity(balls, target, at, myR, bounds, settings_));
}

bool Autoplay::followLife(eng::Engine& engine, game::MainBallMovement& ballMovement, game::GameManager& gm) {
  if (!inPlay_) {
    inPlay_ = true;
    playStart_ = engine.time;
    seen_.clear();
    release();
  }
  // The spawner marks its jelly hit in the frame the main ball eats it, when the score doubles; a
  // coloured ball eaten in that very frame counts with the jelly.
  auto* spawner = engine.findFirst<game::FallingBallSpawner>(true);
  const bool jellyHit = spawner && spawner->jellyHit;
  if (!lifeEnded_ && jellyHit && !jellyWasHit_) jellyPoints_ += std::max(0, ballMovement.score - score_);
  jellyWasHit_ = jellyHit;
  if (!lifeEnded_ && ballMovement.tmp != 0) {
    lifeEnded_ = true;
    lifeSeconds_ = engine.time - playStart_;
    score_ = ballMovement.score;
    if (eng::Object* fatal = ballMovement.lastContactedBall.get()) endedBy_ = fatal->tag();
    release();
  }
  if (lifeEnded_) {
    if (gm.gameOver) finished_ = true;
    return false;
  }
  score_ = ballMovement.score;
  lifeSeconds_ = engine.time - playStart_;
  return true;
}

std::vector<std::pair<eng::Object*, bool>> Autoplay::notice(eng::Engine& engine, const eng::Object& me) {
  const double now = engine.time;
  std::vector<std::pair<eng::Object*, bool>> noticed;
  std::map<int, Seen> stillSeen;
  for (auto* col : engine.findAll<eng::CircleCollider2D>(true)) {
    eng::Object& o = col->obj();
    if (&o == &me || !isBallTag(o.tag())) continue;
    const int id = o.instanceId();
    auto it = seen_.find(id);
    Seen s;
    if (it != seen_.end()) {
      s = it->second;
    } else {
      s.firstSeen = now;
      const float share = o.tag() == "killerball" ? settings_.misreadKillers : settings_.misreadSums;
      s.misread = eng::Random::unitFrom(slips_()) < share;
    }
    stillSeen[id] = s;
    // A beginner notices a ball a moment after it shows up.
    if (now - s.firstSeen < settings_.reactionSeconds) continue;
    noticed.emplace_back(&o, s.misread);
  }
  seen_ = std::move(stillSeen);
  return noticed;
}

void Autoplay::moveFinger(eng::Engine& engine, eng::Vec2 velocity) {
  const float dt = kFrameSeconds * engine.timeScale;
  const eng::Vec2 next = finger_ + velocity * (dt * kPixelsPerUnit);
  if (next.x < kFingerInset || next.x > eng::kReferenceWidth - kFingerInset || next.y < kFingerInset ||
      next.y > eng::kReferenceHeight - kFingerInset) {
    release();  // grips again mid-screen on the next frame
    return;
  }
  eng::Input::get().feedMove(next);
  finger_ = next;
}

}  // namespace app
