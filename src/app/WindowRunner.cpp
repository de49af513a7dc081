#include "app/WindowRunner.h"

#include <SDL.h>

#include <iostream>

#include "app/Autoplay.h"
#include "app/Host.h"
#include "app/Script.h"
#include "app/Session.h"
#include "app/Signals.h"
#include "app/WatchOverlay.h"
#include "engine/ui/Input.h"
#include "engine/core/Log.h"
#include "engine/platform/Paths.h"
#include "engine/render/Renderer.h"
#include "engine/platform/TerminalNoise.h"
#include "engine/platform/Window.h"
#include "game/scenes/Scenes.h"
#include "game/screens/WatchBestRun.h"

namespace app {

namespace {

class WindowHost : public Host {
 public:
  WindowHost(eng::Window& w, Session& s, eng::Renderer& r, const Options& o) : window_(w), session_(s), renderer_(r), opts_(o) {
    last_ = SDL_GetPerformanceCounter();
    if (session_.replay().playing())
      renderer_.setOverlay([this](SDL_Renderer* sdl, const eng::Letterbox& box) { overlay_.draw(sdl, box, session_.replay().speed()); });
  }
  ~WindowHost() override { renderer_.setOverlay(nullptr); }
  eng::Engine& engine() override { return session_.engine(); }
  double frameSeconds() const override { return 1.0 / 60.0; }
  bool screenshot(const std::string& path) override {
    return renderer_.screenshot(path, opts_.screenshotWidth, opts_.screenshotHeight);
  }

  // The bot plays life after life in a window, each one from the menu.
  void setAutoplay(bool on) { autoplay_ = on; }

  bool closed() const { return closed_; }

  void stepFrame() override {
    if (!window_.pollEvents() || quitSignalled()) {
      closed_ = true;
      session_.engine().requestQuit();
    }
    if (session_.replay().playing()) {
      // The live pointer only works the replay's own controls.
      const eng::Input::Pending live = eng::Input::get().pending();
      int speed = 0;
      if (live.press) switch (WatchOverlay::hit(live.pos, speed)) {
          case WatchOverlay::Hit::Leave: session_.engine().requestQuit(); break;
          case WatchOverlay::Hit::Speed: session_.replay().setSpeed(speed); break;
          case WatchOverlay::Hit::None: break;
        }
      session_.replay().windowStep(*this, renderer_);
      if (!window_.offscreen()) paceTo60();
      last_ = SDL_GetPerformanceCounter();
      return;
    }
    if (autoplay_) {
      if (bot_.finished()) bot_ = Autoplay();
      bot_.beforeFrame(session_.engine());
    }
    if (window_.focusLost()) session_.replay().focusChanged(true), game::onFocusLost();
    if (window_.focusGained()) session_.replay().focusChanged(false), game::onFocusGained();
    double dt = frameSeconds();
    if (!window_.offscreen()) {
      // Real elapsed time drives the game in a window; offscreen runs step exactly 1/60 so that a
      // scripted screenshot shows the same moment on every machine.
      uint64_t now = SDL_GetPerformanceCounter();
      dt = static_cast<double>(now - last_) / static_cast<double>(SDL_GetPerformanceFrequency());
      last_ = now;
    }
    session_.replay().beforeFrame(*this, dt);
    session_.engine().frame(dt);
    session_.replay().afterFrame(session_.engine());
    if (!window_.offscreen()) paceTo60();
  }

 private:
  // Vsync paces the frame where the driver honours it; this keeps a window without it near 60.
  void paceTo60() {
    uint64_t freq = SDL_GetPerformanceFrequency();
    double spent = static_cast<double>(SDL_GetPerformanceCounter() - last_) / static_cast<double>(freq);
    if (spent < 1.0 / 62) SDL_Delay(static_cast<uint32_t>((1.0 / 62 - spent) * 1000));
  }
  eng::Window& window_;
  Session& session_;
  eng::Renderer& renderer_;
  const Options& opts_;
  uint64_t last_ = 0;
  WatchOverlay overlay_;
  bool autoplay_ = false;
  bool closed_ = false;
  Autoplay bot_;
};

}  // namespace

int runWindow(const Options& given) {
  // The window's place is kept in the data directory, which must be known before it opens.
  if (!given.dataDir.empty()) eng::Paths::setDataDir(given.dataDir);
  eng::Window window(540, 960, "Gobble", eng::savedWindowPath());
  // Offscreen, nothing is shown and nobody listens: a missing sound card is not news.
  eng::noise::setQuiet(window.offscreen());
  if (!window.ok()) {
    std::cerr << "gobble: no window could be opened (not even offscreen)" << std::endl;
    return 1;
  }
  int status = 0;
  // A run watched from the menu is a session of its own, and the menu comes back after it.
  game::WatchBestRun::offered = true;
  for (Options opts = given; status == 0;) {
    std::unique_ptr<SessionReplay> playback;
    if (auto refused = preparePlayback(opts, playback)) return *refused;
    Session session(opts, /*openAudioDevice=*/true, std::move(playback));
    eng::Renderer renderer(window.sdl(), eng::Paths::dataDir() + "/rasters");
    session.engine().addSystem(&renderer);
    WindowHost host(window, session, renderer, opts);
    host.setAutoplay(opts.autoplay);

    if (!opts.script.empty()) {
      status = Script(host).runSource(opts.script);
      for (long i = 0; status == 0 && i < opts.frames && !session.engine().quitRequested(); ++i) host.stepFrame();
    } else {
      for (long i = 0; (opts.frames < 0 || i < opts.frames) && !session.engine().quitRequested(); ++i) host.stepFrame();
    }
    if (status == 0 && !opts.screenshot.empty()) {
      if (host.screenshot(opts.screenshot)) {
        std::cout << "Screenshot saved to " << opts.screenshot << std::endl;
      } else {
        std::cerr << "gobble: the screenshot could not be saved to '" << opts.screenshot << "'" << std::endl;
        status = 1;
      }
    }
    session.shutdown();
    session.engine().removeSystem(&renderer);
    if (status == 0 && !opts.watch) status = session.replay().verdict();
    if (host.closed() || !nextWindowSession(opts, given)) break;
  }
  return status;
}

}  // namespace app
