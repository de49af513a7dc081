/*
 * Checks board lookup by name and the digit grouping of scores. The lookup tests take the two
 * boards from standardBoards() and require findBoard to return the address of the same element, or
 * null for a name that is not an exact match. The formatting tests form a parameterised suite:
 * each FormatCase row goes through a single comparison, so a further language or limit needs only
 * another row.
 */
#include "boards/Catalog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>

namespace boards {
namespace {

TEST(Catalog, EveryNameOfABoardFindsThatBoard) {
  const std::vector<BoardInfo>& all = standardBoards();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].key, "endless");
  EXPECT_EQ(all[1].key, "timed");
  std::set<std::string> names;
  for (const BoardInfo& b : all) {
    for (const std::string& name : {b.key, b.readableId, b.consoleId}) {
      EXPECT_EQ(findBoard(name), &b) << name;
      // One set spans both boards, so insert reports false when a name repeats within a board or
      // is shared between the two.
      EXPECT_TRUE(names.insert(name).second) << name << " names two boards";
    }
    EXPECT_EQ(b.consoleId.size(), 16u) << b.key;
  }
}

TEST(Catalog, OtherNamesFindNothing) {
  // Lookup neither folds case nor trims spaces, so each near miss here must give null.
  for (const char* name : {"", "Endless", "ENDLESS", " endless", "endless ", "VoraxIt_Leaderboard_3",
                           "voraxit_leaderboard_1", "5 minutes"})
    EXPECT_EQ(findBoard(name), nullptr) << "'" << name << "'";
}

struct FormatCase {
  int64_t value;
  const char* language;
  std::string text;
};

class FormatScore : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatScore, GroupsThousandsAsTheLanguageWrites) {
  EXPECT_EQ(formatScore(GetParam().value, GetParam().language), GetParam().text);
}

const std::string kNnbsp = "\u202F";
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
// The minimum has no positive counterpart in int64_t, so a formatter that negates first and then
// groups would overflow on its rows.
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// The rows sit on both sides of the first separator: 999 has none and 1000 has one, while -999
// shows that the sign does not count as a digit. An unknown or empty language falls back to the
// English comma.
INSTANTIATE_TEST_SUITE_P(
    Languages, FormatScore,
    testing::Values(FormatCase{0, "en", "0"}, FormatCase{999, "en", "999"}, FormatCase{1000, "en", "1,000"},
                    FormatCase{12345, "en", "12,345"}, FormatCase{100000, "en", "100,000"},
                    FormatCase{1234567, "en", "1,234,567"}, FormatCase{-1, "en", "-1"},
                    FormatCase{-999, "en", "-999"}, FormatCase{-1000, "en", "-1,000"},
                    FormatCase{kMax, "en", "9,223,372,036,854,775,807"},
                    FormatCase{kMin, "en", "-9,223,372,036,854,775,808"},
                    FormatCase{0, "de", "0"}, FormatCase{999, "de", "999"}, FormatCase{1000, "de", "1.000"},
                    FormatCase{12345, "de", "12.345"}, FormatCase{-1234567, "de", "-1.234.567"},
                    FormatCase{kMin, "de", "-9.223.372.036.854.775.808"},
                    FormatCase{999, "es", "999"}, FormatCase{12345, "es", "12.345"},
                    FormatCase{kMax, "es", "9.223.372.036.854.775.807"},
                    FormatCase{0, "fr", "0"}, FormatCase{999, "fr", "999"},
                    FormatCase{1000, "fr", "1" + kNnbsp + "000"},
                    FormatCase{-12345, "fr", "-12" + kNnbsp + "345"},
                    FormatCase{kMax, "fr",
                               "9" + kNnbsp + "223" + kNnbsp + "372" + kNnbsp + "036" + kNnbsp + "854" + kNnbsp +
                                   "775" + kNnbsp + "807"},
                    FormatCase{12345, "xx", "12,345"}, FormatCase{12345, "", "12,345"}));

}  // namespace
}  // namespace boards
