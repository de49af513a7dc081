#pragma once
// The game's window: portrait, resizable, high-DPI aware, with an SDL renderer (accelerated with
// vsync, else software). Where no display can be opened it falls back to SDL's offscreen driver
// (software rendering, nothing shown) and says so on one line.
//
// pollEvents feeds Input with the primary pointer (left mouse button, or the first finger of a
// touch) converted once, here, from window pixels (y down) to reference pixels (1080 x 1920, origin
// bottom left, y up) through the letterbox of the current window size.
// On a display the window takes its place from the window file given (see WindowGeometry.h): the
// first time portrait, fitting the primary screen's usable area, title bar included; later where
// and as large as it was left, full screen or not. It cannot be shrunk below the minimum size.
// Offscreen it is always exactly the size asked for, and no file is read or written.
// Destroy the Renderer that draws through sdl() before the Window.
#include <functional>
#include <string>
#include <vector>

#include "engine/render/Letterbox.h"
#include "engine/core/Math.h"
#include "engine/platform/WindowGeometry.h"

struct SDL_Window;
struct SDL_Renderer;
union SDL_Event;

namespace eng {

class Window {
 public:
  static constexpr const char* kFallbackLine = "No display available: using the offscreen video driver";

  // geometryFile: where the window's place is kept (empty: neither read nor kept).
  explicit Window(int width = 540, int height = 960, const std::string& title = "Gobble",
                  const std::string& geometryFile = "");
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // A window and a renderer exist (false only when even the offscreen driver failed; logged).
  bool ok() const { return renderer_ != nullptr; }
  // Nothing is shown: the offscreen (or dummy) video driver is in use.
  bool offscreen() const { return offscreen_; }
  SDL_Renderer* sdl() const { return renderer_; }
  SDL_Window* sdlWindow() const { return window_; }

  // Drains SDL's queue into Input. False once the window was asked to close (quit() stays true).
  bool pollEvents();
  // One event, as pollEvents handles it (tests feed synthetic events through this).
  void handleEvent(const SDL_Event& e);
  bool quit() const { return quit_; }
  // The window lost the keyboard focus during the latest pollEvents.
  bool focusLost() const { return focusLost_; }
  // The window got the keyboard focus back during the latest pollEvents.
  bool focusGained() const { return focusGained_; }
  std::vector<std::function<void()>> onFocusLost;

  // Window pixels (as in SDL's mouse events) to reference pixels.
  Vec2 windowToReference(int x, int y) const;
  Letterbox letterbox() const;
  void toggleFullscreen();
  bool fullscreen() const;
  // The place to keep: the latest windowed (not full screen, not maximised) client rectangle.
  ScreenRect windowedRect() const { return windowed_; }

 private:
  void place(int width, int height);
  void rememberPlace();
  void handleWindowEvent(const SDL_Event& e);
  void handleMouse(const SDL_Event& e);
  void handleFinger(const SDL_Event& e);
  void handleKey(const SDL_Event& e);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  bool videoUp_ = false;
  bool offscreen_ = false;
  bool forcedDriver_ = false;
  bool quit_ = false;
  bool focusLost_ = false;
  bool focusGained_ = false;
  long long finger_ = -1;  // the tracked touch finger (SDL_FingerID), -1: none
  bool fingerDown_ = false;
  std::string geometryFile_;
  ScreenRect windowed_;
};

}  // namespace eng
