#pragma once
// Recording and playback of a session. Every session records itself (kept in memory, a few bytes a
// frame) unless it plays a recording back. The runners call beforeFrame()/afterFrame() around each
// engine frame; the script runner reports the lines that change the game without input.
//
// Exit statuses of --replay: 3 when the replayed state differs from the recorded one, 4 when the
// recording comes from another version of the game, 2 when the file is not a recording or is
// damaged.
#include <memory>
#include <optional>
#include <string>

#include "app/Host.h"
#include "app/Options.h"
#include "app/ReplayFormat.h"

namespace app {

constexpr int kExitReplayDiffers = 3;
constexpr int kExitReplayOtherVersion = 4;

// DATA_DIR/best-endless.gobrec and best-timed.gobrec: the recording of each mode's best.
std::string bestRecordingPath(const std::string& dataDir, int mode);

// A hash of the simulated state: time, the random sequence, the game manager, the play field.
// Leaderboard texts are left out: their answers arrive in real time.
uint64_t stateHash(eng::Engine& engine);

class SessionReplay;
// For a runner: when opts asks for --replay, prepares it (see SessionReplay::preparePlayback); a
// refused recording is reported on stderr and its exit status returned.
std::optional<int> preparePlayback(Options& opts, std::unique_ptr<SessionReplay>& out);

class SessionReplay {
 public:
  // For --replay: reads the recording, checks it, and points `opts` at a fresh data directory
  // holding the recorded store and preferences (the player's own are never touched). On failure
  // returns the exit status with a one-line reason.
  static std::optional<int> preparePlayback(Options& opts, std::unique_ptr<SessionReplay>& out, std::string& why);
  // A recording session.
  explicit SessionReplay(const Options& opts);
  ~SessionReplay();
  static SessionReplay* current();

  bool playing() const { return playing_; }
  // After the session is built, before its first frame.
  void begin(eng::Engine& engine);
  // Before each engine frame: records the input and returns the frame's real time (whole ticks,
  // so that the replay steps the very same times), or puts back the recorded input. False when
  // a playback has no frame left or has gone astray.
  bool beforeFrame(Host& host, double& dt);
  void afterFrame(eng::Engine& engine);
  // A script line that changes the game without going through the input.
  void scriptAction(const std::string& line);
  void focusChanged(bool lost);
  // The session is ending: before and after the running run is closed as giving up.
  void beforeShutdown(eng::Engine& engine);
  void afterRunClosed(eng::Engine& engine);
  // A playback's verdict (0, or kExitReplayDiffers with the reason on stderr).
  int verdict() const { return verdict_; }

  // One step of a playback in the window: Escape leaves, Up or Right doubles the speed (up to 4x),
  // Down or Left halves it; the live pointer is ignored here (the runner's on-screen controls,
  // WatchOverlay, take it before). A run watched from the menu first runs,
  // undrawn, the frames of the session before it.
  void windowStep(Host& host, eng::System& renderer);
  int speed() const { return speed_; }
  void setSpeed(int s) { speed_ = s == 4 ? 4 : s == 2 ? 2 : 1; }

 private:
  SessionReplay() = default;
  void writeBest(eng::Engine& engine, int mode);
  replay::Recording header() const;

  bool playing_ = false;
  Options opts_;
  replay::Recording rec_;  // playback: the whole recording; recording: the header so far
  replay::FrameWriter writer_;
  replay::Frame pending_;   // recording: what this frame gathers before it runs
  replay::Frame last_;      // the carried state of the last recorded or replayed frame
  size_t next_ = 0;         // playback: next entry of rec_.frames
  uint32_t index_ = 0;      // frames run so far
  double residue_ = 0;      // real time not yet given to a frame, seconds
  std::string tempDir_;
  std::string recordPath_;  // --record FILE
  // Best keeping: each mode's best at the last frame, and whether a new best waits to be written.
  int best_[2] = {0, 0};
  bool bestRaised_[2] = {false, false};
  uint32_t runStart_ = 0;
  std::string lastScene_;
  uint64_t finalHash_ = 0;
  bool finalTaken_ = false;
  int verdict_ = 0;
  bool astray_ = false;
  int speed_ = 1;
  bool offeredBefore_ = false;  // playback: the runner's own WatchBestRun::offered, given back after
};

// After a window session: the options of the next one (a best run the menu asked to watch, or the
// menu again after watching, when the launch was open-ended), or false when the game ends.
bool nextWindowSession(Options& opts, const Options& given);

}  // namespace app
