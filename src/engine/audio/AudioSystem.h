#pragma once
// Mirrors every AudioSource to SDL_mixer once per frame, just before drawing.
// The AudioSource's own state (playing, paused, volume) is the truth; this module only follows it
// and never writes it, so a silent run (headless, or no device) keeps exactly the same state.
//
// A source's main clip plays on one mixer channel; one-shots each take a free channel and overlap.
// A source whose object is hidden (or which is disabled) has its main channel paused until it shows
// again, and its one-shots cut, as a destroyed source has all its channels stopped.
// A clip is loaded once by name and kept until the module goes away. Long music (an Ogg file of
// 128 KB or more) streams from its file instead of being decoded into memory; there is one music
// stream, held by the first source to play such a clip until it stops, and a second long clip
// meanwhile is decoded and plays on a channel like any other.
#include <memory>
#include <string>

#include "engine/core/Engine.h"

namespace eng {

class AudioSource;

class AudioSystem : public System {
 public:
  // openDevice false (headless): never touches SDL. True: opens the default device at 44.1 kHz
  // stereo, after the first frame has been drawn (or when silent() is first asked), so that probing
  // for a device never holds the first frame back; what sources ask for meanwhile waits for it. If
  // the device cannot be opened, logs one line and runs silently.
  explicit AudioSystem(bool openDevice = true);
  ~AudioSystem() override;
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  void beforeDraw() override;
  void objectDestroyed(Object* o) override;

  // Opens the device first if it was still to be opened.
  bool silent() const;
  // The mixer channel a source's main clip plays on, or -1 (silent, stopped, ended, never played,
  // or streamed).
  int channelOf(const AudioSource& s) const;
  // The source's main clip plays on the music stream.
  bool streaming(const AudioSource& s) const;
  int oneShotsPlayed() const;  // one-shots handed to the mixer since construction
  int clipsLoaded() const;     // distinct clips loaded (loaded or failed)

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace eng
