#pragma once
// The game's one diagnostic log. Lines carry no behaviour: nothing may read the log to decide what
// to do, except tests, which capture it. Sinks are called on the writing thread, in the order they
// were added; a sink may write to the log itself (the nested line goes to every sink too).
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace eng {

enum class LogLevel { Debug, Info, Warning, Error };

// "Debug", "Info", "Warning", "Error".
const char* toString(LogLevel level);

// The text form of a flag in the game's log lines: "True" / "False".
std::string boolText(bool b);

class Log {
 public:
  using Sink = std::function<void(LogLevel, const std::string&)>;

  static void write(LogLevel level, const std::string& line);
  static void debug(const std::string& s);
  static void info(const std::string& s);
  static void warning(const std::string& s);
  static void error(const std::string& s);
  // The same for a fixed text: no string is made for it when nobody listens.
  static void debug(const char* s);
  static void info(const char* s);
  static void warning(const char* s);
  static void error(const char* s);

  // Returns an id for removeSink; ids are never reused within a run.
  static int addSink(Sink sink);
  // An unknown id is ignored. A sink removed while a line is being delivered still gets that line.
  static void removeSink(int id);

  // Prints every line to stderr as "[Level] line" (the runners' --log). Off by default.
  static void setEcho(bool on);
  static bool echo();
  // Whether a line written now would reach anyone (echo on, or a sink). A line that costs heap
  // allocations to build in a play frame is built only then; nothing else may depend on it.
  static bool listened();
};

// Collects every line written while it is alive (tests). Captures nest: each sees every line.
class LogCapture {
 public:
  struct Entry {
    LogLevel level;
    std::string line;
  };

  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<std::string>& lines() const { return lines_; }
  const std::vector<Entry>& entries() const { return entries_; }
  bool contains(const std::string& substring) const { return count(substring) > 0; }
  // Number of lines that contain the substring (a line counts once however often it contains it).
  size_t count(const std::string& substring) const;
  // Number of lines of that level that contain the substring.
  size_t count(LogLevel level, const std::string& substring) const;
  void clear();

 private:
  int sinkId_;
  std::vector<std::string> lines_;
  std::vector<Entry> entries_;
};

}  // namespace eng
