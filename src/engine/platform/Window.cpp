#include "engine/platform/Window.h"

#include <SDL.h>

#include <cstdio>

#include "engine/ui/Input.h"
#include "engine/core/Log.h"
#include "engine/platform/TerminalNoise.h"

namespace eng {

namespace {

// A failed init leaves nothing initialised (SDL undoes its own partial work).
bool tryVideo() { return SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0; }

// One line whether or not the log is echoed.
void announceFallback() {
  Log::warning(Window::kFallbackLine);
  if (!Log::echo()) std::fprintf(stderr, "%s\n", Window::kFallbackLine);
}

bool is(const char* a, const char* b) { return a && b && std::string(a) == b; }

std::vector<ScreenRect> usableAreas() {
  std::vector<ScreenRect> out;
  const int n = SDL_GetNumVideoDisplays();
  for (int i = 0; i < n; ++i) {
    SDL_Rect r;
    if (SDL_GetDisplayUsableBounds(i, &r) == 0 || SDL_GetDisplayBounds(i, &r) == 0) out.push_back({r.x, r.y, r.w, r.h});
  }
  return out;
}

// The frame the window manager put around the window; false while it has not said.
bool frameOf(SDL_Window* w, WindowFrame& f) {
  return SDL_GetWindowBordersSize(w, &f.top, &f.left, &f.bottom, &f.right) == 0 && (f.top | f.left | f.bottom | f.right) != 0;
}

void apply(SDL_Window* w, const ScreenRect& r) {
  SDL_SetWindowSize(w, r.w, r.h);
  SDL_SetWindowPosition(w, r.x, r.y);
}

}  // namespace

Window::Window(int width, int height, const std::string& title, const std::string& geometryFile) {
  // Brings the window up; if the default driver cannot show one, the same with the offscreen one.
  auto create = [&]() {
    // Hidden until it has its place: it must not flash up somewhere else first.
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    return window_ != nullptr;
  };
  // The click that focuses the window is a click in the game too.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // Not probing what cannot connect keeps libwayland's complaint off the terminal.
  const std::string pick = noise::chooseVideoDriver();
  if (!pick.empty()) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, pick.c_str());
    forcedDriver_ = true;
  }
  bool initialised = tryVideo();
  videoUp_ = initialised && create();
  if (!videoUp_) {
    std::string why = SDL_GetError();
    if (initialised) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    // Override: an SDL_VIDEODRIVER environment variable would otherwise win over the hint.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    forcedDriver_ = true;
    initialised = tryVideo();
    videoUp_ = initialised && create();
    if (!videoUp_) {
      if (initialised) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
      Log::error(std::string("Video: cannot open a window, not even offscreen: ") + SDL_GetError());
      return;
    }
    offscreen_ = true;
    announceFallback();
    Log::debug("Video: the default driver failed: " + why);
  } else if (const char* d = SDL_GetCurrentVideoDriver(); is(d, "offscreen") || is(d, "dummy")) {
    offscreen_ = true;
    // SDL itself settles on offscreen when no display driver works; asked for by name, it is no
    // fallback.
    if (is(d, "offscreen") && (pick == "offscreen" || !is(SDL_GetHint(SDL_HINT_VIDEODRIVER), "offscreen"))) announceFallback();
  }
  SDL_SetWindowMinimumSize(window_, kMinWindowWidth, kMinWindowHeight);
  windowed_ = {0, 0, width, height};
  if (!offscreen_) {
    geometryFile_ = geometryFile;
    place(width, height);
  } else {
    SDL_ShowWindow(window_);
  }
  // Offscreen has no screen to sync with and GL there is whatever the host happens to offer: plain
  // software, with no GL renderer behind the window surface either.
  if (offscreen_) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (!offscreen_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) Log::error(std::string("Video: cannot create a renderer: ") + SDL_GetError());
}

Window::~Window() {
  rememberPlace();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  if (videoUp_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  if (forcedDriver_) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
  if (offscreen_) SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
}

void Window::place(int width, int height) {
  std::optional<SavedWindow> saved;
  if (!geometryFile_.empty()) saved = loadSavedWindow(geometryFile_);
  const std::optional<ScreenRect> savedRect = saved ? std::optional<ScreenRect>(saved->rect) : std::nullopt;
  const std::vector<ScreenRect> screens = usableAreas();
  WindowFrame frame = kAssumedFrame;
  windowed_ = placeWindow(screens, frame, savedRect, width, height);
  apply(window_, windowed_);
  SDL_ShowWindow(window_);
  // The real frame is known once the window shows; a taller title bar than assumed moves it again.
  if (frameOf(window_, frame)) {
    const ScreenRect again = placeWindow(screens, frame, savedRect, width, height);
    if (!(again == windowed_)) apply(window_, windowed_ = again);
  }
  if (saved && saved->fullscreen) SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void Window::rememberPlace() {
  if (geometryFile_.empty() || !window_) return;
  storeSavedWindow(geometryFile_, {windowed_, fullscreen()});
}

Letterbox Window::letterbox() const {
  int w = 0, h = 0;
  if (window_) SDL_GetWindowSize(window_, &w, &h);
  return Letterbox::fit(static_cast<float>(w), static_cast<float>(h));
}

Vec2 Window::windowToReference(int x, int y) const { return letterbox().toReference(static_cast<float>(x), static_cast<float>(y)); }

bool Window::fullscreen() const { return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; }

void Window::toggleFullscreen() {
  if (!window_) return;
  SDL_SetWindowFullscreen(window_, fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

bool Window::pollEvents() {
  focusLost_ = false;
  focusGained_ = false;
  if (!videoUp_) return !quit_;
  // The platform's text input (on-screen keyboard, input method) is on only while a field wants it.
  if ((Input::get().textFocus() != nullptr) != (SDL_IsTextInputActive() == SDL_TRUE))
    Input::get().textFocus() ? SDL_StartTextInput() : SDL_StopTextInput();
  SDL_Event e;
  while (SDL_PollEvent(&e)) handleEvent(e);
  return !quit_;
}

void Window::handleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      quit_ = true;
      break;
    case SDL_WINDOWEVENT:
      handleWindowEvent(e);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
      handleMouse(e);
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
      handleFinger(e);
      break;
    case SDL_TEXTINPUT:
      Input::get().feedText(e.text.text);
      break;
    case SDL_KEYDOWN:
      handleKey(e);
      break;
    default:
      break;
  }
}

void Window::handleWindowEvent(const SDL_Event& e) {
  switch (e.window.event) {
    case SDL_WINDOWEVENT_FOCUS_LOST: {
      focusLost_ = true;
      auto copy = onFocusLost;
      for (auto& f : copy)
        if (f) f();
      break;
    }
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      focusGained_ = true;
      break;
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      // Full screen and maximised are states, not places: leaving them goes back to this one.
      if (window_ && !offscreen_ && (SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED)) == 0) {
        SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
      }
      break;
    default:
      break;
  }
}

// Touch also arrives as synthetic mouse events; the finger events are the ones we keep.
void Window::handleMouse(const SDL_Event& e) {
  Input& in = Input::get();
  if (e.type == SDL_MOUSEMOTION) {
    if (e.motion.which != SDL_TOUCH_MOUSEID) in.feedMove(windowToReference(e.motion.x, e.motion.y));
    return;
  }
  if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return;
  if (e.type == SDL_MOUSEBUTTONDOWN) {
    in.feedPress(windowToReference(e.button.x, e.button.y));
  } else {
    in.feedMove(windowToReference(e.button.x, e.button.y));
    in.feedRelease();
  }
}

void Window::handleFinger(const SDL_Event& e) {
  Input& in = Input::get();
  // Finger positions are 0..1 across the window.
  int w = 0, h = 0;
  if (window_) SDL_GetWindowSize(window_, &w, &h);
  Vec2 p = letterbox().toReference(e.tfinger.x * static_cast<float>(w), e.tfinger.y * static_cast<float>(h));
  long long id = static_cast<long long>(e.tfinger.fingerId);
  if (e.type == SDL_FINGERDOWN) {
    if (fingerDown_) return;  // only the first finger steers
    fingerDown_ = true;
    finger_ = id;
    in.feedPress(p);
  } else if (fingerDown_ && id == finger_) {
    in.feedMove(p);
    if (e.type == SDL_FINGERUP) {
      in.feedRelease();
      fingerDown_ = false;
      finger_ = -1;
    }
  }
}

void Window::handleKey(const SDL_Event& e) {
  const SDL_Keycode sym = e.key.keysym.sym;
  // Held, only the editing and moving keys repeat.
  if (e.key.repeat && sym != SDLK_BACKSPACE && sym != SDLK_LEFT && sym != SDLK_RIGHT && sym != SDLK_UP && sym != SDLK_DOWN) return;
  Input& in = Input::get();
  switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: in.feedKey(Key::Enter); break;
    case SDLK_BACKSPACE: in.feedKey(Key::Backspace); break;
    case SDLK_TAB: in.feedKey((e.key.keysym.mod & KMOD_SHIFT) ? Key::BackTab : Key::Tab); break;
    case SDLK_LEFT: in.feedKey(Key::Left); break;
    case SDLK_RIGHT: in.feedKey(Key::Right); break;
    case SDLK_UP: in.feedKey(Key::Up); break;
    case SDLK_DOWN: in.feedKey(Key::Down); break;
    case SDLK_ESCAPE:
    case SDLK_AC_BACK: in.feedKey(Key::Escape); break;
    case SDLK_p: in.feedKey(Key::P); break;
    case SDLK_F11:
      in.feedKey(Key::F11);
      toggleFullscreen();
      break;
    default: break;
  }
}

}  // namespace eng
