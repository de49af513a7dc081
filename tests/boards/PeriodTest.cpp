/*
 * Checks the keys that periodKey gives a UTC timestamp in milliseconds, and that period names
 * survive a round trip through parsePeriod. Each KeyCase row sends one timestamp through the day,
 * week and all-time periods. Most timestamps come from midnight(), which counts years and months
 * one by one, so a slip in the calendar arithmetic under test is not repeated in the expectation.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "boards/BoardStore.h"

namespace boards {
namespace {

constexpr int64_t kDayMs = 86'400'000;

// Milliseconds of a UTC calendar day's midnight, computed independently of the code under test:
// days since the epoch by counting whole years and months.
int64_t midnight(int y, int m, int d) {
  auto leap = [](int yr) { return (yr % 4 == 0 && yr % 100 != 0) || yr % 400 == 0; };
  static const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int64_t days = 0;
  for (int yr = 1970; yr < y; ++yr) days += leap(yr) ? 366 : 365;
  // Earlier years are taken away, so the count goes negative: for 1969 it starts at -365 before
  // months and days are added.
  for (int yr = y; yr < 1970; ++yr) days -= leap(yr) ? 366 : 365;
  // The leap day counts only once February is past. For 2024-02-29 the loop adds January's 31, and
  // 31 + 29 - 1 gives 59 days after 1 January.
  for (int mo = 1; mo < m; ++mo) days += kMonthDays[mo - 1] + (mo == 2 && leap(y) ? 1 : 0);
  return (days + d - 1) * kDayMs;
}

struct KeyCase {
  int64_t ms;
  const char* day;
  const char* week;
};

class PeriodKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(PeriodKeys, NameTheUtcDayAndIsoWeek) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(periodKey(Period::Day, c.ms), c.day);
  EXPECT_EQ(periodKey(Period::Week, c.ms), c.week);
  EXPECT_EQ(periodKey(Period::All, c.ms), "all");
}

// An ISO week starts on Monday and belongs to the year that holds its Thursday, so Monday
// 2024-12-30 falls in 2025. The -1 row needs division that rounds down: rounding towards zero
// would put it on 1970-01-01.
INSTANTIATE_TEST_SUITE_P(
    Calendar, PeriodKeys,
    testing::Values(KeyCase{0, "d1970-01-01", "w1970-01"},                             // a Thursday
                    KeyCase{-1, "d1969-12-31", "w1970-01"},                            // before the epoch
                    KeyCase{midnight(2026, 12, 24) + 12 * 3'600'000, "d2026-12-24", "w2026-52"},
                    KeyCase{midnight(2026, 12, 25) - 1, "d2026-12-24", "w2026-52"},    // last millisecond
                    KeyCase{midnight(2026, 12, 25), "d2026-12-25", "w2026-52"},
                    KeyCase{midnight(2026, 12, 28) - 1, "d2026-12-27", "w2026-52"},    // Sunday night
                    KeyCase{midnight(2026, 12, 28), "d2026-12-28", "w2026-53"},        // Monday
                    KeyCase{midnight(2027, 1, 3), "d2027-01-03", "w2026-53"},          // week of the old year
                    KeyCase{midnight(2027, 1, 4), "d2027-01-04", "w2027-01"},
                    KeyCase{midnight(2024, 12, 30), "d2024-12-30", "w2025-01"},        // week of the new year
                    KeyCase{midnight(2021, 1, 3), "d2021-01-03", "w2020-53"},
                    KeyCase{midnight(2024, 2, 29), "d2024-02-29", "w2024-09"},         // leap day
                    KeyCase{midnight(2000, 3, 1), "d2000-03-01", "w2000-09"},
                    KeyCase{midnight(1900, 3, 1), "d1900-03-01", "w1900-09"}));

TEST(PeriodNames, RoundTripAndRejectOthers) {
  for (Period p : {Period::All, Period::Week, Period::Day}) EXPECT_EQ(parsePeriod(periodName(p)), p);
  EXPECT_STREQ(periodName(Period::All), "all");
  EXPECT_STREQ(periodName(Period::Week), "week");
  EXPECT_STREQ(periodName(Period::Day), "day");
  // A period key such as w2026-52 is not a period name, and parsing neither folds case nor trims.
  for (const char* s : {"", "Week", "DAY", "today", "all ", "w2026-52"}) EXPECT_FALSE(parsePeriod(s).has_value()) << s;
}

}  // namespace
}  // namespace boards
