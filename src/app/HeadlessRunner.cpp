/*
 * Runs the game without a window, stepping one Host from a script, the autoplay bot, a replay or a
 * plain frame count. A script goes first; if its status is 0, at most one of the others follows,
 * tried in that order. Their loops also stop on a quit request or signal.
 */
#include "app/HeadlessRunner.h"

#include <iostream>

#include "app/Autoplay.h"
#include "app/Host.h"
#include "app/Script.h"
#include "app/ScriptParser.h"
#include "app/Session.h"
#include "app/Signals.h"
#include "engine/core/Random.h"

namespace app {

namespace {

class HeadlessHost : public Host {
 public:
  explicit HeadlessHost(Session& s) : s_(s) {}
  eng::Engine& engine() override { return s_.engine(); }
  void stepFrame() override {
    if (quitSignalled()) s_.engine().requestQuit();
    double dt = frameSeconds();
    // A false return skips the engine's frame and requests quit, which ends the loops in
    // runHeadless.
    if (!s_.replay().beforeFrame(*this, dt)) return s_.engine().requestQuit();
    s_.engine().frame(dt);
    s_.replay().afterFrame(s_.engine());
  }
  double frameSeconds() const override { return 1.0 / 60.0; }
  bool screenshot(const std::string&) override { return false; }

 private:
  Session& s_;
};

}  // namespace

int runHeadless(const Options& given) {
  Options opts = given;
  std::unique_ptr<SessionReplay> playback;
  // A refusal's value becomes the exit status before any session is built.
  if (auto refused = preparePlayback(opts, playback)) return *refused;
  Session session(opts, /*openAudioDevice=*/false, std::move(playback));
  HeadlessHost host(session);
  int status = 0;
  if (!opts.script.empty()) status = Script(host).runSource(opts.script);
  if (status == 0 && opts.autoplay) {
    // One life, played through the pointer; --frames caps it (default: half an hour of play).
    Autoplay bot;
    // Negative frames gives 60 * 60 * 30 = 108000 steps, 1800 s at 1/60 s each; zero plays none
    // but still prints a result.
    const long limit = opts.frames >= 0 ? opts.frames : 60L * 60 * 30;
    for (long i = 0; i < limit && !bot.finished() && !session.engine().quitRequested() && !quitSignalled(); ++i) {
      bot.beforeFrame(session.engine());
      host.stepFrame();
    }
    nlohmann::json r = bot.resultJson();
    // The seed the run used (given or the default), as the unsigned number it is.
    r["seed"] = eng::Random::global().seedValue();
    std::cout << jsonLine(nlohmann::json{{"autoplay", r}}) << std::endl;
  } else if (status == 0 && session.replay().playing()) {
    while (!session.engine().quitRequested() && !quitSignalled()) host.stepFrame();
  } else if (status == 0 && opts.frames >= 0) {
    for (long i = 0; i < opts.frames && !session.engine().quitRequested() && !quitSignalled(); ++i) host.stepFrame();
  }
  session.shutdown();
  // A nonzero script status takes precedence over the replay's verdict.
  return status != 0 ? status : session.replay().verdict();
}

}  // namespace app
