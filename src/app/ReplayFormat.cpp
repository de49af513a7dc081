/*
 * Turns a Recording into bytes and back. Frames are written by encodeFrame as differences from the
 * entry before, with the pointer as a miss from the position Axis predicts, and decodeFrames
 * rebuilds the same running state to undo it. The two must therefore agree on starting values,
 * field order and every update of that state. The byte-level work goes through Writer and Reader;
 * Reader remembers its first failure, which lets decode read many fields in a row and check
 * afterwards.
 */
#include "app/ReplayFormat.h"

#include <array>
#include <cstring>

namespace app::replay {

namespace {

constexpr char kMagic[8] = {'G', 'O', 'B', 'B', 'L', 'R', 'E', 'C'};
constexpr size_t kPrefixBytes = 16;  // magic, format version, body length
// Also the limit decode puts on the language and on each stored key.
constexpr size_t kMaxVersionBytes = 64;
constexpr size_t kMaxStored = 10;
constexpr size_t kMaxActionsPerFrame = 4096;
constexpr size_t kMaxKeysPerFrame = 4096;

// memcpy reads the representation without breaking the aliasing rules a pointer cast would break.
uint32_t floatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

float bitsFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

// What an entry carries. The common entry (the next frame, the pointer on its way) fits the header
// in one byte: the frame gap minus one sits above these eight bits.
enum Mask : uint8_t {
  // The fields follow the header in the order of these bits, x first and actions last. A next
  // frame with only the pointer moving is 0 << 8 | 3, one byte; a set kActions or a skipped frame
  // makes the header two bytes or more.
  kX = 1, kY = 2, kButtons = 4, kTicks = 8, kKeys = 16, kText = 32, kFocus = 64, kActions = 128
};

// A float's bits as a number that grows with the float, so that a steady motion is a steady step.
int64_t orderedKey(float f) {
  // Non-negative floats get the top bit and so sort above the negative ones, whose bits are
  // inverted because their magnitude grows downwards. 0.0 becomes 0x80000000, 1.0 becomes
  // 0xbf800000 and -1.0 becomes 0x407fffff.
  const uint32_t u = floatBits(f);
  return static_cast<int64_t>((u & 0x80000000u) ? ~u : (u | 0x80000000u));
}

// Expects k within 0 to 0xffffffff, since the cast drops higher bits; decodeFrames checks this
// before calling.
float fromOrderedKey(int64_t k) {
  const uint32_t u = static_cast<uint32_t>(k);
  return bitsFloat((u & 0x80000000u) ? (u & 0x7fffffffu) : ~u);
}

// One pointer axis: each position is predicted from the two entries before it (the same step
// again), and only the miss is stored, exactly, in units of the float's last bit.
struct Axis {
  // Both start equal, so the first prediction is the starting position itself. After keys 100 and
  // 110 the prediction is 120, and an actual 123 is stored as a miss of 3.
  int64_t last = 0, beforeLast = 0;
  explicit Axis(float start) : last(orderedKey(start)), beforeLast(last) {}
  int64_t predicted() const { return 2 * last - beforeLast; }
  void push(int64_t k) {
    beforeLast = last;
    last = k;
  }
};

// The bit order is shared with decodeFrames, which unpacks these three bits and refuses a value
// above 7.
uint8_t buttons(const PointerState& p) {
  return static_cast<uint8_t>((p.press ? 1 : 0) | (p.release ? 2 : 0) | (p.held ? 4 : 0));
}

class Writer {
 public:
  std::vector<uint8_t> bytes;
  void u8(uint8_t v) { bytes.push_back(v); }
  // Low byte first by shifting, so the file is the same whatever the machine's byte order.
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void u64(uint64_t v) {
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  // Seven bits a byte, lowest first, with the top bit meaning that more follow: 300 becomes 0xAC
  // 0x02.
  void varint(uint64_t v) {
    while (v >= 0x80) {
      bytes.push_back(static_cast<uint8_t>(v | 0x80));
      v >>= 7;
    }
    bytes.push_back(static_cast<uint8_t>(v));
  }
  // Folds the sign into the lowest bit so that small misses either way stay short: 0, -1, 1, -2
  // become 0, 1, 2, 3.
  void zigzag(int64_t v) { varint((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63)); }
  void text(const std::string& s) {
    varint(s.size());
    bytes.insert(bytes.end(), s.begin(), s.end());
  }
};

// Every read checks the bounds; the first failure sticks and names what was being read.
class Reader {
 public:
  Reader(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  bool ok() const { return fail_.empty(); }
  const std::string& failure() const { return fail_; }
  void fail(const std::string& what) {
    if (fail_.empty()) fail_ = what;
  }
  // Once a read has failed this refuses all later ones, so they return zero or empty and leave the
  // position alone.
  bool have(size_t k, const char* what) {
    if (!ok()) return false;
    // at_ never passes n_, so this subtraction cannot wrap, whereas at_ + k could for a huge k.
    if (n_ - at_ < k) {
      fail(std::string("it ends inside ") + what);
      return false;
    }
    return true;
  }
  uint8_t u8(const char* what) { return have(1, what) ? d_[at_++] : 0; }
  uint32_t u32(const char* what) {
    if (!have(4, what)) return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(d_[at_++]) << (8 * i);
    return v;
  }
  uint64_t u64(const char* what) {
    if (!have(8, what)) return 0;
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(d_[at_++]) << (8 * i);
    return v;
  }
  uint64_t varint(const char* what) {
    uint64_t v = 0;
    // Ten bytes at most, at shifts 0 to 63; a tenth that still announces another is the failure
    // below.
    for (int shift = 0; shift < 64; shift += 7) {
      if (!have(1, what)) return 0;
      const uint8_t b = d_[at_++];
      v |= static_cast<uint64_t>(b & 0x7f) << shift;
      if (!(b & 0x80)) return v;
    }
    fail(std::string("a number is too long in ") + what);
    return 0;
  }
  int64_t zigzag(const char* what) {
    const uint64_t u = varint(what);
    return static_cast<int64_t>(u >> 1) ^ -static_cast<int64_t>(u & 1);
  }
  // Returns 0 when out of range, so a loop counting up to the result does not run at all.
  uint64_t bounded(uint64_t max, const char* what) {
    const uint64_t v = varint(what);
    if (v > max) fail(std::string(what) + " is out of range");
    return ok() ? v : 0;
  }
  // The length is bounded before anything is allocated. After a failed bound, len is 0 and have()
  // still refuses, because the failure sticks.
  std::string text(size_t max, const char* what) {
    const size_t len = static_cast<size_t>(bounded(max, what));
    if (!have(len, what)) return {};
    std::string s(reinterpret_cast<const char*>(d_ + at_), len);
    at_ += len;
    return s;
  }
  size_t left() const { return n_ - at_; }

 private:
  const uint8_t* d_;
  size_t n_;
  size_t at_ = 0;
  std::string fail_;
};

// Appends one entry and advances prev, last and both axes to it. The caller must hand the same
// four to the next call, in rising order of index.
void encodeFrame(Writer& w, const Frame& f, Frame& prev, long& last, Axis& ax, Axis& ay) {
  uint8_t mask = 0;
  if (f.ticks != prev.ticks) mask |= kTicks;
  if (buttons(f.pointer) != buttons(prev.pointer)) mask |= kButtons;
  // Positions are compared as bits, not with ==, so 0.0 and -0.0 count as a change and the
  // replayed value is exact.
  const int64_t kx = orderedKey(f.pointer.x), ky = orderedKey(f.pointer.y);
  // The bit means "moved", not "missed": a steady motion sets it and stores a miss of 0, while a
  // pointer that stops clears it although the prediction went on.
  if (kx != ax.last) mask |= kX;
  if (ky != ay.last) mask |= kY;
  if (!f.keys.empty()) mask |= kKeys;
  if (!f.text.empty()) mask |= kText;
  if (f.focusLost || f.focusGained) mask |= kFocus;
  if (!f.actions.empty()) mask |= kActions;
  // last starts at -1, so frame 0 has a gap of 1. The index must be above last, or gap - 1 would
  // wrap.
  const uint64_t gap = static_cast<uint64_t>(static_cast<long>(f.index) - last);  // 1 or more
  w.varint((gap - 1) << 8 | mask);
  last = f.index;
  // The misses are taken before the pushes, as predicted() must still see only the entries before
  // this one.
  if (mask & kX) w.zigzag(kx - ax.predicted());
  if (mask & kY) w.zigzag(ky - ay.predicted());
  ax.push(kx);
  ay.push(ky);
  if (mask & kButtons) w.u8(buttons(f.pointer));
  if (mask & kTicks) w.zigzag(static_cast<int64_t>(f.ticks) - static_cast<int64_t>(prev.ticks));
  if (mask & kKeys) {
    w.varint(f.keys.size());
    for (uint8_t k : f.keys) w.u8(k);
  }
  if (mask & kText) w.text(f.text);
  if (mask & kFocus) w.u8(static_cast<uint8_t>((f.focusLost ? 1 : 0) | (f.focusGained ? 2 : 0)));
  if (mask & kActions) {
    w.varint(f.actions.size());
    for (const std::string& act : f.actions) w.text(act);
  }
  // Only real time and pointer carry over; keys, text, focus and actions belong to their own frame
  // and are not compared.
  prev.ticks = f.ticks;
  prev.pointer = f.pointer;
}

}  // namespace

void FrameWriter::add(const Frame& f) {
  Writer w;
  // Lends the accumulated bytes to the Writer and takes them back at the end, so adding a frame
  // does not copy all the earlier ones.
  w.bytes.swap(bytes_);
  Axis ax(prev_.pointer.x), ay(prev_.pointer.y);
  // Before the first frame axes_ holds only zeros, so the axes keep the start taken from the
  // default pointer, as in decodeFrames.
  if (last_ >= 0) {
    ax.last = axes_[0][0], ax.beforeLast = axes_[0][1];
    ay.last = axes_[1][0], ay.beforeLast = axes_[1][1];
  }
  encodeFrame(w, f, prev_, last_, ax, ay);
  axes_[0][0] = ax.last, axes_[0][1] = ax.beforeLast;
  axes_[1][0] = ay.last, axes_[1][1] = ay.beforeLast;
  w.bytes.swap(bytes_);
}

namespace {

// The inverse of encodeFrame; every field is checked against its bounds.
bool decodeFrames(Reader& r, uint32_t frameCount, size_t streamBytes, std::vector<Frame>& out) {
  // What must remain once the frames are read. The caller has checked that streamBytes is not
  // above r.left(), so this does not wrap.
  const size_t endLeft = r.left() - streamBytes;
  Frame prev;
  Axis ax(prev.pointer.x), ay(prev.pointer.y);
  int64_t index = -1;
  while (r.ok() && r.left() > endLeft) {
    const uint64_t header = r.bounded((static_cast<uint64_t>(kMaxFrames) << 8) | 0xff, "a frame");
    if (!r.ok()) break;
    // Adds back the one that encodeFrame took off. Each entry thus moves forward by at least one
    // frame, and a repeated index cannot be expressed.
    index += static_cast<int64_t>(header >> 8) + 1;
    if (index >= static_cast<int64_t>(frameCount)) return r.fail("a frame number is out of range"), false;
    const auto mask = static_cast<uint8_t>(header & 0xff);
    Frame f;
    f.index = static_cast<uint32_t>(index);
    f.ticks = prev.ticks;
    f.pointer = prev.pointer;
    for (Axis* axis : {&ax, &ay}) {
      if (!(mask & (axis == &ax ? kX : kY))) {
        // An unmoved axis is pushed too, as the encoder does; skipping it would shift every later
        // prediction.
        axis->push(axis->last);
        continue;
      }
      // The miss is bounded before it is added (the sum must not wrap), then the sum must name a float.
      const int64_t miss = r.zigzag("the pointer");
      // Leaves only the loop over the axes; the entry is dropped at the r.ok() check further down.
      if (!r.ok()) break;
      // Keys fit in 32 bits, so a genuine miss stays below 2^33 in size and this limit never
      // refuses one.
      if (miss > (int64_t{1} << 40) || miss < -(int64_t{1} << 40)) return r.fail("the pointer is out of range"), false;
      const int64_t k = axis->predicted() + miss;
      if (k < 0 || k > 0xffffffffLL) return r.fail("the pointer is out of range"), false;
      axis->push(k);
      (axis == &ax ? f.pointer.x : f.pointer.y) = fromOrderedKey(k);
    }
    if (mask & kButtons) {
      const uint8_t b = r.u8("the pointer");
      if (b > 7) return r.fail("the pointer's buttons are out of range"), false;
      f.pointer.press = b & 1;
      f.pointer.release = b & 2;
      f.pointer.held = b & 4;
    }
    if (mask & kTicks) {
      const int64_t t = static_cast<int64_t>(prev.ticks) + r.zigzag("a frame time");
      if (t < 0 || t > 0xffffffffLL) return r.fail("a frame time is out of range"), false;
      f.ticks = static_cast<uint32_t>(t);
    }
    if (mask & kKeys) {
      const size_t n = static_cast<size_t>(r.bounded(kMaxKeysPerFrame, "the keys of a frame"));
      for (size_t i = 0; i < n && r.ok(); ++i) f.keys.push_back(r.u8("the keys of a frame"));
    }
    if (mask & kText) f.text = r.text(kMaxTextBytes, "typed text");
    if (mask & kFocus) {
      const uint8_t b = r.u8("a focus change");
      // The encoder sets kFocus only when one of the two flags is set, so 0 is as invalid as a
      // value above 3.
      if (b == 0 || b > 3) return r.fail("a focus change is out of range"), false;
      f.focusLost = b & 1;
      f.focusGained = b & 2;
    }
    if (mask & kActions) {
      const size_t n = static_cast<size_t>(r.bounded(kMaxActionsPerFrame, "the actions of a frame"));
      for (size_t i = 0; i < n && r.ok(); ++i) f.actions.push_back(r.text(kMaxTextBytes, "an action"));
    }
    if (!r.ok()) break;
    prev.ticks = f.ticks;
    prev.pointer = f.pointer;
    out.push_back(std::move(f));
  }
  // An entry may run past the stream into the state hashes without leaving the body, which Reader
  // alone would not notice.
  if (r.ok() && r.left() != endLeft) r.fail("the frames overrun their length");
  return r.ok();
}

}  // namespace

// The common reflected CRC-32, whose value for the text "123456789" is 0xcbf43926. The table is
// built on the first call.
uint32_t crc32(const uint8_t* data, size_t size) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t c = 0xffffffffu;
  for (size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

std::vector<uint8_t> encode(const Recording& r) {
  FrameWriter frames;
  for (const Frame& f : r.frames) frames.add(f);
  return encode(r, frames.bytes());
}

// frameBytes must come from a FrameWriter whose indexes are all below r.frameCount, and the
// checkpoints must number frameCount / kCheckpointFrames, or decode refuses the result.
std::vector<uint8_t> encode(const Recording& r, const std::vector<uint8_t>& frameBytes) {
  Writer body;
  body.text(r.gameVersion);
  body.u64(r.seed);
  body.u32(static_cast<uint32_t>(r.dayOfMonth));
  body.u8(static_cast<uint8_t>((r.debug ? 1 : 0) | (r.reduceMotion ? 2 : 0) | (r.largeNumbers ? 4 : 0)));
  body.text(r.language);
  body.varint(r.stored.size());
  for (const StoredValue& s : r.stored) {
    body.text(s.key);
    body.u32(static_cast<uint32_t>(s.value));
  }
  body.u8(static_cast<uint8_t>((r.watchOffered ? 4 : 0) | (r.bestKept & 3)));
  body.u32(r.watchFrom);
  // A mode of -1 is stored as 0xffffffff and decode's cast brings it back.
  body.u32(static_cast<uint32_t>(r.watchMode));
  body.u32(static_cast<uint32_t>(r.watchScore));
  body.u32(r.frameCount);
  // The entries carry no count, so this byte length is what tells decodeFrames where to stop.
  body.u32(static_cast<uint32_t>(frameBytes.size()));
  body.bytes.insert(body.bytes.end(), frameBytes.begin(), frameBytes.end());
  body.u32(static_cast<uint32_t>(r.checkpoints.size()));
  for (uint64_t h : r.checkpoints) body.u64(h);
  body.u64(r.finalHash);

  Writer file;
  file.bytes.assign(kMagic, kMagic + sizeof kMagic);
  file.u32(kFormatVersion);
  file.u32(static_cast<uint32_t>(body.bytes.size()));
  file.bytes.insert(file.bytes.end(), body.bytes.begin(), body.bytes.end());
  // Covers the magic, version and length as well as the body, and is computed before its own four
  // bytes are appended.
  file.u32(crc32(file.bytes.data(), file.bytes.size()));
  return file.bytes;
}

// out is emptied first and filled only on full success, so a failure never leaves a partial
// recording in it.
ReadResult decode(const uint8_t* data, size_t size, Recording& out, std::string& why) {
  out = Recording();
  if (size < sizeof kMagic || std::memcmp(data, kMagic, sizeof kMagic) != 0) {
    why = "it is not a Gobble recording";
    return ReadResult::NotARecording;
  }
  if (size > kMaxFileBytes) {
    why = "it is larger than any recording (" + std::to_string(size) + " bytes)";
    return ReadResult::Damaged;
  }
  Reader prefix(data + sizeof kMagic, size - sizeof kMagic);
  const uint32_t format = prefix.u32("the format version");
  const uint32_t bodyBytes = prefix.u32("the length");
  if (!prefix.ok()) {
    why = "it is damaged: " + prefix.failure();
    return ReadResult::Damaged;
  }
  // Checked before length and checksum, so a file of another format is reported as such and not as
  // damaged.
  if (format != kFormatVersion) {
    why = "it is in recording format " + std::to_string(format) + " and this game reads only format " +
          std::to_string(kFormatVersion);
    return ReadResult::OtherVersion;
  }
  // Summed in 64 bits, since a declared length near 2^32 would wrap. A match also means at least
  // 20 bytes, which the checksum reads below rely on.
  if (static_cast<uint64_t>(bodyBytes) + kPrefixBytes + 4 != size) {
    why = "it is damaged: its length (" + std::to_string(size) + " bytes) does not match the " +
          std::to_string(static_cast<uint64_t>(bodyBytes) + kPrefixBytes + 4) + " bytes it declares";
    return ReadResult::Damaged;
  }
  const uint32_t stored = static_cast<uint32_t>(data[size - 4]) | static_cast<uint32_t>(data[size - 3]) << 8 |
                          static_cast<uint32_t>(data[size - 2]) << 16 | static_cast<uint32_t>(data[size - 1]) << 24;
  if (crc32(data, size - 4) != stored) {
    why = "it is damaged: its checksum does not match";
    return ReadResult::Damaged;
  }
  // Limited to the body, so no field can be read out of the checksum.
  Reader r(data + kPrefixBytes, bodyBytes);
  Recording rec;
  rec.gameVersion = r.text(kMaxVersionBytes, "the game version");
  rec.seed = r.u64("the seed");
  rec.dayOfMonth = static_cast<int32_t>(r.u32("the date"));
  const uint8_t flags = r.u8("the settings");
  rec.debug = flags & 1;
  rec.reduceMotion = flags & 2;
  rec.largeNumbers = flags & 4;
  rec.language = r.text(kMaxVersionBytes, "the language");
  const size_t nStored = static_cast<size_t>(r.bounded(kMaxStored, "the stored values"));
  for (size_t i = 0; i < nStored && r.ok(); ++i) {
    StoredValue v;
    v.key = r.text(kMaxVersionBytes, "a stored key");
    v.value = static_cast<int32_t>(r.u32("a stored value"));
    rec.stored.push_back(v);
  }
  const uint8_t menu = r.u8("the menu's entries");
  if (r.ok() && menu > 7) r.fail("the menu's entries are out of range");
  rec.watchOffered = menu & 4;
  rec.bestKept = static_cast<uint8_t>(menu & 3);
  rec.watchFrom = r.u32("the watched run");
  rec.watchMode = static_cast<int32_t>(r.u32("the watched run"));
  rec.watchScore = static_cast<int32_t>(r.u32("the watched run"));
  rec.frameCount = r.u32("the frame count");
  // The r.ok() guards keep the zeros returned by failed reads from being judged as values, such as
  // a day of 0.
  if (r.ok() && (rec.dayOfMonth < 1 || rec.dayOfMonth > 31)) r.fail("the date is out of range");
  if (r.ok() && flags > 7) r.fail("the settings are out of range");
  if (r.ok() && rec.frameCount > kMaxFrames) r.fail("the frame count is out of range");
  if (r.ok() && (rec.watchMode < -1 || rec.watchMode > 1 || rec.watchFrom > rec.frameCount)) r.fail("the watched run is out of range");
  const uint32_t streamBytes = r.u32("the frames");
  if (r.ok() && streamBytes > r.left()) r.fail("the frames overrun the file");
  // The result can be ignored because a failure stays in r and is reported at the end.
  if (r.ok()) decodeFrames(r, rec.frameCount, streamBytes, rec.frames);
  const uint32_t nChecks = r.u32("the state hashes");
  // Only full intervals have a hash: 250 frames need 250 / 120 = 2.
  if (r.ok() && nChecks != rec.frameCount / kCheckpointFrames) r.fail("the number of state hashes does not match the frames");
  for (uint32_t i = 0; i < nChecks && r.ok(); ++i) rec.checkpoints.push_back(r.u64("the state hashes"));
  rec.finalHash = r.u64("the final state hash");
  if (r.ok() && r.left() != 0) r.fail("there are bytes after the final state hash");
  if (!r.ok()) {
    why = "it is damaged: " + r.failure();
    return ReadResult::Damaged;
  }
  out = std::move(rec);
  return ReadResult::Ok;
}

}  // namespace app::replay
