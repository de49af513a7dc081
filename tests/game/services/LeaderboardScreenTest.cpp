// The platform's leaderboard screen over the menu and the play screen: the tabs, the rows and the
// marked row of the player, what it says when there is nothing to show, adding a friend by code,
// closing, and the input it takes while open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/Controls.h"
#include "engine/ui/Input.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Localization.h"
#include "engine/render/TextFit.h"
#include "engine/ui/UISystem.h"
#include "game/screens/ScreensFixture.h"
#include "game/services/LeaderboardScreen.h"
#include "services/Platform.h"

namespace {

using game::LeaderboardScreen;
using Line = LeaderboardScreen::Line;
using services::Platform;

// Looks the key up in the locale selected at the time of the call, so after selectLocale() the
// expected texts change along with the screen's.
std::string tr(const std::string& key) { return eng::Localization::global().get("GTStringTable", key); }

// Runs the leaderboard screen over the real menu scene. The added UISystem lets tapCanvas() and
// the keys take the path of a player's input, with hit testing and capture, while click() presses
// a named object.
class Screen : public gametest::ScreensFixture {
 protected:
  void SetUp() override {
    ScreensFixture::SetUp();
    // The input state is shared by the whole process, so a key or a capture left by one test would
    // reach the next. It is cleared again in TearDown for the same reason.
    eng::Input::get().reset();
    engine->addSystem(&ui);
    enter("MainScene");
  }
  void TearDown() override {
    eng::Input::get().reset();
    ScreensFixture::TearDown();
  }
  // n rivals "r1".."rn" holding ranks 1..n with 10000, 9900, ...; playerAt(k) puts the player
  // between rival k-1 and rival k.
  void rivals(int n, const std::string& board = "endless") {
    // Steps of 100 leave room for the player's +50 halfway: playerAt(11) gives 9050, between r10
    // with 9100 and r11 with 9000, and r11 drops to rank 12.
    for (int k = 1; k <= n; ++k)
      provider->put(board, "r" + std::to_string(k), 10000 - 100 * (k - 1), "Rival" + std::to_string(k));
  }
  void playerAt(int rank, const std::string& board = "endless") {
    provider->put(board, provider->me.id, 10000 - 100 * (rank - 1) + 50);
  }
  // Writes to the provider's list directly, without a friend request. The name is copied now, and
  // looking up an id that has no name yet creates an empty one, so put() or a name must come
  // first.
  void befriend(const std::string& id) { provider->friendList.push_back({id, provider->names[id]}); }
  // Opens the screen and lets every request (and the ones they lead to) complete.
  LeaderboardScreen* open() {
    LeaderboardScreen* s = LeaderboardScreen::open();
    frames(4);
    return s;
  }
  void key(eng::Key k) {
    eng::Input::get().feedKey(k);
    frames(1);
  }
  // A press and a release at a canvas point (origin at the centre), through the UI system.
  void tapCanvas(float x, float y) {
    // Input positions start at a corner and canvas points at the centre, so half the reference
    // size is added. Press and release get a frame each, so that the UI system sees both.
    eng::Vec2 p{eng::kReferenceWidth / 2 + x, eng::kReferenceHeight / 2 + y};
    eng::Input::get().feedPress(p);
    frames(1);
    eng::Input::get().feedRelease();
    frames(1);
  }
  // The entries' ranks of the lines, with a '*' on the marked ones, and the section texts.
  static std::vector<std::string> summary(const std::vector<Line>& lines) {
    std::vector<std::string> out;
    for (const Line& l : lines)
      out.push_back(l.kind == Line::Kind::Entry ? l.rank + (l.local ? "*" : "") : "[" + l.text + "]");
    return out;
  }
  // Gives the closing a frame to finish, then checks the current pointer and the scene object
  // separately, since either could outlive the other.
  bool closedNow() {
    frames(1);
    return LeaderboardScreen::current() == nullptr && find(LeaderboardScreen::kObjectName) == nullptr;
  }

  eng::UISystem ui;  // removed with the engine in the fixture's TearDown
};

TEST_F(Screen, OpensOverTheMenuFromItsLeaderboardButtonWithBothBoardsAsTabs) {
  // The menu button asks the platform to show its leaderboard; this is the hook through which the
  // platform opens the screen.
  Platform::get().setScreenPresenter([] { LeaderboardScreen::open(); });
  rivals(3);
  rivals(2, "timed");
  click("leaderboardButton");
  frames(4);
  LeaderboardScreen* s = LeaderboardScreen::current();
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(shown("leaderboardScreen"));
  EXPECT_EQ(s->obj().parent(), engine->sceneRoot()) << "over the current scene";
  EXPECT_EQ(find("lbTabEndless")->findChild("label")->getComponent<eng::Text>()->text, "Endless");
  EXPECT_EQ(find("lbTabTimed")->findChild("label")->getComponent<eng::Text>()->text, "5 minutes");
  EXPECT_EQ(s->tab(), 0);
  // The player has no entry here, so a note stands where the \"Around you\" rows would be, and the
  // empty friends section also gets a text of its own.
  EXPECT_EQ(summary(s->lines()), (std::vector<std::string>{"[Top 10]", "1", "2", "3", "[" + tr("lb_no_entry") + "]",
                                                           "[Friends]", "[" + tr("lb_no_friends") + "]"}));
  // Row 0 is the section header, so the first entry is row 1.
  EXPECT_EQ(text("lbRow1"), "Rival1");
  EXPECT_EQ(text("lbCode"), provider->me.id) << "the player's own code is the id a friend adds";

  click("lbTabTimed");
  EXPECT_EQ(s->tab(), 1);
  EXPECT_EQ(summary(s->lines())[2], "2");
  // Six lines: two headers, two entries, the note that the player has no entry and the note that
  // there are no friends.
  EXPECT_EQ(summary(s->lines()).size(), 6u) << "the timed board's two rows";
}

// Where the player's row shows and that it alone is marked.
struct Placement {
  const char* name;
  int rivals;
  int playerRank;  // 0: no entry
  std::vector<std::string> expected;
};

// GoogleTest finds this by argument lookup and prints the case's name in a failure instead of the
// bytes of the struct.
void PrintTo(const Placement& p, std::ostream* os) { *os << p.name; }

class Rows : public Screen, public ::testing::WithParamInterface<Placement> {};

// Checks twice: the lines the screen computes, then the row objects that draw them, so a fault in
// either step shows up.
TEST_P(Rows, ThePlayersRowIsMarkedWhereverItFalls) {
  const Placement& c = GetParam();
  rivals(c.rivals);
  if (c.playerRank > 0) playerAt(c.playerRank);
  provider->names["r2"] = "Rival2";
  befriend("r2");
  LeaderboardScreen* s = open();
  std::vector<std::string> got = summary(s->lines());
  EXPECT_EQ(got, c.expected);
  // The line objects show the same, and only the player's carries the mark.
  const auto lines = s->lines();
  // The screen has a fixed set of kLines row objects. Those past the last line must be inactive,
  // or rows of a longer board would stay in view.
  for (size_t i = 0; i < LeaderboardScreen::kLines; ++i) {
    eng::Object* row = find("lbRow" + std::to_string(i));
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->activeInHierarchy(), i < lines.size()) << i;
    if (i >= lines.size()) continue;
    EXPECT_EQ(row->findChild("mark")->activeInHierarchy(), lines[i].local) << i;
    // Headers and notes have no rank, so the rank text is compared for entries alone.
    if (lines[i].kind == Line::Kind::Entry) {
      EXPECT_EQ(row->findChild("rank")->getComponent<eng::Text>()->text, lines[i].rank);
    }
  }
}

const std::string kTop = "[Top 10]", kAround = "[Around you]", kFriends = "[Friends]";

// Around the player come five ranks, two on each side, without repeating the top ten. Rank 20
// gives 18 to 22. Rank 11 would give 9 to 13, but 9 and 10 are already shown, so the section
// starts at 11 and runs to 15. With 25 rivals the player at 26 is last, which leaves 24 to 26. A
// player in the top ten gets no such section.
INSTANTIATE_TEST_SUITE_P(
    Screen, Rows,
    ::testing::Values(
        Placement{"InTheTop", 25, 3, {kTop, "1", "2", "3*", "4", "5", "6", "7", "8", "9", "10", kFriends, "2", "3*"}},
        Placement{"JustBelowTheTop", 25, 11, {kTop, "1",     "2",   "3",  "4",  "5",  "6",  "7",      "8", "9",
                                              "10", kAround, "11*", "12", "13", "14", "15", kFriends, "2", "11*"}},
        Placement{"FarDown", 25, 20, {kTop, "1",     "2",  "3",  "4",   "5",  "6",  "7",      "8", "9",
                                      "10", kAround, "18", "19", "20*", "21", "22", kFriends, "2", "20*"}},
        Placement{"Last",
                  25,
                  26,
                  {kTop, "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", kAround, "24", "25", "26*", kFriends, "2",
                   "26*"}},
        Placement{"NoScoreYet",
                  12,
                  0,
                  {kTop, "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "[You have no score on this board yet.]",
                   kFriends, "2"}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(Screen, FriendsAreListedInRankOrderAroundThePlayerAndThoseWithoutAScoreAfter) {
  // The player at 20 scores 8150, between r19 and r20, so r30 moves down and is expected at rank
  // 31.
  rivals(30);
  playerAt(20);
  // Added in the wrong order on purpose: the list must be sorted by rank, not by when a friend was
  // added.
  for (const char* id : {"r30", "r2"}) befriend(id);
  provider->friendList.push_back({"f-none", "Nobody"});  // a friend with no score on this board
  LeaderboardScreen* s = open();
  auto lines = s->lines();
  std::vector<std::string> friends;
  bool in = false;
  for (const Line& l : lines) {
    // Each header switches collecting on or off, so only the lines below \"Friends\" are kept.
    if (l.kind == Line::Kind::Header)
      in = l.text == "Friends";
    else if (in)
      friends.push_back(l.rank + " " + l.text);
  }
  // A friend without an entry has no rank to sort by and comes last, with a dash in place of the
  // rank.
  EXPECT_EQ(friends, (std::vector<std::string>{"2 Rival2", "20 Me (you)", "31 Rival30", "\u2013 Nobody"}));
}

TEST_F(Screen, SaysPlainlyWhenTheBoardIsEmpty) {
  LeaderboardScreen* s = open();
  EXPECT_EQ(s->statusText(), tr("lb_empty"));
  EXPECT_TRUE(shown("lbStatus"));
  EXPECT_EQ(text("lbStatus"), "No scores on this board yet. Play a game to be the first!");
  EXPECT_FALSE(shown("lbRows"));
  EXPECT_FALSE(shown("lbRetry")) << "nothing failed";
}

TEST_F(Screen, SaysPlainlyWhenNobodyIsSignedInAndFillsOnceSomebodyIs) {
  rivals(2);
  // Signed out before the screen opens, so it starts with no player and no boards to load.
  Platform::get().signOut();
  LeaderboardScreen* s = open();
  EXPECT_EQ(text("lbStatus"), "You are not signed in. Sign in to see the leaderboards and add friends.");
  EXPECT_FALSE(shown("lbFooter")) << "no code to show, no friend to add";
  EXPECT_TRUE(shown("lbTabEndless") && shown("lbTabTimed"));
  const int before = static_cast<int>(provider->queries.size());

  // Nothing tells the screen about this sign-in: it must notice by itself and start loading, which
  // the query count below confirms.
  Platform::get().authenticate(nullptr);  // as the client's sign-in a second later does
  frames(5);
  EXPECT_GT(static_cast<int>(provider->queries.size()), before) << "the boards load on sign-in";
  EXPECT_EQ(s->statusText(), "");
  EXPECT_EQ(summary(s->lines())[1], "1");
  EXPECT_TRUE(shown("lbFooter"));
}

TEST_F(Screen, SaysWhenARequestFailedAndTriesAgainOnRequest) {
  rivals(2);
  Platform::get().setOffline(true);
  LeaderboardScreen* s = open();
  EXPECT_EQ(s->board(0).status, LeaderboardScreen::Status::Failed);
  EXPECT_EQ(text("lbStatus"), tr("lb_failed"));
  EXPECT_TRUE(shown("lbRetry"));
  // The connection must be back before the retry is pressed, or the new request would fail like
  // the first.
  Platform::get().setOffline(false);
  click("lbRetry");
  frames(4);
  EXPECT_EQ(s->statusText(), "");
  EXPECT_FALSE(shown("lbRetry"));
  EXPECT_EQ(summary(s->lines())[1], "1");
}

TEST_F(Screen, NamesComeFromTheProfilesAndLongOnesShrinkToFit) {
  const std::string longName = "Marguerite-Antoinette Du";  // 24 characters
  // Two thousand million still fits a signed 32-bit score, whose limit is 2,147,483,647, and gives
  // the score column ten digits and three separators to fit.
  provider->put("endless", "r1", 2000000000, longName);
  provider->put("endless", "r2", 5, "");  // no profile name: a short form of the id
  // put() has stored an empty name; erasing it leaves the provider with no profile name for r2, so
  // the row falls back to the id, which is short enough to show whole.
  provider->names.erase("r2");
  open();
  eng::Object* row = find("lbRow1");
  auto* t = row->getComponent<eng::Text>();
  EXPECT_EQ(t->text, longName);
  // The text must have shrunk below 34, since a name that fitted at full size would leave the
  // shrinking untested.
  EXPECT_LT(t->fontSize, 34);
  EXPECT_LE(eng::TextFit::measure(t->text, t->fontSize, t->bold), row->rect.w);
  auto* score = row->findChild("score")->getComponent<eng::Text>();
  EXPECT_EQ(score->text, "2,000,000,000");
  EXPECT_LE(eng::TextFit::measure(score->text, score->fontSize, score->bold), row->findChild("score")->rect.w);
  EXPECT_EQ(text("lbRow2"), "r2");
}

// ------------------------------------------------------------------ closing

enum class CloseBy { Escape, CloseButton, OutsideTap };
// Serves as the parameter's printed form and as part of the test's name, so it must keep to
// letters, digits and underscores.
const char* nameOf(CloseBy c) {
  return c == CloseBy::Escape ? "Escape" : c == CloseBy::CloseButton ? "CloseButton" : "OutsideTap";
}
void PrintTo(CloseBy c, std::ostream* os) { *os << nameOf(c); }

class Closing : public Screen, public ::testing::WithParamInterface<CloseBy> {};

TEST_P(Closing, ClosesAndGivesTheInputBack) {
  rivals(3);
  open();
  // Makes sure the screen held the input at all; otherwise the check after closing would pass
  // without proving that it was given back.
  ASSERT_TRUE(eng::Input::get().captured());
  switch (GetParam()) {
    case CloseBy::Escape:
      key(eng::Key::Escape);
      break;
    case CloseBy::CloseButton:
      click("lbClose");
      break;
    case CloseBy::OutsideTap:
      tapCanvas(530, 0);
      break;  // right of the card, over the menu
  }
  EXPECT_TRUE(closedNow());
  EXPECT_FALSE(eng::Input::get().captured());
  EXPECT_FALSE(shown("settingsPanel")) << "nothing under it was pressed";
}

INSTANTIATE_TEST_SUITE_P(Screen, Closing, ::testing::Values(CloseBy::Escape, CloseBy::CloseButton, CloseBy::OutsideTap),
                         [](const auto& testInfo) { return std::string(nameOf(testInfo.param)); });

TEST_F(Screen, ATapOnTheCardNeitherClosesItNorReachesTheMenuBelow) {
  rivals(3);
  open();
  // The settings button lies under the card's lower part.
  eng::Vec2 at = find("settingsButton")->anchoredPosition();
  eng::Object* pair = find("settingsPanelMain");
  eng::Object* bar = find("bottomBar");
  // Each anchored position is relative to its parent, so the button's place on the canvas is the
  // sum of its own, its panel's and the bar's.
  tapCanvas(at.x + pair->anchoredPosition().x + bar->anchoredPosition().x,
            at.y + pair->anchoredPosition().y + bar->anchoredPosition().y);
  EXPECT_NE(LeaderboardScreen::current(), nullptr);
  // Had the tap gone through the card, the settings button would have opened this panel.
  EXPECT_FALSE(shown("settingsPanel"));
  // The tabs take a tap through the UI system.
  tapCanvas(222, 680);
  // The tab changes, which shows that taps do arrive, so the panel that stayed shut above was not
  // just a tap that got lost.
  EXPECT_EQ(LeaderboardScreen::current()->tab(), 1);
}

TEST_F(Screen, OpeningTwiceKeepsOneScreen) {
  LeaderboardScreen* a = LeaderboardScreen::open();
  LeaderboardScreen* b = LeaderboardScreen::open();
  EXPECT_EQ(a, b);
  frames(1);
  int screens = 0;
  // Counts the scene root's children because a search by name would find one screen and hide a
  // second.
  for (size_t i = 0; i < engine->sceneRoot()->childCount(); ++i)
    if (engine->sceneRoot()->child(i)->name() == LeaderboardScreen::kObjectName) ++screens;
  EXPECT_EQ(screens, 1);
}

// ------------------------------------------------------------------ the keyboard

TEST_F(Screen, TheKeyboardSwitchesTabsMovesTheFocusAndPresses) {
  rivals(3);
  LeaderboardScreen* s = open();
  // The focus order is 0 and 1 for the tabs, then retry, the code field at 3, the add button at 4
  // and the close button at 5. Hidden controls are passed over.
  EXPECT_EQ(s->focusIndex(), 0);
  key(eng::Key::Right);
  EXPECT_EQ(s->tab(), 1);
  EXPECT_EQ(s->focusIndex(), 1) << "the focus goes along with the tab";
  EXPECT_TRUE(shown("lbFocusRing"));
  key(eng::Key::Left);
  EXPECT_EQ(s->tab(), 0);
  key(eng::Key::Tab);  // to the timed tab
  // Tab only moves the focus, and Enter presses what is focused; the arrow keys above switch the
  // tab directly.
  key(eng::Key::Enter);
  EXPECT_EQ(s->tab(), 1);
  key(eng::Key::Tab);  // the retry button is hidden: straight to the code field
  auto* field = find("lbFriendCode")->getComponent<eng::InputField>();
  EXPECT_TRUE(field->focused()) << "the keyboard goes into the field";
  // Down must leave the field even while it takes typed text, or the keyboard could not reach the
  // buttons after it.
  key(eng::Key::Down);
  EXPECT_FALSE(field->focused());
  EXPECT_EQ(s->focusIndex(), 4);
  key(eng::Key::Tab);
  EXPECT_EQ(s->focusIndex(), 5);
  key(eng::Key::Tab);
  EXPECT_EQ(s->focusIndex(), 0) << "round again";
  // The order wraps backwards as well, from 0 to 5.
  key(eng::Key::BackTab);
  EXPECT_EQ(s->focusIndex(), 5);
  key(eng::Key::Enter);  // the close button
  EXPECT_TRUE(closedNow());
}

// ------------------------------------------------------------------ adding a friend

TEST_F(Screen, AFriendIsAddedByCodeThroughThePlatform) {
  rivals(3);
  // 9950 lies between r1 with 10000 and r2 with 9900.
  provider->put("endless", "friend-7", 9950, "Kim");  // rank 2
  LeaderboardScreen* s = open();
  click("lbFriendCode");
  eng::Input::get().feedText("friend-7");
  frames(1);
  key(eng::Key::Enter);
  // More frames than a plain open() gets, because the friends' rows are loaded again after the
  // friend request has been answered.
  frames(5);
  ASSERT_EQ(provider->friendList.size(), 1u);
  EXPECT_EQ(provider->friendList[0].id, "friend-7");
  EXPECT_EQ(text("lbFriendStatus"), "Friend added.");
  EXPECT_EQ(find("lbFriendCode")->getComponent<eng::InputField>()->text(), "");
  auto lines = s->lines();
  ASSERT_GE(lines.size(), 2u);
  // The player has no entry and Kim is the only friend, so the reloaded friends section ends with
  // this row.
  EXPECT_EQ(lines.back().text, "Kim") << "the friends' rows are loaded again";
  EXPECT_EQ(lines.back().rank, "2");
}

TEST_F(Screen, AFriendCodeIsCheckedBeforeAnythingIsAsked) {
  LeaderboardScreen* s = open();
  struct Case {
    std::string code, message;
  };
  const Case cases[] = {
      {"", tr("lb_friend_empty")}, {"   ", tr("lb_friend_empty")}, {provider->me.id, tr("lb_friend_self")}};
  for (const Case& c : cases) {
    // Called directly, because the field filters what is typed and would not let the blanks of the
    // second case through.
    s->addFriend(c.code);
    frames(1);
    EXPECT_EQ(text("lbFriendStatus"), c.message) << "'" << c.code << "'";
  }
  // None of the three codes, empty, blank or the player's own, may get as far as the provider.
  EXPECT_TRUE(provider->friendList.empty());
  // Typed codes keep to the letters, digits, '-' and '_' of player ids.
  click("lbFriendCode");
  // The two escaped bytes are one accented letter in UTF-8 and must be dropped together, as must
  // the space and the slash. The hyphen after them also ends the hex escape, which would otherwise
  // take in a following hex digit.
  eng::Input::get().feedText("a b/c\xC3\xA9-_9");
  frames(1);
  EXPECT_EQ(find("lbFriendCode")->getComponent<eng::InputField>()->text(), "abc-_9");
}

TEST_F(Screen, ARefusedFriendSaysSo) {
  rivals(2);
  LeaderboardScreen* s = open();
  // Cut off only after the boards have loaded, so that the friend request is the one that fails.
  Platform::get().setOffline(true);
  s->addFriend("nobody-known");
  frames(2);
  EXPECT_EQ(text("lbFriendStatus"), tr("lb_friend_failed"));
  EXPECT_TRUE(provider->friendList.empty());
  EXPECT_TRUE(find("lbAddFriend")->getComponent<eng::Button>()->interactable) << "ready for another try";
}

// ------------------------------------------------------------------ over the play screen

TEST_F(Screen, OverARunItPausesTheRunAndKeepsItsKeysFromThePlayScreen) {
  rivals(3);
  // Replaces the menu that SetUp entered; the screen then opens over a run in progress.
  enter("PlayScene");
  frames(2);
  ASSERT_FALSE(gm().paused);
  LeaderboardScreen* s = open();
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(gm().paused) << "the run waits while the player looks at the boards";
  // Escape closes the screen and does not also resume the run underneath.
  key(eng::Key::Escape);
  EXPECT_TRUE(closedNow());
  // Half a second, so that a resume started by the same Escape would have time to take effect and
  // be caught.
  frames(30);
  EXPECT_TRUE(gm().paused);
  EXPECT_FALSE(eng::Input::get().captured());
  // With the screen gone, Escape is the play screen's again.
  key(eng::Key::Escape);
  frames(30);
  EXPECT_FALSE(gm().paused);
}

// ------------------------------------------------------------------ languages

class Languages : public Screen, public ::testing::WithParamInterface<const char*> {};

TEST_P(Languages, EveryLabelIsInTheLanguageAndFitsItsPlace) {
  // Chosen before the screen opens, so its labels are built in this language.
  eng::Localization::global().selectLocale(GetParam());
  rivals(12);
  // Rank 12 lies below the top ten, so the headers for the player's surroundings and the friends
  // are both on screen to be measured.
  playerAt(12);
  provider->names["r2"] = "Rival2";
  befriend("r2");
  open();
  click("lbAddFriend");  // an empty code: the message shows
  frames(1);
  EXPECT_EQ(text("lbTitle"), tr("lb_title"));
  EXPECT_EQ(find("lbTabTimed")->findChild("label")->getComponent<eng::Text>()->text, tr("lb_tab_timed"));
  EXPECT_EQ(text("lbFriendStatus"), tr("lb_friend_empty"));
  // Every one-line label on the screen lies within its own rectangle.
  std::vector<eng::Object*> todo{find(LeaderboardScreen::kObjectName)};
  int checked = 0;
  // Walks the whole tree under the screen with a stack of its own, so a label added later is
  // checked without being named here.
  while (!todo.empty()) {
    eng::Object* o = todo.back();
    todo.pop_back();
    for (size_t i = 0; i < o->childCount(); ++i) todo.push_back(o->child(i));
    auto* t = o->getComponent<eng::Text>();
    // Only visible, non-empty texts with a TextFit are measured, since the others make no promise
    // to stay on one line within their rectangle.
    if (!t || !o->activeInHierarchy() || !o->getComponent<eng::TextFit>() || t->text.empty()) continue;
    EXPECT_LE(eng::TextFit::measure(t->text, t->fontSize, t->bold), o->rect.w) << o->name() << ": " << t->text;
    ++checked;
  }
  // Guards against an empty pass: if the walk found hardly any labels, the width checks above
  // would prove nothing.
  EXPECT_GT(checked, 30);
}

INSTANTIATE_TEST_SUITE_P(Screen, Languages, ::testing::Values("en", "de", "es", "fr"));

}  // namespace
