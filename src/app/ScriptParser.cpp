/*
 * Turns script text into checked commands and makes text fit to print, without touching the
 * engine. A line from readScriptLine goes to parseScriptLine, which cuts the comment, splits the
 * words and fills a ScriptCommand, leaving the longer forms to a helper each. The kind is set only
 * after the checks have passed, so a refused line keeps Kind::None. checkSetValue is a separate,
 * later step, because it needs the current value of the field. Nothing is kept between calls.
 */
#include "app/ScriptParser.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

namespace app {

namespace {

using Limits = ScriptLimits;

// std::isspace is undefined for negative values, which bytes from 0x80 up become where char is
// signed; hence the cast.
bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The whole word must be used up, so "12x", "5.0" and an empty word fail, and so does a number too
// large for long.
bool wholeNumber(const std::string& s, long& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// Three outcomes, because call lets a word that is no number pass but refuses a number that is too
// large.
enum class Num { Ok, NotANumber, OutOfRange };

// A decimal number. Out of range: beyond double, or not finite ("nan", "inf").
Num realNumber(const std::string& s, double& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out, std::chars_format::general);
  // Tested before the range error, since from_chars moves p past the whole number even when it
  // does not fit: "1e999" is out of range, "1e999x" is not a number.
  if (p != s.data() + s.size() || s.empty()) return Num::NotANumber;
  if (ec == std::errc::result_out_of_range) return Num::OutOfRange;
  if (ec != std::errc()) return Num::NotANumber;
  return std::isfinite(out) ? Num::Ok : Num::OutOfRange;
}

// Whole values are written out in full, as %g would turn 1000000 into 1e+06. The bound of 1e15
// keeps the cast within long long.
std::string limitText(double v) {
  if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

std::string shownWord(const std::string& word) { return "'" + printable(word) + "'"; }

// A number within [lo, hi]; otherwise why names the limit.
bool numberWithin(const std::string& word, double lo, double hi, const std::string& what, double& out,
                  std::string& why) {
  // On a refusal out may already hold the number that was refused, so callers may use it only
  // after true.
  if (realNumber(word, out) == Num::Ok && out >= lo && out <= hi) return true;
  why = what + " needs a number from " + limitText(lo) + " to " + limitText(hi) + ", not " + shownWord(word);
  return false;
}

bool wholeWithin(const std::string& word, long lo, long hi, const std::string& what, long& out, std::string& why) {
  if (wholeNumber(word, out) && out >= lo && out <= hi) return true;
  why = what + " needs a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) + ", not " +
        shownWord(word);
  return false;
}

// Splits at the first dot and needs text on both sides: "A.b.c" gives "A" and "b.c", while ".b"
// and "A." are refused.
bool splitDotted(const std::string& s, std::string& type, std::string& member) {
  auto dot = s.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 >= s.size()) return false;
  type = s.substr(0, dot);
  member = s.substr(dot + 1);
  return true;
}

// A value that is not a number passes, as only the size of numbers is judged here. The reason
// starts with "takes" because the caller puts the field's name before it.
bool numberInField(const nlohmann::json& v, std::string& why) {
  if (!v.is_number()) return true;
  const double d = v.get<double>();
  if (std::isfinite(d) && std::fabs(d) <= Limits::kMaxFieldNumber) return true;
  why = "takes a number from " + limitText(-Limits::kMaxFieldNumber) + " to " + limitText(Limits::kMaxFieldNumber);
  return false;
}

// [begin, end) of each word of the line.
std::vector<std::pair<size_t, size_t>> wordSpans(const std::string& line) {
  // Positions are kept rather than words, because set needs to know where its field ends in the
  // line.
  std::vector<std::pair<size_t, size_t>> spans;
  for (size_t i = 0; i < line.size();) {
    while (i < line.size() && isSpace(line[i])) ++i;
    // White space at the end of the line stops here, so no empty word is added.
    if (i >= line.size()) break;
    const size_t b = i;
    while (i < line.size() && !isSpace(line[i])) ++i;
    spans.emplace_back(b, i);
  }
  return spans;
}

// The command w[0] has from lo to hi arguments; otherwise why says how many it takes.
bool argumentCount(const std::vector<std::string>& w, size_t lo, size_t hi, std::string& why) {
  // w must hold at least the command itself: with an empty w, size() - 1 would wrap round to a
  // huge count. parseScriptLine returns before that can happen.
  if (w.size() - 1 >= lo && w.size() - 1 <= hi) return true;
  why = shownWord(w[0]) + " takes " + (lo == hi ? std::to_string(lo) : std::to_string(lo) + " to " + std::to_string(hi)) +
        " argument(s)";
  return false;
}

// press X Y, move X Y
bool parsePointer(ScriptCommand& out, std::string& why) {
  const std::vector<std::string>& w = out.words;
  const std::string& cmd = w[0];
  if (!argumentCount(w, 2, 2, why)) return false;
  const double m = Limits::kMaxPixels;
  if (!numberWithin(w[1], -m, m, cmd + " X (pixels)", out.x, why)) return false;
  if (!numberWithin(w[2], -m, m, cmd + " Y (pixels)", out.y, why)) return false;
  out.kind = cmd == "press" ? ScriptCommand::Kind::Press : ScriptCommand::Kind::Move;
  return true;
}

// call TYPE.OPERATION ARG...: an argument that reads as a number must be within the limit.
bool parseCall(ScriptCommand& out, std::string& why) {
  const std::vector<std::string>& w = out.words;
  if (w.size() < 2) return why = "call needs TYPE.OPERATION", false;
  if (!splitDotted(w[1], out.type, out.member)) return why = "call needs TYPE.OPERATION, not " + shownWord(w[1]), false;
  // The two checks above guarantee two words, so this range is valid and simply empty for a call
  // without arguments.
  out.args.assign(w.begin() + 2, w.end());
  for (const std::string& a : out.args) {
    double d = 0;
    const Num n = realNumber(a, d);
    if (n == Num::NotANumber) continue;  // a word, for the operation to read
    // 3000000000 is refused for being above 2147483647. The words "nan" and "inf" are refused as
    // well, since realNumber reads them as numbers out of range.
    if (n == Num::OutOfRange || std::fabs(d) > Limits::kMaxArgument)
      return why = "call takes numbers from " + limitText(-Limits::kMaxArgument) + " to " +
                   limitText(Limits::kMaxArgument) + ", not " + shownWord(a),
             false;
  }
  out.kind = ScriptCommand::Kind::Call;
  return true;
}

// set TYPE.FIELD VALUE: the value is the rest of the line after the field, spaces and all.
bool parseSet(const std::string& line, size_t fieldEnd, ScriptCommand& out, std::string& why) {
  const std::vector<std::string>& w = out.words;
  if (w.size() < 3) return why = "set needs TYPE.FIELD VALUE", false;
  if (!splitDotted(w[1], out.type, out.member)) return why = "set needs TYPE.FIELD, not " + shownWord(w[1]), false;
  // Only the ends are trimmed, so "set T.f  a  b " gives the value "a  b". The third word checked
  // for above means the value is not empty.
  size_t b = fieldEnd, e = line.size();
  while (b < e && isSpace(line[b])) ++b;
  while (e > b && isSpace(line[e - 1])) --e;
  out.value = line.substr(b, e - b);
  out.kind = ScriptCommand::Kind::Set;
  return true;
}

// put TAG N [X Y]
bool parsePut(ScriptCommand& out, std::string& why) {
  const std::vector<std::string>& w = out.words;
  // The count includes put itself: three words without a position, five with one. An X without a Y
  // is refused.
  if (w.size() != 3 && w.size() != 5) return why = "put takes TAG N [X Y]", false;
  out.name = w[1];
  // The range of 0 to 99 also means that the runner can narrow the count to int without loss.
  if (!wholeWithin(w[2], Limits::kMinBallNumber, Limits::kMaxBallNumber, "put N", out.count, why)) return false;
  if (w.size() == 5) {
    const double m = Limits::kMaxWorld;
    if (!numberWithin(w[3], -m, m, "put X (world units)", out.x, why)) return false;
    if (!numberWithin(w[4], -m, m, "put Y (world units)", out.y, why)) return false;
    out.hasPosition = true;
  }
  out.kind = ScriptCommand::Kind::Put;
  return true;
}

}  // namespace

bool parseScriptLine(const std::string& raw, ScriptCommand& out, std::string& why) {
  // Starts from a fresh command, so a reused one keeps no words or arguments of the line before.
  out = ScriptCommand{};
  // Without a '#', find returns npos and the whole line stays. A '#' inside a value starts a
  // comment too: "set T.f #abc" is left with two words and refused.
  const std::string line = raw.substr(0, raw.find('#'));
  const std::vector<std::pair<size_t, size_t>> spans = wordSpans(line);
  if (spans.empty()) return true;
  std::vector<std::string>& w = out.words;
  for (auto [b, e] : spans) w.push_back(line.substr(b, e - b));
  // Refers into out.words, so the words must not change from here on.
  const std::string& cmd = w[0];
  auto need = [&](size_t lo, size_t hi) { return argumentCount(w, lo, hi, why); };
  using K = ScriptCommand::Kind;

  if (cmd == "scene") {
    if (!need(1, 1)) return false;
    out.kind = K::Scene;
    out.name = w[1];
  } else if (cmd == "frames") {
    if (!need(1, 1)) return false;
    if (!wholeWithin(w[1], 0, Limits::kMaxFrames, "frames", out.count, why)) return false;
    out.kind = K::Frames;
  } else if (cmd == "seconds") {
    if (!need(1, 1)) return false;
    if (!numberWithin(w[1], 0, Limits::kMaxSeconds, "seconds", out.seconds, why)) return false;
    out.kind = K::Seconds;
  } else if (cmd == "press" || cmd == "move") {
    return parsePointer(out, why);
  } else if (cmd == "release") {
    if (!need(0, 0)) return false;
    out.kind = K::Release;
  } else if (cmd == "click") {
    if (!need(1, 1)) return false;
    out.kind = K::Click;
    out.name = w[1];
  } else if (cmd == "call") {
    return parseCall(out, why);
  } else if (cmd == "set") {
    // Without a field there is no second span; parseSet then refuses the line for its word count
    // before using this position.
    return parseSet(line, spans.size() > 1 ? spans[1].second : line.size(), out, why);
  } else if (cmd == "put") {
    return parsePut(out, why);
  } else if (cmd == "state") {
    if (!need(0, 0)) return false;
    out.kind = K::State;
  } else if (cmd == "inspect") {
    if (!need(1, 1)) return false;
    out.kind = K::Inspect;
    out.name = w[1];
  } else if (cmd == "screenshot") {
    if (!need(1, 1)) return false;
    out.kind = K::Screenshot;
    out.name = w[1];
  } else if (cmd == "quit") {
    if (!need(0, 0)) return false;
    out.kind = K::Quit;
  } else {
    // Only the words are filled in; whether the command exists is for the runner to find out.
    out.kind = K::Other;
  }
  return true;
}

bool checkSetValue(const nlohmann::json& current, const std::string& value, std::string& why) {
  // Parsing without exceptions gives a discarded value for plain text, so a word is no error here.
  const nlohmann::json v = nlohmann::json::parse(value, nullptr, /*allow_exceptions=*/false);
  if (v.is_discarded()) return true;  // a plain word: the field decides whether it fits
  if (current.is_number_integer() && v.is_number_integer()) {
    constexpr int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    // Large positive numbers are compared unsigned. Read as int64_t, 18446744073709551615 would
    // become -1 and pass as if it fitted.
    const bool fits = v.is_number_unsigned() ? v.get<uint64_t>() <= static_cast<uint64_t>(hi)
                                             : (v.get<int64_t>() >= lo && v.get<int64_t>() <= hi);
    if (fits) return true;
    why = "takes a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
    return false;
  }
  if (current.is_number_float()) return numberInField(v, why);
  if (current.is_array() && v.is_array()) {
    // Each element is checked on its own; the length of the array is not compared here.
    for (const auto& e : v)
      if (!numberInField(e, why)) return false;
  }
  return true;
}

std::string printable(const std::string& text, size_t maxBytes) {
  std::string out;
  out.reserve(std::min(text.size(), maxBytes) + 32);
  size_t i = 0;
  for (; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    char piece[8] = {static_cast<char>(c), 0};
    if (c < 0x20 || c >= 0x7f) std::snprintf(piece, sizeof piece, "\\x%02X", c);
    const size_t n = std::strlen(piece);
    // A piece is added whole or not at all, so an escape is never cut in half: with 118 of 120
    // bytes used, the four bytes of \x0A no longer fit and the text ends there.
    if (out.size() + n > maxBytes) break;
    out.append(piece, n);
  }
  // i falls short of the size only when the loop stopped early. The note comes on top of maxBytes;
  // the 32 extra bytes reserved above cover it, with 12 for its text and up to 20 for the digits.
  if (i < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

// An indent of -1 gives the compact form, and line breaks inside strings are escaped, so the
// result stays on one line.
std::string jsonLine(const nlohmann::json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

bool readScriptLine(std::istream& in, std::string& line, bool& tooLong, size_t maxBytes) {
  line.clear();
  tooLong = false;
  // Reading from the buffer directly lets the length be limited while reading; std::getline would
  // first store a line of any length.
  std::streambuf* sb = in.rdbuf();
  if (!sb) return false;
  bool any = false;
  for (;;) {
    // Kept as an int, so that the byte 0xFF is not mistaken for the end of the input.
    const int c = sb->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in.setstate(std::ios::eofbit);
      // A last line without '\n' still counts: "ab" at the end of the input returns true, and the
      // next call returns false.
      return any;
    }
    any = true;
    if (c == '\n') return true;
    // Bytes beyond the limit are read and dropped, so the next call starts at the next line. A
    // line of exactly maxBytes is still accepted, as the '\n' is not counted.
    if (line.size() < maxBytes)
      line.push_back(static_cast<char>(c));
    else
      tooLong = true;
  }
}

}  // namespace app
