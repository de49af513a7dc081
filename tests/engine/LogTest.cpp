/*
 * Exercises the static logging calls by listening in two ways: a LogCapture that stores level and
 * text while in scope, and plain callbacks added as sinks. Each logged line goes to the listeners
 * registered at that moment, so the tests register first, log, then compare text and order. Sinks
 * and the echo switch are shared by the whole process, so a test that changes them undoes it
 * before it ends.
 */
#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace eng {
namespace {

TEST(Log, CaptureKeepsEveryLevelInOrder) {
  LogCapture cap;
  Log::debug("one");
  Log::info("two");
  Log::warning("three");
  Log::error("four");
  Log::write(LogLevel::Info, "five");
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{"one", "two", "three", "four", "five"}));
  ASSERT_EQ(cap.entries().size(), 5u);
  EXPECT_EQ(cap.entries()[0].level, LogLevel::Debug);
  EXPECT_EQ(cap.entries()[2].level, LogLevel::Warning);
  EXPECT_EQ(cap.entries()[3].level, LogLevel::Error);
}

TEST(Log, CountIsPerLineAndClearForgets) {
  LogCapture cap;
  // Holds the word twice but adds one to the count. With the next two lines the total is 3, of
  // which 2 are Info.
  Log::info("NEWNUM = 3 NEWNUM");
  Log::info("NEWNUM = 4");
  Log::warning("other NEWNUM");
  EXPECT_EQ(cap.count("NEWNUM"), 3u);
  EXPECT_EQ(cap.count(LogLevel::Info, "NEWNUM"), 2u);
  EXPECT_TRUE(cap.contains("= 4"));
  EXPECT_FALSE(cap.contains("= 5"));
  cap.clear();
  EXPECT_TRUE(cap.lines().empty());
  EXPECT_FALSE(cap.contains("NEWNUM"));
}

TEST(Log, NestedCapturesEachSeeTheirLinesOnly) {
  LogCapture outer;
  Log::info("before");
  {
    LogCapture inner;
    Log::info("during");
    EXPECT_EQ(inner.lines(), std::vector<std::string>{"during"});
  }
  Log::info("after");
  EXPECT_EQ(outer.lines(), (std::vector<std::string>{"before", "during", "after"}));
}

TEST(Log, RemovedSinkHearsNothingAndIdsDiffer) {
  std::vector<std::string> a, b;
  int idA = Log::addSink([&](LogLevel, const std::string& s) { a.push_back(s); });
  int idB = Log::addSink([&](LogLevel, const std::string& s) { b.push_back(s); });
  EXPECT_NE(idA, idB);
  Log::info("x");
  Log::removeSink(idA);
  Log::info("y");
  Log::removeSink(idB);
  Log::removeSink(idB);  // twice: ignored
  Log::info("z");
  EXPECT_EQ(a, std::vector<std::string>{"x"});
  EXPECT_EQ(b, (std::vector<std::string>{"x", "y"}));
}

TEST(Log, SinkMayLogAndRemoveItself) {
  LogCapture cap;
  // Declared before the sink because the callback captures it by reference and reads the value
  // assigned once addSink returns.
  int id = 0;
  id = Log::addSink([&](LogLevel level, const std::string& s) {
    if (level == LogLevel::Error) {
      Log::removeSink(id);
      Log::info("seen: " + s);
    }
  });
  // The capture registered first, so it stores "boom" before the sink's nested "seen: boom". By
  // "again" the sink is gone and adds nothing.
  Log::error("boom");
  Log::error("again");
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{"boom", "seen: boom", "again"}));
}

TEST(Log, EchoPrintsLevelAndLineToStderr) {
  testing::internal::CaptureStderr();
  Log::setEcho(true);
  Log::warning("hello there");
  // Must be switched off here, or later tests would go on printing to stderr.
  Log::setEcho(false);
  Log::info("not echoed");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[Warning] hello there\n");
  EXPECT_FALSE(Log::echo());
}

TEST(Log, TextForms) {
  EXPECT_STREQ(toString(LogLevel::Debug), "Debug");
  EXPECT_STREQ(toString(LogLevel::Info), "Info");
  EXPECT_STREQ(toString(LogLevel::Warning), "Warning");
  EXPECT_STREQ(toString(LogLevel::Error), "Error");
  EXPECT_EQ(boolText(true), "True");
  EXPECT_EQ(boolText(false), "False");
}

}  // namespace
}  // namespace eng
