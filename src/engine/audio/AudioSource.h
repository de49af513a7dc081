#pragma once
// Audio clips are named files under assets/audio ("vorax1" -> vorax1.ogg). An AudioSource keeps its
// state exactly (playing, paused, volume) whether or not a device plays it; the audio module mirrors
// it to SDL_mixer when one is open.
#include <string>
#include <vector>

#include "engine/core/Component.h"

namespace eng {

class AudioSource : public Component {
 public:
  const char* typeName() const override { return "AudioSource"; }
  std::string clip;
  float volume = 1.0f;
  bool loop = false;
  bool playOnAwake = false;

  void play() { playing_ = true; paused_ = false; ++playCount_; restart_ = true; }
  void pause() { if (playing_) paused_ = true; }
  void unPause() { paused_ = false; }
  void stop() { playing_ = false; paused_ = false; }
  bool isPlaying() const { return playing_ && !paused_; }
  bool isPaused() const { return playing_ && paused_; }
  int playCount() const { return playCount_; }
  // Overlapping one-shots: each plays to its end at volume * scale, independent of play/stop.
  void playOneShot(const std::string& c, float volumeScale = 1.0f) { oneShots_.push_back({c, volumeScale}); ++oneShotCount_; history_.push_back(c); }
  int oneShotCount() const { return oneShotCount_; }
  const std::vector<std::string>& oneShotHistory() const { return history_; }

  struct OneShot { std::string clip; float scale; };
  // Taken by the audio module each frame.
  std::vector<OneShot> takeOneShots() { auto o = std::move(oneShots_); oneShots_.clear(); return o; }
  // The same into the caller's buffer, which this source keeps in exchange (neither side
  // allocates once both have room).
  void takeOneShotsInto(std::vector<OneShot>& out) { out.clear(); out.swap(oneShots_); }
  void dropOneShots() { oneShots_.clear(); }
  bool takeRestart() { bool r = restart_; restart_ = false; return r; }
  int channel = -1;  // the audio module's mixer channel for the looping/main clip

  void awake() override { if (playOnAwake) play(); }
  void reflect(Reflector& r) override {
    r.field("volume", volume);
    r.field("clip", clip);
    r.readonly("playing", [this] { return Json(isPlaying()); });
    r.readonly("paused", [this] { return Json(isPaused()); });
  }

 private:
  bool playing_ = false, paused_ = false, restart_ = false;
  int playCount_ = 0, oneShotCount_ = 0;
  std::vector<OneShot> oneShots_;
  std::vector<std::string> history_;
};

}  // namespace eng
