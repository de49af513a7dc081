#pragma once
// The script language without the game: splitting a line into a command, checking every number
// against its limit, and making what goes back to the terminal safe to print. Kept apart from the
// runner so that it can be tested and fuzzed on its own (fuzz/script_parser).
#include <cstddef>
#include <istream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace app {

// What a script line may ask for. Each refusal names its limit.
struct ScriptLimits {
  static constexpr size_t kMaxLineBytes = 64 * 1024;
  static constexpr long kMaxFrames = 60L * 60 * 60 * 24;  // a day of frames at 60 per second
  static constexpr double kMaxSeconds = 60.0 * 60 * 24;    // a day
  static constexpr double kMaxPixels = 1e6;                // pointer pixels, either axis, either sign
  static constexpr double kMaxWorld = 1e4;                 // world units of `put TAG N X Y`
  static constexpr long kMinBallNumber = 0;
  static constexpr long kMaxBallNumber = 99;               // a ball's label holds two digits at most
  // Numbers handed to `call`: the widest range of any of the game's own numbers (32-bit).
  static constexpr double kMaxArgument = 2147483647.0;
  // Numbers `set` writes into a field with a fractional part (times, speeds, volumes, positions).
  static constexpr double kMaxFieldNumber = 1e6;
  static constexpr size_t kMaxShownBytes = 120;            // of a line or word quoted in a message
};

struct ScriptCommand {
  enum class Kind { None, Scene, Frames, Seconds, Press, Move, Release, Click, Call, Set, Put, State, Inspect,
                    Screenshot, Quit, Other };
  Kind kind = Kind::None;        // None: an empty or comment-only line
  std::vector<std::string> words;  // the line's words, without the comment
  std::string name;              // scene, control, object or file name; the ball's tag for put
  long count = 0;                // frames; the ball's number for put
  double seconds = 0;
  double x = 0, y = 0;           // press and move: pixels; put: world units
  bool hasPosition = false;      // put with X Y
  std::string type, member;      // call TYPE.OPERATION, set TYPE.FIELD
  std::vector<std::string> args;  // call
  std::string value;             // set: the rest of the line, trimmed
};

// Parses one line (without its end of line). False with a reason for a malformed line or a number
// beyond its limit. A command the game does not know parses as Kind::Other, for further command sets.
bool parseScriptLine(const std::string& line, ScriptCommand& out, std::string& why);

// Checks the text a `set` would write into a field whose current value is `current` (its JSON form):
// whole-number fields take whole numbers within 32 bits, number fields finite numbers within
// ±kMaxFieldNumber, and so on element by element for colours and vectors. Other kinds pass.
bool checkSetValue(const nlohmann::json& current, const std::string& value, std::string& why);

// The text as a message may quote it: at most maxBytes of quoted text (then a note of the full length), and
// every byte that is not printable ASCII written as \xNN, so that no message carries a NUL, a
// control byte or broken UTF-8 to the terminal. Printable text comes back unchanged, so quoting a
// message that already quotes a word changes nothing.
std::string printable(const std::string& text, size_t maxBytes = ScriptLimits::kMaxShownBytes);

// One JSON object as one line. Texts that are not valid UTF-8 are repaired (U+FFFD), never thrown over.
std::string jsonLine(const nlohmann::json& j);

// Reads the next line, without its '\n'. A line longer than maxBytes is read to its end but not kept
// (line holds its first maxBytes), and tooLong is set. False at the end of the input.
bool readScriptLine(std::istream& in, std::string& line, bool& tooLong,
                    size_t maxBytes = ScriptLimits::kMaxLineBytes);

}  // namespace app
