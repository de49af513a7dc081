#pragma once
// The game's named codes and bounds. Several codes share a value on purpose: VV_HIGH_SPEED equals
// V_HIGH_SPEED and KILLER equals RAINBOW, so code that compares with them cannot tell them apart.
// Some are kept for completeness though no rule uses them (hit statistics, success factors).

namespace game {

struct Constants {
  static constexpr int DD_TRUE = 1;
  static constexpr int DD_FALSE = 0;
  static constexpr int SMALL = 0;
  static constexpr int MEDIUM = 1;
  static constexpr int LARGE = 2;
  static constexpr int VLARGE = 3;
  static constexpr int LOW_SPEED = 0;
  static constexpr int MEDIUM_SPEED = 1;
  static constexpr int HIGH_SPEED = 2;
  static constexpr int V_HIGH_SPEED = 3;
  static constexpr int VV_HIGH_SPEED = 3;
  static constexpr int GREY = 0;
  static constexpr int COLOR = 1;
  static constexpr int SPIKY = 2;
  static constexpr int RAINBOW = 3;
  static constexpr int KILLER = 3;
  static constexpr int BALL_HIT_STAT_SIZE = 5;
  static constexpr int GREY_HIT = -1;
  static constexpr int COLOR_HIT = 1;
  static constexpr int SUCCESS_THRESHOLD = 4;
  static constexpr int SUCCESS_FACTOR_GOOD = 1;
  static constexpr int SUCCESS_FACTOR_NEUTRAL = 0;
  static constexpr int SUCCESS_FACTOR_BAD = -1;
  static constexpr float SIZE_CHANGE = 0.3f;
  static constexpr float INC_SIZE_CHANGE = 0.5f;
  static constexpr float SPEED_CHANGE = 0.3f;
  static constexpr float INC_SPEED_CHANGE = 0.5f;
  static constexpr float INC_RATE_CHANGE = 0.2f;
  static constexpr float DEC_RATE_CHANGE = 0.2f;
  static constexpr int fast_probablity = 5;
  static constexpr int min_ball_size = 80;
  static constexpr int max_ball_size = 600;
  static constexpr int max_num = 3000;
  static constexpr int min_num = 1;
  static constexpr int max_font = 120;
  static constexpr int high_score = 3000;
  static constexpr int very_high_score = 6000;
  static constexpr int MAX_SIZE = 4000;
  static constexpr int MAX_SIZE_APPROACHING = 3500;
  static constexpr int MIN_SIZE = 100;
  static constexpr int MIN_SIZE_APPRROACHING = 500;
  static constexpr int MAX_MAIN_VALUE = 5000;
};

}  // namespace game
