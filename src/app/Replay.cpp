/*
 * Records a session so it can be played again frame by frame, and plays such recordings back while
 * checking that they reach the same state. Recording takes its start in begin(), then each frame
 * goes through beforeFrame(), the engine, and afterFrame(), which counts it and keeps a state hash
 * at intervals. Playback uses the same calls, but beforeFrame() supplies time and input from the
 * file and afterFrame() compares the hashes. preparePlayback() must run before the session is
 * built, because it points the options at a temporary store. beforeShutdown() has to see the
 * engine still running, and afterRunClosed() comes after it.
 */
#include "app/Replay.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>

#include "app/Script.h"
#include "app/ScriptParser.h"
#include "engine/core/BuildInfo.h"
#include "engine/ui/Input.h"
#include "engine/ui/Localization.h"
#include "engine/core/Log.h"
#include "engine/platform/Paths.h"
#include "engine/core/Random.h"
#include "engine/store/Store.h"
#include "game/core/GameManager.h"
#include "game/scenes/Scenes.h"
#include "game/screens/Preferences.h"
#include "game/screens/WatchBestRun.h"

namespace app {

namespace {

// Not an owner: it points at the latest session set up, and the destructor clears it only if no
// later one has taken its place.
SessionReplay* g_current = nullptr;

// FNV-1a: xor each byte, then multiply, with h carrying the result from one call into the next, so
// the order of the calls is part of the hash.
uint64_t fnv(uint64_t h, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

template <class T>
uint64_t fnvValue(uint64_t h, T v) {
  return fnv(h, &v, sizeof v);
}

// Temp file beside the target, flushed, renamed over it; the folder is flushed too.
bool writeAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The temp file shares the target's folder because a rename replaces a file in one step only
  // within one file system; the process id keeps two processes off the same name.
  const std::string tmp = path + ".tmp-" + std::to_string(::getpid());
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  for (size_t at = 0; ok && at < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n <= 0) ok = false;
    else at += static_cast<size_t>(n);
  }
  // Flushed before the rename, so that the final name does not come to point at data not yet on
  // disk. close stands left of && so that it runs after a failure too.
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  const std::string dir = std::filesystem::path(path).parent_path().string();
  const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

// Serves both directions: begin() copies only these keys out of the player's store, and
// preparePlayback() refuses a recording that holds another.
constexpr const char* kStoredKeys[] = {"soundEnabled",    "hapticEnabled",    "musicEnabled",
                                       "rainbowFirstTime", "killerFirstTime",  "jellyFirstTime",
                                       "timesGamePlayed", "maxScoreAchieved", "maxScoreAchieved_5min",
                                       "reviewPromptedOn"};

bool isStoredKey(const std::string& k) {
  for (const char* s : kStoredKeys)
    if (k == s) return true;
  return false;
}

// Script commands whose effect does not go through the input, and so must be run again.
bool changesGameWithoutInput(const std::string& line) {
  ScriptCommand c;
  std::string why;
  if (!parseScriptLine(line, c, why)) return false;
  using K = ScriptCommand::Kind;
  switch (c.kind) {
    case K::Scene:
    case K::Click:
    case K::Call:
    case K::Set:
    case K::Put:
      return true;
    case K::Other: {
      const std::string& w = c.words[0];
      // settle only steps frames while it waits, so there is nothing to run again. The type and
      // key commands give false below: they feed the input, which beforeFrame() stores.
      if (w == "services") return c.words.size() < 2 || c.words[1] != "settle";
      return w == "board" || w == "friend" || w == "focus";
    }
    default:
      return false;
  }
}

}  // namespace

std::string bestRecordingPath(const std::string& dataDir, int mode) {
  return dataDir + (mode == 1 ? "/best-timed.gobrec" : "/best-endless.gobrec");
}

uint64_t stateHash(eng::Engine& e) {
  uint64_t h = 14695981039346656037ull;
  h = fnvValue(h, e.frameCount());
  h = fnvValue(h, e.time);
  h = fnvValue(h, e.realTime);
  h = fnvValue(h, e.timeScale);
  // The next draw of a copy tells the random sequence's position without moving it on.
  std::mt19937_64 copy = eng::Random::global().engine();
  h = fnvValue(h, copy());
  nlohmann::json j = game::stateReport(e);
  j.erase("lb");
  j.erase("lbSocial");
  j.erase("localPlayer");
  // Asked first because operator[] would add a null gm, on which erase throws.
  if (j.contains("gm")) j["gm"].erase("userRank");
  j["scene"] = e.sceneName();
  // The library keeps object keys sorted, so equal reports give equal text whatever order they
  // were filled in.
  const std::string s = j.dump();
  return fnv(h, s.data(), s.size());
}

// The result is an exit status, so null means go on: with out filled if a recording was asked for
// and accepted, untouched if none was.
std::optional<int> preparePlayback(Options& opts, std::unique_ptr<SessionReplay>& out) {
  if (opts.replay.empty()) return std::nullopt;
  std::string why;
  std::optional<int> refused = SessionReplay::preparePlayback(opts, out, why);
  if (refused) std::cerr << "gobble: " << printable(why, 600) << std::endl;
  return refused;
}

SessionReplay::SessionReplay(const Options& opts) : opts_(opts), recordPath_(opts.record) { g_current = this; }

SessionReplay::~SessionReplay() {
  if (g_current == this) g_current = nullptr;
  // Nothing of the replay may outlive it: the menu that follows a watched run is today's, shows the
  // player's own entries, and starts with no pointer held nor keyboard captured by the replayed game.
  if (playing_) {
    game::GameManager::setDayOfMonthForTests(0);
    game::WatchBestRun::offered = offeredBefore_;
    game::WatchBestRun::replaying = false;
    eng::Input::get().reset();
  }
  if (!tempDir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(tempDir_, ec);
  }
}

SessionReplay* SessionReplay::current() { return g_current; }

std::optional<int> SessionReplay::preparePlayback(Options& opts, std::unique_ptr<SessionReplay>& out, std::string& why) {
  const std::string file = opts.replay;
  std::ifstream in(file, std::ios::binary);
  std::error_code ec;
  if (!in || std::filesystem::is_directory(file, ec)) return why = "cannot read the recording '" + printable(file) + "'", 2;
  std::vector<uint8_t> bytes;
  char buf[65536];
  // The last chunk fails the read yet still holds bytes, hence the gcount test: a file of 70000
  // bytes gives 65536, then 4464, then ends the loop.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    bytes.insert(bytes.end(), buf, buf + in.gcount());
    if (bytes.size() > replay::kMaxFileBytes) break;
  }
  // Held here until the end, so a refusal on the way destroys it, and the destructor removes the
  // temporary directory if one was made.
  std::unique_ptr<SessionReplay> r(new SessionReplay());
  r->playing_ = true;
  std::string reason;
  switch (replay::decode(bytes.data(), bytes.size(), r->rec_, reason)) {
    case replay::ReadResult::Ok:
      break;
    case replay::ReadResult::OtherVersion:
      return why = "the recording '" + printable(file) + "' cannot be replayed: " + reason, kExitReplayOtherVersion;
    default:
      return why = "the recording '" + printable(file) + "' is refused: " + reason, 2;
  }
  if (r->rec_.gameVersion != eng::buildVersion())
    return why = "the recording '" + printable(file) + "' was made by gobble " + printable(r->rec_.gameVersion) +
                 " and cannot be replayed by gobble " + std::string(eng::buildVersion()) + " (the game plays differently between versions)",
           kExitReplayOtherVersion;
  for (const replay::StoredValue& v : r->rec_.stored)
    if (!isStoredKey(v.key)) return why = "the recording '" + printable(file) + "' is refused: it stores an unknown key", 2;

  // The recorded start lives in a data directory of its own, thrown away after the replay.
  std::string tmpl = (std::filesystem::temp_directory_path(ec) / "gobble-replay-XXXXXX").string();
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  if (!::mkdtemp(name.data())) return why = "no directory could be made for the replay", 1;
  r->tempDir_ = name.data();
  {
    eng::Store store;
    store.open(r->tempDir_ + "/store.db");
    eng::Store::Entries entries;
    for (const replay::StoredValue& v : r->rec_.stored) entries.push_back({v.key, v.value});
    std::string storeWhy;
    if (!entries.empty() && !store.setAll(entries, &storeWhy)) return why = "the replay's store could not be made: " + storeWhy, 1;
  }
  // The best recordings the session had, as files the menu finds (it looks no further than that).
  for (int m = 0; m < 2; ++m)
    if (r->rec_.bestKept & (1 << m)) std::ofstream(bestRecordingPath(r->tempDir_, m), std::ios::binary);
  r->offeredBefore_ = game::WatchBestRun::offered;
  game::WatchBestRun::offered = r->rec_.watchOffered;
  game::WatchBestRun::replaying = true;
  nlohmann::json prefs = {{"reduceMotion", r->rec_.reduceMotion}, {"largeNumbers", r->rec_.largeNumbers}};
  if (!r->rec_.language.empty()) prefs["language"] = r->rec_.language;
  std::ofstream(r->tempDir_ + "/preferences.json") << prefs.dump();

  // Before the session is built: its first scene already reads the date, and the window's previous
  // session (the menu that asked for this run) may have left a pointer held, a text field focused
  // or the keyboard captured, none of which the recording had at its start.
  game::GameManager::setDayOfMonthForTests(r->rec_.dayOfMonth);
  eng::Input::get().reset();
  opts.dataDir = r->tempDir_;
  opts.seed = r->rec_.seed;
  opts.debug = r->rec_.debug;
  opts.services = "embedded";
  opts.script.clear();
  opts.autoplay = false;
  opts.record.clear();
  r->opts_ = opts;
  g_current = r.get();
  out = std::move(r);
  return std::nullopt;
}

// Has to run once, before the first frame: it notes the values the frames start from, and it
// appends to rec_.stored without clearing it.
void SessionReplay::begin(eng::Engine& engine) {
  (void)engine;
  if (playing_) return;
  rec_.gameVersion = eng::buildVersion();
  rec_.seed = eng::Random::global().seedValue();
  rec_.dayOfMonth = game::GameManager::todayDayOfMonth();
  rec_.debug = opts_.debug;
  rec_.reduceMotion = game::Preferences::get().reduceMotion;
  rec_.largeNumbers = game::Preferences::get().largeNumbers;
  rec_.language = eng::Localization::global().selectedLocale();
  rec_.watchOffered = game::WatchBestRun::offered;
  // One bit for each mode: 1 for endless, 2 for timed, so 3 means both files were there.
  rec_.bestKept = 0;
  for (int m = 0; m < 2; ++m) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(bestRecordingPath(eng::Paths::dataDir(), m), ec))
      rec_.bestKept = static_cast<uint8_t>(rec_.bestKept | (1 << m));
  }
  if (game::GameManager* gm = game::GameManager::Instance()) {
    std::map<std::string, int32_t> stored;
    std::string why;
    if (gm->store().isOpen() && gm->store().readAll(stored, &why))
      for (const auto& [k, v] : stored)
        if (isStoredKey(k)) rec_.stored.push_back({k, v});
  }
}

bool SessionReplay::beforeFrame(Host& host, double& dt) {
  eng::Input& input = eng::Input::get();
  if (!playing_) {
    // Whole ticks, the rest carried to the next frame, so that real time does not drift.
    const double want = dt + residue_;
    // With times in ticks: a frame of 2.4 plays as 2 and carries 0.4; the next 2.4 makes 2.8,
    // plays as 3 and carries -0.2. The clamp keeps the cast to 32 bits in range.
    const double ticks = std::max(0.0, std::min(std::round(want * replay::kTicksPerSecond), 4294967295.0));
    pending_.ticks = static_cast<uint32_t>(ticks);
    // The recorded game runs on the rounded time too, the same quotient that playback computes
    // from the stored ticks; the raw time would let the two drift apart.
    dt = pending_.ticks / replay::kTicksPerSecond;
    residue_ = want - dt;
    const eng::Input::Pending p = input.pending();
    pending_.pointer = {p.press, p.release, p.held, p.pos.x, p.pos.y};
    pending_.keys.clear();
    for (eng::Key k : p.keys) pending_.keys.push_back(static_cast<uint8_t>(k));
    pending_.text = p.text;
    pending_.index = index_;
    // A frame like the one before it is not stored. If frames 1 to 9 repeat frame 0 and a key
    // comes at 10, the writer gets entries 0 and 10, and playback fills the gap from last_. Frame
    // 0 is always stored, so last_ has something to start from.
    const bool changed = index_ == 0 || pending_.ticks != last_.ticks || !(pending_.pointer == last_.pointer) ||
                         !pending_.keys.empty() || !pending_.text.empty() || pending_.focusLost ||
                         pending_.focusGained || !pending_.actions.empty();
    if (changed) writer_.add(pending_);
    last_.ticks = pending_.ticks;
    last_.pointer = pending_.pointer;
    pending_.actions.clear();
    pending_.focusLost = pending_.focusGained = false;
    return true;
  }
  if (astray_ || index_ >= rec_.frameCount) return false;
  if (next_ < rec_.frames.size() && rec_.frames[next_].index == index_) {
    const replay::Frame& f = rec_.frames[next_++];
    for (const std::string& line : f.actions) {
      ScriptCommand c;
      std::string why;
      if (parseScriptLine(line, c, why) && c.kind == ScriptCommand::Kind::Scene) {
        host.engine().loadScene(c.name);
        continue;
      }
      Script script(host);
      if (!script.runLine(line, why)) eng::Log::warning("replay: a recorded line failed: " + why);
    }
    if (f.focusLost) game::onFocusLost();
    if (f.focusGained) game::onFocusGained();
    last_ = f;
    last_.actions.clear();
    eng::Input::Pending p;
    p.press = f.pointer.press;
    p.release = f.pointer.release;
    p.held = f.pointer.held;
    p.pos = {f.pointer.x, f.pointer.y};
    for (uint8_t k : f.keys) p.keys.push_back(static_cast<eng::Key>(k));
    p.text = f.text;
    input.setPending(p);
  } else {
    // No entry for this frame: time and pointer stay as they were, while keys and text are left
    // empty because they hold for one frame only.
    eng::Input::Pending p;
    p.press = last_.pointer.press;
    p.release = last_.pointer.release;
    p.held = last_.pointer.held;
    p.pos = {last_.pointer.x, last_.pointer.y};
    input.setPending(p);
  }
  dt = last_.ticks / replay::kTicksPerSecond;
  return true;
}

void SessionReplay::afterFrame(eng::Engine& engine) {
  // From here index_ counts finished frames, so the first checkpoint is taken after
  // kCheckpointFrames frames and lies at position 0.
  ++index_;
  if (index_ % replay::kCheckpointFrames == 0) {
    const uint64_t h = stateHash(engine);
    if (!playing_) {
      rec_.checkpoints.push_back(h);
    } else if (!astray_ && index_ / replay::kCheckpointFrames <= rec_.checkpoints.size() &&
               rec_.checkpoints[index_ / replay::kCheckpointFrames - 1] != h) {
      astray_ = true;
      verdict_ = kExitReplayDiffers;
      std::cerr << "gobble: the replay differs from the recording: the state first differs at frame " << index_
                << " (state hashes are kept every " << replay::kCheckpointFrames << " frames; it still matched at frame "
                << index_ - replay::kCheckpointFrames << ")" << std::endl;
    }
  }
  const std::string& scene = engine.sceneName();
  if (scene == "PlayScene" && lastScene_ != "PlayScene") runStart_ = index_;
  if (game::GameManager* gm = game::GameManager::Instance()) {
    const int bests[2] = {gm->maxScoreAchieved, gm->maxScoreAchieved_5min};
    for (int m = 0; m < 2; ++m) {
      // The first frame loads the stored bests: no run raised them.
      if (index_ > 1 && bests[m] > best_[m]) bestRaised_[m] = true;
      best_[m] = bests[m];
      // Waits for the end of the run, so that a best rising from 500 to 620 point by point leads
      // to one file, not one for each step.
      if (bestRaised_[m] && (gm->gameOver || scene != "PlayScene")) writeBest(engine, m);
    }
  }
  lastScene_ = scene;
}

void SessionReplay::scriptAction(const std::string& line) {
  if (!playing_ && changesGameWithoutInput(line)) pending_.actions.push_back(line);
}

void SessionReplay::focusChanged(bool lost) {
  if (playing_) return;
  (lost ? pending_.focusLost : pending_.focusGained) = true;
}

// A copy with the counts as of now, so it can be taken while the session goes on. finalHash_ is
// filled in only by beforeShutdown(), which is why writeBest() sets its own.
replay::Recording SessionReplay::header() const {
  replay::Recording r = rec_;
  r.frameCount = index_;
  r.checkpoints.resize(index_ / replay::kCheckpointFrames);
  r.finalHash = finalHash_;
  return r;
}

void SessionReplay::writeBest(eng::Engine& engine, int mode) {
  bestRaised_[mode] = false;
  if (playing_) {
    // Where the recorded session kept a best, the replay's menu must offer it too.
    std::ofstream(bestRecordingPath(eng::Paths::dataDir(), mode), std::ios::binary);
    return;
  }
  replay::Recording r = header();
  // After beforeShutdown() the saved hash is used, since the engine may no longer be in the state
  // the last frame left.
  r.finalHash = finalTaken_ ? finalHash_ : stateHash(engine);
  // The file holds the session from its first frame, because the run depends on what came before;
  // watchFrom only says where showing it begins.
  r.watchFrom = std::min(runStart_, index_);
  r.watchMode = mode;
  r.watchScore = best_[mode];
  const std::string path = bestRecordingPath(eng::Paths::dataDir(), mode);
  if (!writeAtomically(path, replay::encode(r, writer_.bytes())))
    eng::Log::warning("the recording of the best run could not be kept in " + path);
}

void SessionReplay::beforeShutdown(eng::Engine& engine) {
  if (engine.isShutDown()) return;
  finalHash_ = stateHash(engine);
  finalTaken_ = true;
  if (playing_) {
    if (!astray_ && index_ == rec_.frameCount && finalHash_ != rec_.finalHash) {
      verdict_ = kExitReplayDiffers;
      // Integer division rounds down to the last checkpoint: with one every 300 frames, frame 750
      // would give 600.
      const uint32_t lastGood = index_ / replay::kCheckpointFrames * replay::kCheckpointFrames;
      std::cerr << "gobble: the replay differs from the recording: the state first differs after frame " << lastGood
                << ", by the last frame (" << index_ << ")" << std::endl;
    } else if (!astray_ && index_ < rec_.frameCount) {
      verdict_ = kExitReplayDiffers;
      std::cerr << "gobble: the replay stopped at frame " << index_ << " of " << rec_.frameCount << std::endl;
    }
    return;
  }
  if (!recordPath_.empty() && !writeAtomically(recordPath_, replay::encode(header(), writer_.bytes())))
    std::cerr << "gobble: the recording could not be written to '" << printable(recordPath_) << "'" << std::endl;
}

void SessionReplay::afterRunClosed(eng::Engine& engine) {
  // Below, a best that rose after the last afterFrame() is caught. The frames are already complete
  // by then, so writeBest() needs the hash from beforeShutdown().
  if (playing_ || !finalTaken_) return;
  if (game::GameManager* gm = game::GameManager::Instance()) {
    const int bests[2] = {gm->maxScoreAchieved, gm->maxScoreAchieved_5min};
    for (int m = 0; m < 2; ++m)
      if (bestRaised_[m] || (index_ > 1 && bests[m] > best_[m])) {
        best_[m] = bests[m];
        writeBest(engine, m);
      }
  }
}

void SessionReplay::windowStep(Host& host, eng::System& renderer) {
  eng::Engine& e = host.engine();
  // Read before beforeFrame() puts the recorded input in their place, so the player's keys steer
  // the playback and not the replayed game. Speed goes 1, 2, 4.
  for (eng::Key k : eng::Input::get().pending().keys) {
    if (k == eng::Key::Escape) e.requestQuit();
    if (k == eng::Key::Up || k == eng::Key::Right) speed_ = std::min(4, speed_ * 2);
    if (k == eng::Key::Down || k == eng::Key::Left) speed_ = std::max(1, speed_ / 2);
  }
  if (e.quitRequested()) return;
  // Catching up: many frames a step, none drawn.
  const bool catchingUp = opts_.watch && index_ < rec_.watchFrom;
  const int n = catchingUp ? 600 : speed_;
  for (int i = 0; i < n; ++i) {
    const bool draw = !catchingUp && i == n - 1;
    // The renderer is out only for this frame and goes back in before the early return, so the
    // engine keeps it on each way out.
    if (!draw) e.removeSystem(&renderer);
    double dt = 0;
    const bool more = beforeFrame(host, dt);
    if (more) {
      e.frame(dt);
      afterFrame(e);
    }
    if (!draw) e.addSystem(&renderer);
    if (!more) return e.requestQuit();
    // Stops exactly at the start of the run: a watchFrom of 1500 takes steps of 600, 600 and 300
    // frames.
    if (catchingUp && index_ >= rec_.watchFrom) break;
  }
}

// Decides what follows a window session; true means opts describes another one. It goes from the
// menu to a watched run and back, each time starting afresh from given, so that none of the
// replay's options are carried over.
bool nextWindowSession(Options& opts, const Options& given) {
  // Kept across calls because during a watched run the data directory is the replay's temporary
  // one.
  static std::string playerDataDir;
  if (opts.watch) {
    // A launch that ends by itself (its script, or --frames) ends after the run it watched: the
    // menu comes back only to an open-ended launch, a player at the window.
    if (!given.script.empty() || given.frames >= 0) return false;
    opts = given;
    opts.dataDir = playerDataDir;
    opts.script.clear();
    opts.frames = -1;
    return true;
  }
  if (!given.replay.empty()) return false;
  const int mode = game::WatchBestRun::takeRequest();
  if (mode < 0) return false;
  playerDataDir = eng::Paths::dataDir();
  opts = given;
  opts.replay = bestRecordingPath(eng::Paths::dataDir(), mode);
  opts.watch = true;
  opts.script.clear();
  opts.autoplay = false;
  opts.frames = -1;
  opts.record.clear();
  return true;
}

}  // namespace app
