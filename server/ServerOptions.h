#pragma once
// The command line of gobble-server. Every option has a default, so `--db FILE --port N` (or
// nothing at all) is enough to start.
#include <cstdint>
#include <string>

namespace server {

struct ServerOptions {
  std::string host = "127.0.0.1";  // address to listen on; 0.0.0.0 for every interface
  int port = 8080;                 // 0 picks a free port (printed on standard error)
  std::string dbPath = "gobble-server.db";
  std::string redis;               // HOST:PORT; empty means SQLite at dbPath
  std::string redisHost;
  int redisPort = 0;
  int threads = 64;                // one per open connection (keep-alive holds its thread)
  int64_t maxScore = 2147483647;   // highest score a report may carry
  double rate = 5.0;               // score reports per second and player, refilled continuously
  double burst = 20.0;             // reports a player may send at once
  int readTimeoutMs = 5000;        // longest wait for any single read from a client
  int writeTimeoutMs = 5000;       // longest wait for any single write to a client
  int requestTimeoutMs = 10000;    // longest time to receive one whole request, head and body
  int keepAliveMs = 5000;          // how long an idle connection is kept open
  int maxRequestsPerConnection = 1000;
  int tokenDays = 90;              // a token is refused this many days after sign-in
  bool help = false;
  bool version = false;
};

struct ParseResult {
  ServerOptions options;
  std::string error;  // empty on success
};

ParseResult parseOptions(int argc, const char* const* argv);
std::string usage();

// Highest score the boards keep exactly in either backend (2^53: Redis sorted-set scores are doubles).
constexpr int64_t kMaxScoreCeiling = 9007199254740992LL;

}  // namespace server
