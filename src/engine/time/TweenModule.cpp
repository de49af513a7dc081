#include "engine/time/TweenModule.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Object.h"
#include "engine/core/Random.h"

namespace eng {

namespace {
TweenModule* g_live = nullptr;
constexpr double kEps = 1e-9;
// A looping tween shorter than a frame still ends each run at most this often per frame.
constexpr int kMaxRunsPerFrame = 64;

enum class Kind { Scale, Shake, Rotate, Value };

float mix(float a, float b, float e) { return e == 1.0f ? b : (e == 0.0f ? a : a + (b - a) * e); }
}  // namespace

struct TweenModule::Track {
  TweenId id = 0;
  Kind kind = Kind::Value;
  bool bound = false;  // has an object, so it lapses with it
  Ref<Object> object;
  TweenParams p;
  std::function<void(float)> onUpdate;
  bool scaleFromStart = false;  // scaleTo captures its start when it begins
  bool started = false;
  bool dead = false;
  bool forward = true;  // PingPong direction of the current run
  double delayLeft = 0;
  double elapsed = 0;
  // Scale: from -> to (x, y). Value: from.x -> to.x.
  Vec2 from, to;
  // Rotate: start + by.
  Vec3 start, by;
  // Shake: where the object rests, what the shake last wrote, and the offset it added.
  Vec3 rest, lastWritten, lastOffset;
  Vec2 amount;
};

TweenModule::TweenModule() { g_live = this; }

TweenModule::~TweenModule() {
  if (Engine* e = Engine::current()) e->removeSystem(this);
  if (g_live == this) g_live = nullptr;
}

TweenModule* TweenModule::live() { return g_live; }

size_t TweenModule::count() const {
  return static_cast<size_t>(std::count_if(tracks_.begin(), tracks_.end(), [](auto& t) { return !t->dead; }));
}

TweenModule::Track* TweenModule::find(TweenId id) {
  for (auto& t : tracks_)
    if (t->id == id && !t->dead) return t.get();
  return nullptr;
}

TweenId TweenModule::add(std::unique_ptr<Track> t) {
  t->id = ++lastId_;
  t->delayLeft = std::max(0.0f, t->p.delay);
  TweenId id = t->id;
  Track& ref = *t;
  tracks_.push_back(std::move(t));
  if (ref.delayLeft <= kEps) begin(ref);
  return id;
}

void TweenModule::stopScaleTweensOn(const Object* o, const Track* except) {
  for (auto& t : tracks_)
    if (t.get() != except && t->started && !t->dead && t->kind == Kind::Scale && t->object.get() == o)
      t->dead = true;
}

void TweenModule::begin(Track& t) {
  t.started = true;
  Object* o = t.object.get();
  if (t.bound && !o) {
    t.dead = true;
    return;
  }
  switch (t.kind) {
    case Kind::Scale:
      stopScaleTweensOn(o, &t);
      if (t.scaleFromStart) t.from = {o->localScale.x, o->localScale.y};
      break;
    case Kind::Rotate: t.start = o->localEuler; break;
    case Kind::Shake:
      t.rest = t.lastWritten = o->localPosition;
      t.lastOffset = {};
      break;
    case Kind::Value: break;
  }
}

// Puts the value for this run's progress (0..1, before easing) in place.
void TweenModule::apply(Track& t, double progress) {
  float k = static_cast<float>(std::clamp(progress, 0.0, 1.0));
  if (!t.forward) k = 1.0f - k;
  float e = evaluate(t.p.ease, k);
  Object* o = t.object.get();
  switch (t.kind) {
    case Kind::Scale:
      o->localScale.x = mix(t.from.x, t.to.x, e);
      o->localScale.y = mix(t.from.y, t.to.y, e);
      break;
    case Kind::Rotate: o->localEuler = t.start + t.by * e; break;
    case Kind::Value:
      if (t.onUpdate) t.onUpdate(mix(t.from.x, t.to.x, e));
      break;
    case Kind::Shake: {
      // Keep any motion made by others since the last frame; only our own offset is replaced.
      if (!(o->localPosition == t.lastWritten)) t.rest = o->localPosition - t.lastOffset;
      Vec3 off;
      if (k < 1.0f) {
        float a = 1.0f - k;
        Random& rng = Random::global();
        off = {rng.range(-t.amount.x, t.amount.x) * a, rng.range(-t.amount.y, t.amount.y) * a, 0};
      }
      o->localPosition = (off == Vec3{}) ? t.rest : t.rest + off;
      t.lastWritten = o->localPosition;
      t.lastOffset = off;
      break;
    }
  }
}

// The end of one run: exact end value, then the callback; a looping tween goes on.
void TweenModule::endRun(Track& t) {
  if (t.kind == Kind::Shake) t.forward = true;  // a shake has no way back: it just settles
  apply(t, 1.0);
  if (t.p.loop == LoopType::None) t.dead = true;
  else if (t.p.loop == LoopType::PingPong && t.kind != Kind::Shake) t.forward = !t.forward;
  if (t.p.onComplete) {
    auto cb = t.p.onComplete;  // the callback may stop this tween
    cb();
  }
}

void TweenModule::advance(Track& t, double dt) {
  if (t.bound) {
    Object* o = t.object.get();
    if (!o || o->isDestroyed()) {
      t.dead = true;
      return;
    }
  }
  if (!t.started) {
    t.delayLeft -= dt;
    if (t.delayLeft > kEps) return;
    dt = std::max(0.0, -t.delayLeft);
    begin(t);
    if (t.dead) return;
  }
  const double time = t.p.time;

  if (t.kind == Kind::Shake) {
    // Progress at the start of the frame sets the amplitude, so even a brief shake is seen.
    if (time <= 0 || t.elapsed + kEps >= time) {
      endRun(t);
      t.elapsed = 0;
      return;
    }
    apply(t, t.elapsed / time);
    t.elapsed += dt;
    return;
  }

  t.elapsed += dt;
  if (time > 0 && t.elapsed + kEps < time) {
    apply(t, t.elapsed / time);
    return;
  }
  int runs = 0;
  do {
    endRun(t);
    if (t.dead) return;
    t.elapsed = time > 0 ? t.elapsed - time : 0;
  } while (time > 0 && t.elapsed + kEps >= time && ++runs < kMaxRunsPerFrame);
  // The frame that ends a run shows its exact end; the time left over counts in the next run.
  if (time > 0) t.elapsed = std::clamp(t.elapsed, 0.0, time);
}

void TweenModule::afterUpdate(float dt, float unscaledDt) {
  // Tweens added by callbacks during this pass wait for the next frame.
  size_t n = tracks_.size();
  for (size_t i = 0; i < n; ++i) {
    Track* t = tracks_[i].get();
    if (t->dead) continue;
    advance(*t, t->p.ignoreTimeScale ? unscaledDt : dt);
  }
  size_t kept = 0;
  for (size_t i = 0; i < tracks_.size(); ++i) {
    std::unique_ptr<Track>& t = tracks_[i];
    if (!t->dead) {
      if (kept != i) tracks_[kept] = std::move(t);
      ++kept;
      continue;
    }
    // Its callbacks and handles are let go now, as when it was freed.
    *t = Track{};
    if (spare_.size() < kSpareTracks) {
      spare_.reserve(kSpareTracks);
      spare_.push_back(std::move(t));
    } else {
      t.reset();
    }
  }
  tracks_.erase(tracks_.begin() + static_cast<std::ptrdiff_t>(kept), tracks_.end());
}

std::unique_ptr<TweenModule::Track> TweenModule::newTrack() {
  if (spare_.empty()) return std::make_unique<Track>();
  std::unique_ptr<Track> t = std::move(spare_.back());
  spare_.pop_back();
  return t;
}

void TweenModule::objectDestroyed(Object* o) {
  for (auto& t : tracks_)
    if (t->bound && t->object.get() == o) t->dead = true;
}

// ---------------------------------------------------------------- Tween's static face

namespace {
bool usableTarget(Object* o) { return TweenModule::live() && o && !o->isDestroyed(); }
}  // namespace

TweenId Tween::scaleTo(Object* o, Vec2 target, TweenParams p) {
  if (!usableTarget(o)) return 0;
  auto t = TweenModule::live()->newTrack();
  t->kind = Kind::Scale;
  t->bound = true;
  t->object = o->ref();
  t->p = std::move(p);
  t->scaleFromStart = true;
  t->to = target;
  return TweenModule::live()->add(std::move(t));
}

TweenId Tween::scaleFrom(Object* o, Vec2 from, TweenParams p) {
  if (!usableTarget(o)) return 0;
  TweenModule* m = TweenModule::live();
  // It sets the scale now, so whatever scale tween ran before is over now too.
  m->stopScaleTweensOn(o, nullptr);
  auto t = m->newTrack();
  t->kind = Kind::Scale;
  t->bound = true;
  t->object = o->ref();
  t->p = std::move(p);
  t->from = from;
  t->to = {o->localScale.x, o->localScale.y};
  o->localScale.x = from.x;
  o->localScale.y = from.y;
  return m->add(std::move(t));
}

TweenId Tween::shakePosition(Object* o, Vec2 amount, TweenParams p) {
  if (!usableTarget(o)) return 0;
  auto t = TweenModule::live()->newTrack();
  t->kind = Kind::Shake;
  t->bound = true;
  t->object = o->ref();
  t->p = std::move(p);
  t->amount = {std::fabs(amount.x), std::fabs(amount.y)};
  return TweenModule::live()->add(std::move(t));
}

TweenId Tween::rotateBy(Object* o, Vec3 degrees, TweenParams p) {
  if (!usableTarget(o)) return 0;
  auto t = TweenModule::live()->newTrack();
  t->kind = Kind::Rotate;
  t->bound = true;
  t->object = o->ref();
  t->p = std::move(p);
  t->by = degrees;
  return TweenModule::live()->add(std::move(t));
}

TweenId Tween::valueTo(Object* o, float from, float to, std::function<void(float)> onUpdate, TweenParams p) {
  TweenModule* m = TweenModule::live();
  if (!m || (o && o->isDestroyed())) return 0;
  auto t = m->newTrack();
  t->kind = Kind::Value;
  t->bound = o != nullptr;  // without an object it runs until it ends or is stopped
  if (o) t->object = o->ref();
  t->p = std::move(p);
  t->onUpdate = std::move(onUpdate);
  t->from = {from, 0};
  t->to = {to, 0};
  return m->add(std::move(t));
}

void Tween::stopAll(Object* o) {
  TweenModule* m = TweenModule::live();
  if (!m || !o) return;
  for (auto& t : m->tracks_)
    if (t->bound && t->object.get() == o) t->dead = true;
}

void Tween::stop(TweenId id) {
  TweenModule* m = TweenModule::live();
  if (!m) return;
  if (auto* t = m->find(id)) t->dead = true;
}

int Tween::countOn(const Object* o) {
  TweenModule* m = TweenModule::live();
  if (!m || !o) return 0;
  int n = 0;
  for (auto& t : m->tracks_)
    if (!t->dead && t->bound && t->object.get() == o) ++n;
  return n;
}

bool Tween::isRunning(TweenId id) {
  TweenModule* m = TweenModule::live();
  return m && m->find(id) != nullptr;
}

}  // namespace eng
