#include "server/ServerOptions.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace server {

namespace {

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
  if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v) || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool splitHostPort(const std::string& s, std::string* host, int* port) {
  const size_t colon = s.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  int64_t p = 0;
  if (!toInt(std::string_view(s).substr(colon + 1), 1, 65535, &p)) return false;
  *host = s.substr(0, colon);
  *port = static_cast<int>(p);
  return true;
}

}  // namespace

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
  ServerOptions& o = r.options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) {
        r.error = arg + " needs a value";
        return false;
      }
      *out = argv[++i];
      return true;
    };
    auto integer = [&](int64_t lo, int64_t hi, int64_t* out) {
      std::string v;
      if (!value(&v)) return false;
      if (!toInt(v, lo, hi, out)) {
        r.error = arg + " wants a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) + ", not '" +
                  v + "'";
        return false;
      }
      return true;
    };
    auto small = [&](int64_t lo, int64_t hi, int* out) {
      int64_t v = 0;
      if (!integer(lo, hi, &v)) return false;
      *out = static_cast<int>(v);
      return true;
    };
    auto real = [&](double lo, double hi, double* out) {
      std::string v;
      if (!value(&v)) return false;
      if (!toDouble(v, lo, hi, out)) {
        r.error = arg + " wants a number from " + std::to_string(lo) + " to " + std::to_string(hi) + ", not '" + v + "'";
        return false;
      }
      return true;
    };

    bool ok = true;
    if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg == "--db") {
      ok = value(&o.dbPath);
      if (ok && o.dbPath.empty()) {
        r.error = "--db needs a file name";
        ok = false;
      }
    } else if (arg == "--redis") {
      ok = value(&o.redis);
      if (ok && !splitHostPort(o.redis, &o.redisHost, &o.redisPort)) {
        r.error = "--redis wants HOST:PORT, not '" + o.redis + "'";
        ok = false;
      }
    } else if (arg == "--host") {
      ok = value(&o.host);
    } else if (arg == "--port") {
      ok = small(0, 65535, &o.port);
    } else if (arg == "--threads") {
      ok = small(1, 4096, &o.threads);
    } else if (arg == "--max-score") {
      ok = integer(0, kMaxScoreCeiling, &o.maxScore);
    } else if (arg == "--rate") {
      ok = real(0.001, 1e9, &o.rate);
    } else if (arg == "--burst") {
      ok = real(1, 1e9, &o.burst);
    } else if (arg == "--token-days") {
      ok = small(1, 36500, &o.tokenDays);
    } else if (arg == "--read-timeout") {
      ok = small(1, 3600000, &o.readTimeoutMs);
    } else if (arg == "--write-timeout") {
      ok = small(1, 3600000, &o.writeTimeoutMs);
    } else if (arg == "--request-timeout") {
      ok = small(1, 3600000, &o.requestTimeoutMs);
    } else if (arg == "--keep-alive") {
      ok = small(0, 3600000, &o.keepAliveMs);
    } else if (arg == "--max-requests") {
      ok = small(1, 1000000000, &o.maxRequestsPerConnection);
    } else {
      r.error = "unknown option '" + arg + "' (see --help)";
      ok = false;
    }
    if (!ok) return r;
  }
  return r;
}

}  // namespace server
