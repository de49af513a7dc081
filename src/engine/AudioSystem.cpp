/*
 * Plays what AudioSource components ask for through SDL_mixer channels. Each frame beforeDraw()
 * drops sources that have died, then sync() turns each remaining source's state into mixer calls:
 * restart, stop or loop, pause and volume, then its queued one-shots. Two tables have to agree:
 * tracks holds the channel of a source's main clip, and owners holds, per channel, who started the
 * last sound there. Without an open device the requests are still taken from the sources, but
 * thrown away.
 */
#include "engine/AudioSystem.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <vector>

#include "engine/Assets.h"
#include "engine/AudioSource.h"
#include "engine/Log.h"

namespace eng {

namespace {
constexpr int kFirstChannels = 32;
constexpr int kMaxChannels = 64;  // one-shots beyond this many at once are dropped

int mixVolume(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME)); }
}  // namespace

struct AudioSystem::Impl {
  struct Track {
    // Tells whether the source still exists; the map key is a bare pointer that must not be
    // followed once this is empty.
    Ref<Component> ref;
    int channel = -1;
    bool mixPaused = false;
    // Last value sent to the mixer. -1 matches no real volume, so the first sync after a start
    // sends one.
    int volume = -1;
  };
  struct Owner {
    const AudioSource* source = nullptr;
    bool oneShot = false;
  };

  bool open = false;
  std::map<std::string, Mix_Chunk*> clips;  // null: failed to load (logged once)
  std::unordered_map<const AudioSource*, Track> tracks;
  std::vector<Owner> owners;  // by mixer channel: who started what last plays there
  int oneShots = 0;

  Mix_Chunk* clip(const std::string& name) {
    auto it = clips.find(name);
    if (it != clips.end()) return it->second;
    std::string path = Assets::audio(name);
    Mix_Chunk* c = Mix_LoadWAV(path.c_str());
    if (!c) Log::warning("Audio: cannot load clip '" + name + "' from " + path + ": " + Mix_GetError());
    // A failed load is stored as null too, so a missing file is neither retried nor logged again.
    clips[name] = c;
    return c;
  }

  // Plays on a free channel, growing the channel count up to the limit. -1 when none is free.
  int play(Mix_Chunk* c, int loops) {
    int ch = Mix_PlayChannel(-1, c, loops);
    // owners has one entry per mixer channel, so its size is the channel count and both grow
    // together: 32, 48, then 64.
    if (ch < 0 && static_cast<int>(owners.size()) < kMaxChannels) {
      int n = std::min(kMaxChannels, static_cast<int>(owners.size()) + 16);
      Mix_AllocateChannels(n);
      owners.resize(n);
      ch = Mix_PlayChannel(-1, c, loops);
    }
    return ch;
  }

  // A source can hold a main clip and one-shots at once, so the kind must match as well as the
  // pointer.
  bool owns(const AudioSource* s, int ch, bool oneShot) const {
    return ch >= 0 && ch < static_cast<int>(owners.size()) && owners[ch].source == s && owners[ch].oneShot == oneShot;
  }

  void haltOneShots(const AudioSource* s) {
    for (int ch = 0; ch < static_cast<int>(owners.size()); ++ch)
      if (owners[ch].source == s && owners[ch].oneShot) {
        Mix_HaltChannel(ch);
        owners[ch] = {};
      }
  }

  // Uses the pointer only as a key, so it also works for a source that is already freed.
  void release(const AudioSource* s) {
    for (int ch = 0; ch < static_cast<int>(owners.size()); ++ch)
      if (owners[ch].source == s) {
        Mix_HaltChannel(ch);
        owners[ch] = {};
      }
    tracks.erase(s);
  }

  void startMain(AudioSource& s, Track& t) {
    if (owns(&s, t.channel, false)) {
      Mix_HaltChannel(t.channel);
      owners[t.channel] = {};
    }
    // Cleared before the early returns, so an empty clip, a failed load or a full mixer leaves the
    // source with no channel.
    t.channel = -1;
    t.mixPaused = false;
    t.volume = -1;
    if (s.clip.empty()) return;
    Mix_Chunk* c = clip(s.clip);
    if (!c) return;
    int ch = play(c, s.loop ? -1 : 0);
    if (ch < 0) return;
    owners[ch] = {&s, false};
    t.channel = ch;
  }

  void sync(AudioSource& s) {
    auto [it, fresh] = tracks.try_emplace(&s);
    Track& t = it->second;
    if (fresh) t.ref = s.ref();
    bool live = s.isActiveAndEnabled();

    // A restart on a hidden source starts the clip here and pauses it further down in the same
    // call.
    if (s.takeRestart()) startMain(s, t);
    // Another sound took the channel after our clip ended there.
    if (t.channel >= 0 && !owns(&s, t.channel, false)) t.channel = -1;

    if (t.channel >= 0) {
      int ch = t.channel;
      if (!s.isPlaying() && !s.isPaused()) {
        Mix_HaltChannel(ch);
        owners[ch] = {};
        t.channel = -1;
      } else if (!Mix_Playing(ch)) {
        // The clip ran to its end. A source switched to looping after it started keeps sounding.
        owners[ch] = {};
        t.channel = -1;
        if (s.loop && s.isPlaying() && live) startMain(s, t);
      }
    }
    if (t.channel >= 0) {
      int ch = t.channel;
      bool wantPaused = s.isPaused() || !live;
      if (wantPaused != t.mixPaused) {
        if (wantPaused)
          Mix_Pause(ch);
        else
          Mix_Resume(ch);
        t.mixPaused = wantPaused;
      }
      int v = mixVolume(s.volume);
      if (v != t.volume) {
        Mix_Volume(ch, v);
        t.volume = v;
      }
    }

    s.channel = t.channel;
    // Taken even when the source is hidden, so shots queued meanwhile are dropped and not played
    // on its return.
    auto shots = s.takeOneShots();
    if (!live) {
      haltOneShots(&s);
      return;
    }
    for (auto& shot : shots) {
      Mix_Chunk* c = clip(shot.clip);
      if (!c) continue;
      int ch = play(c, 0);
      if (ch < 0) continue;
      owners[ch] = {&s, true};
      // A channel keeps the volume of its previous sound, so each shot sets its own: volume 0.5
      // with scale 0.5 gives 32, fixed until the shot ends.
      Mix_Volume(ch, mixVolume(s.volume * shot.scale));
      ++oneShots;
    }
  }
};

AudioSystem::AudioSystem(bool openDevice) : impl_(std::make_unique<Impl>()) {
  if (!openDevice) return;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    Mix_Init(MIX_INIT_OGG);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) == 0) {
      impl_->open = true;
      Mix_AllocateChannels(kFirstChannels);
      impl_->owners.resize(kFirstChannels);
      return;
    }
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  Log::warning("Audio: no device could be opened; playing silently");
}

AudioSystem::~AudioSystem() {
  if (!impl_->open) return;
  Mix_HaltChannel(-1);
  for (auto& [name, c] : impl_->clips)
    if (c) Mix_FreeChunk(c);
  Mix_CloseAudio();
  Mix_Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioSystem::beforeDraw() {
  Engine* e = Engine::current();
  if (!e) return;
  if (!impl_->open) {
    // Nothing is heard, but requests must not pile up for the day a device appears.
    for (Component* c : e->components())
      if (auto* s = dynamic_cast<AudioSource*>(c)) {
        s->takeRestart();
        s->takeOneShots();
      }
    return;
  }
  // Sources that went away without a destruction notice (freed with their scene root).
  for (auto it = impl_->tracks.begin(); it != impl_->tracks.end();) {
    if (!it->second.ref) {
      const AudioSource* gone = it->first;
      // Step past the entry first: release() erases it, which invalidates only iterators to that
      // entry.
      ++it;
      impl_->release(gone);
    } else {
      ++it;
    }
  }
  for (Component* c : e->components())
    if (auto* s = dynamic_cast<AudioSource*>(c)) impl_->sync(*s);
}

void AudioSystem::objectDestroyed(Object* o) {
  if (!impl_->open || !o) return;
  for (auto& c : o->components())
    if (auto* s = dynamic_cast<AudioSource*>(c.get())) impl_->release(s);
}

bool AudioSystem::silent() const { return !impl_->open; }

int AudioSystem::channelOf(const AudioSource& s) const {
  auto it = impl_->tracks.find(&s);
  return it == impl_->tracks.end() ? -1 : it->second.channel;
}

int AudioSystem::oneShotsPlayed() const { return impl_->oneShots; }

int AudioSystem::clipsLoaded() const { return static_cast<int>(impl_->clips.size()); }

}  // namespace eng
