#pragma once
// The main menu's controller: shows the outcome of the last run, starts normal or timed play, opens
// and closes the help and settings panels with fades, opens the leaderboard screen, asks for a review
// on request, fills the local leaderboard panel, and gives every button a grow-on-hover feedback.
// Lives exactly as long as the menu scene; every link is set by the scene.
//
// Keyboard: the arrows (and Tab, Shift+Tab) move a visible focus through the controls of what is
// up (the open panel's, else the menu's), in their order; Enter presses the focused control (the
// first Enter only shows the focus); Escape closes the open panel. The focused control grows as
// under the pointer and a ring is drawn behind it; a press of the pointer hides the focus again.
// While something else holds the keyboard (the leaderboard screen, a text field) none of it acts.
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/Controls.h"
#include "engine/core/Object.h"
#include "engine/render/ParticleSystem.h"
#include "engine/time/Routine.h"
#include "engine/render/Text.h"

namespace game {

// The rows of the game's leaderboard as the game-services client has loaded them (up to 10), in
// three parallel arrays; `maxScores` rows are in use.
struct LeaderboardRows {
  int maxScores = 0;
  // Display names once profiles are loaded; an absent name is nobody, not even an unknown player.
  std::vector<std::optional<std::string>> displayScoresUserID;
  std::vector<std::string> displayScoresFormatted;  // score text as the platform formats it
  std::vector<int> displayScoresRank;
  std::string localUserName;
};

class MainSceneManager : public eng::Component {
 public:
  static constexpr const char* kTypeName = "MainSceneManager";
  const char* typeName() const override { return kTypeName; }

  // --- links
  eng::Button* settingsButton = nullptr;
  eng::Button* leaderboardButton = nullptr;
  eng::Button* infoButton = nullptr;
  eng::Button* rateButton = nullptr;
  eng::Object* playButton = nullptr;
  eng::Text* bestScoreText = nullptr;
  eng::Text* currScoreText = nullptr;
  eng::Object* bestScorePanel = nullptr;
  eng::Object* newHighScore = nullptr;  // the badge
  eng::Text* highScoreText = nullptr;
  eng::Object* timeUpPanel = nullptr;
  eng::Object* settingsPanel = nullptr;  // with a CanvasGroup
  eng::Object* helpPanel = nullptr;      // with a CanvasGroup
  // The header, then one row per entry; rows start hidden.
  eng::Object* leaderboardPanel = nullptr;
  struct LeaderboardRow {
    eng::Text* name = nullptr;  // the row's own label; showing the row shows the other two
    eng::Text* score = nullptr;
    eng::Text* rank = nullptr;
  };
  std::vector<LeaderboardRow> leaderboardRows;  // top first
  // The rows' text colour when they do not hold the local player (scene data).
  eng::Color rowColor = eng::Color(0, 0, 0, 1);
  eng::Object* settingsPanelMain = nullptr;
  eng::Object* ColorVoraxImage_large = nullptr;
  eng::Object* ColorVoraxImage_small = nullptr;
  eng::Object* PlayButtonSmall = nullptr;
  eng::ParticleSystem* idlePs = nullptr;
  // --- keyboard (scene data): the controls in focus order, and a ring for each to draw behind
  // the focused one (under the menu's controls, and on each panel's card under its controls)
  std::vector<eng::Selectable*> menuControls, settingsControls, helpControls;
  eng::Object* menuFocusRing = nullptr;
  eng::Object* settingsFocusRing = nullptr;
  eng::Object* helpFocusRing = nullptr;

  // --- controls
  void playButtonPressed();
  void timedPlayButtonPressed();
  void leaderboardPressed();
  void rateApp();
  void helpPanelPressed();
  void helpPanelClosePressed();
  void settingsPressed();
  void settingsClosePressed();

  // --- not called by the menu itself
  // Fills and shows the local leaderboard panel from the rows the game-services client has loaded.
  void displayLocalLeaderboard();
  void displayLocalLeaderboard(const LeaderboardRows& rows);
  void atTracking();

  // --- hover feedback: 1.2 x 1.2 on enter, 1 x 1 on exit, 0.1 s each
  void onPointerEnterPlayButton();
  void onPointerExitPlayButton();
  void onPointerEnterSettingsButton();
  void onPointerExitSettingsButton();
  void onPointerEnterLeaderboardButton();
  void onPointerExitLeaderboardButton();
  void onPointerEnterInfoButton();
  void onPointerExitInfoButton();
  void onPointerEnterRateButton();
  void onPointerExitRateButton();

  // --- routines. The fades move the panel's group opacity by (frame step / 0.5 s) per frame from
  // whatever it has, stop at the first value past 0.9 (in) or 0.1 (out, then the panel is hidden),
  // and never set it to exactly 0 or 1. One fade per panel: starting one ends the fade already
  // running on that panel, which carries on from the opacity it reached (closing a panel that is
  // still coming in fades it straight out).
  eng::Routine hpFadeIn();
  eng::Routine hpFadeOut();
  eng::Routine FadeIn();
  eng::Routine FadeOut();
  eng::Routine loadDelay(float n);  // n: game seconds
  eng::Routine LoadSceneContinue();

  // The focused control of what is up, or null (nothing focused yet, or the focus hidden).
  eng::Selectable* focused() const;
  void moveFocus(int step);
  void activateFocused();

  void start() override;
  void update() override;
  void reflect(eng::Reflector& r) override;

  static constexpr float kFadeSeconds = 0.5f;
  static constexpr float kHoverScale = 1.2f;
  static constexpr float kHoverSeconds = 0.1f;

 private:
  int modeBest() const;
  void startScene();
  static void hover(eng::Object* o, float scale);
  static eng::Object* objectOf(eng::Component* c) { return c ? c->object() : nullptr; }
  // The fade running on each panel; a new one replaces it (replaceRoutine).
  eng::RoutineHandle helpFade_;
  eng::RoutineHandle settingsFade_;
  // Which panel is up: set when it is opened, cleared when it is closed (a closing panel takes no
  // keys while it fades out).
  bool settingsOpen_ = false;
  bool helpOpen_ = false;
  enum class Layer { Menu, Settings, Help };
  Layer layer() const;
  const std::vector<eng::Selectable*>& controlsOf(Layer l) const;
  eng::Object* ringOf(Layer l) const;
  void setFocus(int index);
  void hideFocus();
  void placeRing();
  Layer focusLayer_ = Layer::Menu;
  int focus_ = -1;  // index into the layer's controls; -1: none
  bool focusShown_ = false;
};

}  // namespace game
