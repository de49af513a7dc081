/*
 * Pins two pairs of constants to the shared value 3; a pair that parts breaks the build.
 */
#include "game/core/Constants.h"

#include <gtest/gtest.h>

using game::Constants;

TEST(Constants, SharedCodesCannotBeToldApart) {
  static_assert(Constants::VV_HIGH_SPEED == Constants::V_HIGH_SPEED);
  static_assert(Constants::KILLER == Constants::RAINBOW);
  EXPECT_EQ(Constants::VV_HIGH_SPEED, 3);
  EXPECT_EQ(Constants::KILLER, 3);
}
