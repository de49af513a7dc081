#pragma once
// Frame time, game time and the game speed (the global time scale).
namespace eng {

struct Time {
  // The frame step: real elapsed time (capped at 1/3 s) times the game speed. 0 while frozen.
  static float delta();
  // The real elapsed time of the frame, capped at 1/3 s, whatever the game speed.
  static float unscaledDelta();
  static double time();      // game seconds since the engine started
  static double realTime();  // real seconds since the engine started
  static float timeScale();
  static void setTimeScale(float s);
  static long frameCount();
  static constexpr float kFixedStep = 1.0f / 60.0f;  // physics steps per second of game time: 60
  static constexpr float kMaxFrameStep = 1.0f / 3.0f;
};

}  // namespace eng
