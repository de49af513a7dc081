/*
 * Runs two functions over tables of names: cleanDisplayName(), which mends a name by dropping and
 * cutting what is not allowed, and checkDisplayName(), which accepts or refuses what was typed.
 * The first suite feeds each non-empty expected result back into the check, so the two must agree
 * on the rules. defaultDisplayName() has to pass the same check unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "services/EmbeddedProvider.h"

namespace services {
namespace {

std::string times(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct CleanCase {
  std::string raw;
  std::string clean;
};

class CleanDisplayName : public testing::TestWithParam<CleanCase> {};

TEST_P(CleanDisplayName, TrimsDropsAndCutsWholeCharacters) {
  EXPECT_EQ(cleanDisplayName(GetParam().raw), GetParam().clean);
  // Whatever comes out is a name the checks accept as it is (or nothing).
  std::string kept, why;
  // An empty result is left out because the check refuses an empty name.
  if (!GetParam().clean.empty()) {
    EXPECT_TRUE(checkDisplayName(GetParam().clean, &kept, &why)) << why;
    EXPECT_EQ(kept, GetParam().clean);
  }
}

// The end is trimmed after the cut: 23 x and " yy" are cut to 24 characters, the last a space, so
// 23 remain. Literals such as "A\x01" "B" are split because a \x escape takes every hex digit that
// follows, and B is one.
INSTANTIATE_TEST_SUITE_P(
    Table, CleanDisplayName,
    testing::Values(CleanCase{"Jane Doe", "Jane Doe"}, CleanCase{"  padded\t ", "padded"}, CleanCase{"", ""},
                    CleanCase{" \t\r\n ", ""}, CleanCase{"A\x01" "B\x7f" "C", "ABC"},
                    CleanCase{"A\u0085B", "AB"},  // a C1 control
                    CleanCase{"in  between", "in  between"},
                    CleanCase{times("x", 30), times("x", 24)},
                    CleanCase{times("\u00e9", 30), times("\u00e9", 24)},              // two bytes each
                    CleanCase{times("\u20ac", 25), times("\u20ac", 24)},              // three bytes each
                    CleanCase{times("\U0001F600", 26), times("\U0001F600", 24)},      // four bytes each
                    CleanCase{times("x", 23) + "\u00e9\u00e9", times("x", 23) + "\u00e9"},
                    CleanCase{times("x", 23) + " yy", times("x", 23)},  // the cut leaves a space at the end
                    CleanCase{"\u00a0\u3000Bo\u2003", "Bo"},             // other spaces trim too
                    CleanCase{"abc\xff", "abc"}, CleanCase{"\xc3" "abc", "abc"},  // a lone or cut-off byte
                    CleanCase{"a\xc0\xaf" "b", "ab"},        // an overlong slash
                    CleanCase{"a\xed\xa0\x80" "b", "ab"},    // a surrogate
                    CleanCase{"a\xf4\x90\x80\x80" "b", "ab"},  // past U+10FFFF
                    CleanCase{"\x01\x02", ""}));

// kept matters only where ok is true; refused rows leave it empty.
struct CheckCase {
  std::string typed;
  bool ok;
  std::string kept;
};

class CheckDisplayName : public testing::TestWithParam<CheckCase> {};

TEST_P(CheckDisplayName, AcceptsOneToTwentyFourCleanCharacters) {
  // The marker shows that a refused name leaves the output argument as it was.
  std::string kept = "untouched", why;
  EXPECT_EQ(checkDisplayName(GetParam().typed, &kept, &why), GetParam().ok) << why;
  if (GetParam().ok) {
    EXPECT_EQ(kept, GetParam().kept);
    EXPECT_TRUE(why.empty());
  } else {
    EXPECT_EQ(kept, "untouched");
    EXPECT_FALSE(why.empty());
  }
}

// Blanks are trimmed before counting, so 26 typed characters with 24 between the blanks pass.
// Controls are refused here, not dropped. The row with \0 gives its length, since a plain literal
// would end at the zero byte and become the valid name A.
INSTANTIATE_TEST_SUITE_P(
    Table, CheckDisplayName,
    testing::Values(CheckCase{"Ann", true, "Ann"}, CheckCase{"  Ann  ", true, "Ann"}, CheckCase{"A", true, "A"},
                    CheckCase{times("x", 24), true, times("x", 24)},
                    CheckCase{" " + times("x", 24) + " ", true, times("x", 24)},
                    CheckCase{times("\U0001F600", 24), true, times("\U0001F600", 24)},
                    CheckCase{times("x", 25), false, ""}, CheckCase{times("\u00e9", 25), false, ""},
                    CheckCase{"", false, ""}, CheckCase{"    ", false, ""}, CheckCase{"A\tB", false, ""},
                    CheckCase{"AB\n", false, ""}, CheckCase{"A\x7f", false, ""}, CheckCase{"A\u0085", false, ""},
                    CheckCase{"A\xff", false, ""}, CheckCase{std::string("A\0B", 3), false, ""}));

TEST(DefaultDisplayName, IsAUsableName) {
  const std::string name = defaultDisplayName();
  std::string kept, why;
  ASSERT_TRUE(checkDisplayName(name, &kept, &why)) << "'" << name << "': " << why;
  // Passing is not enough: the name must come back unchanged, so it has no blanks at its ends.
  EXPECT_EQ(kept, name);
}

}  // namespace
}  // namespace services
