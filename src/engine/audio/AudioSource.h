#pragma once
// Audio clips are named files under assets/audio ("vorax1" -> vorax1.ogg). An AudioSource keeps its
// state exactly (playing, paused, volume) whether or not a device plays it; the audio module mirrors
// it to SDL_mixer when one is open.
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
    // Room for all of it at the first one-shot, so that a later one never grows the lists mid-frame.
    if (history_.capacity() < kHistory) {
      history_.reserve(kHistory);
      perClip_.reserve(kClipRoom);
      oneShots_.reserve(kClipRoom);
    }
    if (history_.size() >= kHistory) history_.erase(history_.begin());
    history_.push_back(c);
    if (const size_t i = indexOf(c); i < perClip_.size())
      ++perClip_[i].count;
    else
      perClip_.push_back({c, 1});
  }
  int oneShotCount() const { return oneShotCount_; }
  static constexpr size_t kHistory = 64;
  // The latest kHistory one-shots, oldest first.
  const std::vector<std::string>& oneShotHistory() const { return history_; }
  int oneShotsOf(std::string_view c) const {
    const size_t i = indexOf(c);
    return i < perClip_.size() ? perClip_[i].count : 0;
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
  // A source plays a handful of clips: a short list, searched in order.
  struct ClipCount {
    std::string clip;
    int count = 0;
  };
  static constexpr size_t kClipRoom = 8;
  std::vector<ClipCount> perClip_;
  size_t indexOf(std::string_view c) const {
    size_t i = 0;
    while (i < perClip_.size() && perClip_[i].clip != c) ++i;
    return i;
  }
};

}  // namespace eng
