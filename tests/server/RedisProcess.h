#pragma once
// A redis-server of the test's own: Debian's binary, the project's server/redis.conf, a free
// loopback port and a temporary directory; stopped and removed when the test process ends.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "server/RedisClient.h"
#include "TempDir.h"

namespace server::testing {

// A port that was free a moment ago on 127.0.0.1.
inline int freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  int port = -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

class RedisProcess {
 public:
  static bool available() { return ::access(GOBBLE_REDIS_SERVER, X_OK) == 0; }

  RedisProcess() {
    for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) start();
  }
  ~RedisProcess() { stop(); }
  RedisProcess(const RedisProcess&) = delete;
  RedisProcess& operator=(const RedisProcess&) = delete;

  bool running() const { return pid_ > 0; }
  int port() const { return port_; }
  const std::string& dir() const { return dir_.path(); }

  // Kills it without warning, as a crash would.
  void kill9() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // Starts again on the same port and directory (the append-only file is read back).
  bool restart() {
    stop();
    launch(port_);
    return running();
  }

 private:
  void start() { launch(freeLoopbackPort()); }

  void launch(int port) {
    port_ = port;
    const std::string conf = std::string(GOBBLE_SOURCE_DIR) + "/server/redis.conf";
    const std::string portArg = std::to_string(port_);
    const pid_t pid = ::fork();
    if (pid == 0) {
      // A test process that dies without cleaning up takes its redis-server with it.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      ::execl(GOBBLE_REDIS_SERVER, GOBBLE_REDIS_SERVER, conf.c_str(), "--port", portArg.c_str(), "--dir",
              dir_.path().c_str(), "--logfile", (dir_.path() + "/redis.log").c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    pid_ = pid;
    // Ready once it answers PING; a port someone else took means it exits instead.
    RedisClient probe("127.0.0.1", port_, 1, 200);
    for (int i = 0; i < 200; ++i) {
      auto r = probe.run(RedisCommand::of({"PING"}));
      if (r && r->str == "PONG") return;
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stop();
  }

  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  TempDir dir_;
  pid_t pid_ = -1;
  int port_ = -1;
};

// One redis-server for the whole test process, started on first use; null if it cannot start.
inline RedisProcess* sharedRedis() {
  static std::unique_ptr<RedisProcess> redis = [] {
    auto r = std::make_unique<RedisProcess>();
    return r->running() ? std::move(r) : nullptr;
  }();
  return redis.get();
}

// A key prefix no other store of this process has used, so each test starts empty.
inline std::string freshPrefix() {
  static int n = 0;
  return "t" + std::to_string(::getpid()) + "-" + std::to_string(++n) + ":";
}

#define GOBBLE_REQUIRE_REDIS()                                                                          \
  do {                                                                                                  \
    if (!::server::testing::RedisProcess::available())                                                  \
      GTEST_SKIP() << GOBBLE_REDIS_SERVER << " is not installed (scripts/setup.sh installs redis-server)"; \
    ASSERT_NE(::server::testing::sharedRedis(), nullptr) << "redis-server did not start";              \
  } while (0)

}  // namespace server::testing
