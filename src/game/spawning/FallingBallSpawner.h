#pragma once
// The difficulty engine: picks the run's sprite set and colours, schedules the opening balls, and
// runs the spawn loop that decides what falls, how big, how fast and how often, from the score and
// the main ball's value. Also builds every kind of falling ball.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/render/ParticleSystem.h"

namespace game {

class FallingBall;
class MainBallMovement;
class GameManager;

class FallingBallSpawner : public eng::Component {
 public:
  static constexpr const char* kTypeName = "FallingBallSpawner";
  const char* typeName() const override { return kTypeName; }

  // --- links and scene data
  eng::Object* mainBall = nullptr;
  MainBallMovement* mbm = nullptr;  // found at start
  std::vector<eng::Color> possibleColors;  // entries 0..2 one group, 3.. the other
  std::vector<std::string> possibleSprites, possibleFoulSprites, possibleKillerSprites;
  eng::Object* killerTutImage = nullptr;
  eng::Object* foodItem = nullptr;
  eng::Object* wave = nullptr;
  std::vector<FallingBall*> waveBalls;  // under wave, in the order of waveChildPosX
  eng::Object* jelly = nullptr;
  // The jelly's parts: its eating burst, its vanishing burst and its highlight.
  eng::Object* jellyEat = nullptr;
  eng::Object* jellyVanish = nullptr;
  eng::Object* jellyHighlight = nullptr;
  eng::Object* colorBallObj = nullptr;  // spawn-line reference ball
  eng::Object* rainbowObj = nullptr;
  eng::Object* killerObj = nullptr;
  // Where balls hang while they fall (the spawner's own object when unset). The scene puts them on
  // an object of their own so that they draw under the main ball and the UI; it must sit where the
  // pooler sits, because a ball keeps its local placement when it moves here from the pool.
  eng::Object* ballParent = nullptr;
  std::vector<float> waveChildPosX;
  eng::ParticleSystem* mainBallPS = nullptr;  // the main ball's trail, recoloured with the disc

  // --- state
  eng::Color ballColor, ballColor2, primaryColor;
  eng::Vec2 screenBounds;
  int start_ = 1;  // "start": 1 until the end of the loop's first pass
  int spawnNum = 0;
  bool rainbowDropped = false;
  bool jellyHit = false;
  float switchPerc = 0;

  // --- number ranges (lower included, upper excluded) and speed ranges (both included)
  int nextSmallFBSizeMin = 1, nextSmallFBSizeMax = 4;
  int nextMediumFBSizeMin = 4, nextMediumFBSizeMax = 7;
  int nextBigFBSizeMin = 7, nextBigFBSizeMax = 10;
  int nextVBigFBSizeMin = 11, nextVBigFBSizeMax = 25;
  float nextLowFBSpeedMin = 0.3f, nextLowFBSpeedMax = 3;
  float nextMediumFBSpeedMin = 3, nextMediumFBSpeedMax = 6;
  float nextHighFBSpeedMin = 5, nextHighFBSpeedMax = 9;
  float nextVHighFBSpeedMin = 20, nextVHighFBSpeedMax = 25;
  float nextVVHighFBSpeedMin = 30, nextVVHighFBSpeedMax = 35;

  // --- construction
  eng::Object* createFBObject(int color);
  eng::Object* updateFBSize(eng::Object* newFB, int min, int max, int color);
  eng::Object* updateFBSpeed(eng::Object* newFB, float min, float max);
  void updateSize(int newNum, eng::Object* t, int color);
  void updateColorBallFeatures(int size, int color, int speed);
  void createColoredBall();
  void createColoredBallMedium();
  void createColoredBallFast();
  void createGreyBallFast();
  void createColoredBallVFastVLarge();
  void createColoredBallVVFastVLarge();
  void createGreyBallVFastVLarge();
  void createGreyBallVVFastVLarge();

  // --- special balls. A rainbow or killer ball comes from its template; once retired it waits,
  // hidden, for the next of its kind (a few of each at most; see createFromTemplate). The jelly
  // is one scene object.
  static constexpr size_t kKeptSpecials = 4;  // of each template
  void createRainbowSlow();  // the first-time specimen: from the centre at 1.4 units per second
  void rainbowTutorial();
  void disableRainbowTutorialPanel();
  void createRainbowFast();  // refused during the introduction and after one in this scene
  void createKillerSlow();   // the first-time specimen: from x = -1 at 1.5 units per second
  void killerTutorial();
  void disableKillerTutorialPanel();
  void createKillerFast();   // refused during the introduction
  void jellyTutorial();
  void createJellySlow();
  // Also ends the first run's flat speed 5 of the fast classes.
  void disableJellyTutorialPanel();
  // Refused during the introduction, while an eaten jelly is not yet hidden, and at a score below 1.
  void jellyActivate();
  // Fades an uneaten jelly out with its vanishing particles; an eaten one is left to the main ball.
  void jellyDeactivate();
  // Hides the jelly at once (after it is eaten, at game over, on continue).
  void jellyDeactivateNoEffect();
  // The jelly's fades. Only the latest of them and jellyDeactivateNoEffect acts: starting one ends
  // the one running, so a fade-in and a fade-out never fight over the alpha. A fade refused at game
  // over ends nothing.
  eng::Routine FadeInJelly();
  eng::Routine FadeOutJelly();
  // Starts one of the two in place of the fade running, unless refused (game over, no jelly).
  void startJellyFade(eng::Routine (FallingBallSpawner::*fadeFn)());
  // The scale-from pulse of highlights and the killer's aura: from 1.6 x 1.4 back to the part's own
  // scale in 0.2 s, linear, looping, after 0.3 s.
  static void pulse(eng::Object* part);

  // --- waves: 13 unnumbered balls from the stored x positions at 3 units per second for 5 s of
  // game time, while every other falling ball retires.
  void createWave();
  void disableWave();

  // --- colour switching. Nothing in the game raises switchPerc or calls these two; they stay
  // available to the scene's controls and animations.
  void createSwitchColor();
  eng::Routine incrSwitch();  // only logs the progress once per game second until it reaches 100
  void switchMainBallColor();  // the colour disc and the trail swap to the run's other colour

  // --- the first-run lesson (each refused once tutorialDone is set)
  void createTutorialBall();         // a pulsing coloured 9 near the centre
  void createTutorialBallRotten();   // a pulsing grey 9 on the right
  void createTutorialBallTogether(); // a coloured 8 without highlight on the left

  // --- the loop
  eng::Routine spawn(float rate, int size, int color, int speed);
  bool spawnPass(GameManager& gm, float& rate, int& size, int& color, int& speed);
  bool paceSpawn(GameManager& gm, float& rate);
  void pause();
  void unpause();
  // The end of the first-run lesson: ordinary play from here on.
  void setTutorialDone();

  // --- the loop's tables, from the score s, the main ball's value v and the pass's draws.
  // A score of exactly 200, 600 or 1000 joins the band below it in every table, as the size and
  // speed table already has 600 and 1000 ending their bands; no score falls between bands.
  struct BandEvent {
    std::string_view op;   // operation asked for
    std::string_view log;  // line written before it (empty: none); N follows it
    // The member the operation runs: called directly, as looking the name up through the
    // reflected operations builds every operation's function on the heap.
    void (FallingBallSpawner::*run)() = nullptr;
  };
  // Band of the event and colour tables: 0 up to 200, 1 up to 600, 2 up to 1000, 3 above.
  static int eventBand(int s);
  // The band's log line ("200 Score = " ...), without the score and N.
  static const char* bandLine(int s);
  // At most one of each operation a draw can ask for: killer, rainbow, jelly and six extras.
  static constexpr size_t kMaxBandEvents = 9;
  // Held by value: the spawn loop asks for these on every pass, so no list on the heap.
  struct BandEventList {
    std::array<BandEvent, kMaxBandEvents> items{};
    size_t count = 0;
    void push_back(const BandEvent& e) { items[count++] = e; }
    const BandEvent* begin() const { return items.data(); }
    const BandEvent* end() const { return items.data() + count; }
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
  };
  // The operations the draw N asks for, in the order they run.
  static BandEventList bandEvents(int s, int N);
  // The regular ball is grey when its colour draw r is at most this.
  static int greyUpTo(int s, int v);
  // Line written when the regular ball is coloured (null: none); N follows it.
  static const char* colouredLine(int s, int v);
  static int sizeClassFor(int s, int c);
  static int speedClassFor(int s, int q);

  void start() override;
  void reflect(eng::Reflector& r) override;

 private:
  void askFor(const BandEvent& ev, std::vector<std::string>& events);
  eng::Object* holder();
  void makeHolderRoom();
  // A special or tutorial ball of a template under the ball holder, at a world position: a retired
  // one of that template brought back as it was made, else a new instance.
  eng::Object* createFromTemplate(const char* path, float x, float y);
  // Retired specials wait hidden for the next of their template, at most kKeptSpecials of each
  // (more falling at once are destroyed when retired), so that a special's appearance builds
  // nothing once its kind has fallen before and a long session holds a bounded few.
  struct KeptSpecial {
    const char* path = nullptr;
    eng::Ref<eng::Object> ball;
    bool auraShown = false, highlightShown = false;  // as the template made them
  };
  std::vector<KeptSpecial> keptSpecials_;
  eng::Object* reuseSpecial(const char* path);
  void keepSpecial(const char* path, eng::Object& ball);
  void createTutorial(const char* path, float x, int number, int color, bool pulsing);
  // The jelly's routines end a pause or the slow motion of the end-of-run burst by setting the game
  // speed to 1; never while the game is paused or the burst runs.
  void jellyGameSpeedToOne();
  float worldHeight(const eng::Object* marker) const;
  // By handle: leaving the run destroys the main ball a frame before the rest of the scene.
  eng::Ref<MainBallMovement> mbmRef_;
  eng::RoutineHandle jellyFade_;  // the jelly's fade; a newer one or the quiet hide ends it
};

}  // namespace game
