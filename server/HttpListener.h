#pragma once
// The socket side: cpp-httplib parses HTTP/1.1 and writes responses; every request goes to
// Api::handle. The connection loop is ours, so that
//   - a whole request (head and body) must arrive within the request timeout, whatever pace the
//     client keeps: a client trickling bytes cannot pin a worker thread;
//   - each read and each write waits at most its own timeout, an idle connection the keep-alive time;
//   - stop() lets every request that has started arriving finish, answers it, then closes.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "server/Api.h"

namespace server {

struct ListenerConfig {
  int threads = 64;
  int readTimeoutMs = 5000;
  int writeTimeoutMs = 5000;
  int requestTimeoutMs = 10000;
  int keepAliveMs = 5000;
  int maxRequestsPerConnection = 1000;
  // Receives one access-log line per request (no newline); nothing is logged when empty.
  std::function<void(const std::string&)> accessLog;
};

class HttpListener {
 public:
  HttpListener(Api& api, ListenerConfig config);
  ~HttpListener();
  HttpListener(const HttpListener&) = delete;
  HttpListener& operator=(const HttpListener&) = delete;

  // Binds host:port (port 0: any free one). Returns the port, or -1.
  int bind(const std::string& host, int port);
  // Serves until stop(); returns when every request in flight has been answered.
  bool serve();
  // Safe from any thread, before or during serve().
  void stop();

 private:
  class Server;
  std::unique_ptr<Server> server_;
};

// The line the access log gets for a request: method, path with only the query parameters that
// carry no secrets (others show as NAME=-), status, milliseconds. Control bytes are escaped.
std::string accessLine(const std::string& method, const std::string& path,
                       const std::vector<std::pair<std::string, std::string>>& query, int status, double ms);

}  // namespace server
