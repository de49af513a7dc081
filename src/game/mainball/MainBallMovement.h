#pragma once
// The player's ball: its value (kept only in the value label's text), size and tint, the first
// touch, the rules applied on contact with every kind of falling ball, the score with its pop-ups,
// praise and milestones, rainbow mode, and the end of a life.
//
// Object structure (built by buildMainBall): layout rect s x s, Image (body tint), CircleCollider2D,
// Rigidbody2D (dynamic), this, and the parts the builder links below.
#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/render/ParticleSystem.h"
#include "engine/platform/Platform.h"
#include "engine/render/Text.h"

namespace game {

class PlaySceneManager;
class GameManager;
class MonoSoundPlayer;
class FallingBallSpawner;

class MainBallMovement : public eng::Component {
 public:
  static constexpr const char* kTypeName = "MainBallMovement";
  const char* typeName() const override { return kTypeName; }

  // --- parts of its own ball (set by the builder)
  eng::Object* colorDisc = nullptr;    // Image, sized with the ball
  eng::Object* plate = nullptr;        // Image over the disc
  eng::Text* valueLabel = nullptr;     // the value lives only in its text
  eng::Object* rainbowRing = nullptr;  // shown in rainbow mode

  // --- links (set by the scene)
  eng::Object* jellyEat = nullptr;  // the jelly's eating burst (ParticleSystem) and sound
  PlaySceneManager* psm = nullptr;  // found at start among the ancestors
  MonoSoundPlayer* monoSoundPlayer = nullptr;
  eng::Text* scoreText = nullptr;
  eng::Text* popupText = nullptr;
  eng::Object* popupObj = nullptr;
  eng::Text* praiseText1 = nullptr;
  eng::Text* praiseText2 = nullptr;
  eng::Object* colorBallEffectObject = nullptr;   // absorb flash
  eng::Object* colorBallEffectObject2 = nullptr;  // first-touch hint
  eng::ParticleSystem* mainBallPS = nullptr;      // trail; its object's parent is the trail anchor
  eng::Object* rainbowPs = nullptr;               // object with a ParticleSystem
  eng::ParticleSystem* voraxParticles = nullptr;
  eng::ParticleSystem* gameOverParticles = nullptr;
  std::string explosion;                          // template path of the burst object
  std::string greyBallImage;                      // sprite names
  std::string ballDisappearingImage1, ballDisappearingImage2, ballDisappearingImage3, ballDisappearingImage4,
      ballDisappearingImage5;
  std::vector<std::string> possiblePlateFood;
  eng::Object* rainbowTut = nullptr;
  eng::Object* killerTut = nullptr;
  eng::Object* jellyTut = nullptr;

  // --- settings and state
  int score = 0;
  eng::Color colorWeak = eng::Color::from255(245, 245, 43, 255);
  eng::Color colorHealthy = eng::Color::from255(13, 171, 13, 255);
  eng::Color colorOverfed = eng::Color::from255(227, 21, 4, 255);
  eng::Color lerpedColor = eng::Color::from255(13, 171, 13, 255);
  bool mainBallTouched = false;
  bool dragging = false;
  int tmp = 0;
  eng::Ref<eng::Object> lastContactedBall;
  // Why the latest life ended, set by the fatal contact (the game-over panel says it); None while
  // the life goes on and after a continue.
  enum class LifeEnd { None, Overfed, Starved, Killer };
  LifeEnd lifeEnd = LifeEnd::None;
  eng::Object* rMusic = nullptr;
  eng::AudioSource* rAudio = nullptr;

  // --- value and size
  void updateSize(int newNum, eng::Object* t);
  void initUpdateSize();
  int getMainBallNum() const;

  // --- input
  eng::Routine mainBallEffectRoutine();  // the first-touch hint
  void mainBallEffect();

  // --- contacts
  void voraxHaptic(eng::HapticKind kind);

  // --- score, pop-ups and praise
  void updateScore(int n);
  eng::Routine popupPoints(std::string message, float delay, eng::Object* ball, eng::Object* popup);
  eng::Routine colorBallHitEffect();
  void divChangeActivate();
  void divSmallChangeActivate();
  std::string getLocalizedString(const std::string& key) const;
  std::string getRandomPraiseText() const;
  static const char* randomPraiseKey();  // the string table key of a praise word, at random
  eng::Routine delay(int u);
  eng::Routine popupPraise(int u);
  eng::Routine popupSmallPraise();

  // --- rainbow mode
  void instantiateRainbowMusic();
  eng::Routine rainbowdelay(float seconds);
  void rainbowStop();
  void fadeOutJelly();

  // --- end of a life and of a run
  void reportScoresLB();
  void instantiateCollisionEffect(eng::Object* o, const eng::Collision2D& contact);
  void gameOverActivate();
  void setBallAppear();
  void timedGameOver();
  void loadMainScene();
  void updateMaxScore();

  // The application is closing: a run in play, in its burst or in its countdown ends the way giving
  // up does (updateMaxScore: its score counts for the mode's best and is saved), without the menu.
  static void endRunOnQuit();
  // The application goes to the background, where it may be killed: the run's best so far is kept.
  static void keepBestOnFocusLoss();

  FallingBallSpawner* spawner() const;  // looked up among the ancestors each time

  // From the fatal contact's burst (instantiateCollisionEffect) until its last step
  // (setBallDisappear61): the game runs at a tenth of its speed and nothing else may change that.
  bool burstRunning() const { return burstRunning_; }

  // The number a falling ball counts for: its label, doubled for the tutorial balls.
  int ballNumber(eng::Object* ball) const;

  void start() override;
  void update() override;
  void onCollisionEnter(const eng::Collision2D& c) override;
  // Hiding the ball ends its routines mid-way (pause, focus loss, burst): what they showed (the
  // points pop-up, the absorb flash, the first-touch hint, the praise lines) goes with them, so the
  // ball shows its value again the moment it is back.
  void onDisable() override;
  void onDestroy() override;
  void reflect(eng::Reflector& r) override;

 private:
  // The contact rules, by the tag of the ball met.
  void jellyContact(eng::Object* o);
  // A grey, coloured or killer ball under the number rule; true when a coloured ball ended the life.
  bool numberContact(eng::Object* o, const eng::Collision2D& c, const std::string& t, GameManager& gm);
  void scoringContact(eng::Object* o, GameManager& gm);
  void rainbowContact(eng::Object* o, GameManager& gm);
  void waveContact(eng::Object* o);
  void runEndingSequence(eng::Object* o, const eng::Collision2D& contact);
  // The end-of-life burst: one routine, owned by a behaviour that stays shown (the ball hides
  // itself half-way through), running the steps of kBurstSteps at their game times after the
  // fatal contact. Every step but the first acts only while GameManager::pause holds: once
  // something has resumed the run, a late step must not hide or repaint the ball that is back in
  // play. Each step keeps its name for the log and for the runners' `call`.
  struct BurstStep {
    double at;          // game seconds after the contact
    const char* name;
    void (MainBallMovement::*act)();
    bool always;        // acts even when the run is no longer paused
    bool last;          // ends the burst, whether or not it acts
  };
  static const BurstStep kBurstSteps[10];
  eng::Routine burst(double contactTime);
  void runBurstStep(const BurstStep& step);
  eng::Component& burstOwner();
  void burstFadeContacted1();
  void burstPlate1();
  void burstPlate2();
  void burstContacted2();
  void burstPlate3();
  void burstContacted3();
  void burstPlate5();
  void burstContacted5();
  void burstHideBall();
  void burstEnd();

  eng::Ref<eng::Object> rMusicRef_;
  // loadMainScene stores the result and loads the menu once per play scene: the pause panel's home
  // button, giving up and the timer's end may all ask for it in the same frame.
  bool leavingScene_ = false;
  bool burstRunning_ = false;
  std::string plateBeforeBurst_;  // the plate's sprite when the latest burst began
};

}  // namespace game
