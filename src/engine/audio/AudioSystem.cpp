#include "engine/audio/AudioSystem.h"

#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/platform/Media.h"
#include "engine/platform/TerminalNoise.h"

namespace eng {

struct AudioSystem::Impl {
  bool wantDevice = false;  // a device is to be opened (not a headless run)
  bool tried = false;       // and the attempt has been made
  int framesWaited = 0;
  std::unique_ptr<AudioMixer> mixer;  // null: silent
  void openDevice();
};

AudioSystem::AudioSystem(bool openDevice) : impl_(std::make_unique<Impl>()) { impl_->wantDevice = openDevice; }

void AudioSystem::Impl::openDevice() {
  if (!wantDevice || tried) return;
  tried = true;
  if (const media::Backends* b = media::get(); b && b->openMixer) mixer = b->openMixer();
  if (mixer) return;
  Log::warning("Audio: no device could be opened; playing silently");
  noise::sayOnce("No sound device: playing without sound");
}

AudioSystem::~AudioSystem() = default;

void AudioSystem::beforeDraw() {
  Engine* e = Engine::current();
  if (!e) return;
  // Every source, shown or hidden: a hidden one must have its channel paused, and requests made
  // while it is hidden must not pile up.
  const ComponentSet& sources = e->componentSet(kind::kAudioSource, ComponentSet::When::Registered);
  if (impl_->wantDevice && !impl_->tried) {
    // The first frame is drawn before the device is opened (probing for one can take a tenth of a
    // second); what was asked for meanwhile waits for it, and is heard a frame late.
    if (impl_->framesWaited++ == 0) return;
    impl_->openDevice();
  }
  if (!impl_->mixer) {
    // Nothing is heard, but requests must not pile up for the day a device appears.
    for (Component* c : sources) {
      auto* s = static_cast<AudioSource*>(c);
      s->takeRestart();
      s->dropOneShots();
    }
    return;
  }
  impl_->mixer->syncAll(sources);
}

void AudioSystem::objectDestroyed(Object* o) {
  if (!impl_->mixer || !o) return;
  impl_->mixer->objectDestroyed(o);
}

bool AudioSystem::silent() const {
  impl_->openDevice();  // asked before the first frames: opened now
  return !impl_->mixer;
}

int AudioSystem::channelOf(const AudioSource& s) const { return impl_->mixer ? impl_->mixer->channelOf(s) : -1; }

bool AudioSystem::streaming(const AudioSource& s) const { return impl_->mixer && impl_->mixer->streaming(s); }

int AudioSystem::oneShotsPlayed() const { return impl_->mixer ? impl_->mixer->oneShotsPlayed() : 0; }

int AudioSystem::clipsLoaded() const { return impl_->mixer ? impl_->mixer->clipsLoaded() : 0; }

}  // namespace eng
