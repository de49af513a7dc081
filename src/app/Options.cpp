/*
 * Turns the command line into an Options value in one pass over the arguments, then tests the
 * combinations that only make sense together. The pass stops at the first bad argument, with the
 * reason in error and nothing returned, so a half-filled Options never reaches the caller. Number
 * parsing is strict and shared by the small helpers at the top, while defaults come from the
 * Options struct itself. A repeated option keeps its last value.
 */
#include "app/Options.h"

#include <charconv>
#include <vector>

#include "services/ServicesSetting.h"

namespace app {

namespace {

// from_chars accepts no leading blank or plus sign and fails on empty or out-of-range text, and
// the end test refuses "12x". There out has already become 12, so callers must go by the result,
// not by out.
bool parseLong(const std::string& s, long& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// "1080x1920": both sides from 1 to 8192 pixels.
bool parseSize(const std::string& s, int& w, int& h) {
  const size_t x = s.find('x');
  long a = 0, b = 0;
  // Splits at the first x, so "1080x1920" gives 1080 and 1920, while "10x20x30" leaves "20x30" for
  // the second side and is refused. w and h are written only once both sides have passed.
  if (x == std::string::npos || !parseLong(s.substr(0, x), a) || !parseLong(s.substr(x + 1), b)) return false;
  if (a < 1 || b < 1 || a > 8192 || b > 8192) return false;
  w = static_cast<int>(a);
  h = static_cast<int>(b);
  return true;
}

// Unlike parseLong it takes no minus sign, since from_chars reads one only for signed types: "-1"
// is an error, not a huge seed.
bool parseU64(const std::string& s, uint64_t& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

std::string usage() {
  return "Usage: gobble [options]\n"
         "  --headless            run without a window or audio device (needs --script, --autoplay or --frames)\n"
         "  --script FILE|-       run script commands from FILE or standard input\n"
         "  --data-dir DIR        where the game keeps its store (default: $XDG_DATA_HOME/gobble)\n"
         "  --assets DIR          where the pictures, sounds and string tables are\n"
         "  --seed N              seed of the game's random draws\n"
         "  --log                 print the game's log to standard error\n"
         "  --frames N            quit after N frames\n"
         "  --screenshot FILE     save a PNG of the last frame (window only)\n"
         "  --screenshot-size WxH draw that PNG at W x H pixels (e.g. 1080x1920), whatever the window's size\n"
         "  --autoplay            let the bot play\n"
         "  --trace FILE          write the developer trace (one JSON object per line)\n"
         "  --debug               show debugging aids\n"
         "  --services URL        use the leaderboard server at URL (kept for later launches; 'embedded' goes back\n"
         "                        to the boards kept on this computer)\n"
         "  --record FILE         write a recording of the session to FILE when it ends\n"
         "  --replay FILE         play a recording back and check that it ends in the recorded state\n"
         "  --balance N           play N bot lives per seed 1..N, with and without the lesson, in child processes,\n"
         "                        and write report.json and report.html (with --jobs J, --base OTHER_GOBBLE,\n"
         "                        --balance-dir DIR (default build/balance), --balance-timeout SECONDS per life)\n"
         "  --help, --version\n";
}

std::optional<Options> parseOptions(int argc, char** argv, std::string& error) {
  Options o;
  std::vector<std::string> args(argv + 1, argv + argc);
  for (size_t i = 0; i < args.size(); ++i) {
    // args never changes size in the loop, so this reference still names the option after value()
    // has moved i on to its argument.
    const std::string& a = args[i];
    // Takes the next argument whatever it looks like: "--script --log" makes "--log" the script's
    // name. Moving i here keeps the loop from reading the value as an option.
    auto value = [&](std::string& out) -> bool {
      if (i + 1 >= args.size()) {
        error = "option " + a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--headless") o.headless = true;
    else if (a == "--log") o.log = true;
    else if (a == "--help" || a == "-h") o.help = true;
    else if (a == "--version") o.version = true;
    else if (a == "--autoplay") o.autoplay = true;
    else if (a == "--debug") o.debug = true;
    else if (a == "--script") { if (!value(o.script)) return std::nullopt; }
    else if (a == "--data-dir") { if (!value(o.dataDir)) return std::nullopt; if (o.dataDir.empty()) { error = "--data-dir needs a directory"; return std::nullopt; } }
    else if (a == "--assets") { if (!value(o.assetsDir)) return std::nullopt; }
    else if (a == "--screenshot") { if (!value(o.screenshot)) return std::nullopt; }
    else if (a == "--screenshot-size") {
      if (!value(v)) return std::nullopt;
      if (!parseSize(v, o.screenshotWidth, o.screenshotHeight)) { error = "--screenshot-size needs WIDTHxHEIGHT in pixels (1 to 8192 each), not '" + v + "'"; return std::nullopt; }
    }
    else if (a == "--trace") { if (!value(o.trace)) return std::nullopt; }
    else if (a == "--record") { if (!value(o.record)) return std::nullopt; }
    else if (a == "--replay") { if (!value(o.replay)) return std::nullopt; }
    else if (a == "--services") { if (!value(o.services)) return std::nullopt; if (std::string why; o.services != "embedded" && !services::parseServerUrl(o.services, &why)) { error = "--services needs 'embedded' or a server URL (" + why + ")"; return std::nullopt; } }
    else if (a == "--seed") {
      if (!value(v)) return std::nullopt;
      uint64_t s;
      if (!parseU64(v, s)) { error = "--seed needs a whole number, not '" + v + "'"; return std::nullopt; }
      o.seed = s;
    } else if (a == "--frames") {
      if (!value(v)) return std::nullopt;
      long n;
      // In o.frames -1 means no limit, so negative input is refused here, while 0 is a real limit.
      if (!parseLong(v, n) || n < 0) { error = "--frames needs a whole number of at least 0, not '" + v + "'"; return std::nullopt; }
      o.frames = n;
    } else if (a == "--balance" || a == "--jobs") {
      if (!value(v)) return std::nullopt;
      long n;
      // Zero is refused so that 0 in o.balance and o.jobs can keep meaning that the option was not
      // given, which the checks after the loop rely on. The upper bound also makes the cast to int
      // lossless.
      if (!parseLong(v, n) || n < 1 || n > 100000) { error = a + " needs a whole number from 1 to 100000, not '" + v + "'"; return std::nullopt; }
      (a == "--balance" ? o.balance : o.jobs) = static_cast<int>(n);
    } else if (a == "--base") { if (!value(o.balanceBase)) return std::nullopt; }
    else if (a == "--balance-dir") { if (!value(o.balanceDir)) return std::nullopt; }
    else if (a == "--balance-timeout") {
      if (!value(v)) return std::nullopt;
      long n;
      if (!parseLong(v, n) || n < 1 || n > 86400) { error = "--balance-timeout needs whole seconds from 1 to 86400, not '" + v + "'"; return std::nullopt; }
      o.balanceTimeout = static_cast<double>(n);
    } else {
      error = "unknown option '" + a + "'";
      return std::nullopt;
    }
  }
  // Combinations are judged after the loop, so the order of the options does not matter.
  if (!o.replay.empty() && (!o.script.empty() || o.autoplay || !o.record.empty())) {
    error = "--replay plays a recording: it takes no --script, --autoplay or --record";
    return std::nullopt;
  }
  if (o.balance == 0 && (o.jobs || !o.balanceBase.empty() || !o.balanceDir.empty())) {
    error = "--jobs, --base and --balance-dir go with --balance N";
    return std::nullopt;
  }
  // A negative o.frames means the option was absent, so "--frames 0" is enough to satisfy this
  // check.
  if (o.headless && o.script.empty() && !o.autoplay && o.frames < 0 && o.replay.empty() && !o.help && !o.version) {
    error = "--headless needs --script, --autoplay, --frames or --replay";
    return std::nullopt;
  }
  return o;
}

}  // namespace app
