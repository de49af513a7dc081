#pragma once
// The output device's side of the AudioSystem, behind which SDL_mixer sits (in the media module,
// so that a headless run never loads it). Made only once a device is open; the AudioSystem keeps
// the silent path itself.
#include <memory>

namespace eng {

class AudioSource;
class ComponentSet;
class Object;

class AudioMixer {
 public:
  virtual ~AudioMixer() = default;
  // Follows every registered source (shown or hidden) for this frame.
  virtual void syncAll(const ComponentSet& sources) = 0;
  virtual void objectDestroyed(Object* o) = 0;
  virtual int channelOf(const AudioSource& s) const = 0;
  virtual bool streaming(const AudioSource& s) const = 0;
  virtual int oneShotsPlayed() const = 0;
  virtual int clipsLoaded() const = 0;
};

// SDL_mixer on the default device at 44.1 kHz stereo; null when no device could be opened.
std::unique_ptr<AudioMixer> openSdlMixer();

}  // namespace eng
