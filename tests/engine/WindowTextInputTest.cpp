// SDL's text and editing keys as the window hands them to Input, and the platform's text input
// following the focused field.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "engine/ui/Input.h"
#include "engine/platform/Window.h"

using namespace eng;

namespace {

// Input is one global object, so it is reset on both sides of a test; otherwise keys, text or a
// focus left by one test would reach the next.
class WindowText : public ::testing::Test {
 protected:
  void SetUp() override { Input::get().reset(); }
  void TearDown() override { Input::get().reset(); }
  static SDL_Event key(SDL_Keycode k, bool repeat = false, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = k;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat ? 1 : 0;
    return e;
  }
  static SDL_Event text(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // The event starts zeroed and the last byte is never written, so the text stays terminated
    // even when it is cut to fit.
    std::strncpy(e.text.text, utf8, sizeof(e.text.text) - 1);
    return e;
  }
};

TEST_F(WindowText, TextEventsBecomeTypedTextInOrder) {
  Window w;
  ASSERT_TRUE(w.ok());
  w.handleEvent(text("Zo"));
  // One letter made of two UTF-8 bytes, which must arrive whole and after the text of the earlier
  // event.
  w.handleEvent(text("\xC3\xAB"));
  Input::get().beginFrame();
  EXPECT_EQ(Input::get().text(), "Zo\xC3\xAB");
}

TEST_F(WindowText, EditingAndMovingKeysAreKeysAndRepeatWhenHeld) {
  Window w;
  ASSERT_TRUE(w.ok());
  Input& in = Input::get();
  struct Case {
    SDL_Keycode sym;
    Uint16 mod;
    Key key;
  };
  const Case cases[] = {{SDLK_RETURN, KMOD_NONE, Key::Enter},        {SDLK_KP_ENTER, KMOD_NONE, Key::Enter},
                        {SDLK_BACKSPACE, KMOD_NONE, Key::Backspace}, {SDLK_TAB, KMOD_NONE, Key::Tab},
                        {SDLK_TAB, KMOD_LSHIFT, Key::BackTab},       {SDLK_LEFT, KMOD_NONE, Key::Left},
                        {SDLK_RIGHT, KMOD_NONE, Key::Right},         {SDLK_UP, KMOD_NONE, Key::Up},
                        {SDLK_DOWN, KMOD_NONE, Key::Down},           {SDLK_AC_BACK, KMOD_NONE, Key::Escape}};
  // Each case gets its own frame, because both Enter keys map to the same Key and one press could
  // otherwise hide the absence of the other.
  for (const Case& c : cases) {
    w.handleEvent(key(c.sym, false, c.mod));
    in.beginFrame();
    EXPECT_TRUE(in.keyPressed(c.key)) << SDL_GetKeyName(c.sym);
  }

  int holder = 0;
  // The address of holder serves only as an identity; the queries below ask for the keys on behalf
  // of that owner.
  in.capture(&holder);
  w.handleEvent(key(SDLK_BACKSPACE));
  w.handleEvent(key(SDLK_BACKSPACE, /*repeat=*/true));
  w.handleEvent(key(SDLK_RETURN, /*repeat=*/true));  // a held Enter submits once
  in.beginFrame();
  // The first press and its repeat count as two. For Enter only a repeat was sent, so no press is
  // reported at all.
  EXPECT_EQ(in.keyPressesFor(&holder, Key::Backspace), 2);
  EXPECT_FALSE(in.keyPressedFor(&holder, Key::Enter));
}

TEST_F(WindowText, ThePlatformsTextInputIsOnOnlyWhileAFieldHasTheFocus) {
  Window w;
  ASSERT_TRUE(w.ok());
  int field = 0;
  // SDL can turn text input on by itself when video starts, so the state is checked after a poll
  // without a focused field. Focus changes likewise reach SDL in pollEvents, which is why a poll
  // follows each one.
  w.pollEvents();
  EXPECT_FALSE(SDL_IsTextInputActive());
  Input::get().setTextFocus(&field);
  w.pollEvents();
  EXPECT_TRUE(SDL_IsTextInputActive());
  Input::get().clearTextFocus(&field);
  w.pollEvents();
  EXPECT_FALSE(SDL_IsTextInputActive());
}

}  // namespace
