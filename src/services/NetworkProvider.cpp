/*
 * Turns the provider's calls into HTTP/JSON requests that a single worker thread carries out, one
 * job after another. A public method queues a job; the job checks that a session is wanted, goes
 * through call() (which signs in when there is no token) to send(), checks the JSON and hands the
 * result to complete(). Since only the worker touches the token, the client and the kept reports,
 * these need no lock; the player's id and name are also read from other threads and sit behind
 * codeMutex_. After a request that got through, afterSuccess() also sends reports kept from
 * earlier failures.
 */
#include "services/NetworkProvider.h"

#include "boards/DisplayName.h"

#include <httplib.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <utility>

#include "boards/Catalog.h"
#include "services/EmbeddedProvider.h"

namespace services {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

constexpr int kServerWindowMax = 100;  // the most entries the server sends for one query
constexpr size_t kProfilesPerRequest = 50;
constexpr size_t kDeviceIdLength = 43;  // 6 bits a character: 258 bits of secret

// Deadlines use the steady clock, so setting the system time neither delays nor hurries a retry.
// The values mean nothing to another process, so they must not be written to disk.
int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool isDeviceIdChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Accepts more lengths than makeDeviceId() produces (43), so an id of another length in the device
// file still signs in to its player. Tightening this would make ensureIdentity() set such a file
// aside and start a new player.
bool validDeviceId(const std::string& id) {
  return id.size() >= 16 && id.size() <= 128 && std::all_of(id.begin(), id.end(), isDeviceIdChar);
}

std::string makeDeviceId() {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::random_device rd;
  std::string id;
  id.reserve(kDeviceIdLength);
  // 64 symbols divide 2^32 evenly, so the low six bits of each draw are uniform.
  while (id.size() < kDeviceIdLength) id += kAlphabet[rd() & 63u];
  return id;
}

// Leaves letters, digits and - . _ ~ alone and writes any other byte as % and two hex digits: a
// slash (0x2F) gives 2 and 15, so "%2F", and the two UTF-8 bytes C3 A9 become "%C3%A9". The
// client's own encoding is off, so text put into a path has to pass through here.
std::string percentEncode(const std::string& s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char sc : s) {
    // A plain char may be negative for bytes from 0x80 up, which std::isalnum does not allow and
    // which would index kHex out of bounds.
    const auto c = static_cast<unsigned char>(sc);
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Only the id is required. A missing name leaves userName empty, and signIn() and setDisplayName()
// then fall back to a name they already have.
std::optional<UserProfile> profileOf(const json& j) {
  if (!j.is_object() || !j.contains("playerId") || !j["playerId"].is_string()) return std::nullopt;
  UserProfile p;
  p.id = j["playerId"].get<std::string>();
  if (j.contains("name") && j["name"].is_string()) p.userName = j["name"].get<std::string>();
  return p;
}

// Needs all three fields, with whole numbers for rank and score: 12.0 parses as a floating-point
// number and is refused. leaderboardID is left for loadScores() to fill in, because the answer is
// not asked for it.
std::optional<Score> scoreOf(const json& j) {
  if (!j.is_object() || !j.contains("rank") || !j["rank"].is_number_integer() || !j.contains("playerId") ||
      !j["playerId"].is_string() || !j.contains("score") || !j["score"].is_number_integer())
    return std::nullopt;
  Score s;
  s.rank = static_cast<int>(j["rank"].get<int64_t>());
  s.userID = j["playerId"].get<std::string>();
  s.value = j["score"].get<int64_t>();
  return s;
}

const char* scopeParam(TimeScope t) {
  switch (t) {
    case TimeScope::Week: return "week";
    case TimeScope::Today: return "day";
    case TimeScope::AllTime: break;
  }
  return "all";
}

}  // namespace

// What the server answered: status 0 when it did not answer at all (no connection, timeout, or
// the provider is going away), or when a local step (the device id) failed first.
struct NetworkProvider::Reply {
  int status = 0;
  // On a reply without an answer this stays null. Null and discarded both fail is_object() and
  // is_array(), so callers can test the shape without first asking whether parsing worked.
  json body;            // parsed body; discarded when it is not JSON
  int retryAfterS = 0;  // from a 429
  bool ok() const { return status >= 200 && status < 300; }
};

// The result is never empty. Comparing it with its input also serves as a test elsewhere here: a
// name that comes back unchanged already has the form used for signing in.
std::string clipDisplayName(const std::string& name) {
  std::string clipped = boards::clipName(name);
  return clipped.empty() ? "Player" : clipped;
}

std::string NetworkProvider::deviceFilePath(const std::string& dataDir) {
  return (fs::path(dataDir) / "network-device.json").string();
}

std::string NetworkProvider::queueFilePath(const std::string& dataDir) {
  return (fs::path(dataDir) / "network-queue.json").string();
}

NetworkProvider::NetworkProvider(NetworkConfig config) : config_(std::move(config)) {
  std::string why;
  if (std::optional<ServerUrl> u = parseServerUrl(config_.url, &why)) url_ = *u;
  serverText_ = url_.text();
  // The same default as the embedded provider, then held to what the server takes.
  startName_ = clipDisplayName(config_.displayName.empty() ? defaultDisplayName() : config_.displayName);
  // The host-and-port form for http takes any host; the library's URL form reads IPv6 hosts with
  // digits and colons only.
  client_ = url_.scheme == "http" ? std::make_unique<httplib::Client>(url_.host, url_.port)
                                  : std::make_unique<httplib::Client>(url_.origin());
  const auto t = config_.timeout;
  client_->set_connection_timeout(t);
  client_->set_read_timeout(t);
  client_->set_write_timeout(t);
  // Each request opens its own connection, so none is left idle between calls.
  client_->set_keep_alive(false);
  // A redirect comes back as its 3xx status, which Reply::ok() counts as a failure, so the bearer
  // token is not carried on to another address.
  client_->set_follow_location(false);
  // Paths are encoded here, piece by piece; the client must not encode them again.
  client_->set_url_encode(false);
  client_->set_default_headers({{"Accept", "application/json"}});
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
  if (url_.scheme == "https") {
    client_->enable_server_certificate_verification(true);
    if (!config_.caCertFile.empty()) client_->set_ca_cert_path(config_.caCertFile);
  }
#endif
  // The thread starts only after the client, the URL and the start name are set, because the
  // worker uses them without a lock. Members set up later than this would be a data race.
  worker_ = std::thread([this] { workerLoop(); });
  // The device id and the kept reports are read (or made) off the main thread too.
  enqueue({[this] {
             ensureIdentity();
             loadQueue();
           },
           {}});
}

// Shuts down in a fixed order: take the waiting jobs away, forbid completions, cut the running
// request short, join the worker, then run the drop actions. Taking completeMutex_ waits for a
// completion that is already running, so none is active or can start once stopFlag_ is set.
NetworkProvider::~NetworkProvider() {
  std::deque<Job> pending;
  {
    std::lock_guard<std::mutex> lock(jobsMutex_);
    stopping_ = true;
    // Swapped out under the same lock that sets stopping_, so a job is either already with the
    // worker or in pending, never in both and never lost in between.
    pending.swap(jobs_);
  }
  {
    std::lock_guard<std::mutex> lock(completeMutex_);
    stopFlag_ = true;
  }
  jobsCv_.notify_all();
  // stop() cuts the request in flight short; repeated, because the worker may be just starting one.
  while (!workerDone_.load()) {
    client_->stop();
    std::unique_lock<std::mutex> lock(jobsMutex_);
    jobsCv_.wait_for(lock, std::chrono::milliseconds(20), [this] { return workerDone_.load(); });
  }
  worker_.join();
  // Runs after the join on purpose: a drop action may call keepReport(), which uses the worker's
  // queue_ without a lock. Jobs with nothing to save have an empty drop.
  for (Job& job : pending)
    if (job.drop) job.drop();
}

void NetworkProvider::enqueue(Job job) {
  {
    std::lock_guard<std::mutex> lock(jobsMutex_);
    if (stopping_) return;
    // Counted under the lock before the job can be taken, so idle() cannot report zero while a job
    // is waiting.
    ++inFlight_;
    jobs_.push_back(std::move(job));
  }
  jobsCv_.notify_all();
}

void NetworkProvider::workerLoop() {
  // A peer that closes a TLS connection mid-write would raise SIGPIPE and end the game; blocked
  // here, the write fails with EPIPE instead.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  // The mask belongs to this thread alone; the other threads of the process handle SIGPIPE as
  // before.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(jobsMutex_);
      jobsCv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) break;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Runs without jobsMutex_, so the main thread can go on queueing while a request waits for its
    // timeout. The count drops only afterwards, so idle() also means that the job's completion has
    // returned.
    if (job.run) job.run();
    --inFlight_;
  }
  {
    std::lock_guard<std::mutex> lock(jobsMutex_);
    // Set under the mutex so that the destructor cannot check the flag, miss the notification and
    // then sleep its full 20 ms.
    workerDone_ = true;
  }
  jobsCv_.notify_all();
}

// Calls fn before returning, which is why callers may capture their locals by reference.
// completeMutex_ is held meanwhile, so a completion must not destroy the provider: the destructor
// takes the same mutex and joins this thread. Queueing more work from a completion is fine, since
// enqueue() uses another mutex.
void NetworkProvider::complete(const std::function<void()>& fn) {
  std::lock_guard<std::mutex> lock(completeMutex_);
  if (!stopFlag_) fn();
}

NetworkProvider::Reply NetworkProvider::send(const std::string& method, const std::string& path,
                                             const std::string& body, bool withToken) {
  Reply r;
  // During shutdown this gives status 0 without touching the network. A score report being sent
  // then counts as Transient, and reportScore() keeps it like one made offline.
  if (stopFlag_) return r;
  httplib::Headers headers;
  if (withToken && !token_.empty()) headers.emplace("Authorization", "Bearer " + token_);
  const std::string full = url_.base + path;
  const char* type = body.empty() ? "" : "application/json";
  httplib::Result res = method == "GET"    ? client_->Get(full, headers)
                        : method == "POST" ? client_->Post(full, headers, body, type)
                        : method == "PUT"  ? client_->Put(full, headers, body, type)
                                           : client_->Delete(full, headers);
  if (!res) return r;
  r.status = res->status;
  // The false turns exceptions off: a body that is not JSON, such as an HTML error page, becomes a
  // discarded value instead of throwing on the worker thread.
  r.body = json::parse(res->body, nullptr, false);
  if (r.status == 429) {
    const std::string after = res->get_header_value("Retry-After");
    char* end = nullptr;
    const long s = std::strtol(after.c_str(), &end, 10);
    // A date instead of seconds, or nothing: the usual interval.
    r.retryAfterS = (end && end != after.c_str() && s > 0) ? static_cast<int>(std::min(s, 3600L)) : 0;
  }
  return r;
}

// A failed first sign-in is returned as if it were the answer to the request itself, so callers
// need to look at only one status. The repeat after a 401 happens once, with no loop, so a server
// that keeps refusing the token cannot hold up the worker.
NetworkProvider::Reply NetworkProvider::call(const std::string& method, const std::string& path,
                                             const std::string& body) {
  if (token_.empty()) {
    Reply s = signIn();
    if (!s.ok()) return s;
  }
  Reply r = send(method, path, body, true);
  if (r.status != 401) return r;
  // The token may have been ended elsewhere (another sign-out, a server restart): once more.
  token_.clear();
  Reply s = signIn();
  // When the second sign-in gets no answer, its status 0 replaces the 401. For a score report that
  // makes the difference between Transient, which keeps it, and Refused, which drops it.
  if (!s.ok()) return s.status == 0 ? s : r;
  return send(method, path, body, true);
}

// Reads the device file or makes a new id, and does nothing after the first success. After a
// failure identityLoaded_ stays false, so the next sign-in tries again.
bool NetworkProvider::ensureIdentity() {
  if (identityLoaded_) return true;
  const std::string path = deviceFilePath(config_.dataDir);
  std::optional<std::string> text = readSmallFile(path);
  if (text) {
    const json j = json::parse(*text, nullptr, false);
    if (j.is_object() && j.contains("deviceId") && j["deviceId"].is_string() &&
        validDeviceId(j["deviceId"].get<std::string>())) {
      deviceId_ = j["deviceId"].get<std::string>();
      // The default for a file whose name is missing or would be changed by clipping; the id still
      // counts, so the player stays the same.
      knownName_ = startName_;
      if (j.contains("name") && j["name"].is_string()) {
        const std::string n = j["name"].get<std::string>();
        if (!n.empty() && clipDisplayName(n) == n) knownName_ = n;
      }
      // A copy or an older file may be readable by others; the secret must not be.
      struct stat st {};
      // The mask 077 picks the group and other bits: 0644 leaves 044 and is reset to 0600, while
      // 0600 leaves 0 and is not touched.
      if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0) ::chmod(path.c_str(), 0600);
      identityLoaded_ = true;
      return true;
    }
    // Not ours or broken: kept aside for a human, never silently deleted.
    std::error_code ec;
    fs::rename(path, path + ".corrupt-" + std::to_string(std::time(nullptr)), ec);
  }
  const std::string id = makeDeviceId();
  const json j = {{"deviceId", id}, {"name", startName_}};
  // Without a kept id every launch would be a new player, so nothing signs in until it is kept.
  if (!writeFileAtomically(path, j.dump() + "\n", 0600)) return false;
  // Set only once the file is written, so signIn() cannot use an id that the next launch would not
  // find.
  deviceId_ = id;
  knownName_ = startName_;
  identityLoaded_ = true;
  return true;
}

// Gets a token for the device id and takes over the player's id and name from the same answer. A
// 2xx answer without a usable token or player id is turned into status 0, so a caller sees a
// failure and not a success with nothing behind it.
NetworkProvider::Reply NetworkProvider::signIn() {
  if (!ensureIdentity()) return {};
  const json req = {{"deviceId", deviceId_}, {"name", knownName_}};
  Reply r = send("POST", "/v1/sessions/device", req.dump(), false);
  if (!r.ok()) return r;
  if (!r.body.is_object() || !r.body.contains("token") || !r.body["token"].is_string()) return Reply{};
  std::optional<UserProfile> me = profileOf(r.body);
  if (!me) return Reply{};
  // Stored only after both checks, so a token held here always comes with the player id of the
  // same answer.
  token_ = r.body["token"].get<std::string>();
  {
    std::lock_guard<std::mutex> lock(codeMutex_);
    playerId_ = me->id;
    playerName_ = me->userName.empty() ? knownName_ : me->userName;
  }
  rememberName(me->userName);
  return r;
}

void NetworkProvider::rememberName(const std::string& name) {
  // Skips the write when nothing changed, and refuses a name that clipping would alter, because
  // the kept name is what the next sign-in sends.
  if (name.empty() || name == knownName_ || clipDisplayName(name) != name) return;
  knownName_ = name;
  const json j = {{"deviceId", deviceId_}, {"name", knownName_}};
  writeFileAtomically(deviceFilePath(config_.dataDir), j.dump() + "\n", 0600);
}

UserProfile NetworkProvider::me() const {
  std::lock_guard<std::mutex> lock(codeMutex_);
  return {playerId_, playerName_};
}

std::string NetworkProvider::localPlayerCode() const {
  std::lock_guard<std::mutex> lock(codeMutex_);
  return playerId_;
}

void NetworkProvider::authenticate(std::function<void(bool, UserProfile)> done) {
  enqueue({[this, done] {
             // Set before the attempt and left on if it fails. Later requests then sign in by
             // themselves through call(), and poll() may resend kept reports once the server is
             // back.
             wantSession_ = true;
             Reply r = signIn();
             const bool ok = r.ok();
             const UserProfile p = ok ? me() : UserProfile{};
             complete([&] {
               if (done) done(ok, p);
             });
             // Comes after the completion, so the caller does not wait while kept reports are
             // sent.
             if (ok) afterSuccess();
           },
           {}});
}

// Clears the id and name at once, so me() and localPlayerCode() are empty when this returns. The
// job clears them again because a job queued earlier, such as authenticate(), may sign in and set
// them in the meantime.
void NetworkProvider::signOut() {
  {
    std::lock_guard<std::mutex> lock(codeMutex_);
    playerId_.clear();
    playerName_.clear();
  }
  enqueue({[this] {
             wantSession_ = false;
             // The token ends on the server too; when it cannot be told, the token dies with the
             // process, since it was never written down.
             if (!token_.empty()) send("POST", "/v1/sessions/end", {}, true);
             token_.clear();
             std::lock_guard<std::mutex> lock(codeMutex_);
             playerId_.clear();
             playerName_.clear();
           },
           {}});
}

void NetworkProvider::loadFriends(std::function<void(bool, std::vector<UserProfile>)> done) {
  enqueue({[this, done] {
             if (!wantSession_) return complete([&] {
               if (done) done(false, {});
             });
             Reply r = call("GET", "/v1/friends");
             std::vector<UserProfile> list;
             bool ok = r.ok();
             if (ok) {
               // Takes either a bare array or an object with a "friends" array. One entry without
               // an id fails the whole list, so the caller never gets a shortened list marked as
               // complete.
               const json* arr = &r.body;
               if (r.body.is_object() && r.body.contains("friends")) arr = &r.body["friends"];
               if (!arr->is_array()) ok = false;
               for (const json& f : ok ? *arr : json::array()) {
                 std::optional<UserProfile> p = profileOf(f);
                 if (!p) {
                   ok = false;
                   break;
                 }
                 list.push_back(std::move(*p));
               }
               if (!ok) list.clear();
             }
             complete([&] {
               if (done) done(ok, std::move(list));
             });
             // Tests the reply and not ok: even when the list could not be read, the server did
             // answer, so kept reports can go out.
             if (r.ok()) afterSuccess();
           },
           {}});
}

void NetworkProvider::addFriend(const std::string& playerId, std::function<void(bool)> done) {
  enqueue({[this, playerId, done] {
             // An empty id is refused here, as it would leave the path without a player.
             if (!wantSession_ || playerId.empty()) return complete([&] {
               if (done) done(false);
             });
             Reply r = call("PUT", "/v1/friends/" + percentEncode(playerId));
             complete([&] {
               if (done) done(r.ok());
             });
             if (r.ok()) afterSuccess();
           },
           {}});
}

void NetworkProvider::removeFriend(const std::string& playerId, std::function<void(bool)> done) {
  enqueue({[this, playerId, done] {
             if (!wantSession_ || playerId.empty()) return complete([&] {
               if (done) done(false);
             });
             Reply r = call("DELETE", "/v1/friends/" + percentEncode(playerId));
             complete([&] {
               if (done) done(r.ok());
             });
             if (r.ok()) afterSuccess();
           },
           {}});
}

// Translates both ways: the request uses the board's server key, while the scores handed back
// carry the caller's own boardId. A failure always comes with an empty result, even when some
// entries had been read.
void NetworkProvider::loadScores(const QuerySpec& spec, std::function<void(bool, QueryResult)> done) {
  enqueue({[this, spec, done] {
             const boards::BoardInfo* board = boards::findBoard(spec.boardId);
             if (!wantSession_ || !board) return complete([&] {
               if (done) done(false, {});
             });
             // Ranks start at 1. A range from 0 with a count of 250 becomes from 1 and count 100.
             const int from = std::max(1, spec.range.from);
             const int count = std::clamp(spec.range.count, 0, kServerWindowMax);
             // An empty range still asks for one entry: the answer carries the total and `me`.
             const std::string path = "/v1/boards/" + board->key + "/scores?from=" + std::to_string(from) +
                                      "&count=" + std::to_string(std::max(count, 1)) +
                                      "&scope=" + scopeParam(spec.timeScope) +
                                      "&players=" + (spec.userScope == UserScope::FriendsOnly ? "friends" : "all");
             Reply r = call("GET", path);
             QueryResult result;
             bool ok = r.ok() && r.body.is_object() && r.body.contains("entries") && r.body["entries"].is_array();
             if (ok && r.body.contains("total") && r.body["total"].is_number_integer())
               result.total = r.body["total"].get<int64_t>();
             // No "me", or a null one, means no score for the local player and is fine; one that
             // is there but malformed fails the query.
             if (ok && r.body.contains("me") && !r.body["me"].is_null()) {
               result.localUserScore = scoreOf(r.body["me"]);
               if (!result.localUserScore) ok = false;
             }
             const std::string self = result.localUserScore ? result.localUserScore->userID : localPlayerCode();
             for (const json& e : ok ? r.body["entries"] : json::array()) {
               std::optional<Score> s = scoreOf(e);
               if (!s) {
                 ok = false;
                 break;
               }
               // Friends only never lists the player's own entry, whatever the server sends.
               if (spec.userScope == UserScope::FriendsOnly && s->userID == self) continue;
               s->leaderboardID = spec.boardId;
               // Holds the list to the range asked for. With a count of 0 the request asks for one
               // entry, and this check leaves it out.
               if (static_cast<int>(result.scores.size()) < count) result.scores.push_back(std::move(*s));
             }
             if (ok && result.localUserScore) result.localUserScore->leaderboardID = spec.boardId;
             if (!ok) result = {};
             complete([&] {
               if (done) done(ok, std::move(result));
             });
             if (r.ok()) afterSuccess();
           },
           {}});
}

// Sorts the answer into sent, worth trying again, or refused. After a 429 with Retry-After 30,
// both afterSuccess() and poll() hold off for 30 s. Without a usable header afterSuccess() waits 1
// s, and poll() waits retryEvery (5 s by default), since setNextRetry() never goes below it.
NetworkProvider::Outcome NetworkProvider::sendReport(const std::string& board, int64_t score) {
  const json req = {{"score", score}};
  Reply r = call("POST", "/v1/boards/" + board + "/scores", req.dump());
  if (r.ok()) return Outcome::Sent;
  if (r.status == 429) {
    rateLimitedUntilMs_ = steadyMs() + 1000LL * (r.retryAfterS > 0 ? r.retryAfterS : 1);
    setNextRetry(std::chrono::seconds(r.retryAfterS));
    return Outcome::Transient;
  }
  if (r.status == 0 || r.status >= 500 || r.status == 408) return Outcome::Transient;
  return Outcome::Refused;
}

void NetworkProvider::reportScore(const std::string& boardId, int64_t value, std::function<void(bool)> done) {
  const boards::BoardInfo* board = boards::findBoard(boardId);
  // An unknown board is answered at once on the caller's thread, as no job is queued for it.
  if (!board) {
    if (done) done(false);
    return;
  }
  const std::string key = board->key;
  enqueue({[this, key, value, done] {
             if (!wantSession_) return complete([&] {
               if (done) done(false);
             });
             const Outcome o = sendReport(key, value);
             // Kept before the completion runs, so queuedReports() already counts the report when
             // the caller hears false.
             if (o == Outcome::Transient) keepReport(key, value);
             complete([&] {
               if (done) done(o == Outcome::Sent);
             });
             if (o == Outcome::Sent) afterSuccess();
           },
           // Not sent before the provider went away: kept like an offline report.
           [this, key, value] { keepReport(key, value); }});
}

// Drops empty and repeated ids, asks in groups of 50 (120 ids make requests of 50, 50 and 20) and
// puts the answers back in the caller's order. If one group fails, the rest are not asked for and
// the result is empty. An empty list completes without a request.
void NetworkProvider::loadProfiles(const std::vector<std::string>& ids,
                                   std::function<void(std::vector<UserProfile>)> done) {
  enqueue({[this, ids, done] {
             std::vector<std::string> unique;
             std::set<std::string> seen;
             for (const std::string& id : ids)
               if (!id.empty() && seen.insert(id).second) unique.push_back(id);
             std::vector<UserProfile> found;
             bool answered = false;
             bool ok = true;
             for (size_t i = 0; ok && i < unique.size(); i += kProfilesPerRequest) {
               std::string path = "/v1/players?ids=";
               for (size_t k = i; k < std::min(unique.size(), i + kProfilesPerRequest); ++k)
                 path += (k > i ? "," : "") + percentEncode(unique[k]);
               // Profiles can be asked for without a session; the request then goes out without a
               // token and does not cause a sign-in.
               Reply r = wantSession_ ? call("GET", path) : send("GET", path, {}, false);
               ok = r.ok() && r.body.is_object() && r.body.contains("players") && r.body["players"].is_array();
               answered = answered || r.ok();
               for (const json& p : ok ? r.body["players"] : json::array())
                 if (std::optional<UserProfile> prof = profileOf(p)) found.push_back(std::move(*prof));
             }
             std::vector<UserProfile> out;
             if (ok) {
               // In the order asked, each once, only ids that were asked for.
               for (const std::string& id : unique) {
                 auto it = std::find_if(found.begin(), found.end(), [&](const UserProfile& p) { return p.id == id; });
                 if (it != found.end()) out.push_back(*it);
               }
             }
             complete([&] {
               if (done) done(std::move(out));
             });
             if (answered) afterSuccess();
           },
           {}});
}

void NetworkProvider::setDisplayName(const std::string& name, std::function<void(bool, UserProfile)> done) {
  enqueue({[this, name, done] {
             if (!wantSession_) return complete([&] {
               if (done) done(false, {});
             });
             const json req = {{"name", name}};
             Reply r = call("PUT", "/v1/me", req.dump());
             bool ok = r.ok();
             UserProfile p;
             if (ok) {
               std::optional<UserProfile> got = profileOf(r.body);
               // The server's spelling of the name wins; the clipped local one stands in only when
               // the answer has none.
               std::string newName = got && !got->userName.empty() ? got->userName : clipDisplayName(name);
               rememberName(newName);
               // The lock ends with this block, before complete(), so a completion may call
               // localPlayerCode() without a deadlock.
               std::lock_guard<std::mutex> lock(codeMutex_);
               playerName_ = newName;
               p = {playerId_, playerName_};
             }
             complete([&] {
               if (done) done(ok, p);
             });
             if (ok) afterSuccess();
           },
           {}});
}

void NetworkProvider::loadQueue() {
  if (queueLoaded_) return;
  // Set before reading, so a missing or broken file is looked at once and cannot later overwrite
  // reports collected in memory.
  queueLoaded_ = true;
  const std::string path = queueFilePath(config_.dataDir);
  std::optional<std::string> text = readSmallFile(path);
  if (!text) return;
  const json j = json::parse(*text, nullptr, false);
  if (!j.is_object() || !j.contains("reports") || !j["reports"].is_array()) {
    std::error_code ec;
    fs::rename(path, path + ".corrupt-" + std::to_string(std::time(nullptr)), ec);
    return;
  }
  for (const json& e : j["reports"]) {
    if (!e.is_object() || !e.contains("server") || !e["server"].is_string() || !e.contains("board") ||
        !e["board"].is_string() || !e.contains("score") || !e["score"].is_number_integer())
      continue;
    QueuedReport q{e["server"].get<std::string>(), e["board"].get<std::string>(), e["score"].get<int64_t>()};
    // Keeps one entry for each server and board: 900 and 1200 for the same pair become 1200.
    // Entries for other servers stay in the queue and are written back, but queuedHere_ leaves
    // them out.
    auto it = std::find_if(queue_.begin(), queue_.end(),
                           [&](const QueuedReport& o) { return o.server == q.server && o.board == q.board; });
    if (it == queue_.end())
      queue_.push_back(std::move(q));
    else
      it->score = std::max(it->score, q.score);
  }
  queuedHere_ = static_cast<int>(
      std::count_if(queue_.begin(), queue_.end(), [&](const QueuedReport& q) { return q.server == serverText_; }));
}

void NetworkProvider::saveQueue() {
  json arr = json::array();
  for (const QueuedReport& q : queue_) arr.push_back({{"server", q.server}, {"board", q.board}, {"score", q.score}});
  const json j = {{"reports", arr}};
  // When it cannot be written the reports still live in memory and are sent while the game runs.
  writeFileAtomically(queueFilePath(config_.dataDir), j.dump(1) + "\n", 0600);
  queuedHere_ = static_cast<int>(
      std::count_if(queue_.begin(), queue_.end(), [&](const QueuedReport& q) { return q.server == serverText_; }));
}

// Loads the file first, because at shutdown this can run before the worker's first job did, and
// saving an unloaded queue would erase what was on disk. With 900 kept, a 700 changes nothing and
// a 1200 replaces it.
void NetworkProvider::keepReport(const std::string& board, int64_t score) {
  loadQueue();
  auto it = std::find_if(queue_.begin(), queue_.end(),
                         [&](const QueuedReport& q) { return q.server == serverText_ && q.board == board; });
  if (it == queue_.end())
    queue_.push_back({serverText_, board, score});
  else if (score > it->score)
    it->score = score;
  else
    return;
  saveQueue();
  // A retry time still ahead is left alone, so the longer wait set by a 429 is not cut back to
  // retryEvery.
  if (nextRetryMs_.load() <= steadyMs()) setNextRetry(config_.retryEvery);
}

void NetworkProvider::setNextRetry(std::chrono::milliseconds after) {
  nextRetryMs_ = steadyMs() + std::max<int64_t>(after.count(), config_.retryEvery.count());
}

void NetworkProvider::flushQueue() {
  loadQueue();
  if (flushing_ || !wantSession_) return;
  flushing_ = true;
  // Set before sending, so a 429 met in the loop can still move it further out.
  setNextRetry(config_.retryEvery);
  bool changed = false;
  for (size_t i = 0; i < queue_.size() && !stopFlag_;) {
    if (queue_[i].server != serverText_) {
      ++i;
      continue;
    }
    const Outcome o = sendReport(queue_[i].board, queue_[i].score);
    // Stops at the first report that does not get through; it and those behind it stay queued in
    // their order for the next attempt.
    if (o == Outcome::Transient) break;
    // Sent, or refused for good: either way it leaves the queue.
    queue_.erase(queue_.begin() + static_cast<std::ptrdiff_t>(i));
    changed = true;
  }
  if (changed) saveQueue();
  flushing_ = false;
}

void NetworkProvider::afterSuccess() {
  if (queuedHere_.load() == 0 || flushing_ || steadyMs() < rateLimitedUntilMs_) return;
  flushQueue();
}

void NetworkProvider::poll() {
  // flushScheduled_ allows one waiting flush at a time. Without it, each frame would queue another
  // while the worker sits in a timeout: about 120 jobs in 2 s at 60 frames a second.
  if (queuedHere_.load() == 0 || !wantSession_.load() || flushScheduled_.load()) return;
  if (steadyMs() < nextRetryMs_.load()) return;
  flushScheduled_ = true;
  enqueue({[this] {
             flushScheduled_ = false;
             flushQueue();
           },
           [this] { flushScheduled_ = false; }});
}

std::unique_ptr<Provider> makeNetworkProvider(const std::string& url, const std::string& dataDir, std::string* why) {
  std::optional<ServerUrl> u = parseServerUrl(url, why);
  if (!u) return nullptr;
  if (dataDir.empty()) {
    if (why) *why = "the network provider needs a data dir for its device id and kept reports";
    return nullptr;
  }
  NetworkConfig config;
  // Passes on the parsed URL's own text, so the constructor's second parse starts from the
  // canonical spelling. The name, timeouts and certificate file keep their defaults.
  config.url = u->text();
  config.dataDir = dataDir;
  return std::make_unique<NetworkProvider>(std::move(config));
}

}  // namespace services
