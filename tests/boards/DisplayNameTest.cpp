// The one rule for display names that the server and both providers keep.
#include <gtest/gtest.h>

#include "boards/DisplayName.h"

namespace {

// Both fields are C strings, so a case cannot contain a zero byte: the text would end there.
struct Clip {
  const char* raw;
  const char* clipped;
};

class ClipName : public ::testing::TestWithParam<Clip> {};

TEST_P(ClipName, DropsWhatTheRuleRefusesAndCutsToTwentyFourCharacters) {
  EXPECT_EQ(boards::clipName(GetParam().raw), GetParam().clipped);
}

// A hex escape takes in every hex digit that follows, so "\xa8" and "b" must stay separate
// literals or the b would join the escape. The limit counts characters, not bytes: 26 letters stop
// at x, the 24th, and two emoji of four bytes each stay whole.
INSTANTIATE_TEST_SUITE_P(Cases, ClipName,
                         ::testing::Values(Clip{"  Ann  ", "Ann"}, Clip{"A\tn\nn", "Ann"}, Clip{"An\xff" "n", "Ann"},
                                           Clip{"Bo\xe2\x80\xa8" "b", "Bob"},          // line separator
                                           Clip{"\xe2\x80\xae" "evil", "evil"},        // right-to-left override
                                           Clip{"\xc3\xa9l\xc3\xa8ve", "\xc3\xa9l\xc3\xa8ve"},
                                           Clip{"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvwx"},
                                           Clip{"\xf0\x9f\x98\x80\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80\xf0\x9f\x98\x80"},
                                           Clip{"   ", ""}, Clip{"", ""}));

TEST(DisplayName, WhatClippingKeepsTheRuleAcceptsUnchanged) {
  for (const char* raw : {"  Ann  ", "An\xff" "n", "Bo\xe2\x80\xa8" "b", "\xc2\xa0Zo\xc2\xa0", "x\x7fy",
                          "123456789012345678901234567890", "\xe2\x81\xa6isolated\xe2\x81\xa9"}) {
    // Each input here keeps at least one character; one that clipped to nothing would be refused
    // by normalizeName as empty.
    const std::string clipped = boards::clipName(raw);
    std::string why;
    auto kept = boards::normalizeName(clipped, &why);
    ASSERT_TRUE(kept.has_value()) << raw << ": " << why;
    EXPECT_EQ(*kept, clipped) << raw;
  }
}

TEST(DisplayName, TheRuleRefusesWithAReason) {
  std::string why;
  EXPECT_FALSE(boards::normalizeName("   ", &why));
  EXPECT_NE(why.find("empty"), std::string::npos);
  EXPECT_FALSE(boards::normalizeName("a\xe2\x80\xa9" "b", &why));
  EXPECT_NE(why.find("control"), std::string::npos);
  // These two bytes spell '/', which fits in one byte, and UTF-8 forbids the longer form.
  EXPECT_FALSE(boards::normalizeName("\xc0\xaf", &why)) << "an overlong form";
  EXPECT_NE(why.find("UTF-8"), std::string::npos);
  EXPECT_FALSE(boards::normalizeName(std::string(25, 'a'), &why));
  // Length is judged after trimming: 27 characters go in, 24 remain and are accepted, while the 25
  // letters above are one too many.
  EXPECT_EQ(boards::normalizeName("  " + std::string(24, 'a') + " ", &why), std::string(24, 'a'));
}

}  // namespace
