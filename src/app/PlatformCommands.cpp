#include "app/PlatformCommands.h"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <thread>

#include "engine/ui/Input.h"
#include "game/scenes/Scenes.h"

#include "services/EmbeddedProvider.h"
#include "services/Platform.h"

namespace app {

namespace {

// Scores are whole numbers the game itself can reach: 0 to the top of its 32-bit range.
constexpr int64_t kMaxSeedScore = 2147483647;
// `services settle` gives up after this much real time.
constexpr auto kSettleLimit = std::chrono::seconds(5);

// Runs frames until no leaderboard request is in flight or waiting for its delivery. The network
// answers in real time while headless frames take next to none, so scripts wait with this.
bool settle(Host& host, std::string& why) {
  services::Platform& platform = services::Platform::get();
  const auto until = std::chrono::steady_clock::now() + kSettleLimit;
  for (;;) {
    const bool quiet = (!platform.provider() || platform.provider()->idle()) && platform.pending() == 0;
    host.stepFrame();
    if (quiet && (!platform.provider() || platform.provider()->idle()) && platform.pending() == 0) return true;
    if (std::chrono::steady_clock::now() > until) return why = "leaderboard requests still unanswered after 5 s", false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

services::EmbeddedProvider* embeddedProvider(std::string& why) {
  auto* p = dynamic_cast<services::EmbeddedProvider*>(services::Platform::get().provider());
  if (!p) why = "this needs the boards kept on this computer (start without --services URL)";
  return p;
}

bool onOff(const std::string& w, const char* on, const char* off, bool& out) {
  if (w == on) return out = true, true;
  if (w == off) return out = false, true;
  return false;
}

}  // namespace

bool runPlatformCommand(Host& host, const std::vector<std::string>& w, std::string& why, bool& handled) {
  handled = true;
  const std::string& cmd = w.at(0);
  if (cmd == "board") {
    if (w.size() != 5) return why = "board takes BOARD PLAYERID NAME SCORE", false;
    int64_t score = -1;
    auto [p, ec] = std::from_chars(w[4].data(), w[4].data() + w[4].size(), score);
    if (ec != std::errc() || p != w[4].data() + w[4].size() || score < 0 || score > kMaxSeedScore)
      return why = "board needs a score from 0 to " + std::to_string(kMaxSeedScore), false;
    services::EmbeddedProvider* e = embeddedProvider(why);
    return e && e->seedScore(w[1], w[2], w[3], score, &why);
  }
  if (cmd == "friend") {
    if (w.size() != 3) return why = "friend takes PLAYERID NAME", false;
    services::EmbeddedProvider* e = embeddedProvider(why);
    if (!e || !e->seedFriend(w[1], w[2], &why)) return false;
    // The platform's own list follows at its next delivery.
    services::Platform::get().refreshFriends();
    return true;
  }
  if (cmd == "services") {
    bool on = false;
    if (w.size() == 3 && w[1] == "signin" && onOff(w[2], "ok", "fail", on)) {
      services::Platform::get().setNextSignIn(on);
      return true;
    }
    if (w.size() == 3 && w[1] == "offline" && onOff(w[2], "on", "off", on)) {
      services::Platform::get().setOffline(on);
      return true;
    }
    if (w.size() == 2 && w[1] == "settle") return settle(host, why);
    return why = "services takes 'signin ok|fail', 'offline on|off' or 'settle'", false;
  }
  if (cmd == "focus") {
    // As the window runner does when the window loses or regains the keyboard focus.
    if (w.size() == 2 && w[1] == "lost") {
      game::onFocusLost();
      return true;
    }
    if (w.size() == 2 && w[1] == "gained") {
      game::onFocusGained();
      return true;
    }
    return why = "focus takes 'lost' or 'gained'", false;
  }
  if (cmd == "type") {
    // The words of the line, one space apart: what a player types into a field.
    if (w.size() < 2) return why = "type takes TEXT", false;
    std::string text = w[1];
    for (size_t i = 2; i < w.size(); ++i) text += " " + w[i];
    eng::Input::get().feedText(text);
    return true;
  }
  if (cmd == "key") {
    if (w.size() != 2) return why = "key takes NAME", false;
    std::optional<eng::Key> k = eng::Input::keyNamed(w[1]);
    if (!k) return why = "no key named '" + w[1] + "' (Escape, P, F11, Return, Backspace, Tab, Left, Right, Up, Down)", false;
    eng::Input::get().feedKey(*k);
    return true;
  }
  handled = false;
  return false;
}

}  // namespace app
