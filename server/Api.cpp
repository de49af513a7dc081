/*
 * Answers HTTP requests for a leaderboard service: device sign-in, the signed-in player's own
 * record, scores, friends, a health check and an HTML page. A request enters through handle, which
 * bounds the body and turns exceptions into a 500, then route picks one handler by path and
 * method. A handler checks the token where it needs one, then the query and body, and only after
 * that changes the two stores. A check that fails fills an ApiResponse the handler returns as it
 * stands. The per-request Context carries what authenticate learned, so playerId and selector mean
 * nothing before it succeeds.
 */
#include "server/Api.h"

#include <charconv>
#include <chrono>
#include <exception>
#include <set>

#include <nlohmann/json.hpp>

#include "boards/Catalog.h"
#include "server/Credentials.h"
#include "server/Page.h"
#include "server/Validation.h"

namespace server {

using nlohmann::json;

// Lives for one call of handle and borrows the request by reference, so it must not be kept
// longer. playerId and selector start empty; getScores relies on that and passes the empty
// playerId on as the viewer when no token was sent.
struct Api::Context {
  const ApiRequest& req;
  std::string method;  // HEAD answered as GET
  std::string playerId;
  std::string selector;
};

namespace {

// The refusal texts of getScores and getPlayers spell out the limits 1 to 100 and 100 ids, so a
// change to kMaxCount or kMaxIds has to be made there too.
constexpr int kMaxCount = 100;
constexpr int kDefaultCount = 10;
constexpr size_t kMaxIds = 100;
constexpr int kIdAttempts = 8;
// Highest first rank a window may ask for; far beyond any board, small enough for every backend.
constexpr int64_t kMaxFrom = 1'000'000'000'000LL;

// With the replace handler, bytes that are not valid UTF-8 come out as the replacement character;
// the library's default handler would throw, and handle would turn that into a 500. The indent of
// -1 keeps the output on one line.
std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

ApiResponse jsonResponse(int status, const json& body) {
  ApiResponse r;
  r.status = status;
  r.contentType = "application/json; charset=utf-8";
  r.body = dump(body) + "\n";
  r.headers.emplace_back("Cache-Control", "no-store");
  return r;
}

ApiResponse error(int status, const std::string& message) { return jsonResponse(status, json{{"error", message}}); }

ApiResponse noContent() {
  ApiResponse r;
  r.status = 204;
  r.headers.emplace_back("Cache-Control", "no-store");
  return r;
}

ApiResponse unavailable() { return error(503, "storage is unavailable; try again"); }

// The Allow value is written by hand at each call in route and has to match the methods that
// branch accepts. HEAD is listed wherever GET is, since handle maps one to the other.
ApiResponse notAllowed(const char* allow) {
  ApiResponse r = error(405, "method not allowed");
  r.headers.emplace_back("Allow", allow);
  return r;
}

json entryJson(const boards::Entry& e) {
  return json{{"rank", e.rank}, {"playerId", e.playerId}, {"name", e.name}, {"score", e.score}};
}

json playerJson(const boards::Player& p) { return json{{"playerId", p.id}, {"name", p.name}}; }

// Folds only the ASCII letters, so the result does not depend on the locale. The last test needs
// both strings to end together: "auth" against "authorization" runs out of the first one and is
// unequal.
bool equalsNoCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return i == a.size() && b[i] == '\0';
}

// The first header of that name wins. The pointer leads into the request's own headers, so it is
// good only as long as they are; null means the header was not sent.
const std::string* header(const ApiRequest& req, const char* name) {
  for (const auto& [k, v] : req.headers)
    if (equalsNoCase(k, name)) return &v;
  return nullptr;
}

// Starts at 1 to skip the leading slash and keeps empty parts: "/v1/me" gives "v1" and "me", while
// "/v1/me/" gives a third, empty part. Since route compares the number of parts, a trailing slash
// ends in a 404. An empty path gives no parts at all.
std::vector<std::string> splitPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t i = 1;
  while (i <= path.size()) {
    const size_t j = path.find('/', i);
    parts.push_back(path.substr(i, j == std::string::npos ? std::string::npos : j - i));
    if (j == std::string::npos) break;
    i = j + 1;
  }
  return parts;
}

// The query as a map of known keys, each given at most once; false with a 400 in `refusal`.
bool readQuery(const ApiRequest& req, std::initializer_list<const char*> allowed, std::map<std::string, std::string>* out,
               ApiResponse* refusal) {
  for (const auto& [k, v] : req.query) {
    bool known = false;
    for (const char* a : allowed) known = known || k == a;
    if (!known) {
      *refusal = error(400, "unknown query parameter '" + k + "'");
      return false;
    }
    // emplace does not overwrite, so a failed insert is how a repeated key is noticed.
    if (!out->emplace(k, v).second) {
      *refusal = error(400, "query parameter '" + k + "' is given twice");
      return false;
    }
  }
  return true;
}

// Takes plain decimal digits only, so a sign or a space is refused while leading zeros pass: "007"
// is 7. Nineteen digits is the length of the largest int64_t, and from_chars still catches a
// 19-digit number beyond it. `*out` is written only on success, so a caller's default survives a
// refusal.
bool parseInt(const std::string& s, int64_t lo, int64_t hi, int64_t* out) {
  if (s.empty() || s.size() > 19) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  int64_t v = 0;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// A request that carries no data may still send an empty object.
bool emptyBody(const ApiRequest& req, ApiResponse* refusal) {
  std::string why;
  if (!parseObject(req.body, {}, &why)) {
    *refusal = error(400, why);
    return false;
  }
  return true;
}

// The parsed map is thrown away: with no key allowed, the first parameter of any name is already a
// 400.
bool noQuery(const ApiRequest& req, ApiResponse* refusal) {
  std::map<std::string, std::string> q;
  return readQuery(req, {}, &q, refusal);
}

}  // namespace

Api::Api(boards::BoardStore& boards, AccountStore& accounts, ApiConfig config)
    : boards_(boards), accounts_(accounts), config_(std::move(config)) {}

// A clock given in the config replaces the system clock for all times used here: token expiry, the
// report limit, score times and board windows. Both count milliseconds since one starting point,
// which has to stay the same across calls because expiry times are stored.
int64_t Api::now() const {
  if (config_.nowMs) return config_.nowMs();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

ApiResponse Api::handle(const ApiRequest& request) {
  try {
    // HEAD becomes GET here, before routing, so no handler has to know about it; a GET handler
    // builds the full body for a HEAD as well.
    Context c{request, request.method == "HEAD" ? "GET" : request.method, {}, {}};
    // Checked ahead of routing, so an oversized body gets 413 even on an unknown path. The text
    // names the limit as a number and must follow kMaxBodyBytes.
    if (request.body.size() > kMaxBodyBytes) return error(413, "body is larger than 4096 bytes");
    return route(c);
  } catch (const std::exception&) {
    // The exception's own text is left out of the answer, so internal details do not reach the
    // client.
    return error(500, "internal error");
  } catch (...) {
    return error(500, "internal error");
  }
}

// The path is matched before the method: a known path with a wrong method is a 405, anything
// unmatched falls through to the 404 at the end. Both are decided before a token is looked at.
ApiResponse Api::route(Context& c) {
  const std::string& path = c.req.path;
  const std::string& m = c.method;
  if (path == "/") return m == "GET" ? page(c) : notAllowed("GET, HEAD");
  if (path == "/healthz") return m == "GET" ? health(c) : notAllowed("GET, HEAD");

  const std::vector<std::string> p = splitPath(path);
  if (p.size() >= 2 && p[0] == "v1") {
    if (p.size() == 3 && p[1] == "sessions" && p[2] == "device") return m == "POST" ? signIn(c) : notAllowed("POST");
    if (p.size() == 3 && p[1] == "sessions" && p[2] == "end") return m == "POST" ? signOut(c) : notAllowed("POST");
    if (p.size() == 2 && p[1] == "me") {
      if (m == "GET") return getMe(c);
      if (m == "PUT") return putMe(c);
      if (m == "DELETE") return deleteMe(c);
      return notAllowed("GET, HEAD, PUT, DELETE");
    }
    if (p.size() == 2 && p[1] == "boards") return m == "GET" ? listBoards(c) : notAllowed("GET, HEAD");
    // An empty name, as in "/v1/boards//scores", still splits into four parts; the test on p[2]
    // sends it to the 404 for endpoints rather than to a board lookup.
    if (p.size() == 4 && p[1] == "boards" && !p[2].empty() && p[3] == "scores") {
      if (m == "GET") return getScores(c, p[2]);
      if (m == "POST") return postScore(c, p[2]);
      return notAllowed("GET, HEAD, POST");
    }
    if (p.size() == 2 && p[1] == "players") return m == "GET" ? getPlayers(c) : notAllowed("GET, HEAD");
    if (p.size() == 2 && p[1] == "friends") return m == "GET" ? getFriends(c) : notAllowed("GET, HEAD");
    if (p.size() == 3 && p[1] == "friends" && !p[2].empty()) {
      if (m == "PUT") return putFriend(c, p[2]);
      if (m == "DELETE") return deleteFriend(c, p[2]);
      return notAllowed("PUT, DELETE");
    }
  }
  return error(404, "no such endpoint");
}

// Fills `c` and returns true, or fills `*refusal` and returns false. With `charge` set, the token
// lookup also takes one report from the player's bucket, and `waitMs` must then point to somewhere
// to put the wait; without it `waitMs` is not used.
bool Api::authenticate(Context& c, ApiResponse* refusal, const RateLimit* charge, int64_t* waitMs) {
  const std::string* auth = header(c.req, "Authorization");
  if (!auth) {
    *refusal = error(401, "missing bearer token");
    refusal->headers.emplace_back("WWW-Authenticate", "Bearer");
    return false;
  }
  // One answer serves a malformed, unknown, mismatched or expired token, so the client does not
  // learn which it was. A request with no Authorization header gets the plain challenge above,
  // without an error code.
  auto unknown = [&] {
    *refusal = error(401, "unknown, expired or revoked token");
    refusal->headers.emplace_back("WWW-Authenticate", "Bearer error=\"invalid_token\"");
    return false;
  };
  // "bearer " is seven characters with its space, and the scheme is matched without regard to
  // case. The length test also means the token part can be cut from position 7 on; it is empty
  // when nothing follows.
  if (auth->size() < 7 || !equalsNoCase(auth->substr(0, 7), "bearer ")) return unknown();
  size_t at = 7;
  while (at < auth->size() && (*auth)[at] == ' ') ++at;
  const auto presented = readToken(auth->substr(at));
  if (!presented) return unknown();
  TokenRecord rec;
  const Lookup found = charge ? accounts_.tokenForReport(presented->selector, now(), *charge, &rec, waitMs)
                              : accounts_.token(presented->selector, &rec);
  if (found == Lookup::Failed) {
    *refusal = unavailable();
    return false;
  }
  // Missing is tested first because `rec` holds nothing useful then. The expiry moment itself is
  // already too late: a token expiring at 1500 passes at 1499 and is refused at 1500.
  if (found == Lookup::Missing || !sameVerifier(rec.verifier, presented->verifier) || now() >= rec.expiresMs)
    return unknown();
  c.playerId = rec.playerId;
  c.selector = presented->selector;
  return true;
}

ApiResponse Api::signIn(Context& c) {
  ApiResponse refusal;
  if (!noQuery(c.req, &refusal)) return refusal;
  std::string why;
  const auto body = parseObject(c.req.body, {"deviceId", "name"}, &why);
  if (!body) return error(400, why);
  if (!body->contains("deviceId")) return error(400, "deviceId is required");
  const json& dev = (*body)["deviceId"];
  if (!dev.is_string()) return error(400, "deviceId must be a string");
  const std::string deviceId = dev.get<std::string>();
  if (!validDeviceId(deviceId)) return error(400, "deviceId must be 16 to 128 letters, digits, '-' or '_'");
  std::optional<std::string> name;
  if (body->contains("name")) {
    const json& n = (*body)["name"];
    if (!n.is_string()) return error(400, "name must be a string");
    name = normalizeName(n.get<std::string>(), &why);
    if (!name) return error(400, why);
  }

  // One reading of the clock serves the claim, the stored token and its expiry, so they agree with
  // each other.
  const int64_t t = now();
  const std::string dh = deviceHash(deviceId);
  std::optional<DeviceClaim> claim;
  // Each round draws a new id, since a taken one would be refused again. A device that is already
  // known gets its existing player back and the drawn id goes unused.
  for (int i = 0; i < kIdAttempts; ++i) {
    claim = accounts_.claimDevice(dh, newPlayerId(), t);
    if (!claim) return unavailable();
    if (!claim->idTaken) break;
  }
  // Here idTaken is still set only if all eight drawn ids belonged to someone, which is answered
  // like a storage failure the client may retry.
  if (!claim || claim->idTaken) return unavailable();

  // The name a sign-in carries names a new player; a known one keeps the name it has.
  std::optional<boards::Player> player = claim->created ? std::nullopt : boards_.player(claim->playerId);
  if (!player) {
    // A new player, or one whose board record a failure left unwritten last time.
    boards::Player fresh{claim->playerId, name.value_or("Player " + claim->playerId.substr(0, 4))};
    if (!boards_.putPlayer(fresh)) return unavailable();
    player = fresh;
  }
  // Issued last, so a token is handed out only once the player's board record exists. Storage gets
  // the selector and verifier; the token itself goes only into the answer.
  const IssuedToken tok = issueToken();
  if (!accounts_.putToken(tok.selector, {player->id, tok.verifier, t + config_.tokenTtlMs}, t)) return unavailable();
  return jsonResponse(200, json{{"playerId", player->id}, {"token", tok.token}, {"name", player->name}});
}

ApiResponse Api::signOut(Context& c) {
  ApiResponse refusal;
  // The checks run left to right and stop at the first that fails, whose refusal is returned. The
  // token comes first, so a caller without a valid one sees a 401 and not a complaint about the
  // query or body.
  if (!authenticate(c, &refusal) || !noQuery(c.req, &refusal) || !emptyBody(c.req, &refusal)) return refusal;
  if (!accounts_.revokeToken(c.selector)) return unavailable();
  return noContent();
}

ApiResponse Api::getMe(Context& c) {
  ApiResponse refusal;
  if (!authenticate(c, &refusal) || !noQuery(c.req, &refusal)) return refusal;
  const auto p = boards_.player(c.playerId);
  if (!p) return error(404, "no such player");
  return jsonResponse(200, playerJson(*p));
}

ApiResponse Api::putMe(Context& c) {
  ApiResponse refusal;
  if (!authenticate(c, &refusal) || !noQuery(c.req, &refusal)) return refusal;
  std::string why;
  const auto body = parseObject(c.req.body, {"name"}, &why);
  if (!body) return error(400, why);
  if (!body->contains("name")) return error(400, "name is required");
  const json& n = (*body)["name"];
  if (!n.is_string()) return error(400, "name must be a string");
  const auto name = normalizeName(n.get<std::string>(), &why);
  if (!name) return error(400, why);
  if (!boards_.putPlayer({c.playerId, *name})) return unavailable();
  return jsonResponse(200, json{{"playerId", c.playerId}, {"name", *name}});
}

ApiResponse Api::deleteMe(Context& c) {
  ApiResponse refusal;
  if (!authenticate(c, &refusal) || !noQuery(c.req, &refusal) || !emptyBody(c.req, &refusal)) return refusal;
  // The entries first: while the account stands, a failed deletion can be asked for again.
  if (!boards_.deletePlayer(c.playerId)) return unavailable();
  // A failure at this point answers 503 although the player's board data is already deleted.
  if (!accounts_.deleteAccount(c.playerId)) return unavailable();
  return noContent();
}

ApiResponse Api::listBoards(Context& c) {
  ApiResponse refusal;
  if (!noQuery(c.req, &refusal)) return refusal;
  json list = json::array();
  for (const boards::BoardInfo& b : boards::standardBoards()) {
    list.push_back(json{{"key", b.key},
                        {"title", b.title},
                        {"readableId", b.readableId},
                        {"consoleId", b.consoleId},
                        {"aliases", json::array({b.readableId, b.consoleId})}});
  }
  return jsonResponse(200, json{{"boards", list}});
}

ApiResponse Api::postScore(Context& c, const std::string& boardName) {
  ApiResponse refusal;
  // The report is counted against the player's limit as the token is checked, valid or not: one
  // round trip to storage fewer, and a flood of bad reports is held back too.
  int64_t wait = 0;
  if (!authenticate(c, &refusal, &config_.rateLimit, &wait) || !noQuery(c.req, &refusal)) return refusal;
  const boards::BoardInfo* board = boards::findBoard(boardName);
  if (!board) return error(404, "no such board");
  std::string why;
  const auto body = parseObject(c.req.body, {"score"}, &why);
  if (!body) return error(400, why);
  if (!body->contains("score")) return error(400, "score is required");
  const json& s = (*body)["score"];
  // A number with a fraction or exponent, such as 5.0, is held as floating point and refused here,
  // even when its value is whole.
  if (!s.is_number_integer()) return error(400, "score must be a whole number");
  int64_t score = 0;
  // Compared while still unsigned: 18446744073709551615 cast to int64_t first would become -1 and
  // slip under the limit. The cast of maxScore needs it to be zero or more.
  if (s.is_number_unsigned()) {
    const uint64_t u = s.get<uint64_t>();
    if (u > static_cast<uint64_t>(config_.maxScore)) return error(400, "score is above the highest allowed");
    score = static_cast<int64_t>(u);
  } else {
    score = s.get<int64_t>();
    if (score < 0) return error(400, "score must not be negative");
    if (score > config_.maxScore) return error(400, "score is above the highest allowed");
  }

  // The wait is acted on only after the body has been checked, so a malformed report gets its 400
  // even from a player over the limit.
  if (wait > 0) {
    ApiResponse r = error(429, "too many score reports; slow down");
    // Retry-After counts whole seconds, so the wait is rounded up: 1 ms gives 1, 1000 gives 1 and
    // 1500 gives 2. Rounding down would invite a retry that is still too early.
    r.headers.emplace_back("Retry-After", std::to_string((wait + 999) / 1000));
    return r;
  }
  // Uses the catalog's key and not the name from the path, so a board reached by another name
  // still stores under one key.
  const auto result = boards_.submit(board->key, c.playerId, score, now());
  if (!result) return unavailable();
  return jsonResponse(200, json{{"rank", result->rank}, {"best", result->best}, {"improved", result->improved}});
}

ApiResponse Api::getScores(Context& c, const std::string& boardName) {
  ApiResponse refusal;
  std::map<std::string, std::string> q;
  if (!readQuery(c.req, {"from", "count", "scope", "players"}, &q, &refusal)) return refusal;
  // A presented token is checked even where none is needed: it decides `me`.
  const bool hasToken = header(c.req, "Authorization") != nullptr;
  if (hasToken && !authenticate(c, &refusal)) return refusal;
  const boards::BoardInfo* board = boards::findBoard(boardName);
  if (!board) return error(404, "no such board");

  boards::WindowRequest w;
  w.board = board->key;
  w.from = 1;
  w.count = kDefaultCount;
  if (q.count("from") && !parseInt(q["from"], 1, kMaxFrom, &w.from))
    return error(400, "from must be a whole number from 1");
  // parseInt writes an int64_t, hence the separate variable; its upper bound of kMaxCount makes
  // the later cast to int lossless.
  int64_t count = kDefaultCount;
  if (q.count("count") && !parseInt(q["count"], 1, kMaxCount, &count))
    return error(400, "count must be a whole number from 1 to 100");
  w.count = static_cast<int>(count);
  const std::string scope = q.count("scope") ? q["scope"] : "all";
  const auto period = boards::parsePeriod(scope);
  if (!period) return error(400, "scope must be all, week or day");
  w.period = *period;
  const std::string players = q.count("players") ? q["players"] : "all";
  if (players != "all" && players != "friends") return error(400, "players must be all or friends");
  w.friendsOnly = players == "friends";
  // A friends-only window needs a viewer whose friends to look up, and without a token there is
  // none.
  if (w.friendsOnly && !hasToken) {
    ApiResponse r = error(401, "players=friends needs a bearer token");
    r.headers.emplace_back("WWW-Authenticate", "Bearer");
    return r;
  }
  w.viewer = c.playerId;
  w.nowMs = now();

  const auto window = boards_.window(w);
  if (!window) return unavailable();
  json entries = json::array();
  for (const boards::Entry& e : window->entries) entries.push_back(entryJson(e));
  return jsonResponse(200, json{{"board", board->key},
                                {"scope", scope},
                                {"total", window->total},
                                {"entries", entries},
                                {"me", window->me ? entryJson(*window->me) : json(nullptr)}});
}

ApiResponse Api::getPlayers(Context& c) {
  ApiResponse refusal;
  std::map<std::string, std::string> q;
  if (!readQuery(c.req, {"ids"}, &q, &refusal)) return refusal;
  if (!q.count("ids")) return error(400, "ids is required");
  std::vector<std::string> ids;
  const std::string& list = q["ids"];
  size_t parts = 0;
  // The bound is `<=` so that the last piece is handled; j is then the list's size and i steps
  // past it, ending the loop. Empty pieces are skipped: "a,,b" yields "a" and "b".
  for (size_t i = 0; i <= list.size();) {
    size_t j = list.find(',', i);
    if (j == std::string::npos) j = list.size();
    const std::string id = list.substr(i, j - i);
    if (!id.empty()) {
      // Counted before the plausibility test and without removing duplicates, so malformed and
      // repeated ids use up the allowance too.
      if (++parts > kMaxIds) return error(400, "at most 100 ids at a time");
      // An id no player could have is simply not known.
      if (plausiblePlayerId(id)) ids.push_back(id);
    }
    i = j + 1;
  }
  json out = json::array();
  for (const boards::Player& p : boards_.players(ids)) out.push_back(playerJson(p));
  return jsonResponse(200, json{{"players", out}});
}

ApiResponse Api::getFriends(Context& c) {
  ApiResponse refusal;
  if (!authenticate(c, &refusal) || !noQuery(c.req, &refusal)) return refusal;
  const auto list = boards_.friends(c.playerId);
  if (!list) return unavailable();
  json out = json::array();
  for (const boards::Player& p : *list) out.push_back(playerJson(p));
  return jsonResponse(200, json{{"friends", out}});
}

ApiResponse Api::putFriend(Context& c, const std::string& id) {
  ApiResponse refusal;
  if (!authenticate(c, &refusal) || !noQuery(c.req, &refusal) || !emptyBody(c.req, &refusal)) return refusal;
  if (!plausiblePlayerId(id)) return error(404, "no such player");
  if (id == c.playerId) return error(400, "a player cannot befriend themselves");
  // Read before the friendship is added because the answer carries this player's name.
  const auto friendPlayer = boards_.player(id);
  if (!friendPlayer) return error(404, "no such player");
  if (!boards_.addFriend(c.playerId, id)) {
    // Refused because the player went away in between, or storage failed.
    if (!boards_.player(id)) return error(404, "no such player");
    return unavailable();
  }
  return jsonResponse(200, playerJson(*friendPlayer));
}

ApiResponse Api::deleteFriend(Context& c, const std::string& id) {
  ApiResponse refusal;
  if (!authenticate(c, &refusal) || !noQuery(c.req, &refusal) || !emptyBody(c.req, &refusal)) return refusal;
  if (!plausiblePlayerId(id) || !boards_.player(id)) return error(404, "no such player");
  if (!boards_.removeFriend(c.playerId, id)) return unavailable();
  return noContent();
}

// Asks only the account store; the boards are not queried.
ApiResponse Api::health(Context&) {
  if (!accounts_.healthy()) return unavailable();
  return jsonResponse(200, json{{"status", "ok"}});
}

ApiResponse Api::page(Context&) {
  ApiResponse r;
  const auto html = renderBoardsPage(boards_, now());
  if (!html) {
    // The failure is sent as HTML, unlike the JSON errors elsewhere, because this path is meant to
    // be opened in a browser.
    r.status = 503;
    r.contentType = "text/html; charset=utf-8";
    r.body = "<!doctype html><title>Gobble</title><p>The boards are unavailable just now; try again soon.</p>\n";
    return r;
  }
  r.contentType = "text/html; charset=utf-8";
  r.body = *html;
  r.headers.emplace_back("Cache-Control", "no-cache");
  // Lets the page use inline styles and nothing else: a script, image or outside stylesheet added
  // to it would be blocked until this policy is widened.
  r.headers.emplace_back("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
  r.headers.emplace_back("X-Content-Type-Options", "nosniff");
  return r;
}

}  // namespace server
