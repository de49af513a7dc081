/*
 * Shows two leaderboards on a card over the running scene, with tabs, a retry button and a field
 * for adding friends. open() builds the object tree, adds the component to it last and attaches it
 * to the scene; awake() then starts the requests if the player is signed in. Answers land in the
 * per-board state, finishOne() counts them down to a final status, and refresh() redraws
 * everything from statusText() and lines(). Callbacks carry a ref to the screen, and score
 * requests also a generation number, so late answers are dropped. update() handles keys, sign-in
 * changes and expiring messages.
 */
#include "game/services/LeaderboardScreen.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "boards/Catalog.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/core/Engine.h"
#include "engine/ui/Input.h"
#include "engine/ui/Localization.h"
#include "engine/core/Log.h"
#include "engine/render/TextFit.h"
#include "engine/time/Time.h"
#include "engine/time/Tween.h"
#include "game/core/GameManager.h"
#include "game/scenes/MainScene.h"
#include "game/screens/PlaySceneManager.h"
#include "services/Platform.h"

namespace game {

namespace {

using Line = LeaderboardScreen::Line;

// Layout, canvas units, relative to the card's centre.
constexpr float kCardW = 1000, kCardH = 1800;
constexpr float kTitleY = 800;
// The tabs are centred at -222 and 222 and 430 wide, so their inner edges at -7 and 7 leave a gap
// of 14.
constexpr float kTabsY = 680, kTabW = 430, kTabH = 104, kTabX = 222;
constexpr float kFirstLineY = 596, kLineStep = 48, kLineH = 46;
// The columns must not overlap: rank spans -450 to -370, name -362 to 108, score 140 to 440.
constexpr float kRankX = -410, kRankW = 80;
constexpr float kNameLeft = -362, kNameW = 470;
constexpr float kScoreRight = 440, kScoreW = 300;
// The mark behind the player's own line is 20 wider than the list, so it shows 10 past the columns
// on either side.
constexpr float kMarkW = 920;
constexpr float kListLeft = -450, kListW = 900;
constexpr float kFooterY = -500;
// Seconds (real time) a friend-request outcome stays on screen.
constexpr double kFriendStatusSeconds = 4.0;
// Real seconds of the fade in; the card takes clicks from the first frame.
constexpr float kFadeSeconds = 0.12f;

// Focus order of the controls.
enum Focus { kTabEndless = 0, kTabTimed = 1, kRetry = 2, kCode = 3, kAdd = 4, kClose = 5 };

const eng::Color kInk = ui::kInk;
const eng::Color kPale = eng::Color::from255(226, 218, 255);
const eng::Color kActive = eng::Color::from255(98, 78, 168);
const eng::Color kHeaderInk = eng::Color::from255(124, 104, 190);
const eng::Color kNoteInk = eng::Color::from255(112, 102, 142);
const eng::Color kMark = eng::Color::from255(150, 226, 255);
const eng::Color kRing = eng::Color::from255(64, 196, 255);
// Indexed by rank - 1, for ranks 1 to 3.
const eng::Color kMedals[3] = {eng::Color::from255(214, 150, 0), eng::Color::from255(128, 132, 156),
                               eng::Color::from255(184, 104, 48)};

std::string tr(const std::string& key) { return eng::Localization::global().get("GTStringTable", key); }

std::string trim(const std::string& s) {
  const char* ws = " \t\r\n";
  size_t a = s.find_first_not_of(ws);
  // Blank input has to leave here: substr with npos as its start would throw. addFriend() relies
  // on the empty result to spot a blank code.
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(ws);
  return s.substr(a, b - a + 1);
}

// Ids the player has no name for yet show as their first characters.
std::string shortId(const std::string& id) {
  // An id of 10 characters is shown whole; one of 11 becomes 8 characters and an ellipsis.
  return eng::InputField::length(id) <= 10 ? id : eng::InputField::clean(id, 8) + "\u2026";
}

// Lets the text shrink down to minSize, fits it once right away and hands it back so that calls
// can be nested.
eng::Text* fitted(eng::Text* t, float minSize) {
  auto* f = t->object()->addComponent<eng::TextFit>();
  f->minFontSize = minSize;
  f->fit();
  return t;
}

eng::Text* label(eng::Object& parent, const std::string& name, const std::string& key, float size, eng::Color color,
                 float w, float h, float x, float y, eng::TextAlign align = eng::TextAlign::Center, bool bold = true) {
  eng::Text* t = ui::addLabel(parent, name, key, size, color, w, h, x, y);
  t->align = align;
  t->bold = bold;
  return t;
}

// A pill-shaped button: the panel picture, tinted, with a label.
eng::Button* pill(eng::Object& parent, const std::string& name, const std::string& key, float w, float h, float x,
                  float y, eng::Color tint, eng::Color ink, float fontSize) {
  eng::Object* o = ui::addImage(parent, name, "panel", w, h, x, y);
  o->getComponent<eng::Image>()->color = tint;
  auto* b = o->addComponent<eng::Button>();
  // The label is 40 narrower and 10 lower than the pill, which keeps long translations off the
  // rounded ends. Its object must be called "label", as refresh() looks it up by that name to
  // recolour the tabs.
  fitted(label(*o, "label", key, fontSize, ink, w - 40, h - 10, 0, 0), 20);
  return b;
}

// A control grows a little under the pointer; real time, as the game may be frozen beneath.
void growOnHover(eng::Selectable* s, float scale) {
  // Makes a handler that scales to k. It captures a ref, not the object, because the handler may
  // run when the control is already gone. Leaving goes back to 1, so a control must have a resting
  // scale of 1.
  auto to = [o = s->object()](float k) {
    return [ref = o->ref(), k] {
      eng::TweenParams p;
      p.time = 0.1f;
      p.ignoreTimeScale = true;
      if (eng::Object* obj = ref.get()) eng::Tween::scaleTo(obj, {k, k}, p);
    };
  };
  s->onPointerEnter.push_back(to(scale));
  s->onPointerExit.push_back(to(1.0f));
}

// Everything of the screen over everything of the scene, pictures under texts.
void raise(eng::Object& o) {
  // Walks the whole subtree, hidden objects included. Whatever is added after this call keeps its
  // own layer, so it has to run once the tree is complete.
  for (auto& c : o.components()) {
    if (auto* img = dynamic_cast<eng::Image*>(c.get())) img->layer = LeaderboardScreen::kImageLayer;
    if (auto* t = dynamic_cast<eng::Text*>(c.get())) t->layer = LeaderboardScreen::kTextLayer;
  }
  for (const auto& child : o.children()) raise(*child);
}

eng::Text* textOf(eng::Object* o) { return o ? o->getComponent<eng::Text>() : nullptr; }

// Accepts a null text, and leaves an equal one untouched, so repeated refreshes write just what
// changed.
void setText(eng::Text* t, const std::string& s) {
  if (t && t->text != s) t->text = s;
}

// Fade in: real time, so it runs while the game is frozen.
class FadeInReal : public eng::Component {
 public:
  const char* typeName() const override { return "LeaderboardScreenFade"; }
  void update() override {
    auto* g = obj().getComponent<eng::CanvasGroup>();
    if (!g) return;
    // buildFrame() starts alpha at 0.25, so the remaining 0.75 takes 0.75 * 0.12 = 0.09 seconds.
    g->alpha = std::min(1.0f, g->alpha + eng::Time::unscaledDelta() / kFadeSeconds);
    // Switches itself off when done, so that no later frame writes alpha again.
    if (g->alpha >= 1.0f) setEnabled(false);
  }
};

}  // namespace

// ------------------------------------------------------------------ opening and closing

LeaderboardScreen* LeaderboardScreen::current() {
  // Looks at direct children of the scene root, which is where open() attaches the screen. One
  // that is closing, destroyed or inactive does not count, so a new screen can be opened in the
  // same frame as the old one closes.
  eng::Engine* e = eng::Engine::current();
  if (!e || !e->sceneRoot()) return nullptr;
  for (const auto& child : e->sceneRoot()->children()) {
    eng::Object* o = child.get();
    if (o->name() != kObjectName || o->isDestroyed() || !o->activeSelf()) continue;
    if (auto* s = o->getComponent<LeaderboardScreen>(); s && !s->closing_) return s;
  }
  return nullptr;
}

// At most one screen is open: a second call returns the first. The result is null when there is no
// engine or scene, or when the engine has shut down.
LeaderboardScreen* LeaderboardScreen::open() {
  if (LeaderboardScreen* s = current()) return s;
  eng::Engine* e = eng::Engine::current();
  if (!e || !e->sceneRoot() || e->isShutDown()) return nullptr;
  LeaderboardScreen* screen = nullptr;
  // Built detached and attached whole, so the behaviour wakes with every part in place.
  auto built = e->build(kObjectName, [&](eng::Object& root) { screen = buildLeaderboardScreen(root); });
  e->sceneRoot()->adopt(std::move(built));
  eng::Log::info("Leaderboard screen opened");
  return screen;
}

// Calling it twice does nothing more. closing_ is set first, so current() and update() treat the
// screen as gone from here on, whenever the object itself is removed.
void LeaderboardScreen::close() {
  if (closing_) return;
  closing_ = true;
  eng::Log::info("Leaderboard screen closed");
  obj().setActive(false);
  obj().destroy();
}

void LeaderboardScreen::awake() {
  const auto& all = boards::standardBoards();
  // Board i belongs to tab i, so the first two standard boards must come in the order of the tabs:
  // endless, then timed.
  for (int i = 0; i < 2 && i < static_cast<int>(all.size()); ++i) boards_[i].id = all[static_cast<size_t>(i)].consoleId;
  // Over a run in play: the run waits, as it does when the player leaves the game for the
  // platform's own screen.
  eng::Engine* e = eng::Engine::current();
  GameManager* gm = GameManager::Instance();
  // Pauses just when a run exists, is not paused yet and allows it. close() does not undo this;
  // the run stays paused after the screen has gone.
  if (PlaySceneManager* playScreen = e ? e->findFirst<PlaySceneManager>(true) : nullptr;
      playScreen && gm && !gm->paused && playScreen->canPause()) {
    eng::Log::info("Leaderboard screen: pausing the run");
    playScreen->pausePressed();
  }
  // Remembered so that update() can notice a sign-in or sign-out while the screen is open.
  signedIn_ = services::Platform::get().authenticated();
  if (signedIn_) reload();
  // Needed for the signed-out case, where reload() has not run and the card must still show its
  // message.
  refresh();
}

// Paired with the release in onDisable(). update() reads keys through keyPressedFor(this), on
// behalf of the component that captured the input.
void LeaderboardScreen::onEnable() { eng::Input::get().capture(this); }

void LeaderboardScreen::onDisable() { eng::Input::get().release(this); }

// ------------------------------------------------------------------ loading

void LeaderboardScreen::reload() {
  // Both boards are loaded, not just the visible one, so that switching tabs needs no new request.
  for (int i = 0; i < 2; ++i) load(i);
  // The friends without a score on a board come from the friends list, which may have changed
  // since sign-in.
  auto self = refAs<LeaderboardScreen>();
  services::Platform::get().refreshFriends([self](bool) {
    if (LeaderboardScreen* s = self.get()) s->refresh();
  });
  refresh();
}

// Starts a board over: its lists are emptied and two requests go out side by side, the top rows
// and the friends, with a third for the window around the player if their rank calls for it. It
// does not redraw; the callers do that.
void LeaderboardScreen::load(int index) {
  Board& b = boards_[index];
  // A new number disowns the answers still on their way from an earlier load of this board.
  ++b.generation;
  b.status = Status::Loading;
  b.top.clear();
  b.around.clear();
  b.friends.clear();
  b.me.reset();
  b.failed = false;
  // One for the top rows and one for the friends. The count must stand before the requests go out,
  // as the callbacks lower it.
  b.pending = 2;
  const unsigned gen = b.generation;
  auto self = refAs<LeaderboardScreen>();
  services::Platform& p = services::Platform::get();

  auto top = p.createQuery();
  top->spec.boardId = b.id;
  // The range is a first rank and a number of rows, not a first and a last rank.
  top->spec.range = {1, kTopRows};
  p.loadScores(top, [self, index, gen, top](bool ok) {
    LeaderboardScreen* s = self.get();
    // The screen may be gone, or the board loaded anew, by the time this runs. An old answer must
    // neither fill the new lists nor count towards the new pending.
    if (!s || s->boards_[index].generation != gen) return;
    Board& board = s->boards_[index];
    if (ok) {
      board.top = top->scores();
      board.me = top->localUserScore();
      std::vector<std::string> ids;
      for (const auto& e : board.top) ids.push_back(e.userID);
      s->loadNames(ids);
      // The third request is counted before finishOne() below takes off the top one. Pending goes
      // 2, 3, 2 here, then 1 and 0 as the friends and the window arrive; counted later, the board
      // could turn Ready with the window still loading.
      if (board.me && board.me->rank > kTopRows) {
        // The window around the player, below the top rows and never overlapping them.
        ++board.pending;
        auto around = services::Platform::get().createQuery();
        around->spec.boardId = board.id;
        // Centres the window on the player but starts it below the top rows at the earliest. Were
        // kTopRows 10 and kAroundRows 5, rank 40 would ask for 38 to 42, and rank 12 for 11 to 15,
        // not 10 to 14.
        around->spec.range = {std::max(kTopRows + 1, board.me->rank - kAroundRows / 2), kAroundRows};
        services::Platform::get().loadScores(around, [self, index, gen, around](bool ok2) {
          LeaderboardScreen* s2 = self.get();
          if (!s2 || s2->boards_[index].generation != gen) return;
          if (ok2) {
            s2->boards_[index].around = around->scores();
            std::vector<std::string> ids2;
            for (const auto& e : around->scores()) ids2.push_back(e.userID);
            s2->loadNames(ids2);
          }
          s2->finishOne(index, gen, ok2);
        });
      }
    }
    s->finishOne(index, gen, ok);
  });

  auto friends = p.createQuery();
  friends->spec.boardId = b.id;
  friends->spec.userScope = services::UserScope::FriendsOnly;
  // This may answer before or after the top rows; neither handler relies on the other's result.
  p.loadScores(friends, [self, index, gen, friends](bool ok) {
    LeaderboardScreen* s = self.get();
    if (!s || s->boards_[index].generation != gen) return;
    if (ok) {
      s->boards_[index].friends = friends->scores();
      std::vector<std::string> ids;
      for (const auto& e : friends->scores()) ids.push_back(e.userID);
      s->loadNames(ids);
    }
    s->finishOne(index, gen, ok);
  });
}

// Called once for each answered request of the current generation. The status leaves Loading with
// the last answer, so a board is shown whole and not list by list.
void LeaderboardScreen::finishOne(int index, unsigned generation, bool ok) {
  Board& b = boards_[index];
  if (b.generation != generation) return;
  // Sticks until the next load(): one failed request makes the board Failed even if the others
  // brought rows.
  if (!ok) b.failed = true;
  if (--b.pending <= 0) {
    b.pending = 0;
    b.status = b.failed ? Status::Failed : Status::Ready;
    if (b.failed) eng::Log::info("Leaderboard screen: a request for board " + b.id + " failed");
  }
  refresh();
}

// Fetches names missing from names_, a cache that both boards share and that reloads do not clear.
// Names arrive apart from the scores, so lines may first show short ids and change when the
// refresh here runs.
void LeaderboardScreen::loadNames(const std::vector<std::string>& ids) {
  const std::string& me = services::Platform::get().localUser().id;
  std::vector<std::string> want;
  // The player's own id is skipped because nameOf() takes that name from the local user; the
  // search in want drops ids listed twice.
  for (const std::string& id : ids)
    if (id != me && !names_.count(id) && std::find(want.begin(), want.end(), id) == want.end()) want.push_back(id);
  if (want.empty()) return;
  auto self = refAs<LeaderboardScreen>();
  services::Platform::get().loadProfiles(want, [self](std::vector<services::UserProfile> profiles) {
    LeaderboardScreen* s = self.get();
    if (!s) return;
    // An id that gets no profile stays out of the cache, so the next load asks for it again.
    for (const auto& p : profiles) s->names_[p.id] = p.userName;
    s->refresh();
  });
}

// Tries the local user, then fetched names, then the friends list, and falls back to a shortened
// id. Empty names are passed over at each stage, so the result is blank just for a blank id.
std::string LeaderboardScreen::nameOf(const std::string& id) const {
  const services::Platform& p = services::Platform::get();
  if (id == p.localUser().id && !p.localUser().userName.empty()) return p.localUser().userName;
  if (auto it = names_.find(id); it != names_.end() && !it->second.empty()) return it->second;
  for (const auto& f : p.friends())
    if (f.id == id && !f.userName.empty()) return f.userName;
  return shortId(id);
}

// ------------------------------------------------------------------ what is shown

std::string LeaderboardScreen::statusText() const {
  // The message shown in place of the list. An empty result means the list may be drawn, and
  // lines() and refresh() both rely on that. Being signed out comes before any board status.
  if (!signedIn_) return tr("lb_not_signed_in");
  const Board& b = board(tab_);
  switch (b.status) {
    case Status::Idle:
    case Status::Loading:
      return tr("lb_loading");
    case Status::Failed:
      return tr("lb_failed");
    case Status::Ready:
      break;
  }
  // A board without top rows counts as empty, so its friends section is not shown either.
  return b.top.empty() ? tr("lb_empty") : std::string();
}

// Turns the current tab's data into the lines to draw, from top to bottom, without touching any
// object; refresh() and reflect() both read it. The order is top rows, the player's surroundings
// or a note, then friends in whatever room is left.
std::vector<Line> LeaderboardScreen::lines() const {
  std::vector<Line> out;
  if (!statusText().empty()) return out;
  const services::Platform& p = services::Platform::get();
  const std::string& me = p.localUser().id;
  const Board& b = board(tab_);
  auto entry = [&](const services::Score& s) {
    Line l;
    l.kind = Line::Kind::Entry;
    l.rank = std::to_string(s.rank);
    // The platform's own formatting wins; without it the raw value is formatted in the platform's
    // language.
    l.score = s.formattedValue.empty() ? boards::formatScore(s.value, p.language()) : s.formattedValue;
    l.local = s.userID == me;
    l.text = nameOf(s.userID);
    if (l.local) l.text += " (" + tr("lb_you") + ")";
    return l;
  };
  auto header = [](const std::string& key) {
    Line l;
    l.kind = Line::Kind::Header;
    l.text = tr(key);
    return l;
  };
  auto note = [](const std::string& key) {
    Line l;
    l.kind = Line::Kind::Note;
    l.text = tr(key);
    return l;
  };

  out.push_back(header("lb_top"));
  for (const auto& s : b.top) out.push_back(entry(s));
  // A player within the top rows gets no section of their own, as they are listed above already.
  // One without an entry gets a note.
  if (b.me && b.me->rank > kTopRows && !b.around.empty()) {
    out.push_back(header("lb_around"));
    for (const auto& s : b.around) out.push_back(entry(s));
  } else if (!b.me) {
    out.push_back(note("lb_no_entry"));
  }

  out.push_back(header("lb_friends"));
  // The friends' entries with the player's own among them, in rank order; then the friends who
  // have no score on this board.
  std::vector<services::Score> ranked = b.friends;
  // The friends answer may hold the player too. That copy is taken out here and b.me is put in
  // further down, so the player appears once and does not count as a friend in anyFriend.
  ranked.erase(std::remove_if(ranked.begin(), ranked.end(), [&](const services::Score& s) { return s.userID == me; }),
               ranked.end());
  const bool anyFriend = !ranked.empty() || !p.friends().empty();
  if (!anyFriend) {
    out.push_back(note("lb_no_friends"));
    return out;
  }
  if (b.me) ranked.push_back(*b.me);
  // The player was appended last and the sort is stable, so on equal ranks friends come before the
  // player.
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& x, const auto& y) { return x.rank < y.rank; });
  std::vector<Line> friendRows;
  int localAt = -1;
  for (const auto& s : ranked) {
    if (s.userID == me) localAt = static_cast<int>(friendRows.size());
    friendRows.push_back(entry(s));
  }
  for (const auto& f : p.friends()) {
    // Friends already ranked above are skipped; the rest get dashes and follow in the order of the
    // friends list.
    bool listed = std::any_of(ranked.begin(), ranked.end(), [&](const auto& s) { return s.userID == f.id; });
    if (listed || f.id == me) continue;
    Line l;
    l.kind = Line::Kind::Entry;
    l.rank = "\u2013";
    l.score = "\u2013";
    l.text = f.userName.empty() ? shortId(f.id) : f.userName;
    friendRows.push_back(l);
  }
  // More friends than room: the stretch around the player.
  const int room = kLines - static_cast<int>(out.size());
  int first = 0;
  if (static_cast<int>(friendRows.size()) > room && room > 0) {
    // Centres the stretch on the player and clamps it to the ends. With 20 rows and room for 7, a
    // player at index 10 gives 7 to 13, at index 1 gives 0 to 6, and at index 18 gives 13 to 19.
    // The size check above keeps the upper bound positive, as clamp needs.
    first = localAt < 0 ? 0 : std::clamp(localAt - room / 2, 0, static_cast<int>(friendRows.size()) - room);
  }
  for (int i = first; i < static_cast<int>(friendRows.size()) && i - first < room; ++i)
    out.push_back(friendRows[static_cast<size_t>(i)]);
  return out;
}

// Rows are reused for different kinds of line from one refresh to the next, so position, size,
// style and visible children are all set anew each time.
void LeaderboardScreen::fillLine(eng::Object* row, const Line& line) {
  eng::Text* name = textOf(row);
  eng::Object* rank = row->findChild("rank");
  eng::Object* score = row->findChild("score");
  eng::Object* mark = row->findChild("mark");
  const bool entry = line.kind == Line::Kind::Entry;
  // The row object is the name label; for headers and notes it spans the whole list.
  const float left = entry ? kNameLeft : kListLeft;
  const float width = entry ? kNameW : kListW;
  const float x = left + width / 2;
  row->setAnchoredPosition({x, row->anchoredPosition().y});
  row->setRectSize(width, kLineH);
  // Children are placed relative to the row's centre, which moves with the kind of line, so x is
  // taken off. For an entry x is -362 + 235 = -127 and the rank goes to -283, which is -410 on the
  // card.
  rank->setAnchoredPosition({kRankX - x, 0});
  score->setAnchoredPosition({kScoreRight - kScoreW / 2 - x, 0});
  mark->setAnchoredPosition({-x, 0});
  rank->setActive(entry);
  score->setActive(entry);
  mark->setActive(entry && line.local);

  setText(name, line.text);
  name->align = line.kind == Line::Kind::Note ? eng::TextAlign::Center : eng::TextAlign::Left;
  name->bold = line.kind != Line::Kind::Note;
  name->color = line.kind == Line::Kind::Header ? kHeaderInk : line.kind == Line::Kind::Note ? kNoteInk : kInk;
  if (auto* fit = row->getComponent<eng::TextFit>()) {
    const float size = line.kind == Line::Kind::Header ? 32.0f : line.kind == Line::Kind::Note ? 30.0f : 34.0f;
    fit->setFontSize(size);
  }
  if (entry) {
    eng::Text* r = textOf(rank);
    setText(r, line.rank);
    // The dash of a friend without a score reads as 0 and so gets plain ink; the range check also
    // guards the index into kMedals.
    int n = std::atoi(line.rank.c_str());
    r->color = n >= 1 && n <= 3 ? kMedals[n - 1] : kInk;
    setText(textOf(score), line.score);
  }
}

void LeaderboardScreen::refresh() {
  // card stands for the whole set of parts: status, retryButton, rows, footer and friendStatus are
  // used below without a check, so they must be set whenever card is.
  if (!card) return;
  for (int i = 0; i < 2; ++i) {
    if (!tabs[i]) continue;
    const bool on = i == tab_;
    tabs[i]->obj().getComponent<eng::Image>()->color = on ? kActive : kPale;
    if (eng::Text* t = textOf(tabs[i]->obj().findChild("label"))) t->color = on ? eng::Color(1, 1, 1, 1) : kInk;
  }
  const std::string message = statusText();
  status->obj().setActive(!message.empty());
  setText(status, message);
  // When the button goes, the focus may still point at it; placeFocusRing() then hides the ring
  // until the focus moves.
  retryButton->obj().setActive(signedIn_ && board(tab_).status == Status::Failed);
  const std::vector<Line> ls = lines();
  rows->setActive(!ls.empty());
  for (int i = 0; i < kLines; ++i) {
    eng::Object* row = static_cast<size_t>(i) < lineRows.size() ? lineRows[static_cast<size_t>(i)] : nullptr;
    if (!row) continue;
    // Rows past the last line are switched off, or they would keep showing text from a longer
    // list.
    const bool used = i < static_cast<int>(ls.size());
    row->setActive(used);
    if (used) fillLine(row, ls[static_cast<size_t>(i)]);
  }
  footer->setActive(signedIn_);
  setText(codeText, services::Platform::get().localUser().id);
  const bool showStatus = !friendStatusKey_.empty() && eng::Time::realTime() < friendStatusUntil_;
  friendStatus->obj().setActive(showStatus);
  if (showStatus) setText(friendStatus, tr(friendStatusKey_));
  // Everything has just been redrawn, so a refresh that update() still owed is settled.
  dirty_ = false;
}

// ------------------------------------------------------------------ controls

void LeaderboardScreen::selectTab(int index) {
  // Anything but 1 means the first tab, so tab_ is a valid index into boards_ and tabs.
  index = index == 1 ? 1 : 0;
  if (index == tab_) {
    // The tab pressed again: a fresh look at the board.
    if (signedIn_ && board(index).status != Status::Loading) load(index);
  }
  tab_ = index;
  // A tab chosen by pointer or arrow takes the focus along, unless the keyboard is elsewhere.
  if (!focusVisible_ || focus_ == kTabEndless || focus_ == kTabTimed) focus_ = index;
  refresh();
}

void LeaderboardScreen::addFriendPressed() { addFriend(friendCode ? friendCode->text() : std::string()); }

// Serves the button, the field's submit and the reflected operation. A blank code and the player's
// own are turned down without asking the platform.
void LeaderboardScreen::addFriend(const std::string& raw) {
  const std::string code = trim(raw);
  if (code.empty()) return showFriendStatus("lb_friend_empty");
  if (code == services::Platform::get().localUser().id) return showFriendStatus("lb_friend_self");
  auto self = refAs<LeaderboardScreen>();
  eng::Log::info("Leaderboard screen: adding friend " + code);
  // Off while the request runs, so a second click does not send the code again; the callback turns
  // it back on for either outcome.
  if (addFriendButton) addFriendButton->interactable = false;
  services::Platform::get().addFriend(code, [self](bool ok) {
    LeaderboardScreen* s = self.get();
    if (!s) return;
    if (s->addFriendButton) s->addFriendButton->interactable = true;
    s->showFriendStatus(ok ? "lb_friend_added" : "lb_friend_failed");
    // On failure the typed code stays in the field to be corrected. On success the lists are
    // loaded again, as the new friend may have scores.
    if (ok) {
      if (s->friendCode) s->friendCode->setTextWithoutNotify("");
      s->reload();
    }
  });
}

// A new message replaces the old one and restarts the four seconds; update() clears it when they
// are over.
void LeaderboardScreen::showFriendStatus(const std::string& key) {
  friendStatusKey_ = key;
  friendStatusUntil_ = eng::Time::realTime() + kFriendStatusSeconds;
  refresh();
}

// The order must match enum Focus, because focus_ is an index into this list. Entries may be null
// or hidden, which the callers check.
std::vector<eng::Selectable*> LeaderboardScreen::focusables() const {
  return {tabs[0], tabs[1], retryButton, friendCode, addFriendButton, closeButton};
}

// Once the keyboard has been used, the ring stays visible for the life of the screen. The text
// field's own focus is kept in step: it gains it with kCode and loses it with any other index.
void LeaderboardScreen::setFocus(int index, bool fromKeyboard) {
  focus_ = index;
  focusVisible_ = focusVisible_ || fromKeyboard;
  if (friendCode) {
    if (index == kCode)
      friendCode->focus();
    else if (friendCode->focused())
      friendCode->blur();
  }
  placeFocusRing();
}

void LeaderboardScreen::moveFocus(int step) {
  auto all = focusables();
  const int n = static_cast<int>(all.size());
  // Skips controls that are missing, hidden or disabled, such as Retry when nothing failed. It
  // tries n steps, the last being the current control, and leaves the focus alone if none will do.
  for (int k = 1; k <= n; ++k) {
    // In C++ the remainder keeps the sign, hence the added n: from 0 with step -1, -1 % 6 is -1,
    // plus 6 is 5, the close button.
    int i = ((focus_ + step * k) % n + n) % n;
    if (all[static_cast<size_t>(i)] && all[static_cast<size_t>(i)]->isActiveAndEnabled()) {
      setFocus(i, true);
      return;
    }
  }
}

void LeaderboardScreen::activateFocused() {
  auto all = focusables();
  eng::Selectable* s =
      focus_ >= 0 && focus_ < static_cast<int>(all.size()) ? all[static_cast<size_t>(focus_)] : nullptr;
  // Goes through click(), so the keyboard runs the same handlers as the pointer.
  if (s && s->isActiveAndEnabled()) s->click();
}

// Runs at the end of each full update, so the ring follows focus changes and controls that appear
// or vanish.
void LeaderboardScreen::placeFocusRing() {
  if (!focusRing) return;
  auto all = focusables();
  eng::Selectable* s =
      focus_ >= 0 && focus_ < static_cast<int>(all.size()) ? all[static_cast<size_t>(focus_)] : nullptr;
  const bool show = focusVisible_ && s && s->isActiveAndEnabled();
  focusRing->setActive(show);
  if (!show) return;
  const eng::Object& o = s->obj();
  focusRing->setWorldPosition(o.worldPosition());
  // The ring stands out 11 on each side: the 112 wide close button gets one of 134.
  focusRing->setRectSize(o.rect.w + 22, o.rect.h + 22);
  focusRing->getComponent<eng::Image>()->sprite = focus_ == kClose ? "button_round" : "panel";
}

void LeaderboardScreen::update() {
  eng::Input& in = eng::Input::get();
  // Escape comes first and returns, so nothing below works on a closed screen.
  if (in.keyPressedFor(this, eng::Key::Escape)) {
    close();
    return;
  }
  const bool now = services::Platform::get().authenticated();
  if (now != signedIn_) {
    signedIn_ = now;
    // Signing in loads the boards from scratch. Signing out needs a redraw and no more, as
    // statusText() then hides the lists.
    if (signedIn_)
      reload();
    else
      dirty_ = true;
  }
  // A click in the field focuses it without going through setFocus(), so focus_ is brought in line
  // before the keys below use it.
  if (friendCode && friendCode->focused() && focus_ != kCode) focus_ = kCode;
  if (in.keyPressedFor(this, eng::Key::Tab) || in.keyPressedFor(this, eng::Key::Down)) moveFocus(1);
  if (in.keyPressedFor(this, eng::Key::BackTab) || in.keyPressedFor(this, eng::Key::Up)) moveFocus(-1);
  const bool typing = friendCode && friendCode->focused();
  // While the player types, Left and Right do not switch tabs.
  if (!typing && (in.keyPressedFor(this, eng::Key::Left) || in.keyPressedFor(this, eng::Key::Right))) {
    int to = in.keyPressedFor(this, eng::Key::Left) ? 0 : 1;
    // selectTab() on the current tab would reload the board, so an arrow towards the tab already
    // shown must not reach it.
    if (to != tab_) selectTab(to);
    if (focus_ == kTabEndless || focus_ == kTabTimed) setFocus(to, true);
  }
  // Enter in the code field is the field's own (it submits); anywhere else it presses the control.
  if (in.keyPressedFor(this, eng::Key::Enter) && focus_ != kCode) {
    focusVisible_ = true;
    activateFocused();
    // The control pressed may have been the close button.
    if (closing_) return;
  }
  if (friendCode) {
    if (auto* bg = friendCode->obj().getComponent<eng::Image>())
      bg->color = friendCode->focused() ? eng::Color(1, 1, 1, 1) : kPale;
  }
  if (!friendStatusKey_.empty() && eng::Time::realTime() >= friendStatusUntil_) {
    friendStatusKey_.clear();
    dirty_ = true;
  }
  if (dirty_) refresh();
  // Comes after the refresh, which may have shown or hidden the control that has the focus.
  placeFocusRing();
}

void LeaderboardScreen::reflect(eng::Reflector& r) {
  r.readonly("tab", [this] { return eng::Json(tab_); });
  r.readonly("signedIn", [this] { return eng::Json(signedIn_); });
  r.readonly("status", [this] { return eng::Json(statusText()); });
  r.readonly("focus", [this] { return eng::Json(focus_); });
  // Gives the same lines that refresh() draws, computed anew on each read.
  r.readonly("lines", [this] {
    eng::Json a = eng::Json::array();
    for (const Line& l : lines()) {
      const char* kind = l.kind == Line::Kind::Header ? "header" : l.kind == Line::Kind::Note ? "note" : "entry";
      a.push_back({{"kind", kind}, {"text", l.text}, {"rank", l.rank}, {"score", l.score}, {"local", l.local}});
    }
    return a;
  });
  r.op0("close", [this] { close(); });
  r.op("selectTab", [this](const eng::Args& a) {
    // Accepts "timed" or "1" for the second tab; anything else, or no argument, picks the first.
    selectTab(a.empty() ? 0 : (a[0] == "timed" || a[0] == "1") ? 1 : 0);
  });
  r.op0("reload", [this] { reload(); });
  r.op("addFriend", [this](const eng::Args& a) { addFriend(a.empty() ? std::string() : a[0]); });
}

// ------------------------------------------------------------------ the parts

namespace {

// The veil and the card with its focus ring. A click that misses the card closes the screen;
// nothing under the screen is reached.
struct ScreenFrame {
  eng::Button* backdrop;
  eng::Object* card;
  eng::Object* ring;
};

// What the builders below make, handed to the screen once it exists: it is added after the whole
// tree, so that its callbacks find every part in place.
struct ScreenParts {
  eng::Button* closeButton = nullptr;
  eng::Button* tabs[2] = {nullptr, nullptr};
  eng::Object* rows = nullptr;
  std::vector<eng::Object*> lineRows;
  eng::Text* status = nullptr;
  eng::Button* retryButton = nullptr;
  eng::Object* footer = nullptr;
  eng::Text* codeText = nullptr;
  eng::InputField* friendCode = nullptr;
  eng::Button* addFriendButton = nullptr;
  eng::Text* friendStatus = nullptr;
};

ScreenFrame buildFrame(eng::Object& root) {
  root.setRectSize(eng::kReferenceWidth, eng::kReferenceHeight);
  // A low but visible start for the fade; FadeInReal finds this group on the same object and
  // raises it to 1.
  root.addComponent<eng::CanvasGroup>()->alpha = 0.25f;
  root.addComponent<FadeInReal>();
  eng::Object* veil = ui::addImage(root, "lbBackdrop", "", eng::kReferenceWidth, eng::kReferenceHeight, 0, 0);
  veil->getComponent<eng::Image>()->color = eng::Color(0.05f, 0.03f, 0.14f, 0.82f);
  auto* backdrop = veil->addComponent<eng::Button>();

  eng::Object* card = ui::addCard(root, "lbCard", kCardW, kCardH, 0, 0);
  card->addComponent<eng::Button>();  // no handler: a click on the card is not a click outside
  eng::Object* ring = ui::addImage(*card, "lbFocusRing", "panel", 100, 100, 0, 0);
  ring->getComponent<eng::Image>()->color = kRing;
  // The ring lies over the control it marks and must let clicks through to it.
  ring->getComponent<eng::Image>()->raycastTarget = false;
  // Size and place here are provisional; placeFocusRing() sets both when the ring is first shown.
  ring->setActive(false);
  return {backdrop, card, ring};
}

// The title row (icon, title, close) and the two tabs.
void buildTitleAndTabs(eng::Object& card, ScreenParts& s) {
  ui::addImage(card, "lbIcon", "icon_leaderboard", 96, 96, -372, kTitleY);
  fitted(label(card, "lbTitle", "lb_title", 64, kInk, 600, 96, 0, kTitleY), 30);
  eng::Object* closeObj = ui::addImage(card, "lbClose", "button_round", 112, 112, 384, kTitleY);
  s.closeButton = closeObj->addComponent<eng::Button>();
  // The cross is a symbol and not a translated text, so the key is empty and the text is set
  // directly.
  label(*closeObj, "cross", "", 56, kInk, 112, 112, 0, 0)->text = "\u2715";
  // Coloured as if the first tab were chosen; refresh() recolours both from tab_.
  s.tabs[0] =
      pill(card, "lbTabEndless", "lb_tab_endless", kTabW, kTabH, -kTabX, kTabsY, kActive, eng::Color(1, 1, 1, 1), 44);
  s.tabs[1] = pill(card, "lbTabTimed", "lb_tab_timed", kTabW, kTabH, kTabX, kTabsY, kPale, kInk, 44);
}

// kLines lines; each line object is the name label, with its mark, rank and score.
void buildLines(eng::Object& card, ScreenParts& s) {
  s.rows = card.addChild("lbRows");
  for (int i = 0; i < LeaderboardScreen::kLines; ++i) {
    const float y = kFirstLineY - kLineStep * static_cast<float>(i);
    eng::Text* name = label(*s.rows, "lbRow" + std::to_string(i), "", 34, kInk, kNameW, kLineH,
                            kNameLeft + kNameW / 2, y, eng::TextAlign::Left, false);
    fitted(name, 16);
    eng::Object* row = name->object();
    // fillLine() finds "mark", "rank" and "score" by these names and uses them unchecked, so the
    // names must stay the same in both places. It also moves them, which is why they start at 0.
    eng::Object* mark = ui::addImage(*row, "mark", "", kMarkW, kLineH, 0, 0);
    mark->getComponent<eng::Image>()->color = kMark;
    mark->getComponent<eng::Image>()->raycastTarget = false;
    fitted(label(*row, "rank", "", 34, kInk, kRankW, kLineH, 0, 0), 18);
    fitted(label(*row, "score", "", 34, kInk, kScoreW, kLineH, 0, 0, eng::TextAlign::Right), 18);
    // Hidden until refresh() has a line for it.
    row->setActive(false);
    s.lineRows.push_back(row);
  }
  // The message spans 460 to -60 and the retry button below it -65 to -175, so the two can show
  // together in the area the lines leave free.
  s.status = label(card, "lbStatus", "", 44, kNoteInk, 820, 520, 0, 200);
  s.retryButton = pill(card, "lbRetry", "lb_retry", 420, 110, 0, -120, kActive, eng::Color(1, 1, 1, 1), 42);
}

// The player's own code and the field that adds a friend by theirs.
void buildFooter(eng::Object& card, ScreenParts& s) {
  eng::Object* footer = card.addChild("lbFooter");
  s.footer = footer;
  // Everything in the footer is placed relative to this point: the friend field at -180 is at -680
  // on the card.
  footer->setAnchoredPosition({0, kFooterY});
  eng::Object* rule = ui::addImage(*footer, "rule", "", kListW, 4, 0, 0);
  rule->getComponent<eng::Image>()->color = eng::Color(kInk.r, kInk.g, kInk.b, 0.15f);
  label(*footer, "lbYourCode", "lb_your_code", 32, kNoteInk, kListW, 50, 0, -40);
  s.codeText = fitted(label(*footer, "lbCode", "", 40, kInk, kListW, 56, 0, -88), 16);

  // The field spans -450 to 160 and the add button 185 to 455, which leaves 25 between them.
  eng::Object* field = ui::addImage(*footer, "lbFriendCode", "panel", 610, 104, -145, -180);
  field->getComponent<eng::Image>()->color = kPale;
  auto* input = field->addComponent<eng::InputField>();
  input->maxLength = 64;
  input->minFontSize = 18;
  // Codes are player ids: letters, digits, '-' and '_'.
  input->accept = [](char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
  };
  input->label = label(*field, "text", "", 38, kInk, 560, 90, 0, 0, eng::TextAlign::Left);
  input->placeholder = fitted(
      label(*field, "placeholder", "lb_friend_code", 36, kNoteInk, 560, 90, 0, 0, eng::TextAlign::Left, false), 18);
  s.friendCode = input;
  s.addFriendButton =
      pill(*footer, "lbAddFriend", "lb_add_friend", 270, 104, 320, -180, kActive, eng::Color(1, 1, 1, 1), 38);
  s.friendStatus = fitted(
      label(*footer, "lbFriendStatus", "", 32, kNoteInk, kListW, 50, 0, -262, eng::TextAlign::Center, false), 16);
}

// Uses the screen's part pointers unchecked, so it must run after all of them have been assigned.
void bindControls(LeaderboardScreen& s) {
  for (eng::Selectable* b : {static_cast<eng::Selectable*>(s.tabs[0]), static_cast<eng::Selectable*>(s.tabs[1]),
                             static_cast<eng::Selectable*>(s.retryButton), static_cast<eng::Selectable*>(s.addFriendButton)})
    growOnHover(b, 1.05f);
  growOnHover(s.closeButton, 1.15f);

  auto ref = s.refAs<LeaderboardScreen>();
  // Wraps a plain function, which the lambdas below convert to as they capture nothing. The ref is
  // looked up at the time of the click, so a click on a screen already gone does nothing.
  auto call = [ref](void (*fn)(LeaderboardScreen&)) {
    return [ref, fn] {
      if (LeaderboardScreen* p = ref.get()) fn(*p);
    };
  };
  s.backdrop->onClick.push_back(call([](LeaderboardScreen& p) { p.close(); }));
  s.closeButton->onClick.push_back(call([](LeaderboardScreen& p) { p.close(); }));
  s.tabs[0]->onClick.push_back(call([](LeaderboardScreen& p) { p.selectTab(0); }));
  s.tabs[1]->onClick.push_back(call([](LeaderboardScreen& p) { p.selectTab(1); }));
  s.retryButton->onClick.push_back(call([](LeaderboardScreen& p) { p.reload(); }));
  s.addFriendButton->onClick.push_back(call([](LeaderboardScreen& p) { p.addFriendPressed(); }));
  s.friendCode->onSubmit.push_back([ref](const std::string& text) {
    if (LeaderboardScreen* p = ref.get()) p->addFriend(text);
  });
}

}  // namespace

// Fills root and returns the component on it. root should not be part of the live scene yet:
// awake() expects the parts assigned below, and open() attaches the tree after this returns.
LeaderboardScreen* buildLeaderboardScreen(eng::Object& root) {
  const ScreenFrame frame = buildFrame(root);
  ScreenParts parts;
  buildTitleAndTabs(*frame.card, parts);
  buildLines(*frame.card, parts);
  buildFooter(*frame.card, parts);
  // Has to follow the three builders, so that their images and texts all get the screen's layers.
  raise(root);

  auto* s = root.addComponent<LeaderboardScreen>();
  s->card = frame.card;
  s->backdrop = frame.backdrop;
  s->focusRing = frame.ring;
  s->closeButton = parts.closeButton;
  s->tabs[0] = parts.tabs[0];
  s->tabs[1] = parts.tabs[1];
  s->rows = parts.rows;
  s->lineRows = parts.lineRows;
  s->status = parts.status;
  s->retryButton = parts.retryButton;
  s->footer = parts.footer;
  s->codeText = parts.codeText;
  s->friendCode = parts.friendCode;
  s->addFriendButton = parts.addFriendButton;
  s->friendStatus = parts.friendStatus;
  bindControls(*s);
  return s;
}

}  // namespace game
