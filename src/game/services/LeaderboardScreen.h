#pragma once
// The game services' own leaderboard screen: an overlay over whatever scene is showing (the menu or
// the play screen), the object "leaderboardScreen". Two tabs, one per board (endless, 5 minutes);
// on each, the top ten, the rows around the local player when they rank below the top ten, and the
// friends' rows with the player's own among them, the player's row marked. Below, the player's own
// code (their player id, which is what adding a friend takes) and a field to add a friend by code.
// It says plainly when nobody is signed in, when a board is empty, and when a request failed.
//
// Input: while open it captures the keyboard (Input's capture), and its veil takes every click that
// misses the card, closing it, so nothing under it is pressed. Keys: Tab / Shift+Tab and Up / Down
// move the focus, Left / Right switch tabs, Enter activates the focused control, Escape (or the
// platform's back) closes. Over a running play screen it pauses the run first, as leaving the game
// for the platform's own screen does. Everything runs in real time, so it works at game speed 0.
//
// Every request goes through the platform; completions that arrive after the screen closed, or
// after a newer load of the same board, are dropped.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/Controls.h"
#include "engine/render/Image.h"
#include "engine/ui/InputField.h"
#include "engine/core/Object.h"
#include "engine/render/Text.h"
#include "services/Types.h"

namespace game {

class LeaderboardScreen : public eng::Component {
 public:
  static constexpr const char* kTypeName = "LeaderboardScreen";
  const char* typeName() const override { return kTypeName; }
  static constexpr const char* kObjectName = "leaderboardScreen";

  // Rows of the top section, of the window around the player, and room for every line in all.
  static constexpr int kTopRows = 10;
  static constexpr int kAroundRows = 5;
  static constexpr int kLines = 23;
  // Draw layers: over everything a scene draws (the debug shake button sits at 1000).
  static constexpr int kImageLayer = 2000;
  static constexpr int kTextLayer = 2001;

  // Opens the screen over the current scene, or returns the one already open. Null without a scene.
  static LeaderboardScreen* open();
  // The open screen, if any (one closing this frame does not count).
  static LeaderboardScreen* current();

  enum class Status { Idle, Loading, Ready, Failed };
  // What one tab knows of its board.
  struct Board {
    std::string id;  // the console id
    Status status = Status::Idle;
    std::vector<services::Score> top;
    std::vector<services::Score> around;
    std::vector<services::Score> friends;
    std::optional<services::Score> me;
    int pending = 0;
    bool failed = false;
    unsigned generation = 0;
  };
  // One line of the list as the screen shows it.
  struct Line {
    enum class Kind { Header, Entry, Note };
    Kind kind = Kind::Note;
    std::string text;  // header or note text, or the entry's name
    std::string rank, score;
    bool local = false;
  };

  // --- parts (set by the builder)
  eng::Object* card = nullptr;
  eng::Button* backdrop = nullptr;
  eng::Button* closeButton = nullptr;
  eng::Button* tabs[2] = {nullptr, nullptr};
  eng::Object* rows = nullptr;  // holds the kLines line objects lbRow0 ...
  std::vector<eng::Object*> lineRows;  // those line objects, top first
  eng::Text* status = nullptr;  // the plain message that stands in for the list
  eng::Button* retryButton = nullptr;
  eng::Object* footer = nullptr;
  eng::Text* codeText = nullptr;
  eng::InputField* friendCode = nullptr;
  eng::Button* addFriendButton = nullptr;
  eng::Text* friendStatus = nullptr;
  eng::Object* focusRing = nullptr;

  // --- operations
  void close();
  int tab() const { return tab_; }
  void selectTab(int index);
  // Loads both boards again (the retry button, a tab pressed again, a friend added).
  void reload();
  // Adds the friend whose code is in the field.
  void addFriendPressed();
  void addFriend(const std::string& code);
  const Board& board(int index) const { return boards_[index == 1 ? 1 : 0]; }
  // The lines the list shows for the selected tab (what the line objects hold).
  std::vector<Line> lines() const;
  // The text the player reads in place of the list, or empty when the list is shown.
  std::string statusText() const;
  // The control that has the keyboard focus: 0, 1 the tabs, then retry, code field, add, close.
  int focusIndex() const { return focus_; }

  void awake() override;
  void onEnable() override;
  void update() override;
  void onDisable() override;
  void reflect(eng::Reflector& r) override;

 private:
  void load(int index);
  void loadNames(const std::vector<std::string>& ids);
  void finishOne(int index, unsigned generation, bool ok);
  void refresh();
  void fillLine(eng::Object* row, const Line& line);
  std::string nameOf(const std::string& id) const;
  std::vector<eng::Selectable*> focusables() const;
  void moveFocus(int step);
  void setFocus(int index, bool fromKeyboard);
  void activateFocused();
  void showFriendStatus(const std::string& key);
  void placeFocusRing();

  Board boards_[2];
  int tab_ = 0;
  int focus_ = 0;
  bool focusVisible_ = false;
  bool signedIn_ = false;
  bool closing_ = false;
  bool dirty_ = true;
  std::map<std::string, std::string> names_;
  std::string friendStatusKey_;
  double friendStatusUntil_ = 0;
};

// Builds the screen's parts under `root` and returns its behaviour (the screen's own builder; open()
// uses it on a fresh object at the top of the current scene).
LeaderboardScreen* buildLeaderboardScreen(eng::Object& root);

}  // namespace game
