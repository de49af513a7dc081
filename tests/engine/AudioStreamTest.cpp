// Long music streams from its file on SDL_mixer's one music stream, following its source exactly
// as a channel would (play, pause, hide, volume, stop); a second long clip meanwhile plays decoded
// on a channel.
#include <gtest/gtest.h>
#include <SDL_mixer.h>

#include "ScopedEnv.h"
#include "engine/render/Assets.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"

using namespace eng;

namespace {

// Each test drives the engine by hand. A change to a source reaches SDL_mixer when a frame runs
// the audio system, so every test calls frame() between changing a source and asking the mixer
// about it.
class AudioStream : public ::testing::Test {
 protected:
  void SetUp() override {
    Assets::setRoot("");  // the game's own music
    engine.registerScene("S", [](Object&) {});
    engine.loadSceneNow("S");
    audio = std::make_unique<AudioSystem>(true);
    ASSERT_FALSE(audio->silent()) << "SDL's dummy audio driver did not open";
    engine.addSystem(audio.get());
  }
  // The engine holds a bare pointer to the system, so the system is taken out first and freed
  // last, after shutdown() has torn down the scene's sources.
  void TearDown() override {
    if (audio) engine.removeSystem(audio.get());
    engine.shutdown();
    audio.reset();
  }
  AudioSource* music(const char* clip) {
    auto* s = engine.createObject(clip)->addComponent<AudioSource>();
    s->clip = clip;
    s->loop = true;
    return s;
  }
  void frame() { engine.frame(1.0 / 60); }
  // Declared ahead of the other members so that the driver choice is in the environment before
  // SetUp() opens the device, and lasts until they are gone.
  enginetest::ScopedEnv driver{"SDL_AUDIODRIVER", "dummy"};
  Engine engine;
  std::unique_ptr<AudioSystem> audio;
};

TEST_F(AudioStream, FollowsItsSourceLikeAChannel) {
  AudioSource* back = music("music_back");
  back->play();
  frame();
  ASSERT_TRUE(audio->streaming(*back));
  EXPECT_EQ(audio->channelOf(*back), -1);
  EXPECT_EQ(Mix_PlayingMusic(), 1);
  EXPECT_EQ(Mix_PausedMusic(), 0);
  back->volume = 0.5f;
  frame();
  // An argument of -1 asks for the volume without setting it: half of MIX_MAX_VOLUME, 128, is 64.
  EXPECT_EQ(Mix_VolumeMusic(-1), MIX_MAX_VOLUME / 2);
  back->pause();
  frame();
  // Mix_PlayingMusic() counts paused music as playing, so a pause has to be read from
  // Mix_PausedMusic().
  EXPECT_EQ(Mix_PausedMusic(), 1);
  back->unPause();
  frame();
  EXPECT_EQ(Mix_PausedMusic(), 0);
  back->obj().setActive(false);
  frame();
  EXPECT_EQ(Mix_PausedMusic(), 1) << "a hidden source is paused, not stopped";
  back->obj().setActive(true);
  frame();
  EXPECT_EQ(Mix_PausedMusic(), 0);
  back->stop();
  frame();
  EXPECT_EQ(Mix_PlayingMusic(), 0);
  EXPECT_FALSE(audio->streaming(*back));
}

TEST_F(AudioStream, ASecondLongClipMeanwhilePlaysOnAChannel) {
  AudioSource* back = music("music_back");
  AudioSource* again = music("music_back");
  back->play();
  frame();
  // The first source gets a frame of its own to take the one music stream, so the second finds it
  // occupied and must fall back to a channel.
  again->play();
  frame();
  EXPECT_TRUE(audio->streaming(*back));
  EXPECT_FALSE(audio->streaming(*again));
  EXPECT_GE(audio->channelOf(*again), 0);
  EXPECT_EQ(Mix_Playing(audio->channelOf(*again)), 1);
  back->obj().destroy();
  frame();
  EXPECT_EQ(Mix_PlayingMusic(), 0) << "a destroyed source gives the stream back";
}

TEST_F(AudioStream, ShortClipsStayDecoded) {
  AudioSource* click = music("click");
  click->play();
  frame();
  EXPECT_FALSE(audio->streaming(*click));
  EXPECT_GE(audio->channelOf(*click), 0);
}

}  // namespace
