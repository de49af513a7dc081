#pragma once
// The bot behind --autoplay: it plays like a sensible beginner through the very input a player
// has, the primary pointer (press, move, release), fed before each frame. It only reads the scene
// (positions, tags, numbers, the value label) and never writes game state.
//
//   app::Autoplay bot;
//   while (!bot.finished() && frames < limit) { bot.beforeFrame(engine); host.stepFrame(); }
//   std::cout << bot.resultJson().dump() << "\n";
//
// Strategy: while the value is low it chases coloured balls, while it is high grey ones; it keeps
// clear of killer balls and of any ball that would end the life, looking about half a second ahead;
// it reacts to a ball only after it has been on screen for a moment, moves at a finger's pace,
// re-grips (release, press again mid-screen) when the finger would leave the screen, and now and
// then misreads a ball: it goes for a ball whose sum would end the life as if it were a good catch,
// or, more rarely, does not notice a killer. The slips come from the bot's own random engine, seeded from the game's seed
// without drawing from the game's sequence, so a seeded run stays repeatable.
// In the menu it taps the play button.
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>
#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/core/Math.h"

namespace game {
class GameManager;
class MainBallMovement;
}  // namespace game

namespace app {

class Autoplay {
 public:
  struct Settings {
    float maxSpeed = 5.0f;        // world units per second the bot moves the ball at most
    float reactionSeconds = 0.4f;  // a ball is noticed this long after it appears
    float lookAhead = 0.45f;       // seconds of motion checked for collisions
    float margin = 0.12f;          // world units kept between the ball and a danger
    float misreadSums = 0.1f;      // share of balls whose sum it gets wrong
    float misreadKillers = 0.05f;  // share of killer balls it does not take for one
  };

  Autoplay() = default;
  explicit Autoplay(Settings s) : settings_(s) {}

  // Decides and feeds this frame's pointer input. Call once before every engine frame.
  void beforeFrame(eng::Engine& engine);

  // The first life has ended and its game-over hand-over is done (or the play scene was left
  // after it ended).
  bool finished() const { return finished_; }
  // True once the first life has ended (the fatal contact), before the burst is over.
  bool lifeEnded() const { return lifeEnded_; }
  int score() const { return score_; }
  // Game seconds from the start of play to the fatal contact (at game speed 1 this is real time).
  double lifeSeconds() const { return lifeSeconds_; }
  // Points the jellies brought in the first life (each one doubles the score it finds).
  int jellyPoints() const { return jellyPoints_; }
  // {"score": N, "lifeSeconds": S, "finished": bool, "endedBy": tag of the fatal ball or null,
  // "jellyPoints": N}; before the end, the score and length so far.
  nlohmann::json resultJson() const;

 private:
  struct Seen {
    double firstSeen = 0;
    bool misread = false;
  };
  void playFrame(eng::Engine& engine);
  // Notes the start of play and the end of the life; true while the life goes on.
  bool followLife(eng::Engine& engine, game::MainBallMovement& ballMovement, game::GameManager& gm);
  // The balls on screen long enough to be noticed, each with whether the bot misreads it.
  std::vector<std::pair<eng::Object*, bool>> notice(eng::Engine& engine, const eng::Object& me);
  // Drags the finger by a velocity of the ball, world units per second, for one frame.
  void moveFinger(eng::Engine& engine, eng::Vec2 velocity);
  void menuFrame(eng::Engine& engine);
  void release();
  void press(eng::Vec2 p);

  Settings settings_;
  bool holding_ = false;
  eng::Vec2 finger_{540, 960};
  int menuFrames_ = 0;
  bool inPlay_ = false;
  double playStart_ = 0;
  bool lifeEnded_ = false;
  bool finished_ = false;
  int score_ = 0;
  double lifeSeconds_ = 0;
  std::string endedBy_;
  int jellyPoints_ = 0;
  bool jellyWasHit_ = false;
  std::map<int, Seen> seen_;  // falling balls by instance id
  std::mt19937_64 slips_;
  bool seeded_ = false;
};

}  // namespace app
