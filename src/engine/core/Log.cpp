/*
 * Passes each log line to stderr, when echo is on, and then to the registered callbacks. One
 * process-wide state, guarded by its mutex, holds the callbacks, the id counter and the echo flag.
 * The level helpers all end in write, which copies what it needs under the lock and delivers after
 * releasing it. LogCapture is itself such a callback, registered for exactly its own lifetime, and
 * its queries search what it has stored.
 */
#include "engine/core/Log.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

namespace eng {

namespace {

struct SinkSlot {
  int id;
  // Shared ownership lets a delivery in progress keep the callable alive after removeSink has
  // erased its slot.
  std::shared_ptr<Log::Sink> sink;
};

// Function-local so that a log line written during static initialisation of another file works.
struct LogState {
  std::mutex mutex;
  std::vector<SinkSlot> sinks;
  int nextId = 1;
  bool echo = false;
};

LogState& state() {
  static LogState s;
  return s;
}

}  // namespace

const char* toString(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "Debug";
    case LogLevel::Info: return "Info";
    case LogLevel::Warning: return "Warning";
    case LogLevel::Error: return "Error";
  }
  // Reached only by a value outside the four enumerators, such as one cast from an integer.
  return "Unknown";
}

std::string boolText(bool b) { return b ? "True" : "False"; }

void Log::write(LogLevel level, const std::string& line) {
  LogState& s = state();
  // Deliver from a snapshot taken under the lock, so a sink may log, add or remove sinks
  // without deadlocking or invalidating the walk.
  std::vector<std::shared_ptr<Sink>> snapshot;
  bool echoOn;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    snapshot.reserve(s.sinks.size());
    for (const SinkSlot& slot : s.sinks) snapshot.push_back(slot.sink);
    // Copied under the same lock as the sinks, so printing below needs no lock.
    echoOn = s.echo;
  }
  if (echoOn) std::fprintf(stderr, "[%s] %s\n", toString(level), line.c_str());
  for (const auto& sink : snapshot) (*sink)(level, line);
}

void Log::debug(const std::string& s) { write(LogLevel::Debug, s); }
void Log::info(const std::string& s) { write(LogLevel::Info, s); }
void Log::warning(const std::string& s) { write(LogLevel::Warning, s); }
void Log::error(const std::string& s) { write(LogLevel::Error, s); }
// Building the std::string happens in the call to write, so the check must come first. If the last
// sink goes between the two, write simply delivers to nobody.
void Log::debug(const char* s) { if (listened()) write(LogLevel::Debug, s); }
void Log::info(const char* s) { if (listened()) write(LogLevel::Info, s); }
void Log::warning(const char* s) { if (listened()) write(LogLevel::Warning, s); }
void Log::error(const char* s) { if (listened()) write(LogLevel::Error, s); }

int Log::addSink(Sink sink) {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  int id = s.nextId++;
  s.sinks.push_back({id, std::make_shared<Sink>(std::move(sink))});
  return id;
}

void Log::removeSink(int id) {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  for (auto it = s.sinks.begin(); it != s.sinks.end(); ++it) {
    if (it->id == id) {
      // Erasing keeps the order of the remaining sinks, which is their delivery order. It also
      // invalidates the iterator, hence the immediate return.
      s.sinks.erase(it);
      return;
    }
  }
}

bool Log::listened() {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.echo || !s.sinks.empty();
}

void Log::setEcho(bool on) {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.echo = on;
}

bool Log::echo() {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.echo;
}

LogCapture::LogCapture() {
  // The callback holds this object's address, so the capture must stay in place until its
  // destructor removes the sink.
  sinkId_ = Log::addSink([this](LogLevel level, const std::string& line) {
    lines_.push_back(line);
    entries_.push_back({level, line});
  });
}

LogCapture::~LogCapture() { Log::removeSink(sinkId_); }

size_t LogCapture::count(const std::string& substring) const {
  size_t n = 0;
  for (const std::string& line : lines_) {
    if (line.find(substring) != std::string::npos) ++n;
  }
  return n;
}

size_t LogCapture::count(LogLevel level, const std::string& substring) const {
  size_t n = 0;
  for (const Entry& e : entries_) {
    if (e.level == level && e.line.find(substring) != std::string::npos) ++n;
  }
  return n;
}

void LogCapture::clear() {
  // Both lists get one element per line, so they are emptied together to stay index-aligned.
  lines_.clear();
  entries_.clear();
}

}  // namespace eng
