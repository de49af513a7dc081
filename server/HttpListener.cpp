#include "server/HttpListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "server/QueryString.h"

namespace server {

namespace {

using Clock = std::chrono::steady_clock;

// When the current request of this worker thread began, for the access log.
thread_local Clock::time_point t_requestStart;
// Set when httplib refused the request itself (a bad request line, a body over the limit): the
// rest of what the client sent cannot be trusted to start a request, so the connection ends.
thread_local bool t_closeAfter = false;

constexpr int kStopPollMs = 100;
constexpr size_t kReadBuffer = 4096;

int msUntil(Clock::time_point t) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<int64_t>(left, 1 << 30));
}

bool pollFor(int fd, short events, int ms) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int rc = ::poll(&p, 1, ms);
    if (rc < 0 && errno == EINTR) continue;
    return rc > 0;
  }
}

void addressOf(int fd, bool peer, std::string& ip, int& port) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  const int rc = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len)
                      : ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ip.clear();
  port = 0;
  if (rc != 0) return;
  char buf[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    const auto* a = reinterpret_cast<const sockaddr_in*>(&addr);
    ::inet_ntop(AF_INET, &a->sin_addr, buf, sizeof buf);
    port = ntohs(a->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto* a = reinterpret_cast<const sockaddr_in6*>(&addr);
    ::inet_ntop(AF_INET6, &a->sin6_addr, buf, sizeof buf);
    port = ntohs(a->sin6_port);
  }
  ip = buf;
}

// A connection's stream: buffered reads, each bounded by the read timeout and by the deadline of
// the request being received; writes bounded by the write timeout.
class ConnectionStream final : public httplib::Stream {
 public:
  ConnectionStream(int fd, int readMs, int writeMs) : fd_(fd), readMs_(readMs), writeMs_(writeMs) {}

  void startRequest(Clock::time_point deadline) { deadline_ = deadline; }
  bool buffered() const { return off_ < len_; }

  bool is_readable() const override { return buffered() || pollFor(fd_, POLLIN, readWaitMs()); }
  bool is_writable() const override { return pollFor(fd_, POLLOUT, writeMs_); }

  ssize_t read(char* ptr, size_t size) override {
    if (size == 0) return 0;
    if (!buffered()) {
      if (!pollFor(fd_, POLLIN, readWaitMs())) return -1;
      ssize_t n;
      do n = ::recv(fd_, buf_, sizeof buf_, 0);
      while (n < 0 && errno == EINTR);
      if (n <= 0) return n;
      off_ = 0;
      len_ = static_cast<size_t>(n);
    }
    const size_t n = std::min(size, len_ - off_);
    std::memcpy(ptr, buf_ + off_, n);
    off_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t n;
    do n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { addressOf(fd_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { addressOf(fd_, false, ip, port); }
  socket_t socket() const override { return fd_; }

 private:
  int readWaitMs() const { return std::min(readMs_, msUntil(deadline_)); }

  int fd_;
  int readMs_;
  int writeMs_;
  Clock::time_point deadline_ = Clock::time_point::max();
  char buf_[kReadBuffer];
  size_t off_ = 0;
  size_t len_ = 0;
};

std::string reason(int status) {
  switch (status) {
    case 400:
      return "bad request";
    case 404:
      return "no such endpoint";
    case 405:
      return "method not allowed";
    case 408:
      return "request timed out";
    case 413:
      return "body is larger than 4096 bytes";
    case 414:
      return "request target is too long";
    case 431:
      return "request headers are too large";
    default:
      return "request failed";
  }
}

std::string iso8601Now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
  return buf;
}

void appendSafe(const std::string& s, size_t maxLen, std::string* out) {
  static const char* kHex = "0123456789abcdef";
  size_t n = 0;
  for (const char sc : s) {
    const auto c = static_cast<unsigned char>(sc);
    if (++n > maxLen) {
      *out += "...";
      return;
    }
    if (c < 0x21 || c == 0x7F || c == '"' || c == '\\') {
      *out += "\\x";
      *out += kHex[c >> 4];
      *out += kHex[c & 15];
    } else {
      *out += static_cast<char>(c);
    }
  }
}

}  // namespace

std::string accessLine(const std::string& method, const std::string& path,
                       const std::vector<std::pair<std::string, std::string>>& query, int status, double ms) {
  std::string line = iso8601Now() + " ";
  appendSafe(method, 16, &line);
  line += ' ';
  appendSafe(path, 256, &line);
  char sep = '?';
  for (const auto& [k, v] : query) {
    line += sep;
    sep = '&';
    appendSafe(k, 32, &line);
    line += '=';
    // Window parameters tell what was asked; anything else may be private and is left out.
    if (k == "from" || k == "count" || k == "scope" || k == "players") appendSafe(v, 32, &line);
    else line += '-';
  }
  char tail[64];
  std::snprintf(tail, sizeof tail, " %d %.2fms", status, ms);
  return line + tail;
}

class HttpListener::Server final : public httplib::Server {
 public:
  Server(Api& api, ListenerConfig cfg) : api_(api), cfg_(std::move(cfg)) {
    new_task_queue = [this] { return new Workers(*this, static_cast<size_t>(cfg_.threads)); };
    // The accept loop wakes this often to notice a stop() that came before it started.
    set_idle_interval(0, kStopPollMs * 1000);
    set_payload_max_length(kMaxBodyBytes);
    set_tcp_nodelay(true);
    // Only for the Keep-Alive header httplib writes; the connection loop below keeps the limits.
    set_keep_alive_max_count(static_cast<size_t>(cfg_.maxRequestsPerConnection));
    set_keep_alive_timeout(std::max(1, cfg_.keepAliveMs / 1000));
    // A request without Content-Length or chunked encoding has no body; httplib would wait for
    // the connection to close instead, so such requests are answered before it reads anything.
    set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      const bool wantsBody = req.method == "POST" || req.method == "PUT" || req.method == "PATCH";
      if (wantsBody && !req.has_header("Content-Length") && !req.has_header("Transfer-Encoding")) {
        serveOne(req, res);
        return HandlerResponse::Handled;
      }
      return HandlerResponse::Unhandled;
    });
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { serveOne(req, res); };
    Get(".*", handler);
    Post(".*", handler);
    Put(".*", handler);
    Patch(".*", handler);
    Delete(".*", handler);
    Options(".*", handler);
    // Called for every response of 400 or more; those of the Api already have a body.
    set_error_handler([](const httplib::Request&, httplib::Response& res) {
      if (!res.body.empty()) return;
      res.set_content("{\"error\":\"" + reason(res.status) + "\"}\n", "application/json; charset=utf-8");
      res.set_header("Connection", "close");
      t_closeAfter = true;
    });
    if (cfg_.accessLog) {
      set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t_requestStart).count();
        std::string path;
        std::vector<std::pair<std::string, std::string>> query;
        splitTarget(req.target, &path, &query);
        cfg_.accessLog(accessLine(req.method, req.path, query, res.status, ms));
      });
    }
  }

  void requestStop() {
    stopping_ = true;
    stop();
  }
  bool stopping() const { return stopping_; }

 private:
  class Workers final : public httplib::ThreadPool {
   public:
    Workers(Server& s, size_t n) : ThreadPool(n), server_(s) {}
    void on_idle() override {
      if (server_.stopping()) server_.stop();
    }

   private:
    Server& server_;
  };

  void serveOne(const httplib::Request& req, httplib::Response& res) {
    ApiRequest a;
    a.method = req.method;
    // httplib also files form fields under params; only the target's own query counts.
    std::string ignored;
    splitTarget(req.target, &ignored, &a.query);
    a.path = req.path;
    a.headers.assign(req.headers.begin(), req.headers.end());
    a.body = req.body;
    // A multipart body has been taken apart by httplib and is no JSON object anyway.
    ApiResponse r = req.is_multipart_form_data() ? ApiResponse{400, "application/json; charset=utf-8",
                                                               "{\"error\":\"body is not valid JSON\"}\n", {}}
                                                 : api_.handle(a);
    res.status = r.status;
    for (auto& [k, v] : r.headers) res.set_header(k.c_str(), v);
    // A request that was in flight when stop() came is the connection's last.
    if (stopping_) res.set_header("Connection", "close");
    if (!r.contentType.empty()) res.set_content(std::move(r.body), r.contentType.c_str());
  }

  bool listenerClosed() const { return stopping_ || svr_sock_ == INVALID_SOCKET; }

  // Waits for the first byte of the next request on an idle connection. After a stop, only a
  // request that has already started arriving is still served.
  bool awaitRequest(ConnectionStream& strm) {
    if (strm.buffered()) return true;
    const Clock::time_point idleUntil = Clock::now() + std::chrono::milliseconds(cfg_.keepAliveMs);
    for (;;) {
      if (listenerClosed()) return pollFor(strm.socket(), POLLIN, 0);
      const int left = msUntil(idleUntil);
      if (pollFor(strm.socket(), POLLIN, std::min(left, kStopPollMs))) return true;
      if (left <= kStopPollMs) return false;
    }
  }

  bool process_and_close_socket(socket_t sock) override {
    {
      ConnectionStream strm(sock, cfg_.readTimeoutMs, cfg_.writeTimeoutMs);
      for (int served = 0; awaitRequest(strm);) {
        t_requestStart = Clock::now();
        t_closeAfter = false;
        strm.startRequest(t_requestStart + std::chrono::milliseconds(cfg_.requestTimeoutMs));
        const bool last = ++served >= cfg_.maxRequestsPerConnection || listenerClosed();
        bool closedByClient = false;
        if (!process_request(strm, last, closedByClient, nullptr) || closedByClient || last || t_closeAfter) break;
      }
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return true;
  }

  Api& api_;
  ListenerConfig cfg_;
  std::atomic<bool> stopping_{false};
};

HttpListener::HttpListener(Api& api, ListenerConfig config)
    : server_(std::make_unique<Server>(api, std::move(config))) {}

HttpListener::~HttpListener() { stop(); }

int HttpListener::bind(const std::string& host, int port) {
  if (port == 0) return server_->bind_to_any_port(host);
  return server_->bind_to_port(host, port) ? port : -1;
}

bool HttpListener::serve() {
  if (server_->stopping()) return true;
  return server_->listen_after_bind();
}

void HttpListener::stop() { server_->requestStop(); }

}  // namespace server
