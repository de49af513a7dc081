/*
 * Turns a UTC time in milliseconds into the storage key of its day or ISO week, and maps periods
 * to and from their names. Times are floored to whole days since 1970-01-01, and two calendar
 * helpers convert between such day numbers and dates; the week key needs both directions.
 */
#include "boards/BoardStore.h"

#include <cstdio>

namespace boards {

namespace {

constexpr int64_t kMsPerDay = 86'400'000;

// Floor division: the day before the epoch is day -1, not day 0.
int64_t floorDiv(int64_t a, int64_t b) {
  // Division truncates towards zero, so -1 / 86400000 gives 0 with a remainder; the signs differ,
  // and the quotient drops to -1.
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

struct Civil {
  int64_t year;
  int month;  // 1..12
  int day;    // 1..31
};

// Proleptic Gregorian calendar, days counted from 1970-01-01 (H. Hinnant's algorithms).
Civil civilFromDays(int64_t z) {
  // Moves day 0 to 0000-03-01: with years starting in March, the leap day comes last and shifts no
  // other month.
  z += 719468;
  const int64_t era = floorDiv(z, 146097);
  const int64_t doe = z - era * 146097;                                  // [0, 146096]
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);           // [0, 365]
  // Months count from March: doy 306 gives mp 10, which is January, and day 1.
  const int64_t mp = (5 * doy + 2) / 153;                                // [0, 11]
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

int64_t daysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const int64_t era = floorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

std::string periodKey(Period p, int64_t unixMillis) {
  const int64_t days = floorDiv(unixMillis, kMsPerDay);
  char buf[48];
  switch (p) {
    case Period::All:
      return "all";
    case Period::Day: {
      const Civil c = civilFromDays(days);
      std::snprintf(buf, sizeof buf, "d%04lld-%02d-%02d", static_cast<long long>(c.year), c.month, c.day);
      return buf;
    }
    case Period::Week: {
      // ISO 8601: weeks start on Monday and belong to the year of their Thursday.
      const int64_t weekday = (days + 3) - 7 * floorDiv(days + 3, 7);  // 0 = Monday; day 0 was a Thursday
      const int64_t thursday = days - weekday + 3;
      const int64_t isoYear = civilFromDays(thursday).year;
      // Friday 2027-01-01 has its Thursday on 2026-12-31, 364 days after 1 January 2026, so 364 /
      // 7 + 1 gives "w2026-53".
      const int64_t week = (thursday - daysFromCivil(isoYear, 1, 1)) / 7 + 1;
      std::snprintf(buf, sizeof buf, "w%04lld-%02lld", static_cast<long long>(isoYear), static_cast<long long>(week));
      return buf;
    }
  }
  // Reached only by a value outside the enumerators.
  return "all";
}

const char* periodName(Period p) {
  switch (p) {
    case Period::All:
      return "all";
    case Period::Week:
      return "week";
    case Period::Day:
      return "day";
  }
  return "all";
}

std::optional<Period> parsePeriod(const std::string& s) {
  if (s == "all") return Period::All;
  if (s == "week") return Period::Week;
  if (s == "day") return Period::Day;
  return std::nullopt;
}

}  // namespace boards
