#pragma once
// A recording of one session of the game, as bytes: everything needed to play it again exactly.
// No SDL and no engine here, so that the parser can be fuzzed on its own.
//
// File layout (little-endian):
//   "GOBBLREC"  8 bytes
//   u32         format version (kFormatVersion)
//   u32         length of the body in bytes
//   body        see encode()
//   u32         CRC-32 of everything before it
// A reader checks in that order: the magic, the format version, the length, the checksum, then
// every field of the body against its bounds. The game version inside the body must equal the
// running game's: the simulation may change between versions, so an older recording is refused
// rather than played into something else.
#include <cstdint>
#include <string>
#include <vector>

namespace app {

namespace replay {

// 2: the pointer stored as the miss of a prediction from the two entries before; the menu's
// watch entries at the start.
constexpr uint32_t kFormatVersion = 2;
// One frame's real time is stored in ticks of 1/60000 s, so that 1/60 s is exactly 1000 ticks.
constexpr double kTicksPerSecond = 60000.0;
// A state hash is kept every this many frames (two seconds at 60 frames per second).
constexpr uint32_t kCheckpointFrames = 120;
// Far above any real run (a day at 60 frames per second is 5,184,000 frames); bounds what a
// damaged length could make a reader allocate.
constexpr uint32_t kMaxFrames = 60u * 60u * 60u * 24u;
constexpr size_t kMaxFileBytes = 64u << 20;
constexpr size_t kMaxTextBytes = 65536;

// The pointer as the runners fed it before one frame (see eng::Input::Pending).
struct PointerState {
  bool press = false, release = false, held = false;
  float x = 540, y = 960;
  bool operator==(const PointerState&) const = default;
};

// The input of a frame in which something differs from the frame before. Real time and the
// pointer carry over to the frames that follow until the next such frame; keys, text, focus
// changes and actions belong to this frame only.
struct Frame {
  uint32_t index = 0;         // 0-based frame of the session
  uint32_t ticks = 1000;      // real time of the frame
  PointerState pointer;
  std::vector<uint8_t> keys;  // eng::Key values, in order
  std::string text;           // typed text, UTF-8
  bool focusLost = false, focusGained = false;
  // Script lines that changed the game between the previous frame and this one (click, call, set,
  // put, scene, ...), run again in this order before the frame.
  std::vector<std::string> actions;
};

// The ten stored values at the start; an absent key is not the same as its default.
struct StoredValue {
  std::string key;
  int32_t value = 0;
};

struct Recording {
  std::string gameVersion;
  uint64_t seed = 0;
  int32_t dayOfMonth = 1;  // the review prompt depends on it
  bool debug = false;
  bool reduceMotion = false, largeNumbers = false;
  std::string language;
  std::vector<StoredValue> stored;
  // The menu's "Watch best run" entries at the start, which move its layout and keyboard order:
  // whether the runner offered them at all (the window does, headless runs do not), and which
  // modes' best recordings existed (bit 0 endless, bit 1 timed).
  bool watchOffered = false;
  uint8_t bestKept = 0;
  // The run worth watching: the frame at which it started and its mode (-1: none).
  uint32_t watchFrom = 0;
  int32_t watchMode = -1;  // 0 endless, 1 five-minute timed play
  int32_t watchScore = 0;
  uint32_t frameCount = 0;
  std::vector<Frame> frames;  // in order of index, each below frameCount
  std::vector<uint64_t> checkpoints;  // state hash after frame (i + 1) * kCheckpointFrames
  uint64_t finalHash = 0;             // state hash after the last frame
};

enum class ReadResult { Ok, NotARecording, OtherVersion, Damaged };

// Encodes frames one at a time, as a session runs (r.frames of encode() go through it too).
class FrameWriter {
 public:
  void add(const Frame& f);
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  Frame prev_;
  long last_ = -1;
  int64_t axes_[2][2] = {};  // the pointer's last two positions, x then y (see Axis)
};

std::vector<uint8_t> encode(const Recording& r);
// The same with the frames already encoded (r.frames is ignored).
std::vector<uint8_t> encode(const Recording& r, const std::vector<uint8_t>& frameBytes);
// Never throws on bad input and never reads out of bounds. On failure `why` is one plain line.
ReadResult decode(const uint8_t* data, size_t size, Recording& out, std::string& why);

uint32_t crc32(const uint8_t* data, size_t size);

}  // namespace replay

}  // namespace app
