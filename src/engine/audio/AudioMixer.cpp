// The SDL_mixer half of the audio system, in the media module: what a window hears.
#include "engine/audio/AudioMixer.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <unordered_map>
#include <vector>

#include "engine/render/Assets.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/ComponentSet.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/platform/TerminalNoise.h"

namespace eng {

namespace {
constexpr int kFirstChannels = 32;
constexpr int kMaxChannels = 64;  // one-shots beyond this many at once are dropped
// An Ogg file at least this large is music, streamed (about ten seconds and more).
constexpr uintmax_t kStreamBytes = 128 * 1024;

int mixVolume(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME)); }

class SdlMixer final : public AudioMixer {
 public:
  struct Track {
    Ref<Component> ref;
    int channel = -1;
    bool stream = false;  // the main clip plays on the music stream, not on a channel
    bool mixPaused = false;
    int volume = -1;
  };
  struct Owner {
    const AudioSource* source = nullptr;
    bool oneShot = false;
  };

  std::map<std::string, Mix_Chunk*> clips;  // null: failed to load (logged once)
  std::unordered_map<const AudioSource*, Track> tracks;
  std::vector<Owner> owners;  // by mixer channel: who started what last plays there
  std::vector<AudioSource::OneShot> shots;  // a source's one-shots while they are handed out
  uint64_t seenVersion = ~0ull;
  int oneShots = 0;
  // Long music is streamed from its file rather than decoded into memory (the back music would take
  // 4 MB as samples). SDL_mixer has one music stream: the first source to play a long clip holds
  // it until it stops; another long clip meanwhile is decoded and plays on a channel as usual.
  std::map<std::string, Mix_Music*> musics;  // null: cannot be streamed (decoded instead)
  const AudioSource* streamOwner = nullptr;

  static bool longMusic(const std::string& path) {
    std::error_code ec;
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".ogg") == 0 && std::filesystem::is_regular_file(path, ec) &&
           std::filesystem::file_size(path, ec) >= kStreamBytes && !ec;
  }

  Mix_Music* music(const std::string& name) {
    auto it = musics.find(name);
    if (it != musics.end()) return it->second;
    std::string path = Assets::audio(name);
    Mix_Music* m = longMusic(path) ? Mix_LoadMUS(path.c_str()) : nullptr;
    musics[name] = m;
    return m;
  }

  void stopStream(const AudioSource* s, Track& t) {
    if (t.stream && streamOwner == s) {
      Mix_HaltMusic();
      streamOwner = nullptr;
    }
    t.stream = false;
  }

  Mix_Chunk* clip(const std::string& name) {
    auto it = clips.find(name);
    if (it != clips.end()) return it->second;
    std::string path = Assets::audio(name);
    Mix_Chunk* c = nullptr;
    std::error_code ec;
    // A directory or a device where the clip should be: the decoders are not asked to read it.
    if (!std::filesystem::is_regular_file(path, ec)) {
      Log::warning("Audio: cannot load clip '" + name + "' from " + path + ": not a readable file; playing nothing for it");
    } else if (!(c = Mix_LoadWAV(path.c_str()))) {
      Log::warning("Audio: cannot load clip '" + name + "' from " + path + ": " + Mix_GetError() + "; playing nothing for it");
    }
    clips[name] = c;  // a failure is kept too: logged once
    return c;
  }

  // Plays on a free channel, growing the channel count up to the limit. -1 when none is free.
  int play(Mix_Chunk* c, int loops) {
    int ch = Mix_PlayChannel(-1, c, loops);
    if (ch < 0 && static_cast<int>(owners.size()) < kMaxChannels) {
      int n = std::min(kMaxChannels, static_cast<int>(owners.size()) + 16);
      Mix_AllocateChannels(n);
      owners.resize(static_cast<size_t>(n));
      ch = Mix_PlayChannel(-1, c, loops);
    }
    return ch;
  }

  bool owns(const AudioSource* s, int ch, bool oneShot) const {
    return ch >= 0 && ch < static_cast<int>(owners.size()) && owners[static_cast<size_t>(ch)].source == s && owners[static_cast<size_t>(ch)].oneShot == oneShot;
  }

  void haltOneShots(const AudioSource* s) {
    for (int ch = 0; ch < static_cast<int>(owners.size()); ++ch)
      if (owners[static_cast<size_t>(ch)].source == s && owners[static_cast<size_t>(ch)].oneShot) {
        Mix_HaltChannel(ch);
        owners[static_cast<size_t>(ch)] = {};
      }
  }

  void release(const AudioSource* s) {
    for (int ch = 0; ch < static_cast<int>(owners.size()); ++ch)
      if (owners[static_cast<size_t>(ch)].source == s) {
        Mix_HaltChannel(ch);
        owners[static_cast<size_t>(ch)] = {};
      }
    if (streamOwner == s) {
      Mix_HaltMusic();
      streamOwner = nullptr;
    }
    tracks.erase(s);
  }

  void startMain(AudioSource& s, Track& t) {
    if (owns(&s, t.channel, false)) {
      Mix_HaltChannel(t.channel);
      owners[static_cast<size_t>(t.channel)] = {};
    }
    stopStream(&s, t);
    t.channel = -1;
    t.mixPaused = false;
    t.volume = -1;
    if (s.clip.empty()) return;
    if (!streamOwner)
      if (Mix_Music* m = music(s.clip); m && Mix_PlayMusic(m, s.loop ? -1 : 0) == 0) {
        streamOwner = &s;
        t.stream = true;
        return;
      }
    Mix_Chunk* c = clip(s.clip);
    if (!c) return;
    int ch = play(c, s.loop ? -1 : 0);
    if (ch < 0) return;
    owners[static_cast<size_t>(ch)] = {&s, false};
    t.channel = ch;
  }

  void sync(AudioSource& s) {
    auto [it, fresh] = tracks.try_emplace(&s);
    Track& t = it->second;
    if (fresh) t.ref = s.ref();
    bool live = s.isActiveAndEnabled();

    if (s.takeRestart()) startMain(s, t);
    if (t.stream) {
      syncStream(s, t, live);
    } else {
      syncChannel(s, t, live);
    }
    s.channel = t.channel;
    s.takeOneShotsInto(shots);
    if (!live) {
      haltOneShots(&s);
      return;
    }
    for (auto& shot : shots) {
      Mix_Chunk* c = clip(shot.clip);
      if (!c) continue;
      int ch = play(c, 0);
      if (ch < 0) continue;
      owners[static_cast<size_t>(ch)] = {&s, true};
      Mix_Volume(ch, mixVolume(s.volume * shot.scale));
      ++oneShots;
    }
  }

  // The main clip on the music stream: the same rules as on a channel.
  void syncStream(AudioSource& s, Track& t, bool live) {
    if (!s.isPlaying() && !s.isPaused()) {
      stopStream(&s, t);
      return;
    }
    if (!Mix_PlayingMusic()) {
      // The clip ran to its end. A source switched to looping after it started keeps sounding.
      stopStream(&s, t);
      if (s.loop && s.isPlaying() && live) startMain(s, t);
      if (!t.stream) return;
    }
    bool wantPaused = s.isPaused() || !live;
    if (wantPaused != t.mixPaused) {
      if (wantPaused)
        Mix_PauseMusic();
      else
        Mix_ResumeMusic();
      t.mixPaused = wantPaused;
    }
    int v = mixVolume(s.volume);
    if (v != t.volume) {
      Mix_VolumeMusic(v);
      t.volume = v;
    }
  }

  void syncChannel(AudioSource& s, Track& t, bool live) {
    // Another sound took the channel after our clip ended there.
    if (t.channel >= 0 && !owns(&s, t.channel, false)) t.channel = -1;

    if (t.channel >= 0) {
      int ch = t.channel;
      if (!s.isPlaying() && !s.isPaused()) {
        Mix_HaltChannel(ch);
        owners[static_cast<size_t>(ch)] = {};
        t.channel = -1;
      } else if (!Mix_Playing(ch)) {
        // The clip ran to its end. A source switched to looping after it started keeps sounding.
        owners[static_cast<size_t>(ch)] = {};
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
  }

  ~SdlMixer() override {
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    for (auto& [name, c] : clips)
      if (c) Mix_FreeChunk(c);
    for (auto& [name, m] : musics)
      if (m) Mix_FreeMusic(m);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  void syncAll(const ComponentSet& sources) override {
    // Sources that went away without a destruction notice (freed with their scene root).
    if (sources.version() != seenVersion) {
      seenVersion = sources.version();
      for (auto it = tracks.begin(); it != tracks.end();) {
        if (!it->second.ref) {
          const AudioSource* gone = it->first;
          ++it;
          release(gone);
        } else {
          ++it;
        }
      }
    }
    for (Component* c : sources) sync(*static_cast<AudioSource*>(c));
  }

  void objectDestroyed(Object* o) override {
    for (auto& c : o->components())
      if (c->kinds() & kind::kAudioSource) release(static_cast<AudioSource*>(c.get()));
  }

  int channelOf(const AudioSource& s) const override {
    auto it = tracks.find(&s);
    return it == tracks.end() ? -1 : it->second.channel;
  }

  bool streaming(const AudioSource& s) const override {
    auto it = tracks.find(&s);
    return it != tracks.end() && it->second.stream && streamOwner == &s;
  }

  int oneShotsPlayed() const override { return oneShots; }
  int clipsLoaded() const override { return static_cast<int>(clips.size()); }
};

}  // namespace

std::unique_ptr<AudioMixer> openSdlMixer() {
  noise::catchAlsa();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    Mix_Init(MIX_INIT_OGG);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) == 0) {
      auto m = std::make_unique<SdlMixer>();
      Mix_AllocateChannels(kFirstChannels);
      m->owners.resize(kFirstChannels);
      return m;
    }
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  return nullptr;
}

}  // namespace eng
