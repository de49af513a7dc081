// gobble-server: see --help and docs/server.md.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "server/Api.h"
#include "server/Credentials.h"
#include "server/HttpListener.h"
#include "server/ServerOptions.h"
#include "server/Storage.h"

namespace {

// One write per line, so that lines from different worker threads never interleave.
void logLine(const std::string& line) {
  const std::string l = line + "\n";
  ssize_t rc = ::write(STDERR_FILENO, l.data(), l.size());
  (void)rc;
}

}  // namespace

int main(int argc, char** argv) {
  const server::ParseResult parsed = server::parseOptions(argc, argv);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "gobble-server: %s\n", parsed.error.c_str());
    return 2;
  }
  const server::ServerOptions& o = parsed.options;
  if (o.help) {
    std::fputs(server::usage().c_str(), stdout);
    return 0;
  }
  if (o.version) {
    std::printf("gobble-server %s\n", GOBBLE_SERVER_VERSION);
    return 0;
  }
  if (!server::initCredentials()) {
    logLine("gobble-server: libsodium cannot start");
    return 1;
  }

  // SIGTERM and SIGINT are taken by one thread that stops the listener; every other thread
  // inherits the blocked mask. A peer closing early must not kill the process.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  server::Storage storage = o.redis.empty() ? server::openSqliteStorage(o.dbPath)
                                            : server::openRedisStorage(o.redisHost, o.redisPort, o.threads);
  if (!storage.error.empty()) {
    logLine("gobble-server: cannot open storage: " + storage.error);
    return 1;
  }
  if (!storage.warning.empty()) logLine("gobble-server: " + storage.warning);

  server::ApiConfig apiConfig;
  apiConfig.maxScore = o.maxScore;
  apiConfig.rateLimit = {o.rate, o.burst};
  apiConfig.tokenTtlMs = static_cast<int64_t>(o.tokenDays) * 24 * 3600 * 1000;
  server::Api api(*storage.boards, *storage.accounts, apiConfig);

  server::ListenerConfig lc;
  lc.threads = o.threads;
  lc.readTimeoutMs = o.readTimeoutMs;
  lc.writeTimeoutMs = o.writeTimeoutMs;
  lc.requestTimeoutMs = o.requestTimeoutMs;
  lc.keepAliveMs = o.keepAliveMs;
  lc.maxRequestsPerConnection = o.maxRequestsPerConnection;
  lc.accessLog = logLine;
  server::HttpListener listener(api, lc);
  const int port = listener.bind(o.host, o.port);
  if (port < 0) {
    logLine("gobble-server: cannot listen on " + o.host + ":" + std::to_string(o.port));
    return 1;
  }
  logLine("gobble-server: listening on " + o.host + ":" + std::to_string(port) + " (" + storage.description + ")");

  std::atomic<bool> listenerFailed{false};
  std::thread stopper([&] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    if (listenerFailed) return;
    logLine(std::string("gobble-server: ") + (sig == SIGTERM ? "SIGTERM" : "SIGINT") +
            ", finishing the requests in flight");
    listener.stop();
  });
  const bool ok = listener.serve();
  // serve() also returns when listening fails; the waiting thread then needs a signal of its own.
  if (!ok) {
    listenerFailed = true;
    pthread_kill(stopper.native_handle(), SIGTERM);
  }
  stopper.join();
  logLine(ok ? "gobble-server: stopped" : "gobble-server: the listener failed");
  return ok ? 0 : 1;
}
