// The network provider against a small stand-in of the leaderboard server, run in-process on a
// free loopback port: sign-in and the kept device id, the mapping of reports and windows, profiles
// and friends, failures, the offline queue, and delivery through the platform.
#include "services/NetworkProvider.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "boards/Catalog.h"
#include "services/Platform.h"
#include "services/ServicesSetting.h"

namespace services {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono_literals;

// ---------------------------------------------------------------------------------------------
// The stand-in server: the v1 calls the provider makes, over plain in-memory state. Week and day
// hold the same entries as all time here; the tests check which scope was asked for.
class FakeServer {
 public:
  // One logged call, as the tests inspect it. The params map holds the decoded query pairs with
  // one value per key, so a key sent twice would show its last value.
  struct Request {
    std::string method, path, query, auth, body;
    std::map<std::string, std::string> params;
  };

  // A std::thread that is still joinable when destroyed ends the process, so stop() has to join it
  // before the members go away.
  ~FakeServer() { stop(); }

  // Any free port the first time; the same port again after stop().
  void start() {
    // Each start() builds a new httplib server, while players, tokens, scores and the log live in
    // FakeServer itself. A stop() followed by start() therefore looks like an outage rather than a
    // server that forgot its data.
    server_ = std::make_unique<httplib::Server>();
    routes(*server_);
    // Zero means no port was taken yet. Later starts must reuse the port, because the tests expect
    // queued reports to belong to one server address and to be sent when that same address answers
    // again.
    if (port_ == 0) {
      port_ = server_->bind_to_any_port("127.0.0.1");
      ASSERT_GT(port_, 0);
    } else {
      bool bound = false;
      // Up to 100 tries with 20 ms between them, about 2 s, in case the system does not give the
      // port back at once. The bind happens inside the condition, so the loop ends with bound
      // still true on success.
      for (int i = 0; i < 100 && !(bound = server_->bind_to_port("127.0.0.1", port_)); ++i)
        std::this_thread::sleep_for(20ms);
      ASSERT_TRUE(bound) << "port " << port_ << " could not be taken again";
    }
    // listen_after_bind() blocks until the server is stopped, so it gets a thread of its own. The
    // loop after it waits up to 500 x 2 ms, about 1 s, so that a request or stop() right after
    // start() meets a running server.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    for (int i = 0; i < 500 && !server_->is_running(); ++i) std::this_thread::sleep_for(2ms);
  }
  void stop() {
    // Handlers waiting in a hold are freed first; otherwise the shutdown could have to wait for
    // them, up to the 10 s limit of the hold.
    release();
    if (!server_) return;
    server_->stop();
    // The listening thread uses server_, so it is joined before the object is destroyed. A second
    // stop() finds server_ null and returns early, which lets TearDown call it after a test that
    // already stopped the server.
    if (thread_.joinable()) thread_.join();
    server_.reset();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // --- switches
  // Answers matching requests with this status instead of handling them (0 = handle them).
  void failWith(int status, std::string pathPart = "/v1/", int retryAfter = 0) {
    // The path part matches anywhere in the request path, so "/scores" hits both the POST and the
    // GET of any board. Calling failWith(0) restores normal handling and also clears the retry
    // time.
    std::lock_guard<std::mutex> lock(m_);
    failStatus_ = status, failPath_ = std::move(pathPart), retryAfter_ = retryAfter;
  }
  // While held, every request waits (at most 10 s) until release().
  void hold() {
    std::lock_guard<std::mutex> lock(m_);
    holding_ = true;
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(m_);
      holding_ = false;
    }
    // Notified after the inner block has dropped m_, so a woken handler can take the mutex
    // straight away.
    cv_.notify_all();
  }
  // Forgets every token, as a server restart that loses its sessions would.
  void revokeTokens() {
    std::lock_guard<std::mutex> lock(m_);
    // Devices, names and scores stay, so signing in again with the same device id leads back to
    // the same player under a new token.
    tokens_.clear();
  }
  // Lets a test wait until a request has really arrived and is being held. It shares cv_ with the
  // hold itself: the pre-routing handler raises held_ and then notifies. Returns false if the
  // limit passes first.
  bool waitForHeld(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(m_);
    return cv_.wait_for(lock, limit, [this] { return held_ > 0; });
  }

  // --- state
  void seedPlayer(const std::string& id, const std::string& name) {
    std::lock_guard<std::mutex> lock(m_);
    names_[id] = name;
  }
  // Sets the score outright, even below an earlier one, unlike the POST route, which keeps the
  // best. The new sequence number puts it behind equal scores that were there before.
  void seedScore(const std::string& board, const std::string& id, int64_t score) {
    std::lock_guard<std::mutex> lock(m_);
    boards_[board][id] = {score, ++seq_};
  }
  std::optional<int64_t> best(const std::string& board, const std::string& id) {
    std::lock_guard<std::mutex> lock(m_);
    // Looked up with find(), since operator[] would add an empty board just by asking.
    auto b = boards_.find(board);
    if (b == boards_.end() || !b->second.count(id)) return std::nullopt;
    return b->second[id].score;
  }
  std::string nameOf(const std::string& id) {
    std::lock_guard<std::mutex> lock(m_);
    return names_.count(id) ? names_[id] : "";
  }
  std::vector<Request> requests() {
    // Returns a copy made under the lock, so the caller can walk it while server threads go on
    // appending.
    std::lock_guard<std::mutex> lock(m_);
    return log_;
  }
  // The method must match exactly, the path only in part. Entries keep the order of arrival, so
  // [0] is the first such request and back() the latest, which the tests rely on.
  std::vector<Request> requestsTo(const std::string& method, const std::string& pathPart) {
    std::vector<Request> out;
    for (const Request& r : requests())
      if (r.method == method && r.path.find(pathPart) != std::string::npos) out.push_back(r);
    return out;
  }
  // The device id of each sign-in, oldest first. It parses the logged bodies, so it is meant for
  // sign-ins that were not refused by failWith(), which are logged before their body is read.
  std::vector<std::string> deviceIdsSeen() {
    std::vector<std::string> out;
    for (const Request& r : requestsTo("POST", "/v1/sessions/device"))
      out.push_back(json::parse(r.body).value("deviceId", ""));
    return out;
  }

 private:
  // A player's entry on one board. The seq value 0 means that no score was stored yet; otherwise
  // it orders equal scores, the earlier one ranking higher.
  struct Best {
    int64_t score = 0;
    int64_t seq = 0;
  };

  // Two forms of the same logging: the routes call this one without the lock, while the
  // pre-routing handler already holds m_ and calls noteLocked(). The mutex is not recursive, so
  // mixing them up would deadlock.
  void note(const httplib::Request& req) {
    std::lock_guard<std::mutex> lock(m_);
    noteLocked(req);
  }
  void noteLocked(const httplib::Request& req) {
    // A missing header reads as an empty string, which is how a test can see that a request
    // carried no token.
    Request r{req.method, req.path, {}, req.get_header_value("Authorization"), req.body, {}};
    for (const auto& [k, v] : req.params) r.params[k] = v;
    log_.push_back(std::move(r));
  }

  static void reply(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
  }

  // The caller's player id, or empty after answering 401.
  std::string who(const httplib::Request& req, httplib::Response& res) {
    const std::string h = req.get_header_value("Authorization");
    // Takes m_ itself, so a route must call it before taking its own lock.
    std::lock_guard<std::mutex> lock(m_);
    // "Bearer " is 7 characters long, so substr(7) leaves the token: "Bearer tok5" gives "tok5".
    if (h.rfind("Bearer ", 0) == 0 && tokens_.count(h.substr(7))) return tokens_[h.substr(7)];
    reply(res, 401, {{"error", "unknown token"}});
    return "";
  }

  // The whole board from best to worst, with ties going to the lower seq. Seeded scores of A 100,
  // B 300 and C 200 come out as B, C, A. The caller must hold m_.
  std::vector<std::pair<std::string, Best>> ordered(const std::string& board) {
    std::vector<std::pair<std::string, Best>> v(boards_[board].begin(), boards_[board].end());
    std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) {
      return a.second.score != b.second.score ? a.second.score > b.second.score : a.second.seq < b.second.seq;
    });
    return v;
  }

  // The routes share one pattern: note() and who() each take and release m_, and only then does
  // the route lock it for its own work. Locking earlier would deadlock in those helpers.
  void routes(httplib::Server& s) {
    s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      // A unique_lock is needed here because the wait below has to release m_; otherwise release()
      // could never clear holding_.
      std::unique_lock<std::mutex> lock(m_);
      if (holding_) {
        ++held_;
        cv_.notify_all();
        // The 10 s limit keeps a forgotten release() from blocking a server thread for good.
        cv_.wait_for(lock, 10s, [this] { return !holding_; });
        --held_;
      }
      // Checked after the hold, so a held request meets the failure setting in force when it is
      // let go.
      if (failStatus_ != 0 && req.path.find(failPath_) != std::string::npos) {
        // The body is not read yet at this point; a refused request is logged without it.
        noteLocked(req);
        if (retryAfter_ > 0) res.set_header("Retry-After", std::to_string(retryAfter_));
        reply(res, failStatus_, {{"error", "forced"}});
        // Handled ends the request here, so the route does not run and a forced failure changes no
        // player, score or token.
        return httplib::Server::HandlerResponse::Handled;
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });
    s.Post("/v1/sessions/device", [this](const httplib::Request& req, httplib::Response& res) {
      note(req);
      // With the last argument false, broken JSON yields a discarded value instead of an
      // exception. Such a value is not an object, so it ends in the 400 answer.
      const json b = json::parse(req.body, nullptr, false);
      if (!b.is_object() || !b["deviceId"].is_string() || !b["name"].is_string())
        return reply(res, 400, {{"error", "bad body"}});
      std::lock_guard<std::mutex> lock(m_);
      // operator[] inserts an empty player id for an unknown device; the reference lets the next
      // lines fill it in place.
      std::string& id = devices_[b["deviceId"].get<std::string>()];
      if (id.empty()) {
        // The new entry is already counted in size(), so the first device becomes P1001 and the
        // second P1002. The sent name is stored only on this first sign-in; later ones get the
        // stored name back.
        id = "P" + std::to_string(1000 + devices_.size());
        names_[id] = b["name"].get<std::string>();
      }
      // Tokens and scores draw on the same counter, so a token is never issued twice, even after
      // revokeTokens() or a restart.
      const std::string token = "tok" + std::to_string(++seq_);
      tokens_[token] = id;
      reply(res, 200, {{"playerId", id}, {"token", token}, {"name", names_[id]}});
    });
    s.Post("/v1/sessions/end", [this](const httplib::Request& req, httplib::Response& res) {
      note(req);
      if (who(req, res).empty()) return;
      std::lock_guard<std::mutex> lock(m_);
      tokens_.erase(req.get_header_value("Authorization").substr(7));
      reply(res, 200, json::object());
    });
    s.Put("/v1/me", [this](const httplib::Request& req, httplib::Response& res) {
      note(req);
      const std::string me = who(req, res);
      if (me.empty()) return;
      const json b = json::parse(req.body, nullptr, false);
      if (!b.is_object() || !b["name"].is_string()) return reply(res, 400, {{"error", "bad body"}});
      std::string name = b["name"].get<std::string>();
      // Trims spaces at both ends. For a name of spaces only, the first erase empties the string,
      // and the second gets npos + 1, which is 0, so it erases nothing and the name is refused as
      // empty.
      name.erase(0, name.find_first_not_of(' '));
      name.erase(name.find_last_not_of(' ') + 1);
      // size() counts bytes, so for names outside ASCII this limit is reached before 24
      // characters.
      if (name.empty() || name.size() > 24) return reply(res, 400, {{"error", "bad name"}});
      std::lock_guard<std::mutex> lock(m_);
      names_[me] = name;
      reply(res, 200, {{"playerId", me}, {"name", name}});
    });
    s.Post(R"(/v1/boards/([^/]+)/scores)", [this](const httplib::Request& req, httplib::Response& res) {
      note(req);
      const std::string me = who(req, res);
      if (me.empty()) return;
      // Whatever id form the path carried, the entries are stored under board->key, so they share
      // one table with the seeded scores.
      const boards::BoardInfo* board = boards::findBoard(req.matches[1]);
      if (!board) return reply(res, 404, {{"error", "unknown board"}});
      const json b = json::parse(req.body, nullptr, false);
      if (!b.is_object() || !b["score"].is_number_integer() || b["score"].get<int64_t>() < 0)
        return reply(res, 400, {{"error", "bad score"}});
      std::lock_guard<std::mutex> lock(m_);
      Best& best = boards_[board->key][me];
      // Testing seq rather than score lets a first report of 0 count as an improvement. An equal
      // score is no improvement and keeps its old seq, and with it its place among ties.
      const bool improved = best.seq == 0 || b["score"].get<int64_t>() > best.score;
      if (improved) best = {b["score"].get<int64_t>(), ++seq_};
      const auto v = ordered(board->key);
      // The caller's entry was stored just above, so the search finds it. Ranks start at 1: with
      // scores 300, 250, 200 and 100, the caller with 250 is at index 1 and gets rank 2.
      const auto at = std::find_if(v.begin(), v.end(), [&](const auto& e) { return e.first == me; });
      reply(res, 200, {{"rank", at - v.begin() + 1}, {"best", best.score}, {"improved", improved}});
    });
    s.Get(R"(/v1/boards/([^/]+)/scores)", [this](const httplib::Request& req, httplib::Response& res) {
      note(req);
      const std::string me = who(req, res);
      if (me.empty()) return;
      const boards::BoardInfo* board = boards::findBoard(req.matches[1]);
      if (!board) return reply(res, 404, {{"error", "unknown board"}});
      const int from = std::stoi(req.get_param_value("from"));
      const int count = std::stoi(req.get_param_value("count"));
      const bool friendsOnly = req.get_param_value("players") == "friends";
      std::lock_guard<std::mutex> lock(m_);
      const auto v = ordered(board->key);
      json entries = json::array();
      // Stays null when the caller has no score on this board.
      json mine = nullptr;
      int64_t total = 0;
      for (size_t i = 0; i < v.size(); ++i) {
        const json e = {{"rank", i + 1}, {"playerId", v[i].first}, {"name", names_[v[i].first]},
                        {"score", v[i].second.score}};
        // Taken before the friends filter, so the caller's own entry is reported even when it is
        // not among the listed rows.
        if (v[i].first == me) mine = e;
        // The friends list leaves out the caller as well as strangers. Skipped rows do not count
        // in total, yet the rank in e is still the place on the whole board.
        if (friendsOnly && (v[i].first == me || !friends_[me].count(v[i].first))) continue;
        ++total;
        // total serves as the 1-based position among the rows that passed the filter. With from 2
        // and count 2, positions 2 and 3 are sent, while the loop runs on to count the rest.
        if (total >= from && total < from + count) entries.push_back(e);
      }
      reply(res, 200, {{"board", board->key}, {"scope", req.get_param_value("scope")}, {"total", total},
                       {"entries", entries}, {"me", mine}});
    });
    // Answers without checking the token. Unknown ids are left out and a repeated id is answered
    // twice, so any removal of duplicates a test sees was done on the client side.
    s.Get("/v1/players", [this](const httplib::Request& req, httplib::Response& res) {
      note(req);
      json players = json::array();
      std::string ids = req.get_param_value("ids");
      std::lock_guard<std::mutex> lock(m_);
      // Splits at commas. For "A,B" the starts are 0 and 2; the last piece ends at size 3, and the
      // next start of 4 ends the loop. An empty list gives one empty id, which matches no seeded
      // or signed-in player.
      for (size_t start = 0; start <= ids.size();) {
        size_t comma = ids.find(',', start);
        if (comma == std::string::npos) comma = ids.size();
        const std::string id = ids.substr(start, comma - start);
        if (names_.count(id)) players.push_back({{"playerId", id}, {"name", names_[id]}});
        start = comma + 1;
      }
      reply(res, 200, {{"players", players}});
    });
    s.Get("/v1/friends", [this](const httplib::Request& req, httplib::Response& res) {
      note(req);
      const std::string me = who(req, res);
      if (me.empty()) return;
      std::lock_guard<std::mutex> lock(m_);
      json list = json::array();
      for (const std::string& f : friends_[me]) list.push_back({{"playerId", f}, {"name", names_[f]}});
      reply(res, 200, {{"friends", list}});
    });
    s.Put(R"(/v1/friends/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
      note(req);
      const std::string me = who(req, res);
      if (me.empty()) return;
      std::lock_guard<std::mutex> lock(m_);
      // Only players with a name on record can be added, that is, those seeded or signed in.
      if (!names_.count(req.matches[1])) return reply(res, 404, {{"error", "unknown player"}});
      // Friendship goes one way here: the other player's own list does not change.
      friends_[me].insert(req.matches[1]);
      reply(res, 200, json::object());
    });
    s.Delete(R"(/v1/friends/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
      note(req);
      const std::string me = who(req, res);
      if (me.empty()) return;
      std::lock_guard<std::mutex> lock(m_);
      // Removing someone who is not a friend changes nothing and still answers 200.
      friends_[me].erase(req.matches[1]);
      reply(res, 200, json::object());
    });
  }

  int port_ = 0;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  // Guards the switches, the counters, the player data and the log below, which the test thread
  // and the server threads share. The port, the server and the thread above belong to start() and
  // stop().
  std::mutex m_;
  std::condition_variable cv_;
  bool holding_ = false;
  // How many requests are waiting right now, not how many ever were.
  int held_ = 0;
  int failStatus_ = 0;
  std::string failPath_;
  int retryAfter_ = 0;
  int64_t seq_ = 0;
  std::map<std::string, std::string> devices_;  // device id -> player id
  std::map<std::string, std::string> tokens_;   // token -> player id
  std::map<std::string, std::string> names_;    // player id -> name
  // Board key -> player id -> best score.
  std::map<std::string, std::map<std::string, Best>> boards_;
  // Player id -> the ids that player added; being a set, it lists them in id order and without
  // repeats.
  std::map<std::string, std::set<std::string>> friends_;
  std::vector<Request> log_;
};

// ---------------------------------------------------------------------------------------------

template <class Pred>
bool pumpUntil(Pred pred, std::chrono::milliseconds limit = 10s) {
  // Completions are delivered inside pump(), so a test that merely slept would wait in vain. The
  // condition is checked right after each pump and before the time limit, so a result that arrives
  // at the last moment still counts.
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    Platform::get().pump();
    if (pred()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
}

QuerySpec on(const std::string& board, TimeScope time = TimeScope::AllTime, UserScope users = UserScope::Global,
             Range range = {}) {
  QuerySpec s;
  s.boardId = board;
  s.timeScope = time;
  s.userScope = users;
  s.range = range;
  return s;
}

json readJson(const std::string& path) {
  // No text gives a null value and broken JSON a discarded one. Neither is an object, and value()
  // throws on both, so a caller that expects a missing or broken file has to test is_object()
  // first, as queued() does.
  std::optional<std::string> text = readSmallFile(path);
  return text ? json::parse(*text, nullptr, false) : json();
}

// Gives each test its own data directory and its own server. The Platform is one shared object for
// the whole process, so it is reset both before and after a test to keep a provider from leaking
// into the next one.
class NetworkProviderTest : public testing::Test {
 protected:
  void SetUp() override {
    Platform::get().reset();
    std::string tmpl = (fs::temp_directory_path() / "gobble-net-XXXXXX").string();
    // mkdtemp() replaces the X characters inside the string's own buffer, so dir_ can be set only
    // after it has succeeded.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    server_.start();
  }
  void TearDown() override {
    // The order matters: held requests are let go, then the provider is dropped while its server
    // still exists, and the directory is removed last because the provider keeps its files there.
    server_.release();
    Platform::get().reset();
    server_.stop();
    fs::remove_all(dir_);
  }

  // Reads the port from the server, so it is of use only once start() has run.
  NetworkConfig config() const {
    NetworkConfig c;
    c.url = server_.url();
    c.dataDir = dir_;
    c.displayName = "Tester";
    // Short enough for a timed retry to happen many times within the 10 s that pumpUntil() allows.
    c.retryEvery = 100ms;
    return c;
  }
  NetworkProvider* install(NetworkConfig c) {
    auto p = std::make_unique<NetworkProvider>(std::move(c));
    // Taken before the provider moves into the platform. The platform owns it from then on, so the
    // pointer is good only until the next reset() or uninstall().
    NetworkProvider* raw = p.get();
    Platform::get().setProvider(std::move(p));
    Platform::get().activate();
    return raw;
  }
  NetworkProvider* install() { return install(config()); }
  // The platform's provider goes away (as at quit); the files stay.
  void uninstall() { Platform::get().reset(); }

  bool signIn() {
    std::optional<bool> got;
    Platform::get().authenticate([&](bool ok) { got = ok; });
    EXPECT_TRUE(pumpUntil([&] { return got.has_value(); }));
    // After a failed sign-in there is no session to settle, so the extra request is skipped.
    if (got.value_or(false)) settle();
    return got.value_or(false);
  }
  // Requests run in order, so once this one is answered the friends list the platform asked
  // for after sign-in is loaded too, and the test's own requests start from a quiet provider.
  void settle() {
    std::optional<std::vector<UserProfile>> got;
    // The id "-" belongs to no player of these tests, so the request makes its round trip and
    // brings back nothing.
    Platform::get().loadProfiles({"-"}, [&](std::vector<UserProfile> p) { got = std::move(p); });
    EXPECT_TRUE(pumpUntil([&] { return got.has_value(); }));
  }
  // Three outcomes are kept apart: true or false is the provider's answer, while an empty result
  // means that none came in time. Comparing with false therefore also proves that the callback
  // ran.
  std::optional<bool> report(int64_t value, const std::string& board = "endless") {
    std::optional<bool> got;
    Platform::get().reportScore(value, board, [&](bool ok) { got = ok; });
    EXPECT_TRUE(pumpUntil([&] { return got.has_value(); }));
    return got;
  }
  // Runs a query to its end and returns it for inspection. A missing answer shows up as false in
  // okOut, besides the failed expectation.
  std::shared_ptr<LeaderboardQuery> load(QuerySpec spec, bool* okOut = nullptr) {
    auto q = Platform::get().createQuery();
    q->spec = std::move(spec);
    std::optional<bool> got;
    Platform::get().loadScores(q, [&](bool ok) { got = ok; });
    EXPECT_TRUE(pumpUntil([&] { return got.has_value(); }));
    if (okOut) *okOut = got.value_or(false);
    return q;
  }
  std::optional<bool> addFriend(const std::string& id) {
    std::optional<bool> got;
    Platform::get().addFriend(id, [&](bool ok) { got = ok; });
    EXPECT_TRUE(pumpUntil([&] { return got.has_value(); }));
    return got;
  }
  // The kept reports of the queue file as "server board score" lines.
  std::vector<std::string> queued() const {
    std::vector<std::string> out;
    // A queue file that does not exist reads as an empty list, so tests need not care whether an
    // empty queue leaves a file behind.
    const json j = readJson(NetworkProvider::queueFilePath(dir_));
    if (j.is_object() && j.contains("reports"))
      for (const json& e : j["reports"])
        out.push_back(e["server"].get<std::string>() + " " + e["board"].get<std::string>() + " " +
                      std::to_string(e["score"].get<int64_t>()));
    // Sorted, so the comparisons do not depend on the order in which the file holds the reports.
    std::sort(out.begin(), out.end());
    return out;
  }

  std::string dir_;
  FakeServer server_;
};

// ---------------------------------------------------------------------------------------------
// Sign-in and identity

TEST_F(NetworkProviderTest, SignsInWithOneDeviceIdKeptAcrossRestarts) {
  NetworkProvider* p = install();
  EXPECT_EQ(p->localPlayerCode(), "");
  ASSERT_TRUE(signIn());
  const std::string me = Platform::get().localUser().id;
  EXPECT_FALSE(me.empty());
  EXPECT_EQ(p->localPlayerCode(), me);
  EXPECT_EQ(Platform::get().localUser().userName, "Tester");
  EXPECT_EQ(server_.nameOf(me), "Tester");

  // The secret: 32+ characters of the URL-safe alphabet, in a file only the user may read.
  const std::string file = NetworkProvider::deviceFilePath(dir_);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file type bits from st_mode and leaves the permissions: read and write for
  // the owner, nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string id = readJson(file).value("deviceId", "");
  EXPECT_GE(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);
  // No temporary file from writing the device file may be left in the directory.
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();

  // A new launch: the same device id, so the same player; the token was never written down.
  uninstall();
  install();
  ASSERT_TRUE(signIn());
  EXPECT_EQ(Platform::get().localUser().id, me);
  const std::vector<std::string> seen = server_.deviceIdsSeen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], id);
  EXPECT_EQ(seen[1], id);
  EXPECT_EQ(server_.requestsTo("POST", "/v1/sessions/device")[0].auth, "") << "sign-in carries no token";
  EXPECT_EQ(readSmallFile(file)->find("tok"), std::string::npos) << "the token is never written down";
}

TEST_F(NetworkProviderTest, TwoDataDirsAreTwoPlayers) {
  install();
  ASSERT_TRUE(signIn());
  const std::string first = Platform::get().localUser().id;
  uninstall();
  // Lies beside dir_ and not inside it, so TearDown does not remove it; the test does so itself
  // once the provider is gone.
  std::string other = dir_ + "-other";
  NetworkConfig c = config();
  c.dataDir = other;
  install(c);
  ASSERT_TRUE(signIn());
  EXPECT_NE(Platform::get().localUser().id, first);
  uninstall();
  fs::remove_all(other);
}

TEST_F(NetworkProviderTest, ANewPlayerStartsWithANameTheServerTakes) {
  NetworkConfig c = config();
  // Two leading spaces, a line separator in the middle and a long tail: one name that needs
  // trimming, filtering and cutting.
  c.displayName = "  Ann\xE2\x80\xA8" "Lee " + std::string(30, 'e');
  install(c);
  ASSERT_TRUE(signIn());
  const json sent = json::parse(server_.requestsTo("POST", "/v1/sessions/device")[0].body);
  // The spaces and the separator are dropped, which leaves "AnnLee " with 7 characters; 17 of the
  // 30 letters then fill it up to 24.
  EXPECT_EQ(sent["name"], "AnnLee " + std::string(17, 'e'));
  EXPECT_EQ(Platform::get().localUser().userName, sent["name"]);
}

TEST_F(NetworkProviderTest, BrokenDeviceFileIsKeptAsideAndANewIdMade) {
  fs::create_directories(dir_);
  // Valid JSON whose id is far below the 32 characters of a real one, so the content is refused
  // although it parses.
  ASSERT_TRUE(writeFileAtomically(NetworkProvider::deviceFilePath(dir_), "{\"deviceId\": \"short\"}", 0600));
  install();
  ASSERT_TRUE(signIn());
  // Counts the files whose name starts with the corrupt prefix. Exactly one means that the broken
  // file was renamed and not overwritten.
  int aside = 0;
  for (const auto& e : fs::directory_iterator(dir_))
    if (e.path().filename().string().find("network-device.json.corrupt-") == 0) ++aside;
  EXPECT_EQ(aside, 1);
  EXPECT_GE(readJson(NetworkProvider::deviceFilePath(dir_)).value("deviceId", "").size(), 32u);
}

TEST_F(NetworkProviderTest, SignOutEndsTheTokenAndLaterRequestsFail) {
  NetworkProvider* p = install();
  ASSERT_TRUE(signIn());
  Platform::get().signOut();
  EXPECT_EQ(p->localPlayerCode(), "");
  // The local code is empty at once, whereas the request that ends the session goes out in the
  // background and has to be waited for.
  ASSERT_TRUE(pumpUntil([&] { return !server_.requestsTo("POST", "/v1/sessions/end").empty(); }));
  EXPECT_NE(server_.requestsTo("POST", "/v1/sessions/end")[0].auth, "");
  // Straight to the provider, past the platform's own check: no session, no request.
  std::optional<bool> got;
  const size_t before = server_.requests().size();
  // The callback posts its result to the platform, so got is written during pump() on the test's
  // thread, whichever thread the provider calls back on.
  p->reportScore("endless", 10, [&](bool ok) { Platform::get().post([&got, ok] { got = ok; }); });
  ASSERT_TRUE(pumpUntil([&] { return got.has_value(); }));
  EXPECT_FALSE(*got);
  EXPECT_EQ(server_.requests().size(), before);
  // A report made without a session is refused outright and not kept for later.
  EXPECT_TRUE(queued().empty());
}

TEST_F(NetworkProviderTest, AnExpiredTokenSignsInAgainOnceThenFails) {
  install();
  ASSERT_TRUE(signIn());
  server_.seedScore("endless", "P77", 5);
  server_.revokeTokens();
  bool ok = false;
  auto q = load(on("endless"), &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(q->scores().size(), 1u);
  // One sign-in from the start of the test and one after the revoked token was refused. The caller
  // sees only the success of the repeated request.
  EXPECT_EQ(server_.requestsTo("POST", "/v1/sessions/device").size(), 2u);

  // A server that refuses every token: one new sign-in, then the request fails.
  server_.failWith(401, "/v1/boards/");
  load(on("endless"), &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(server_.requestsTo("POST", "/v1/sessions/device").size(), 3u);
  // Two requests per load: the first load was refused once and then answered, the second was
  // refused, signed in again and was refused once more. Refused requests are in the log too.
  EXPECT_EQ(server_.requestsTo("GET", "/v1/boards/").size(), 4u);
}

// ---------------------------------------------------------------------------------------------
// Reports and windows

class NetworkProviderBoardsTest : public NetworkProviderTest {
 protected:
  // Starts from a board where Bob leads with 300, Cy has 200 and Ann 100. The signed-in player has
  // no score yet, so the totals begin at 3.
  void SetUp() override {
    NetworkProviderTest::SetUp();
    server_.seedPlayer("A", "Ann");
    server_.seedPlayer("B", "Bob");
    server_.seedPlayer("C", "Cy");
    server_.seedScore("endless", "A", 100);
    server_.seedScore("endless", "B", 300);
    server_.seedScore("endless", "C", 200);
    install();
    ASSERT_TRUE(signIn());
    me_ = Platform::get().localUser().id;
  }
  // Turns the scores into "rank id value" lines, so that one comparison covers order, rank, player
  // and score.
  static std::vector<std::string> rows(const LeaderboardQuery& q) {
    std::vector<std::string> out;
    for (const Score& s : q.scores()) out.push_back(std::to_string(s.rank) + " " + s.userID + " " + std::to_string(s.value));
    return out;
  }
  std::string me_;
};

TEST_F(NetworkProviderBoardsTest, ReportsReachTheBoardAndWindowsMapRanksAndMe) {
  EXPECT_EQ(report(250), true);
  EXPECT_EQ(report(120), true) << "a lower score is still a report the server took";
  // The later 120 did not replace the 250.
  EXPECT_EQ(server_.best("endless", me_), 250);
  // The console id names the timed board.
  EXPECT_EQ(report(42, boards::standardBoards()[1].consoleId), true);
  EXPECT_EQ(server_.best("timed", me_), 42);

  bool ok = false;
  auto q = load(on("VoraxIt_Leaderboard_1"), &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(rows(*q), (std::vector<std::string>{"1 B 300", "2 " + me_ + " 250", "3 C 200", "4 A 100"}));
  EXPECT_EQ(q->result.total, 4);
  ASSERT_TRUE(q->localUserScore());
  EXPECT_EQ(q->localUserScore()->rank, 2);
  EXPECT_EQ(q->localUserScore()->value, 250);
  EXPECT_EQ(q->localUserScore()->userID, me_);
  EXPECT_EQ(q->localUserScore()->formattedValue, "250");
  // The scores carry the id the query was made with, not the key the server uses.
  EXPECT_EQ(q->scores()[0].leaderboardID, "VoraxIt_Leaderboard_1");

  QuerySpec window = on("endless");
  // A range is a start and a count: two rows from rank 2 on, so ranks 2 and 3. The total still
  // covers all four entries.
  window.range = {2, 2};
  q = load(window, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(rows(*q), (std::vector<std::string>{"2 " + me_ + " 250", "3 C 200"}));
  EXPECT_EQ(q->result.total, 4);
}

TEST_F(NetworkProviderBoardsTest, FriendsScopeListsFriendsWithTheirRanksOnTheWholeBoard) {
  ASSERT_EQ(report(250), true);
  EXPECT_EQ(addFriend("C"), true);
  EXPECT_EQ(addFriend("nobody"), false);
  ASSERT_TRUE(pumpUntil([] { return Platform::get().friends().size() == 1; }));
  EXPECT_EQ(Platform::get().friends()[0].id, "C");
  EXPECT_EQ(Platform::get().friends()[0].userName, "Cy");

  QuerySpec spec = on("endless");
  spec.userScope = UserScope::FriendsOnly;
  bool ok = false;
  auto q = load(spec, &ok);
  ASSERT_TRUE(ok);
  // With Bob on 300 and the player on 250, Cy is third on the whole board and keeps rank 3,
  // although the list has a single row.
  EXPECT_EQ(rows(*q), (std::vector<std::string>{"3 C 200"}));
  EXPECT_EQ(q->result.total, 1);
  ASSERT_TRUE(q->localUserScore());
  // The player's own score comes along even though the friends list does not contain it.
  EXPECT_EQ(q->localUserScore()->rank, 2);
  EXPECT_EQ(server_.requestsTo("GET", "/v1/boards/").back().params.at("players"), "friends");

  std::optional<bool> removed;
  Platform::get().removeFriend("C", [&](bool r) { removed = r; });
  ASSERT_TRUE(pumpUntil([&] { return removed.has_value(); }));
  EXPECT_TRUE(*removed);
  q = load(spec, &ok);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(q->scores().empty());
}

TEST_F(NetworkProviderBoardsTest, QueryParametersFollowTheSpec) {
  // The expected values are strings because they are compared with the query text as the server
  // received it.
  struct Case {
    TimeScope time;
    Range range;
    const char* scope;
    const char* from;
    const char* count;
  };
  const Case cases[] = {
      {TimeScope::AllTime, {1, 100}, "all", "1", "100"},
      {TimeScope::Week, {3, 5}, "week", "3", "5"},
      {TimeScope::Today, {1, 10}, "day", "1", "10"},
      // The server sends at most 100; a range before rank 1 starts at 1.
      {TimeScope::AllTime, {0, 500}, "all", "1", "100"},
  };
  for (const Case& c : cases) {
    QuerySpec spec = on("timed", c.time, UserScope::Global, c.range);
    bool ok = false;
    load(spec, &ok);
    EXPECT_TRUE(ok);
    // The latest board request is the one this case has just made.
    const FakeServer::Request r = server_.requestsTo("GET", "/v1/boards/").back();
    EXPECT_EQ(r.path, "/v1/boards/timed/scores");
    EXPECT_EQ(r.params.at("scope"), c.scope);
    EXPECT_EQ(r.params.at("from"), c.from);
    EXPECT_EQ(r.params.at("count"), c.count);
    EXPECT_EQ(r.params.at("players"), "all");
  }
  QuerySpec none = on("endless");
  // A count of 0 asks for no rows. The total of 3 is the three seeded scores, as the player has
  // reported nothing.
  none.range = {1, 0};
  bool ok = false;
  auto q = load(none, &ok);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(q->scores().empty());
  EXPECT_EQ(q->result.total, 3) << "an empty range still brings the total";
}

TEST_F(NetworkProviderBoardsTest, ProfilesAndRenaming) {
  std::optional<std::vector<UserProfile>> got;
  // An unknown id and a repeat among the ids: the result holds each known player once, in the
  // order first asked for. The server would answer a repeated id twice.
  Platform::get().loadProfiles({"B", "nobody", "A", "B"}, [&](std::vector<UserProfile> p) { got = std::move(p); });
  ASSERT_TRUE(pumpUntil([&] { return got.has_value(); }));
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ((*got)[0].id, "B");
  EXPECT_EQ((*got)[0].userName, "Bob");
  EXPECT_EQ((*got)[1].id, "A");
  EXPECT_EQ((*got)[1].userName, "Ann");

  std::optional<bool> renamed;
  Platform::get().setDisplayName("  Zed  ", [&](bool ok) { renamed = ok; });
  ASSERT_TRUE(pumpUntil([&] { return renamed.has_value(); }));
  EXPECT_TRUE(*renamed);
  EXPECT_EQ(Platform::get().localUser().userName, "Zed");
  EXPECT_EQ(server_.nameOf(me_), "Zed");
  // The chosen name is the one the next launch signs in with.
  EXPECT_EQ(readJson(NetworkProvider::deviceFilePath(dir_)).value("name", ""), "Zed");

  // Cleared first, or the next pumpUntil() would return at once with the answer to the earlier
  // rename.
  renamed.reset();
  Platform::get().setDisplayName("   ", [&](bool ok) { renamed = ok; });
  ASSERT_TRUE(pumpUntil([&] { return renamed.has_value(); }));
  EXPECT_FALSE(*renamed);
  EXPECT_EQ(Platform::get().localUser().userName, "Zed");
}

// ---------------------------------------------------------------------------------------------
// Failures

enum class Fault { Down, Status500, Timeout };

class NetworkProviderFaultTest : public NetworkProviderTest, public testing::WithParamInterface<Fault> {
 protected:
  // Called after sign-in, so the failures hit a provider that already has a session. The three
  // cases are no connection, an error answer to each call and no answer in time.
  void breakServer() {
    switch (GetParam()) {
      case Fault::Down: server_.stop(); break;
      case Fault::Status500: server_.failWith(500); break;
      // Held past the 2 s read timeout; released at tear-down.
      case Fault::Timeout: server_.hold(); break;
    }
  }
};

TEST_P(NetworkProviderFaultTest, RequestsCompleteWithAFailure) {
  install();
  ASSERT_TRUE(signIn());
  server_.seedScore("endless", "X", 1);
  breakServer();

  bool ok = true;
  auto q = load(on("endless"), &ok);
  EXPECT_FALSE(ok);
  // A failed query is finished all the same: it is marked as loaded and simply holds no scores.
  EXPECT_TRUE(q->loaded);
  EXPECT_TRUE(q->scores().empty());
  EXPECT_FALSE(q->localUserScore());
  if (GetParam() == Fault::Timeout) return;  // each further call would cost another 2 s

  EXPECT_EQ(addFriend("X"), false);
  std::optional<std::vector<UserProfile>> profiles;
  Platform::get().loadProfiles({"X"}, [&](std::vector<UserProfile> p) { profiles = std::move(p); });
  ASSERT_TRUE(pumpUntil([&] { return profiles.has_value(); }));
  // This callback has no success flag, so a failure shows as an empty list.
  EXPECT_TRUE(profiles->empty());
  std::optional<bool> renamed;
  Platform::get().setDisplayName("Other", [&](bool r) { renamed = r; });
  ASSERT_TRUE(pumpUntil([&] { return renamed.has_value(); }));
  EXPECT_FALSE(*renamed);
  // The name changes only when the server has agreed, so the old one is still in place.
  EXPECT_EQ(Platform::get().localUser().userName, "Tester");
  EXPECT_EQ(report(10), false);

  // A new launch against the same broken server: with no session to fall back on, sign-in fails
  // and the local user stays empty.
  Platform::get().reset();
  install();
  EXPECT_FALSE(signIn());
  EXPECT_TRUE(Platform::get().localUser().id.empty());
}

INSTANTIATE_TEST_SUITE_P(Faults, NetworkProviderFaultTest,
                         testing::Values(Fault::Down, Fault::Status500, Fault::Timeout),
                         [](const testing::TestParamInfo<Fault>& i) {
                           // The text becomes part of the test's name, where gtest accepts only
                           // letters, digits and underscores.
                           return std::string(i.param == Fault::Down        ? "ServerDown"
                                              : i.param == Fault::Status500 ? "Status500"
                                                                            : "Timeout");
                         });

// ---------------------------------------------------------------------------------------------
// The offline queue

TEST_F(NetworkProviderTest, ReportsMadeOfflineAreSentWithTheBestPerBoardAfterARestart) {
  // A report kept for another server stays, untouched.
  fs::create_directories(dir_);
  // Written before install(), so the provider finds it in the queue file when it starts.
  ASSERT_TRUE(writeFileAtomically(
      NetworkProvider::queueFilePath(dir_),
      R"({"reports":[{"server":"http://10.1.2.3:80","board":"endless","score":9999}]})", 0600));
  NetworkProvider* p = install();
  ASSERT_TRUE(signIn());
  const std::string me = Platform::get().localUser().id;
  server_.stop();

  // The lower score comes second here and first on the other board, so both orders are tried: 500
  // then 300 keeps 500, and 200 then 800 keeps 800.
  EXPECT_EQ(report(500), false);
  EXPECT_EQ(report(300), false);
  EXPECT_EQ(report(200, "timed"), false);
  EXPECT_EQ(report(800, "timed"), false);
  const std::string here = p->serverUrl();
  EXPECT_EQ(queued(), (std::vector<std::string>{"http://10.1.2.3:80 endless 9999", here + " endless 500",
                                                here + " timed 800"}));
  // The file holds three reports, but the count covers only the two for this server.
  EXPECT_EQ(p->queuedReports(), 2);

  // Quit while the server is still away; it comes back; the next launch sends what was kept.
  uninstall();
  server_.start();
  install();
  ASSERT_TRUE(signIn());
  ASSERT_TRUE(pumpUntil([&] { return queued().size() == 1; }));
  EXPECT_EQ(server_.best("endless", me), 500);
  EXPECT_EQ(server_.best("timed", me), 800);
  EXPECT_EQ(queued(), (std::vector<std::string>{"http://10.1.2.3:80 endless 9999"}));
  // Only the best of each board went out.
  const auto posts = server_.requestsTo("POST", "/scores");
  // The attempts made while the server was down never reached it, so its log shows only what the
  // second launch sent.
  ASSERT_EQ(posts.size(), 2u);
  // Collected in a set because the order in which the two boards are sent does not matter.
  std::set<std::string> bodies;
  for (const auto& r : posts) bodies.insert(r.path + " " + json::parse(r.body).dump());
  EXPECT_EQ(bodies, (std::set<std::string>{"/v1/boards/endless/scores {\"score\":500}",
                                           "/v1/boards/timed/scores {\"score\":800}"}));
}

TEST_F(NetworkProviderTest, AKeptReportIsRetriedWhileTheGameRuns) {
  NetworkProvider* p = install();
  ASSERT_TRUE(signIn());
  const std::string me = Platform::get().localUser().id;
  server_.stop();
  EXPECT_EQ(report(700), false);
  EXPECT_EQ(p->queuedReports(), 1);
  server_.start();
  // Nothing else is asked: the retry comes from the platform's pump alone.
  ASSERT_TRUE(pumpUntil([&] { return server_.best("endless", me) == 700; }));
  // A separate wait: the server stores the score before the provider has handled the answer and
  // removed the report.
  ASSERT_TRUE(pumpUntil([&] { return p->queuedReports() == 0; }));
  EXPECT_TRUE(queued().empty());
}

TEST_F(NetworkProviderTest, AKeptReportGoesOutAfterTheNextAnsweredRequest) {
  NetworkConfig c = config();
  c.retryEvery = std::chrono::hours(1);  // no timed retry in this test
  NetworkProvider* p = install(c);
  ASSERT_TRUE(signIn());
  const std::string me = Platform::get().localUser().id;
  server_.stop();
  EXPECT_EQ(report(640), false);
  server_.start();
  // Pumping alone sends nothing, since the next timed retry is an hour away.
  for (int i = 0; i < 20; ++i) Platform::get().pump();
  EXPECT_EQ(server_.best("endless", me), std::nullopt);
  bool ok = false;
  // Asks about another board on purpose: any answered request shows that the server is back, and
  // that sets off the kept report.
  load(on("timed"), &ok);
  ASSERT_TRUE(ok);
  ASSERT_TRUE(pumpUntil([&] { return p->queuedReports() == 0; }));
  EXPECT_EQ(server_.best("endless", me), 640);
}

// A status the server answers a report with, and whether the report must still be in the queue
// afterwards.
struct AnswerCase {
  int status;
  bool kept;
};

class NetworkProviderAnswerTest : public NetworkProviderTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(NetworkProviderAnswerTest, ServerErrorsKeepTheReportRefusalsDropIt) {
  NetworkProvider* p = install();
  ASSERT_TRUE(signIn());
  const std::string me = Platform::get().localUser().id;
  // Only the 429 case adds a Retry-After header, of 1 s; 0 means none. The path part leaves
  // sign-in working.
  server_.failWith(GetParam().status, "/scores", GetParam().status == 429 ? 1 : 0);
  EXPECT_EQ(report(77), false);
  EXPECT_EQ(p->queuedReports(), GetParam().kept ? 1 : 0);
  EXPECT_EQ(queued().size(), GetParam().kept ? 1u : 0u);
  server_.failWith(0);

  if (GetParam().kept) {
    // No new report is made: the kept one has to arrive by itself once the server answers normally
    // again.
    ASSERT_TRUE(pumpUntil([&] { return server_.best("endless", me) == 77; }));
  } else {
    // Answered requests and many pumps later, the refused report was never sent again.
    bool ok = false;
    load(on("endless"), &ok);
    EXPECT_TRUE(ok);
    // 50 rounds of at least 5 ms make 250 ms or more, longer than two retry intervals of 100 ms,
    // so a report still in the queue would have gone out.
    for (int i = 0; i < 50; ++i) {
      Platform::get().pump();
      std::this_thread::sleep_for(5ms);
    }
    // The one request is the refused first attempt, which the log includes.
    EXPECT_EQ(server_.requestsTo("POST", "/scores").size(), 1u);
    EXPECT_EQ(server_.best("endless", me), std::nullopt);
  }
}

INSTANTIATE_TEST_SUITE_P(Statuses, NetworkProviderAnswerTest,
                         testing::Values(AnswerCase{500, true}, AnswerCase{503, true}, AnswerCase{429, true},
                                         AnswerCase{400, false}, AnswerCase{404, false}, AnswerCase{413, false}),
                         [](const testing::TestParamInfo<AnswerCase>& i) {
                           return "Status" + std::to_string(i.param.status);
                         });

TEST_F(NetworkProviderTest, AReportInFlightAtQuitIsKept) {
  install();
  ASSERT_TRUE(signIn());
  server_.hold();
  bool called = false;
  Platform::get().reportScore(321, "timed", [&](bool) { called = true; });
  // Makes sure the report has left the provider and is waiting at the server; otherwise the test
  // might quit before anything was in flight.
  ASSERT_TRUE(server_.waitForHeld(5s));
  uninstall();  // does not wait for the held answer
  server_.release();
  // The callback refers to a local of the test, and after the reset it is no longer run.
  EXPECT_FALSE(called);
  // Without an answer the provider cannot know whether the score was taken, so it keeps the
  // report. Sending it again does no harm, since the server stores only the best score.
  ASSERT_EQ(queued().size(), 1u);
  EXPECT_NE(queued()[0].find("timed 321"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Delivery on the main thread

TEST_F(NetworkProviderTest, CompletionsArriveOnlyAtPump) {
  install();
  std::optional<bool> got;
  std::thread::id where;
  Platform::get().authenticate([&](bool ok) {
    got = ok;
    where = std::this_thread::get_id();
  });
  // Waits without pumping, so the answer sits in the platform's queue and the test can look at the
  // moment between arrival and delivery.
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (Platform::get().pending() == 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
  ASSERT_GT(Platform::get().pending(), 0u);
  EXPECT_FALSE(got.has_value()) << "answered, but not delivered before pump()";
  Platform::get().pump();
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(*got);
  // The callback ran on the thread that called pump(), not on one of the provider's own.
  EXPECT_EQ(where, std::this_thread::get_id());
}

TEST_F(NetworkProviderTest, NoCallWaitsForTheServer) {
  install();
  ASSERT_TRUE(signIn());
  server_.hold();
  auto q = Platform::get().createQuery();
  q->spec.boardId = "endless";
  std::optional<bool> got;
  Platform::get().loadScores(q, [&](bool ok) { got = ok; });
  // Reporting without a callback is allowed; the empty function stands for no interest in the
  // result.
  Platform::get().reportScore(5, "endless", {});
  Platform::get().pump();
  // Back here while the server still holds the request: the calls only queued work.
  EXPECT_TRUE(server_.waitForHeld(5s));
  EXPECT_FALSE(got.has_value());
  // The query shows as loading for as long as the answer is outstanding.
  EXPECT_TRUE(q->loading);
  server_.release();
  ASSERT_TRUE(pumpUntil([&] { return got.has_value(); }));
  EXPECT_TRUE(*got);
}

// ---------------------------------------------------------------------------------------------
// Addresses, the kept setting, names

TEST(NetworkProviderUrl, AcceptsServerAddressesAndRefusesTheRest) {
  // An address as typed, and the one text form it must be reduced to.
  struct Case {
    const char* url;
    const char* canonical;  // null: refused
  };
  const Case cases[] = {
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"HTTP://Example.COM", "http://example.com:80"},
      {"http://scores.example.org:9000/gobble/", "http://scores.example.org:9000/gobble"},
      {"http://[::1]:7000/a/b", "http://[::1]:7000/a/b"},
      {"http://localhost/", "http://localhost:80"},
      {"", nullptr},
      {"127.0.0.1:8080", nullptr},
      {"ftp://example.com", nullptr},
      {"http://", nullptr},
      {"http://:80", nullptr},
      {"http://h:0", nullptr},
      {"http://h:65536", nullptr},
      {"http://h:80a", nullptr},
      {"http://h:", nullptr},
      {"http://user:pw@h", nullptr},
      {"http://h/x?y=1", nullptr},
      {"http://h/#top", nullptr},
      {"http://h /x", nullptr},
      {"http://-h-.com", nullptr},
      {"http://h_1.com", nullptr},
      {"http://[::1", nullptr},
      {"http://[nope]:80", nullptr},
      {"http://h/%zz", nullptr},
  };
  for (const Case& c : cases) {
    std::string why;
    std::optional<ServerUrl> u = parseServerUrl(c.url, &why);
    if (c.canonical) {
      ASSERT_TRUE(u) << c.url << ": " << why;
      // The canonical form has scheme and host in lower case, an explicit port, 80 when none was
      // given, and no slash at the end. Reports are kept per server address, so two spellings of
      // one server should read the same.
      EXPECT_EQ(u->text(), c.canonical) << c.url;
    } else {
      EXPECT_FALSE(u) << c.url;
      EXPECT_FALSE(why.empty()) << c.url;
      std::string why2;
      // The factory must refuse the same addresses and pass on the same reason as the parser.
      EXPECT_EQ(makeNetworkProvider(c.url, "/tmp", &why2), nullptr) << c.url;
      EXPECT_EQ(why2, why);
    }
  }
  std::string why;
  // The address is fine here; the empty data directory alone is reason enough to refuse.
  EXPECT_EQ(makeNetworkProvider("http://127.0.0.1:1", "", &why), nullptr);
  EXPECT_FALSE(why.empty());
  std::optional<ServerUrl> https = parseServerUrl("https://example.com", &why);
  // Whether https is accepted depends on how the program was built, so the expectation follows
  // httpsSupported(). Its default port is 443.
  EXPECT_EQ(https.has_value(), httpsSupported()) << why;
  if (https) {
    EXPECT_EQ(https->text(), "https://example.com:443");
  }
}

TEST(NetworkProviderSetting, KeepsEmbeddedOrAServerUrl) {
  std::string tmpl = (fs::temp_directory_path() / "gobble-setting-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  // This directory does not exist yet: loading from it must give no setting, and saving must
  // create it.
  const std::string dir = tmpl + "/nested";
  EXPECT_EQ(loadServicesSetting(dir), std::nullopt);
  EXPECT_TRUE(saveServicesSetting(dir, "http://Scores.example.org:8080/"));
  // What comes back is the canonical form, with a lower-case host and no final slash, not the text
  // that was saved.
  EXPECT_EQ(loadServicesSetting(dir), "http://scores.example.org:8080");
  EXPECT_TRUE(saveServicesSetting(dir, "embedded"));
  EXPECT_EQ(loadServicesSetting(dir), "embedded");
  // Refused values change nothing.
  EXPECT_FALSE(saveServicesSetting(dir, "ftp://example.org"));
  EXPECT_FALSE(saveServicesSetting(dir, ""));
  EXPECT_EQ(loadServicesSetting(dir), "embedded");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // The setting file alone: several saves have left no temporary files behind.
  EXPECT_EQ(names, (std::vector<std::string>{"services.json"}));
  // A file that is not a setting reads as none.
  for (const char* bad : {"", "{", "[]", "{\"services\": 3}", "{\"services\": \"gopher://x\"}"}) {
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the next line reads it.
    std::ofstream(servicesSettingPath(dir), std::ios::trunc) << bad;
    EXPECT_EQ(loadServicesSetting(dir), std::nullopt) << bad;
  }
  fs::remove_all(tmpl);
}

TEST(NetworkProviderNames, ClipsToWhatTheServerTakes) {
  struct Case {
    std::string in, out;
  };
  // Some literals are split after a hex escape because the next letter is itself a hex digit:
  // without the split, \x7f followed by c would be read as one longer escape.
  const Case cases[] = {
      {"alice", "alice"},
      {"  alice \t", "alice"},
      {"", "Player"},
      {"   ", "Player"},
      {"a\nb\x7f" "c", "abc"},
      {"\xE2\x80\xAE" "evil" "\xE2\x81\xA6", "evil"},  // a right-to-left override and an isolate
      {"two\xE2\x80\xA8lines", "twolines"},                 // the line separator
      {std::string(30, 'x'), std::string(24, 'x')},
      // 24 characters, not 24 bytes, and never half a character.
      {[] { std::string s; for (int i = 0; i < 30; ++i) s += "\xC3\xA9"; return s; }(),
       [] { std::string s; for (int i = 0; i < 24; ++i) s += "\xC3\xA9"; return s; }()},
      {std::string(23, 'x') + "\xF0\x9F\x98\x80" + "yz", std::string(23, 'x') + "\xF0\x9F\x98\x80"},
      {"ok\xC3" "x\xFF", "okx"},  // broken sequences left out
      {std::string(23, 'x') + " y", std::string(23, 'x')},  // no trailing space after the cut
  };
  // Two cases traced: 23 letters and a four-byte emoji make 24 characters in 27 bytes, so the
  // emoji stays whole and "yz" goes. For 23 letters followed by " y", the cut at 24 leaves a space
  // at the end, which is then trimmed to give 23.
  for (const Case& c : cases) EXPECT_EQ(clipDisplayName(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace services
