#include "app/HeadlessRunner.h"

#include <iostream>

#include "app/Autoplay.h"
#include "app/Host.h"
#include "app/Script.h"
#include "app/Session.h"

namespace app {

namespace {

class HeadlessHost : public Host {
 public:
  explicit HeadlessHost(Session& s) : s_(s) {}
  eng::Engine& engine() override { return s_.engine(); }
  void stepFrame() override { s_.engine().frame(frameSeconds()); }
  double frameSeconds() const override { return 1.0 / 60.0; }
  bool screenshot(const std::string&) override { return false; }

 private:
  Session& s_;
};

}  // namespace

int runHeadless(const Options& opts) {
  Session session(opts, /*openAudioDevice=*/false);
  HeadlessHost host(session);
  int status = 0;
  if (!opts.script.empty()) status = Script(host).runSource(opts.script);
  if (status == 0 && opts.autoplay) {
    // One life, played through the pointer; --frames caps it (default: half an hour of play).
    Autoplay bot;
    const long limit = opts.frames >= 0 ? opts.frames : 60L * 60 * 30;
    for (long i = 0; i < limit && !bot.finished() && !session.engine().quitRequested(); ++i) {
      bot.beforeFrame(session.engine());
      host.stepFrame();
    }
    nlohmann::json r = bot.resultJson();
    r["seed"] = opts.seed ? static_cast<long long>(*opts.seed) : -1;
    std::cout << nlohmann::json{{"autoplay", r}}.dump() << std::endl;
  } else if (status == 0 && opts.frames >= 0) {
    for (long i = 0; i < opts.frames && !session.engine().quitRequested(); ++i) host.stepFrame();
  }
  session.shutdown();
  return status;
}

}  // namespace app
