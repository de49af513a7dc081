#pragma once
// The tween module: runs every tween of Tween.h once per frame, after routines and delayed calls.
//
// Register it with the engine (engine.addSystem(&module)). Tween's functions reach the live module
// (the latest one constructed and not yet destroyed); with none alive they do nothing and return 0.
//
// Rules every tween follows:
//   - Time: game seconds (the frame step), or real seconds with ignoreTimeScale. The delay counts
//     the same clock; time left over when the delay ends goes into the first run.
//   - A tween started before the tween phase takes its first step in the same frame; one started
//     from a tween callback waits for the next frame.
//   - Ends are exact: scaleTo ends at its target, scaleFrom at the scale the object had, rotateBy at
//     the start plus the degrees, valueTo at `to`, a shake back where it started (plus whatever
//     moved the object meanwhile).
//   - Loop restarts each run from its start; PingPong runs back and forth. The frame that ends a
//     run shows that run's exact end; time left over counts in the next run. onComplete runs at
//     the end of every run (after the end value is in place); a tween with LoopType::None is over
//     before its onComplete runs, so the callback may start a new one on the same object.
//   - Scale tweens do not fight: when one begins (at once, or when its delay is over), any other
//     running scale tween on the object stops. A scaleFrom takes over when called, as it sets the
//     scale at once.
//   - A shake shows at least one frame of motion, however short its time: its amplitude falls from
//     `amount` to 0 over the time, and it settles on the first frame that begins with the time up.
//     Its offsets are drawn from the game's one random engine.
//   - A tween lapses, without onComplete, when its object is destroyed; hiding does not stop it.
//
// Forbidden: deleting the module while it runs its tweens.
#include <memory>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/time/Tween.h"

namespace eng {

class TweenModule : public System {
 public:
  TweenModule();
  // Removes itself from the live engine's systems, so a module may die before its engine.
  ~TweenModule() override;
  TweenModule(const TweenModule&) = delete;
  TweenModule& operator=(const TweenModule&) = delete;

  static TweenModule* live();

  void afterUpdate(float dt, float unscaledDt) override;
  void objectDestroyed(Object* o) override;

  // Tweens that have not ended or been stopped (delayed ones included).
  size_t count() const;

 private:
  friend class Tween;
  struct Track;

  TweenId add(std::unique_ptr<Track> t);
  void begin(Track& t);
  void advance(Track& t, double dt);
  void apply(Track& t, double progress);
  void endRun(Track& t);
  void stopScaleTweensOn(const Object* o, const Track* except);
  Track* find(TweenId id);

  // A cleared track from the spares, or a new one.
  std::unique_ptr<Track> newTrack();

  std::vector<std::unique_ptr<Track>> tracks_;
  // Tracks of ended tweens, cleared and kept (at most kSpareTracks) for the next ones: effects
  // start tweens all through play.
  static constexpr size_t kSpareTracks = 64;
  std::vector<std::unique_ptr<Track>> spare_;
  TweenId lastId_ = 0;
};

}  // namespace eng
