#pragma once
// Audio clips are named files under assets/audio ("vorax1" -> vorax1.ogg). An AudioSource keeps its
// state exactly (playing, paused, volume) whether or not a device plays it; the audio module mirrors
// it to SDL_mixer when one is open.
#include <map>
#include <string>
#include <string_view>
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
  void playOneShot(const std::string& c, float volumeScale = 1.0f) {
    oneShots_.push_back({c, volumeScale});
    ++oneShotCount_;
    // A long session plays thousands: only the latest are kept, and a count per clip.
    if (history_.size() >= kHistory) history_.erase(history_.begin());
    history_.push_back(c);
    if (auto it = perClip_.find(c); it != perClip_.end())
      ++it->second;
    else
      perClip_.emplace(c, 1);
  }
  int oneShotCount() const { return oneShotCount_; }
  static constexpr size_t kHistory = 64;
  // The latest kHistory one-shots, oldest first.
  const std::vector<std::string>& oneShotHistory() const { return history_; }
  int oneShotsOf(std::string_view c) const {
    auto it = perClip_.find(c);
    return it == perClip_.end() ? 0 : it->second;
  }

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
  std::map<std::string, int, std::less<>> perClip_;
};

}  // namespace eng
