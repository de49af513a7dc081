// The window: falling back to the offscreen driver where no display opens, and SDL's events turned
// into the primary pointer and keys of Input, in reference pixels.
#include <gtest/gtest.h>
#include <SDL.h>

#include <string>

#include "engine/ui/Input.h"
#include "engine/core/Log.h"
#include "ScopedEnv.h"
#include "engine/platform/Window.h"

using namespace eng;

namespace {

using enginetest::ScopedEnv;

TEST(Window, UnknownVideoDriverFallsBackToOffscreenAndSaysSoOnce) {
  ScopedEnv env("SDL_VIDEODRIVER", "no-such-driver");
  LogCapture log;
  {
    Window w;
    ASSERT_TRUE(w.ok());
    EXPECT_TRUE(w.offscreen());
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "offscreen");
    int pw = 0, ph = 0;
    SDL_GetRendererOutputSize(w.sdl(), &pw, &ph);
    EXPECT_EQ(pw, 540);
    EXPECT_EQ(ph, 960);
  }
  EXPECT_EQ(log.count(Window::kFallbackLine), 1u);
  // The override is lifted with the window: the next one tries the environment's driver again.
  LogCapture again;
  {
    Window w;
    EXPECT_EQ(again.count(Window::kFallbackLine), 1u);
  }
}

// The rest runs on whatever driver the environment gives (CTest: dummy), or offscreen.
class WindowEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    Input::get().feedRelease();
    Input::get().beginFrame();
  }
  void TearDown() override {
    Input::get().feedRelease();
    Input::get().beginFrame();
  }
  static SDL_Event mouse(Uint32 type, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.which = which;
      e.motion.x = x;
      e.motion.y = y;
    } else {
      e.button.which = which;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = x;
      e.button.y = y;
    }
    return e;
  }
  static SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
  }
  static SDL_Event key(SDL_Keycode k, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = k;
    e.key.repeat = repeat ? 1 : 0;
    return e;
  }
  static void expectAt(Vec2 p, float x, float y) {
    EXPECT_NEAR(p.x, x, 0.01);
    EXPECT_NEAR(p.y, y, 0.01);
  }
};

TEST_F(WindowEvents, MouseButtonBecomesThePointerInReferencePixels) {
  Window w(1080, 960);  // wide: the play area is 540 pixels wide, from x = 270
  ASSERT_TRUE(w.ok());
  Input& in = Input::get();
  w.handleEvent(mouse(SDL_MOUSEBUTTONDOWN, 270, 0));
  in.beginFrame();
  EXPECT_TRUE(in.pointerPressed());
  expectAt(in.pointerPosition(), 0, 1920);

  w.handleEvent(mouse(SDL_MOUSEMOTION, 540, 480));
  in.beginFrame();
  EXPECT_TRUE(in.pointerHeld());
  expectAt(in.pointerPosition(), 540, 960);

  w.handleEvent(mouse(SDL_MOUSEBUTTONUP, 810, 960));
  in.beginFrame();
  EXPECT_TRUE(in.pointerReleased());
  expectAt(in.pointerPosition(), 1080, 0);

  expectAt(w.windowToReference(100, 480), -340, 960);
}

TEST_F(WindowEvents, FirstFingerSteersAndTouchMouseEchoesAreIgnored) {
  Window w(540, 960);
  ASSERT_TRUE(w.ok());
  Input& in = Input::get();
  w.handleEvent(finger(SDL_FINGERDOWN, 7, 0.5f, 0.25f));
  w.handleEvent(mouse(SDL_MOUSEBUTTONDOWN, 0, 0, SDL_TOUCH_MOUSEID));  // SDL's echo of the touch
  in.beginFrame();
  EXPECT_TRUE(in.pointerPressed());
  expectAt(in.pointerPosition(), 540, 1440);

  w.handleEvent(finger(SDL_FINGERDOWN, 8, 0.1f, 0.1f));  // a second finger: ignored
  w.handleEvent(finger(SDL_FINGERMOTION, 8, 0.2f, 0.2f));
  w.handleEvent(finger(SDL_FINGERUP, 8, 0.2f, 0.2f));
  w.handleEvent(mouse(SDL_MOUSEMOTION, 10, 10, SDL_TOUCH_MOUSEID));
  in.beginFrame();
  EXPECT_FALSE(in.pointerPressed());
  EXPECT_FALSE(in.pointerReleased());
  EXPECT_TRUE(in.pointerHeld());
  expectAt(in.pointerPosition(), 540, 1440);

  w.handleEvent(finger(SDL_FINGERMOTION, 7, 0.25f, 0.5f));
  w.handleEvent(finger(SDL_FINGERUP, 7, 0.25f, 0.75f));
  in.beginFrame();
  EXPECT_TRUE(in.pointerReleased());
  expectAt(in.pointerPosition(), 270, 480);

  // With the first finger up, the next touch takes over.
  w.handleEvent(finger(SDL_FINGERDOWN, 9, 1.0f, 1.0f));
  in.beginFrame();
  EXPECT_TRUE(in.pointerPressed());
  expectAt(in.pointerPosition(), 1080, 0);
}

TEST_F(WindowEvents, KeysQuitAndFocus) {
  Window w;
  ASSERT_TRUE(w.ok());
  Input& in = Input::get();
  w.handleEvent(key(SDLK_ESCAPE));
  w.handleEvent(key(SDLK_p));
  w.handleEvent(key(SDLK_p, /*repeat=*/true));
  w.handleEvent(key(SDLK_a));
  in.beginFrame();
  EXPECT_TRUE(in.keyPressed(Key::Escape));
  EXPECT_TRUE(in.keyPressed(Key::P));
  EXPECT_FALSE(in.keyPressed(Key::F11));

  int lost = 0;
  w.onFocusLost.push_back([&] { ++lost; });
  SDL_Event focus{};
  focus.type = SDL_WINDOWEVENT;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  w.handleEvent(focus);
  EXPECT_EQ(lost, 1);
  EXPECT_TRUE(w.focusLost());

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_FALSE(w.pollEvents());
  EXPECT_TRUE(w.quit());
  EXPECT_FALSE(w.focusLost()) << "the flag covers the latest poll only";
}

TEST_F(WindowEvents, F11TogglesFullScreen) {
  Window w;
  ASSERT_TRUE(w.ok());
  bool before = w.fullscreen();
  w.handleEvent(key(SDLK_F11));
  Input::get().beginFrame();
  EXPECT_TRUE(Input::get().keyPressed(Key::F11));
  // Drivers without a screen may refuse full screen; where they accept it, the flag flips.
  if (w.fullscreen() == before) GTEST_SKIP() << "this video driver has no full screen";
  w.handleEvent(key(SDLK_F11));
  EXPECT_EQ(w.fullscreen(), before);
}

}  // namespace
