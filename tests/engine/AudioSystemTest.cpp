// The audio module follows each AudioSource's state onto SDL_mixer and never changes that state;
// without a device it plays nothing but keeps the same state and drains the requests.
#include <gtest/gtest.h>
#include <SDL_mixer.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "ScopedEnv.h"
#include "engine/render/Assets.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"

using namespace eng;
using enginetest::ScopedEnv;
namespace fs = std::filesystem;

namespace {

constexpr double kFrame = 1.0 / 60.0;

// A mono 16-bit sine, long enough to be still playing while a test runs.
void writeWav(const fs::path& p, double seconds) {
  // Five seconds give n = 220500 samples, which is 441000 bytes of data at two bytes each.
  const uint32_t rate = 44100, n = static_cast<uint32_t>(seconds * rate);
  std::ofstream f(p, std::ios::binary);
  // Both helpers write the value's bytes as they lie in memory. WAV fields are little-endian, so
  // the file comes out right on a little-endian host.
  auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  f.write("RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
  // for the data chunk's header make 36, plus the samples.
  u32(36 + n * 2);
  f.write("WAVEfmt ", 8);
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  f.write("data", 4);
  u32(n * 2);
  // The inner cast keeps the sign of the sample, and the outer one only passes the same 16 bits to
  // u16.
  for (uint32_t i = 0; i < n; ++i) u16(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * 0.06))));
}

class Audio : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's files.
    dir = fs::temp_directory_path() / ("gobble-audio-" + std::to_string(::getpid()));
    fs::create_directories(dir / "audio");
    writeWav(dir / "audio" / "hum.wav", 5);
    writeWav(dir / "audio" / "tick.wav", 2);
    Assets::setRoot(dir.string());
    engine.registerScene("S", [](Object&) {});
    engine.loadSceneNow("S");
  }
  void TearDown() override {
    Assets::setRoot("");
    fs::remove_all(dir);
  }
  // Returns a source that is not yet playing; the engine's scene owns it, so the test only borrows
  // the pointer.
  AudioSource* source(const std::string& clip) {
    auto* s = engine.createObject("speaker")->addComponent<AudioSource>();
    s->clip = clip;
    return s;
  }

  fs::path dir;
  Engine engine;
};

TEST_F(Audio, SilentModeKeepsStateAndDrainsRequests) {
  // The system is a local while the engine belongs to the fixture and lives longer, so the test
  // must remove it before returning.
  AudioSystem audio(false);
  engine.addSystem(&audio);
  ASSERT_TRUE(audio.silent());
  AudioSource* s = source("hum");
  s->volume = 0.4f;
  s->loop = true;
  s->play();
  s->playOneShot("tick", 0.5f);
  s->playOneShot("tick");
  engine.frame(kFrame);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_FLOAT_EQ(s->volume, 0.4f);
  // The count of requested one-shots stays at 2 after the frame, while the queue behind
  // takeOneShots() has been emptied. The restart asked for by play() is likewise already consumed.
  EXPECT_EQ(s->oneShotCount(), 2);
  EXPECT_TRUE(s->takeOneShots().empty()) << "one-shots pile up in silent mode";
  EXPECT_FALSE(s->takeRestart());
  EXPECT_EQ(audio.channelOf(*s), -1);
  EXPECT_EQ(audio.clipsLoaded(), 0);

  s->pause();
  engine.frame(kFrame);
  EXPECT_TRUE(s->isPaused());
  s->unPause();
  s->stop();
  engine.frame(kFrame);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_FALSE(s->isPaused());
  // One play() was called; neither unPause() nor playOneShot() adds to this count.
  EXPECT_EQ(s->playCount(), 1);
  engine.removeSystem(&audio);
}

TEST_F(Audio, NoDeviceMeansSilenceSaidOnce) {
  // The driver name has to be set before the AudioSystem is constructed, since that is when it
  // tries the device. The log capture also starts first, to catch a message from the constructor.
  ScopedEnv env("SDL_AUDIODRIVER", "no-such-driver");
  LogCapture log;
  AudioSystem audio(true);
  engine.addSystem(&audio);
  EXPECT_TRUE(audio.silent());
  AudioSource* s = source("hum");
  s->play();
  // Several frames with a playing source show that the silence is not reported again on each one.
  for (int i = 0; i < 3; ++i) engine.frame(kFrame);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_TRUE(s->takeOneShots().empty());
  engine.removeSystem(&audio);
  EXPECT_EQ(log.count("Audio: no device could be opened; playing silently"), 1u);
}

// With a device (SDL's dummy driver: plays into nothing, but the mixer runs), the mixer channel
// follows the source.
class AudioDevice : public Audio {
 protected:
  void SetUp() override {
    Audio::SetUp();
    audio = std::make_unique<AudioSystem>(true);
    ASSERT_FALSE(audio->silent()) << "SDL's dummy audio driver did not open";
    engine.addSystem(audio.get());
  }
  // The audio system goes before the base class resets the asset root and deletes the clips, so
  // the mixer has finished with them by then.
  void TearDown() override {
    if (audio) engine.removeSystem(audio.get());
    engine.shutdown();
    audio.reset();
    Audio::TearDown();
  }
  ScopedEnv driver{"SDL_AUDIODRIVER", "dummy"};
  std::unique_ptr<AudioSystem> audio;
};

TEST_F(AudioDevice, ChannelFollowsPlayPauseVolumeAndStop) {
  AudioSource* s = source("hum");
  s->loop = true;
  s->volume = 0.5f;
  s->play();
  engine.frame(kFrame);
  // Kept in a variable because channelOf() returns -1 once the source stops, and the test still
  // has to look at the channel it used.
  int ch = audio->channelOf(*s);
  ASSERT_GE(ch, 0);
  EXPECT_EQ(s->channel, ch);
  EXPECT_TRUE(Mix_Playing(ch));
  EXPECT_FALSE(Mix_Paused(ch));
  // Volume 0.5 of the mixer's 128 is 64, and 0.25 further down is 32; passing -1 only reads the
  // value.
  EXPECT_EQ(Mix_Volume(ch, -1), 64);

  s->pause();
  engine.frame(kFrame);
  EXPECT_TRUE(Mix_Paused(ch));
  EXPECT_TRUE(s->isPaused()) << "the module never changes the source";

  s->unPause();
  s->volume = 0.25f;
  engine.frame(kFrame);
  EXPECT_FALSE(Mix_Paused(ch));
  EXPECT_EQ(Mix_Volume(ch, -1), 32);

  s->play();  // restarts: still one channel for the main clip
  engine.frame(kFrame);
  // Mix_Playing(-1) counts the busy channels of the whole mixer, so a restart that left the old
  // channel running would give 2.
  EXPECT_EQ(Mix_Playing(-1), 1);

  s->stop();
  engine.frame(kFrame);
  EXPECT_EQ(audio->channelOf(*s), -1);
  EXPECT_FALSE(Mix_Playing(ch));
  EXPECT_EQ(audio->clipsLoaded(), 1);
}

TEST_F(AudioDevice, OneShotsOverlapAtScaledVolume) {
  // play() is not called on this source, so the channels in use all belong to its one-shots.
  AudioSource* s = source("");
  s->volume = 0.5f;
  s->playOneShot("tick", 1.0f);
  s->playOneShot("tick", 0.5f);
  s->playOneShot("hum", 2.0f);  // scaled past full: clamped
  engine.frame(kFrame);
  EXPECT_EQ(audio->oneShotsPlayed(), 3);
  EXPECT_EQ(Mix_Playing(-1), 3);
  std::vector<int> volumes;
  // Mix_AllocateChannels(-1) returns the number of channels without changing it.
  for (int ch = 0; ch < Mix_AllocateChannels(-1); ++ch)
    if (Mix_Playing(ch)) volumes.push_back(Mix_Volume(ch, -1));
  // Sorted so that the check does not depend on which channel each shot got. The source's 0.5
  // times 1.0, 0.5 and 2.0 gives 0.5, 0.25 and 1.0, which is 64, 32 and 128.
  std::sort(volumes.begin(), volumes.end());
  EXPECT_EQ(volumes, (std::vector<int>{32, 64, 128}));
  EXPECT_EQ(audio->clipsLoaded(), 2) << "a clip is loaded once";
}

TEST_F(AudioDevice, HiddenSourcePausesAndDestroyedSourceStops) {
  AudioSource* s = source("hum");
  s->loop = true;
  s->play();
  s->playOneShot("tick");
  engine.frame(kFrame);
  int ch = audio->channelOf(*s);
  ASSERT_GE(ch, 0);
  ASSERT_EQ(Mix_Playing(-1), 2);

  s->obj().setActive(false);
  engine.frame(kFrame);
  EXPECT_TRUE(Mix_Paused(ch));
  // SDL_mixer counts a paused channel as playing, so the 1 left here is the looping main clip,
  // held for when the object is shown again.
  EXPECT_EQ(Mix_Playing(-1), 1) << "the hidden source's one-shot is cut";
  EXPECT_TRUE(s->isPlaying());

  s->obj().setActive(true);
  engine.frame(kFrame);
  EXPECT_FALSE(Mix_Paused(ch));

  s->obj().destroy();
  engine.frame(kFrame);
  EXPECT_EQ(Mix_Playing(-1), 0);
}

TEST_F(AudioDevice, MissingClipIsLoggedOnceAndSkipped) {
  LogCapture log;
  AudioSource* s = source("nothing-here");
  s->play();
  s->playOneShot("nothing-here");
  engine.frame(kFrame);
  // A second play() makes a new request for the clip after the failed load, which must not log
  // again.
  s->play();
  engine.frame(kFrame);
  EXPECT_EQ(audio->channelOf(*s), -1);
  EXPECT_EQ(log.count("cannot load clip 'nothing-here'"), 1u);
  EXPECT_TRUE(s->isPlaying());
}

}  // namespace
