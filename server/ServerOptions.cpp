/*
 * Turns the command line into a ServerOptions and holds the help text. parseOptions steps an
 * Arguments cursor from option to option, and takeOption matches the name and pulls its value
 * through the cursor's readers, which check numbers for syntax and range. The first refusal ends
 * the parse; its reason travels from the cursor's error into ParseResult, so a caller must look at
 * error before using the options.
 */
#include "server/ServerOptions.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace server {

namespace {

// The whole text must be the number: from_chars skips no white space and takes no '+', so ' 5',
// '+5' and '5x' are refused, as are empty and overflowing text. Both bounds are inclusive, and out
// is written only on success.
bool toInt(std::string_view s, int64_t lo, int64_t hi, int64_t* out) {
  int64_t v = 0;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool toDouble(std::string_view s, double lo, double hi, double* out) {
  double v = 0;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars also reads 'nan' and 'inf'. A NaN compares false with both bounds, so without
  // isfinite it would pass the range test.
  if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v) || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// Splits at the last colon, so '::1:6379' gives host '::1' and port 6379. An empty host or port is
// refused, and the outputs stay untouched unless both parts pass.
bool splitHostPort(const std::string& s, std::string* host, int* port) {
  const size_t colon = s.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  int64_t p = 0;
  if (!toInt(std::string_view(s).substr(colon + 1), 1, 65535, &p)) return false;
  *host = s.substr(0, colon);
  *port = static_cast<int>(p);
  return true;
}

// Reads the values that follow an option on the command line; a refused value leaves the reason
// in error.
class Arguments {
 public:
  Arguments(int argc, const char* const* argv) : argc_(argc), argv_(argv) {}

  // Moves to the next option; false past the last.
  bool next() {
    if (++i_ >= argc_) return false;
    arg = argv_[i_];
    return true;
  }

  // Takes the next argument whatever it looks like, so in '--port -1' the -1 reaches the range
  // check instead of being read as an option.
  bool value(std::string* out) {
    if (i_ + 1 >= argc_) {
      error = arg + " needs a value";
      return false;
    }
    *out = argv_[++i_];
    return true;
  }

  bool integer(int64_t lo, int64_t hi, int64_t* out) {
    std::string v;
    if (!value(&v)) return false;
    if (!toInt(v, lo, hi, out)) {
      error = arg + " wants a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) + ", not '" + v +
              "'";
      return false;
    }
    return true;
  }

  // The bounds must fit an int, or the cast below would change the value; the largest passed here
  // is 1000000000.
  bool small(int64_t lo, int64_t hi, int* out) {
    int64_t v = 0;
    if (!integer(lo, hi, &v)) return false;
    *out = static_cast<int>(v);
    return true;
  }

  bool real(double lo, double hi, double* out) {
    std::string v;
    if (!value(&v)) return false;
    if (!toDouble(v, lo, hi, out)) {
      error = arg + " wants a number from " + std::to_string(lo) + " to " + std::to_string(hi) + ", not '" + v + "'";
      return false;
    }
    return true;
  }

  std::string arg;    // the option being read
  std::string error;  // why the last option was refused

 private:
  int argc_;
  const char* const* argv_;
  int i_ = 0;
};

// Takes the current option and its value into o; false (with a.error) when it is refused.
bool takeOption(Arguments& a, ServerOptions& o) {
  const std::string& arg = a.arg;
  if (arg == "--help" || arg == "-h") {
    o.help = true;
  } else if (arg == "--version") {
    o.version = true;
  } else if (arg == "--db") {
    if (!a.value(&o.dbPath)) return false;
    if (o.dbPath.empty()) return a.error = "--db needs a file name", false;
  } else if (arg == "--redis") {
    if (!a.value(&o.redis)) return false;
    // An empty value has no colon and is refused here, so it cannot slip through as the empty
    // redis that selects SQLite.
    if (!splitHostPort(o.redis, &o.redisHost, &o.redisPort))
      return a.error = "--redis wants HOST:PORT, not '" + o.redis + "'", false;
  } else if (arg == "--host") {
    return a.value(&o.host);
  } else if (arg == "--port") {
    return a.small(0, 65535, &o.port);
  } else if (arg == "--threads") {
    return a.small(1, 4096, &o.threads);
  } else if (arg == "--max-score") {
    return a.integer(0, kMaxScoreCeiling, &o.maxScore);
  } else if (arg == "--rate") {
    // TokenBucket::take divides by the rate, so zero must stay out.
    return a.real(0.001, 1e9, &o.rate);
  } else if (arg == "--burst") {
    // A bucket capped below 1 could never hold the whole token that a report costs.
    return a.real(1, 1e9, &o.burst);
  } else if (arg == "--token-days") {
    return a.small(1, 36500, &o.tokenDays);
  } else if (arg == "--read-timeout") {
    return a.small(1, 3600000, &o.readTimeoutMs);
  } else if (arg == "--write-timeout") {
    return a.small(1, 3600000, &o.writeTimeoutMs);
  } else if (arg == "--request-timeout") {
    return a.small(1, 3600000, &o.requestTimeoutMs);
  } else if (arg == "--keep-alive") {
    return a.small(0, 3600000, &o.keepAliveMs);
  } else if (arg == "--max-requests") {
    return a.small(1, 1000000000, &o.maxRequestsPerConnection);
  } else {
    return a.error = "unknown option '" + arg + "' (see --help)", false;
  }
  return true;
}

}  // namespace

// The defaults and limits in this text are typed by hand: change them together with ServerOptions
// and the ranges in takeOption.
std::string usage() {
  return R"(Usage: gobble-server [options]

The Gobble leaderboard server: HTTP/JSON API version 1 and a web page of the boards.

Storage (SQLite unless --redis is given):
  --db FILE               SQLite file of boards and accounts (default gobble-server.db)
  --redis HOST:PORT       keep everything in Redis instead (see server/redis.conf)

Listening:
  --host ADDR             address to listen on (default 127.0.0.1; 0.0.0.0 for all)
  --port N                TCP port (default 8080; 0 picks a free one and prints it)
  --threads N             worker threads, one per open connection (default 64)

Limits:
  --max-score N           highest score a report may carry (default 2147483647, at most 2^53)
  --rate R                score reports per second per player (default 5)
  --burst B               reports a player may send at once (default 20)
  --token-days D          days a sign-in token stays valid (default 90)

Timeouts (milliseconds):
  --read-timeout MS       longest wait for one read from a client (default 5000)
  --write-timeout MS      longest wait for one write to a client (default 5000)
  --request-timeout MS    longest time to receive a whole request (default 10000)
  --keep-alive MS         how long an idle connection stays open (default 5000)
  --max-requests N        requests served on one connection before it is closed (default 1000)

  --help                  print this and exit
  --version               print the version and exit

One access-log line per request goes to standard error. SIGTERM or SIGINT finishes the requests in
flight and exits with status 0.
)";
}

ParseResult parseOptions(int argc, const char* const* argv) {
  ParseResult r;
  Arguments a(argc, argv);
  // Options apply in order, so the last of a repeated option wins. --help does not stop the loop:
  // a bad option after it still gives an error.
  while (a.next()) {
    if (!takeOption(a, r.options)) {
      r.error = a.error;
      return r;
    }
  }
  return r;
}

}  // namespace server
