#pragma once
// The HTTP API, version 1, and the page, as one function of a request: no sockets here. The
// listener (HttpListener.h) adapts cpp-httplib to it; the tests and the fuzz harness call it
// directly. Identity comes only from the bearer token.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "boards/BoardStore.h"
#include "server/AccountStore.h"
#include "server/TokenBucket.h"

namespace server {

struct ApiRequest {
  std::string method;  // "GET", "POST", ... ("HEAD" is answered as GET)
  std::string path;    // percent-decoded, without the query
  std::vector<std::pair<std::string, std::string>> query;    // decoded, in order
  std::vector<std::pair<std::string, std::string>> headers;  // names in any case
  std::string body;
};

struct ApiResponse {
  int status = 200;
  std::string contentType;  // empty for no body
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // besides Content-Type
};

struct ApiConfig {
  int64_t maxScore = 2147483647;
  RateLimit rateLimit;
  int64_t tokenTtlMs = 90LL * 24 * 3600 * 1000;
  std::function<int64_t()> nowMs;  // UTC milliseconds; the system clock when empty
};

// Largest body a request may carry.
constexpr size_t kMaxBodyBytes = 4096;

class Api {
 public:
  Api(boards::BoardStore& boards, AccountStore& accounts, ApiConfig config);

  // Never throws; a failure of storage is a 503, anything unforeseen a 500.
  ApiResponse handle(const ApiRequest& request);

 private:
  struct Context;
  ApiResponse route(Context& c);

  ApiResponse signIn(Context& c);
  ApiResponse signOut(Context& c);
  ApiResponse getMe(Context& c);
  ApiResponse putMe(Context& c);
  ApiResponse deleteMe(Context& c);
  ApiResponse listBoards(Context& c);
  ApiResponse postScore(Context& c, const std::string& board);
  ApiResponse getScores(Context& c, const std::string& board);
  ApiResponse getPlayers(Context& c);
  ApiResponse getFriends(Context& c);
  ApiResponse putFriend(Context& c, const std::string& id);
  ApiResponse deleteFriend(Context& c, const std::string& id);
  ApiResponse health(Context& c);
  ApiResponse page(Context& c);

  // Resolves the bearer token into c.playerId; false with a 401 or 503 in `refusal` when it
  // cannot. With `charge`, also takes a report from the player's bucket (`*waitMs` as
  // AccountStore::takeReport answers).
  bool authenticate(Context& c, ApiResponse* refusal, const RateLimit* charge = nullptr, int64_t* waitMs = nullptr);
  int64_t now() const;

  boards::BoardStore& boards_;
  AccountStore& accounts_;
  ApiConfig config_;
};

}  // namespace server
