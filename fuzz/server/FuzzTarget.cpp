/*
 * Turns raw bytes into one API request, handles it in-process against a temporary SQLite database
 * and returns the first broken rule as text, or an empty string. The constructor opens the
 * storage, builds the API on it and signs in two players. Each run moves the clock on, fills in
 * the players' tokens and ids, parses the request and compares a digest of the stored data around
 * a refused one. Data and clock persist between inputs, so a finding can depend on the inputs
 * before it.
 */
#include "fuzz/server/FuzzTarget.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include <nlohmann/json.hpp>

#include "server/Api.h"
#include "server/Credentials.h"
#include "server/QueryString.h"
#include "server/Storage.h"

namespace server::fuzz {

namespace {

using nlohmann::json;

// 2026-12-24 12:00 UTC. Each input moves the clock on by kStepMs, slowly enough for the report
// limit to be reached; every kInputsPerDay inputs it jumps a day, so that fresh days and weeks,
// where the two players have no entries yet, come often enough to show a refused request that
// wrote one.
constexpr int64_t kStart = 1'798'113'600'000;
constexpr int64_t kStepMs = 50;
// At 50 ms a step, 500 inputs cover just 25 seconds of clock time between two day jumps.
constexpr int64_t kInputsPerDay = 500;
constexpr int64_t kDayMs = 86'400'000;

// The search resumes after the inserted text, so a replacement that itself contains `from` cannot
// loop forever. `from` must not be empty.
void replaceAll(std::string* s, const std::string& from, const std::string& to) {
  for (size_t at = s->find(from); at != std::string::npos; at = s->find(from, at + to.size())) s->replace(at, from.size(), to);
}

// Takes the first writable base where a directory can be made, and returns an empty string when
// none works. mkdtemp overwrites the X's inside the string's own buffer.
std::string tempDir() {
  for (const char* base : {static_cast<const char*>("/dev/shm"), static_cast<const char*>(std::getenv("TMPDIR")),
                           static_cast<const char*>("/tmp")}) {
    if (!base || ::access(base, W_OK) != 0) continue;
    std::string t = std::string(base) + "/gobble-fuzz-XXXXXX";
    if (::mkdtemp(t.data())) return t;
  }
  return "";
}

// Reads a loose form of HTTP: "POST /v1/me", header lines, a blank line, then the body. All that
// follows the first space is the target, so a trailing "HTTP/1.1" would become part of it. Without
// a space the whole first line is the method and the path is "/".
ApiRequest parse(std::string text) {
  ApiRequest r;
  size_t eol = text.find('\n');
  std::string first = text.substr(0, eol);
  if (!first.empty() && first.back() == '\r') first.pop_back();
  const size_t sp = first.find(' ');
  r.method = first.substr(0, sp);
  splitTarget(sp == std::string::npos ? std::string_view("/") : std::string_view(first).substr(sp + 1), &r.path,
              &r.query);
  if (r.path.empty() || r.path[0] != '/') r.path = "/" + r.path;  // as httplib would have refused it
  while (eol != std::string::npos) {
    const size_t start = eol + 1;
    eol = text.find('\n', start);
    std::string line = text.substr(start, eol == std::string::npos ? std::string::npos : eol - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The first blank line ends the headers; what follows is taken as the body byte for byte,
    // newlines included.
    if (line.empty()) {
      if (eol != std::string::npos) r.body = text.substr(eol + 1);
      break;
    }
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    size_t v = colon + 1;
    while (v < line.size() && line[v] == ' ') ++v;
    r.headers.emplace_back(line.substr(0, colon), line.substr(v));
  }
  return r;
}

}  // namespace

FuzzTarget::FuzzTarget() : clock_(kStart) {
  if (!initCredentials()) {
    setupError_ = "libsodium did not start";
    return;
  }
  dir_ = tempDir();
  if (dir_.empty()) {
    setupError_ = "no temporary directory";
    return;
  }
  storage_ = std::make_unique<Storage>(openSqliteStorage(dir_ + "/fuzz.db"));
  if (!storage_->error.empty()) {
    setupError_ = storage_->error;
    return;
  }
  ApiConfig config;
  // The API reads the clock through this object, so a change to clock_ shows at the next request,
  // and the object must stay at its address.
  config.nowMs = [this] { return clock_; };
  api_ = std::make_unique<Api>(*storage_->boards, *storage_->accounts, config);
  me_.device = "fuzz-device-number-one";
  pal_.device = "fuzz-device-number-two";
  if (!signIn(me_) || !signIn(pal_)) setupError_ = "cannot sign the fuzzing players in";
}

// The API goes before the storage it was built on, and the storage before its directory is
// deleted. The error_code overload reports a failed removal without throwing from the destructor.
FuzzTarget::~FuzzTarget() {
  api_.reset();
  storage_.reset();
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

// Goes through the API like a real client and overwrites the player's id and token, so it serves
// both for setup and for signing in again after a session has ended.
bool FuzzTarget::signIn(Player& p) {
  ApiRequest r;
  r.method = "POST";
  r.path = "/v1/sessions/device";
  r.body = json{{"deviceId", p.device}, {"name", "Fuzz"}}.dump();
  const ApiResponse a = api_->handle(r);
  if (a.status != 200) return false;
  const json j = json::parse(a.body, nullptr, false);
  if (!j.is_object()) return false;
  p.id = j.value("playerId", "");
  p.token = j.value("token", "");
  return !p.id.empty() && !p.token.empty();
}

bool FuzzTarget::stillSignedIn(const Player& p) {
  ApiRequest r;
  r.method = "GET";
  r.path = "/v1/me";
  r.headers.emplace_back("Authorization", "Bearer " + p.token);
  return api_->handle(r).status == 200;
}

// Everything a refused request must leave as it was, as one string.
std::string FuzzTarget::digest() {
  json d = json::array();
  for (const char* board : {"endless", "timed"}) {
    for (boards::Period p : {boards::Period::All, boards::Period::Week, boards::Period::Day}) {
      boards::WindowRequest w;
      w.board = board;
      w.period = p;
      w.count = 100;
      w.viewer = me_.id;
      // clock_ moves only at the start of run(), so the digests before and after a request look at
      // the same day and week.
      w.nowMs = clock_;
      const auto win = storage_->boards->window(w);
      if (!win) return "window failed";
      json entries = json::array();
      for (const boards::Entry& e : win->entries) entries.push_back({e.playerId, e.name, e.score, e.reachedAtMs});
      d.push_back({win->total, entries});
    }
  }
  for (const boards::Player& p : storage_->boards->players({me_.id, pal_.id})) d.push_back({p.id, p.name});
  for (const Player* p : {&me_, &pal_}) {
    const auto fs = storage_->boards->friends(p->id);
    json ids = json::array();
    if (fs)
      for (const boards::Player& f : *fs) ids.push_back(f.id);
    d.push_back(ids);
    // Sign-in state is part of the digest, so a refused request that ended a session counts as a
    // change.
    d.push_back(stillSignedIn(*p));
  }
  // Names may hold invalid UTF-8, on which a plain dump would throw; the replace handler
  // substitutes those bytes instead.
  return d.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string FuzzTarget::run(const uint8_t* data, size_t size) {
  if (!setupError_.empty()) return setupError_;
  clock_ += kStepMs;
  // The counter is raised first, so the first day jump comes with input 500, not with the first
  // one.
  if (++inputs_ % kInputsPerDay == 0) clock_ += kDayMs;
  std::string text(reinterpret_cast<const char*>(data), size);
  // $TOKEN2 must go before $TOKEN, or "$TOKEN2" would turn into the first player's token followed
  // by a 2.
  replaceAll(&text, "$TOKEN2", pal_.token);
  replaceAll(&text, "$TOKEN", me_.token);
  replaceAll(&text, "$ME", me_.id);
  replaceAll(&text, "$PAL", pal_.id);
  const ApiRequest req = parse(std::move(text));

  const std::string before = digest();
  const ApiResponse res = api_->handle(req);
  std::string problem;

  switch (res.status) {
    // These are the statuses a request may end in; any other, such as 500, is reported as a
    // problem.
    case 200: case 204: case 400: case 401: case 404: case 405: case 413: case 429:
      break;
    default:
      problem = "status " + std::to_string(res.status);
  }
  if (problem.empty() && res.status == 204 && !res.body.empty()) problem = "a 204 with a body";
  // rfind at position 0 is a prefix test, so "application/json; charset=utf-8" is checked as well.
  if (problem.empty() && res.contentType.rfind("application/json", 0) == 0) {
    const json j = json::parse(res.body, nullptr, false);
    if (j.is_discarded()) problem = "a JSON response that does not parse";
    else if (res.status >= 400 && !(j.is_object() && j.size() == 1 && j.contains("error") && j["error"].is_string()))
      problem = "an error that is not {\"error\": text}";
  }
  // The second digest is computed only for statuses of 400 and up, since an accepted request may
  // change data.
  if (problem.empty() && res.status >= 400 && digest() != before) problem = "a refused request changed data";
  if (problem.empty() && res.status == 429) {
    bool retry = false;
    for (const auto& [k, v] : res.headers) retry = retry || (k == "Retry-After" && !v.empty());
    if (!retry) problem = "a 429 without Retry-After";
  }
  if (!problem.empty()) return problem + " for " + req.method + " " + req.path + ": " + res.body.substr(0, 200);

  // Deleted or signed out: the next input starts with both players signed in again.
  for (Player* p : {&me_, &pal_})
    if (!stillSignedIn(*p) && !signIn(*p)) return "cannot sign a player in again";
  return "";
}

}  // namespace server::fuzz
