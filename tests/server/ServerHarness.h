/*
 * Builds the server in the constructor, from storage to Api to listener, then runs serve() on a
 * thread of its own while the test sends requests through call(). signIn() and report() are
 * shorthands over call(), and each answer comes back as a Reply. Storage that does not open or a
 * port that does not bind leaves text in error() and later members unset, so a test looks there
 * before it calls anything. The clock is atomic and the log is locked because the test touches
 * both while the listener runs.
 */
#pragma once
// A whole server for a test: storage on either backend, the Api with a clock the test moves, and
// the real HTTP listener on a free loopback port, spoken to with cpp-httplib's client.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "RedisProcess.h"
#include "TempDir.h"
#include "server/Api.h"
#include "server/Credentials.h"
#include "server/HttpListener.h"
#include "server/Storage.h"

namespace server::testing {

enum class Backend { Sqlite, Redis };

// GoogleTest builds test names from this, and such names may hold only letters, digits and
// underscores.
inline std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::Sqlite ? "sqlite" : "redis";
}
inline void PrintTo(Backend b, std::ostream* os) { *os << (b == Backend::Sqlite ? "sqlite" : "redis"); }

// 2026-12-24 12:00:00 UTC, a Thursday in ISO week 52.
constexpr int64_t kThu = 1'798'113'600'000;
constexpr int64_t kHour = 3'600'000;
// As an example, kThu + 4 * kDay is Monday 28 December, the first day of ISO week 53.
constexpr int64_t kDay = 24 * kHour;

struct Reply {
  int status = 0;  // 0: no answer at all
  std::string body;
  nlohmann::json json;  // null unless the body is JSON
  httplib::Headers headers;

  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

struct Session {
  std::string playerId;
  std::string token;
  std::string name;
};

class Harness {
 public:
  Harness(Backend backend, ApiConfig api = {}, ListenerConfig listener = {}) : backend_(backend) {
    if (!initCredentials()) return;
    if (backend == Backend::Sqlite) {
      storage_ = openSqliteStorage(dir_.file("server.db"));
    } else {
      RedisProcess* redis = sharedRedis();
      if (!redis) {
        error_ = "redis-server did not start";
        return;
      }
      storage_ = openRedisStorage("127.0.0.1", redis->port(), 8, freshPrefix());
    }
    if (!storage_.error.empty()) {
      error_ = storage_.error;
      return;
    }
    // Replaces any clock the caller put in the config; time stands still until the test changes
    // clock.
    api.nowMs = [this] { return clock.load(); };
    api_ = std::make_unique<Api>(*storage_.boards, *storage_.accounts, api);
    // 64 is taken to mean that the caller left the count alone and becomes 8, so an explicit 64
    // becomes 8 too.
    listener.threads = listener.threads == 64 ? 8 : listener.threads;
    listener.accessLog = [this](const std::string& line) {
      std::lock_guard<std::mutex> lock(logMu_);
      log_.push_back(line);
    };
    listener_ = std::make_unique<HttpListener>(*api_, listener);
    // Port 0 lets the kernel pick a free one. Binding before the thread starts means port_ is
    // known when the client is made.
    port_ = listener_->bind("127.0.0.1", 0);
    if (port_ <= 0) {
      error_ = "cannot bind a loopback port";
      return;
    }
    // served_ can be a plain bool because it is read only after join(), which orders the write
    // before the read.
    thread_ = std::thread([this] { served_ = listener_->serve(); });
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
    client_->set_connection_timeout(2, 0);
    client_->set_read_timeout(5, 0);
  }

  // The two checks cover a constructor that returned early. The join must come before the members
  // go, as the thread uses listener_ and destroying a joinable std::thread ends the program.
  ~Harness() {
    if (listener_) listener_->stop();
    if (thread_.joinable()) thread_.join();
  }

  // Stops the listener as SIGTERM does and waits until serve() has returned.
  bool stopAndWait() {
    listener_->stop();
    if (thread_.joinable()) thread_.join();
    return served_;
  }

  // Empty when the server is up.
  const std::string& error() const { return error_; }
  int port() const { return port_; }
  Backend backend() const { return backend_; }
  boards::BoardStore& boards() { return *storage_.boards; }
  Api& api() { return *api_; }

  std::vector<std::string> log() {
    std::lock_guard<std::mutex> lock(logMu_);
    return log_;
  }

  Reply call(const std::string& method, const std::string& target, const std::string& body = "",
             const std::string& token = "", httplib::Headers headers = {}) {
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    // A method not listed below sends nothing and keeps this error, so it yields a Reply with
    // status 0.
    httplib::Result r(nullptr, httplib::Error::Unknown);
    const char* type = "application/json";
    if (method == "GET") r = client_->Get(target.c_str(), headers);
    else if (method == "POST") r = client_->Post(target.c_str(), headers, body, type);
    else if (method == "PUT") r = client_->Put(target.c_str(), headers, body, type);
    else if (method == "PATCH") r = client_->Patch(target.c_str(), headers, body, type);
    else if (method == "DELETE") r = client_->Delete(target.c_str(), headers, body, type);
    else if (method == "HEAD") r = client_->Head(target.c_str(), headers);
    Reply out;
    if (!r) return out;
    out.status = r->status;
    out.body = r->body;
    out.headers = r->headers;
    // The false turns exceptions off: a body that is not JSON, an empty one included, gives a
    // discarded value, which becomes null below.
    out.json = nlohmann::json::parse(r->body, nullptr, false);
    if (out.json.is_discarded()) out.json = nullptr;
    return out;
  }

  // EXPECT does not stop the test, so a refused sign-in returns an empty Session, and report()
  // with it goes out without an Authorization header.
  Session signIn(const std::string& deviceId, const std::string& name = "") {
    nlohmann::json body{{"deviceId", deviceId}};
    if (!name.empty()) body["name"] = name;
    const Reply r = call("POST", "/v1/sessions/device", body.dump());
    EXPECT_EQ(r.status, 200) << r.body;
    if (r.status != 200) return {};
    return {r.json.value("playerId", ""), r.json.value("token", ""), r.json.value("name", "")};
  }

  Reply report(const Session& s, int64_t score, const std::string& board = "endless") {
    return call("POST", "/v1/boards/" + board + "/scores", nlohmann::json{{"score", score}}.dump(), s.token);
  }

  std::atomic<int64_t> clock{kThu};

 private:
  Backend backend_;
  TempDir dir_;
  Storage storage_;
  std::unique_ptr<Api> api_;
  std::unique_ptr<HttpListener> listener_;
  std::unique_ptr<httplib::Client> client_;
  std::thread thread_;
  bool served_ = false;
  int port_ = -1;
  std::string error_;
  std::mutex logMu_;
  std::vector<std::string> log_;
};

// A device id of the right shape, distinct per n.
inline std::string device(int n) { return "test-device-" + std::to_string(1000000 + n); }

}  // namespace server::testing
