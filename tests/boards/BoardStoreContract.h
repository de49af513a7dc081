/*
 * Checks a BoardStore purely through its public calls: each test registers players, submits scores
 * or adds friendships at chosen moments, then reads windows back and compares ids, ranks, scores
 * and times. Players have to be put first, because a submit or a friendship with an unknown id is
 * refused. The fixture owns one store per test, and its helpers turn a failed call into a test
 * failure plus a default value, so expected refusals are tested by calling store() directly. The
 * order checked throughout is higher score first, then earlier time reached, then lower player id.
 */
#pragma once
// What every BoardStore backend must do alike, as one parameterised suite. A backend's test file
// includes this header (in exactly one .cpp of its test binary, since it defines the tests) and
// instantiates the suite with a factory of fresh, empty stores:
//
//   using boards::contract::BoardStoreContract;
//   INSTANTIATE_TEST_SUITE_P(Sqlite, BoardStoreContract,
//                            testing::Values(boards::contract::Backend{"sqlite", makeStore, cleanUp}),
//                            boards::contract::backendName);
//
// Times are passed explicitly (nowMs), so nothing here depends on the clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "boards/BoardStore.h"

namespace boards::contract {

// One backend under test, passed as the suite's parameter. It holds callables rather than a store,
// so each test can build its own and no state leaks from one test to the next.
struct Backend {
  std::string name;                                  // test-name suffix: letters, digits and '_'
  std::function<std::unique_ptr<BoardStore>()> make;  // a fresh, empty store; called once per test
  std::function<void()> cleanUp = {};                // after each test, once its store is gone
};

// GoogleTest puts this into the full test name, which is why the name is limited to letters,
// digits and '_'; two backends in one instantiation also need different names.
inline std::string backendName(const testing::TestParamInfo<Backend>& info) { return info.param.name; }
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Backend. Without it, failure messages would show the parameter as raw bytes.
inline void PrintTo(const Backend& b, std::ostream* os) { *os << b.name; }

// 2026-12-24 12:00:00 UTC, a Thursday in ISO week 52 of 2026.
constexpr int64_t kThu = 1'798'113'600'000;
constexpr int64_t kHour = 3'600'000;
constexpr int64_t kDay = 24 * kHour;

class BoardStoreContract : public testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may dereference
    // store_ without checking it. TearDown still runs in that case and copes with a null store_.
    store_ = GetParam().make();
    ASSERT_NE(store_, nullptr) << "the " << GetParam().name << " backend made no store";
  }
  void TearDown() override {
    // The store is destroyed before the hook runs, so that cleanUp can remove whatever the store
    // was using. An empty std::function tests as false, so a backend with nothing to clean up can
    // leave the hook out.
    store_.reset();
    if (GetParam().cleanUp) GetParam().cleanUp();
  }

  BoardStore& store() { return *store_; }

  // ASSERT needs a function returning void, and here it leaves just this helper: the test itself
  // carries on after a failed putPlayer. With no name given, "p" is stored as "name of p", which
  // the name checks rely on.
  void player(const std::string& id, const std::string& name = "") {
    ASSERT_TRUE(store_->putPlayer({id, name.empty() ? "name of " + id : name})) << store_->lastError();
  }
  // For submits that must succeed. Refusals are tested with store().submit, since an empty
  // optional counts as a failure here. EXPECT is used because ASSERT cannot be used in a function
  // that returns a value.
  SubmitResult submit(const std::string& id, int64_t score, int64_t nowMs, const std::string& board = "endless") {
    std::optional<SubmitResult> r = store_->submit(board, id, score, nowMs);
    EXPECT_TRUE(r.has_value()) << "submit(" << board << ", " << id << ", " << score << ") failed: "
                               << store_->lastError();
    return r.value_or(SubmitResult{});
  }
  Window window(WindowRequest r) {
    std::optional<Window> w = store_->window(r);
    EXPECT_TRUE(w.has_value()) << "window failed: " << store_->lastError();
    return w.value_or(Window{});
  }
  // With no arguments this asks for the first 100 all-time entries of "endless" without a viewer.
  // nowMs picks which day or week is meant; under Period::All it does not hide later scores, so
  // board() at kThu still shows an entry reached at kThu + 2.
  Window board(Period p = Period::All, int64_t nowMs = kThu, const std::string& viewer = "", int64_t from = 1,
               int count = 100, const std::string& key = "endless") {
    WindowRequest r;
    r.board = key;
    r.period = p;
    r.from = from;
    r.count = count;
    r.viewer = viewer;
    r.nowMs = nowMs;
    return window(r);
  }
  // Same request as board(), restricted to the viewer's friends and fixed to the "endless" board.
  Window friendsOf(const std::string& viewer, Period p = Period::All, int64_t nowMs = kThu, int64_t from = 1,
                   int count = 100) {
    WindowRequest r;
    r.board = "endless";
    r.period = p;
    r.from = from;
    r.count = count;
    r.friendsOnly = true;
    r.viewer = viewer;
    r.nowMs = nowMs;
    return window(r);
  }

  // Flattening entries to plain lists lets one EXPECT_EQ check length, content and order together,
  // and print both lists when they differ.
  static std::vector<std::string> ids(const std::vector<Entry>& es) {
    std::vector<std::string> out;
    for (const Entry& e : es) out.push_back(e.playerId);
    return out;
  }
  static std::vector<int64_t> ranks(const std::vector<Entry>& es) {
    std::vector<int64_t> out;
    for (const Entry& e : es) out.push_back(e.rank);
    return out;
  }
  static std::vector<std::string> ids(const std::vector<Player>& ps) {
    std::vector<std::string> out;
    for (const Player& p : ps) out.push_back(p.id);
    return out;
  }

  // Created in SetUp and released in TearDown, so it is valid for the whole test body.
  std::unique_ptr<BoardStore> store_;
};

TEST_P(BoardStoreContract, PutPlayerInsertsThenRenames) {
  // Ids and names are data, whatever characters they hold.
  const std::string odd = "o'brien\"; DROP TABLE players; --";
  // The quotes and the "--" in the id, and the non-ASCII letter in the name, must come back
  // unchanged; a backend that pasted them into a statement's text would break here.
  player(odd, "Zoë \"Z\" O'Brien");
  player("p1", "First");
  EXPECT_EQ(store().player(odd).value_or(Player{}).name, "Zoë \"Z\" O'Brien");
  ASSERT_TRUE(store().putPlayer({"p1", "Renamed"}));
  std::optional<Player> p1 = store().player("p1");
  ASSERT_TRUE(p1.has_value());
  EXPECT_EQ(p1->id, "p1");
  EXPECT_EQ(p1->name, "Renamed");
  EXPECT_FALSE(store().player("nobody").has_value());
  // The empty id is refused on writing and found by no lookup, so it can stand for "no viewer" in
  // window requests.
  EXPECT_FALSE(store().putPlayer({"", "No id"}));
  EXPECT_FALSE(store().player("").has_value());
}

TEST_P(BoardStoreContract, PlayersComeInTheOrderAskedEachOnceKnownOnly) {
  for (const char* id : {"a", "b", "c"}) player(id);
  // The first mention of an id fixes its place: "c" and "a" are taken, "ghost" and "" are skipped,
  // "b" follows, and the second "c" and "a" add nothing, which leaves c, a, b.
  EXPECT_EQ(ids(store().players({"c", "ghost", "a", "c", "", "b", "a"})), (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_TRUE(store().players({}).empty());
  std::vector<Player> one = store().players({"b"});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].name, "name of b");
}

TEST_P(BoardStoreContract, SubmitKeepsTheBestAndSaysWhetherItRose) {
  player("p");
  SubmitResult first = submit("p", 100, kThu);
  EXPECT_TRUE(first.improved);
  EXPECT_EQ(first.best, 100);
  EXPECT_EQ(first.rank, 1);

  // A lower score is still a successful submit: the result carries the standing best of 100, not
  // the 40 just sent.
  SubmitResult lower = submit("p", 40, kThu + 1);
  EXPECT_FALSE(lower.improved);
  EXPECT_EQ(lower.best, 100);

  SubmitResult higher = submit("p", 250, kThu + 2);
  EXPECT_TRUE(higher.improved);
  EXPECT_EQ(higher.best, 250);

  Window w = board();
  ASSERT_EQ(w.entries.size(), 1u);
  EXPECT_EQ(w.total, 1);
  EXPECT_EQ(w.entries[0].score, 250);
  // The time moves together with the best: the entry carries the moment of the 250, not that of
  // the first submit or of the rejected 40.
  EXPECT_EQ(w.entries[0].reachedAtMs, kThu + 2);
  EXPECT_EQ(w.entries[0].name, "name of p");
}

TEST_P(BoardStoreContract, AnEqualScoreKeepsTheTimeItWasFirstReached) {
  player("early");
  player("late");
  submit("early", 500, kThu);
  submit("late", 500, kThu + 10);
  // Reaching 500 again later must not cost "early" its place.
  SubmitResult again = submit("early", 500, kThu + 20);
  // Only a strictly higher score counts as an improvement. If an equal one rewrote the time to
  // kThu + 20, "late" with kThu + 10 would move ahead.
  EXPECT_FALSE(again.improved);
  EXPECT_EQ(again.rank, 1);
  Window w = board();
  EXPECT_EQ(ids(w.entries), (std::vector<std::string>{"early", "late"}));
  EXPECT_EQ(w.entries[0].reachedAtMs, kThu);
}

TEST_P(BoardStoreContract, TiesRankByTimeThenByPlayerId) {
  for (const char* id : {"a", "b", "c", "d", "e"}) player(id);
  submit("b", 100, kThu + 5);
  submit("a", 100, kThu + 5);  // same score, same moment: the lower id first
  submit("c", 100, kThu);      // same score, earlier
  submit("d", 200, kThu + 9);
  submit("e", -50, kThu);
  Window w = board();
  EXPECT_EQ(ids(w.entries), (std::vector<std::string>{"d", "c", "a", "b", "e"}));
  EXPECT_EQ(ranks(w.entries), (std::vector<int64_t>{1, 2, 3, 4, 5}));
  // Every way of asking for a rank agrees with the window.
  for (const Entry& e : w.entries) {
    // The rank in "me" and the rank returned by submit may be computed by other means than a
    // window's numbering, so both are held against it. Resubmitting the same score at kThu + 99
    // must change nothing: were the time overwritten, "c" would drop from rank 2 to 4, behind "a"
    // and "b".
    EXPECT_EQ(board(Period::All, kThu, e.playerId).me.value_or(Entry{}).rank, e.rank) << e.playerId;
    EXPECT_EQ(submit(e.playerId, e.score, kThu + 99).rank, e.rank) << e.playerId;
  }
}

TEST_P(BoardStoreContract, ScoresUseTheWholeSixtyFourBitRange) {
  for (const char* id : {"max", "min", "zero"}) player(id);
  // The extremes catch ordering tricks that overflow: neither -kMin nor kMax - kMin fits in an
  // int64_t. They also catch a best that starts at 0 instead of "none", which would swallow every
  // negative score.
  const int64_t kMax = std::numeric_limits<int64_t>::max();
  const int64_t kMin = std::numeric_limits<int64_t>::min();
  submit("min", kMin, kThu);
  submit("zero", 0, kThu);
  submit("max", kMax, kThu);
  Window w = board();
  EXPECT_EQ(ids(w.entries), (std::vector<std::string>{"max", "zero", "min"}));
  ASSERT_EQ(w.entries.size(), 3u);
  EXPECT_EQ(w.entries[0].score, kMax);
  EXPECT_EQ(w.entries[2].score, kMin);
  EXPECT_EQ(submit("min", kMin + 1, kThu + 1).best, kMin + 1);
}

TEST_P(BoardStoreContract, SubmitRefusesUnknownPlayersAndEmptyKeys) {
  player("p");
  EXPECT_FALSE(store().submit("endless", "ghost", 10, kThu).has_value());
  EXPECT_FALSE(store().submit("", "p", 10, kThu).has_value());
  EXPECT_FALSE(store().submit("endless", "", 10, kThu).has_value());
  // A refused submit must leave nothing behind, so the board is still empty after all three.
  EXPECT_EQ(board().total, 0);
  EXPECT_FALSE(store().window(WindowRequest{}).has_value()) << "an empty board key";
}

TEST_P(BoardStoreContract, BoardsAreSeparate) {
  player("p");
  player("q");
  submit("p", 10, kThu, "endless");
  submit("q", 99, kThu, "timed");
  EXPECT_EQ(ids(board(Period::All, kThu, "", 1, 100, "endless").entries), (std::vector<std::string>{"p"}));
  EXPECT_EQ(ids(board(Period::All, kThu, "", 1, 100, "timed").entries), (std::vector<std::string>{"q"}));
  // A board nobody has played on is not an error: the window succeeds with no entries, a total of
  // 0 and no "me", even for a known player. Only the empty key is refused.
  Window none = board(Period::All, kThu, "p", 1, 100, "nobody-plays-this");
  EXPECT_EQ(none.total, 0);
  EXPECT_TRUE(none.entries.empty());
  EXPECT_FALSE(none.me.has_value());
}

TEST_P(BoardStoreContract, WeekAndDayStartAfreshAtTheirUtcBoundaries) {
  player("p");
  player("q");
  const int64_t thuLast = kThu + 12 * kHour - 1;  // 2026-12-24 23:59:59.999
  const int64_t fri = kThu + 12 * kHour;          // 2026-12-25 00:00:00.000, same ISO week
  const int64_t mon = kThu + 4 * kDay;            // 2026-12-28, ISO week 53
  // One millisecond separates p's first two scores, yet they fall on different days of the same
  // week. So on Friday p's day best is 300 while the week best is still 500, and Monday starts
  // both afresh at 100.
  submit("p", 500, thuLast);
  submit("q", 50, thuLast);
  submit("p", 300, fri);
  submit("p", 100, mon);

  auto best = [&](Period period, int64_t at) {
    std::optional<Entry> me = board(period, at, "p").me;
    // -1 stands for "no entry", which no score submitted here can be confused with.
    return me ? me->score : -1;
  };
  EXPECT_EQ(best(Period::Day, thuLast), 500);
  EXPECT_EQ(best(Period::Day, fri), 300);
  EXPECT_EQ(best(Period::Day, mon), 100);
  EXPECT_EQ(best(Period::Week, fri), 500);
  EXPECT_EQ(best(Period::Week, mon), 100);
  EXPECT_EQ(best(Period::All, mon), 500);

  // q played only on Thursday: in that day and week, and all time, but not on Friday.
  EXPECT_EQ(board(Period::Day, thuLast).total, 2);
  EXPECT_EQ(board(Period::Day, fri).total, 1);
  EXPECT_EQ(board(Period::Week, fri).total, 2);
  EXPECT_EQ(board(Period::Week, mon).total, 1);
  EXPECT_FALSE(board(Period::Day, fri, "q").me.has_value());
  // A lower score in a new period is that period's best, and it is when that period's best was
  // reached that counts there.
  Window friday = board(Period::Day, fri);
  ASSERT_EQ(friday.entries.size(), 1u);
  EXPECT_EQ(friday.entries[0].reachedAtMs, fri);
  EXPECT_EQ(submit("q", 60, mon).rank, 2) << "the all-time rank";
}

TEST_P(BoardStoreContract, WindowsStartAtFromAndHoldCount) {
  // 25 players, p01 best ... p25 worst.
  for (int i = 1; i <= 25; ++i) {
    // The padding gives two-digit numbers throughout, to match the expected ids such as "p03".
    const std::string id = (i < 10 ? "p0" : "p") + std::to_string(i);
    player(id);
    submit(id, 10'000 - 10 * i, kThu + i);
  }
  // The viewer p20 lies outside the requested ranks 11 to 15, which shows that "me" does not
  // depend on the window. Its score is 10'000 - 10 * 20 = 9'800.
  Window mid = board(Period::All, kThu, "p20", 11, 5);
  EXPECT_EQ(mid.total, 25);
  EXPECT_EQ(ids(mid.entries), (std::vector<std::string>{"p11", "p12", "p13", "p14", "p15"}));
  EXPECT_EQ(ranks(mid.entries), (std::vector<int64_t>{11, 12, 13, 14, 15}));
  ASSERT_TRUE(mid.me.has_value());
  EXPECT_EQ(mid.me->playerId, "p20");
  EXPECT_EQ(mid.me->rank, 20);
  EXPECT_EQ(mid.me->score, 9'800);

  // The expected ranks for one from/count pair. A start below 1 moves up without shortening the
  // window: from 0 with count 2 gives ranks 1 and 2, not just rank 1.
  struct Case {
    int64_t from;
    int count;
    std::vector<int64_t> ranks;
  };
  const Case cases[] = {
      {1, 3, {1, 2, 3}},
      {24, 10, {24, 25}},  // runs off the end
      {25, 1, {25}},
      {26, 10, {}},  // past the end
      {1000, 10, {}},
      {0, 2, {1, 2}},   // below 1 counts as 1
      {-7, 1, {1}},
      {5, 0, {}},  // no entries asked for
      {5, -3, {}},
  };
  for (const Case& c : cases) {
    Window w = board(Period::All, kThu, "p03", c.from, c.count);
    EXPECT_EQ(ranks(w.entries), c.ranks) << "from " << c.from << " count " << c.count;
    // The total and the viewer's entry describe the board, not the slice, so they hold even when
    // the window is empty or lies past the end.
    EXPECT_EQ(w.total, 25) << "from " << c.from << " count " << c.count;
    EXPECT_EQ(w.me.value_or(Entry{}).rank, 3) << "from " << c.from << " count " << c.count;
  }
}

TEST_P(BoardStoreContract, MeIsTheViewersOwnEntryOrNothing) {
  player("v");
  player("other");
  submit("other", 70, kThu);
  EXPECT_FALSE(board(Period::All, kThu, "v").me.has_value()) << "no score yet";
  EXPECT_FALSE(board(Period::All, kThu, "").me.has_value()) << "no viewer";
  EXPECT_FALSE(board(Period::All, kThu, "ghost").me.has_value()) << "unknown viewer";
  submit("v", 20, kThu + 1);
  // A window of one entry leaves v, ranked second, outside it, so "me" has to be looked up
  // separately and still be complete, with name and time.
  Window w = board(Period::All, kThu, "v", 1, 1);
  ASSERT_TRUE(w.me.has_value());
  EXPECT_EQ(w.me->playerId, "v");
  EXPECT_EQ(w.me->name, "name of v");
  EXPECT_EQ(w.me->score, 20);
  EXPECT_EQ(w.me->rank, 2);
  EXPECT_EQ(w.me->reachedAtMs, kThu + 1);
  EXPECT_EQ(ids(w.entries), (std::vector<std::string>{"other"})) << "me comes on top of the window, not in it";
}

TEST_P(BoardStoreContract, FriendsOnlyHoldsTheViewersFriendsWithTheirWholeBoardRanks) {
  // Board: s1 900, f1 800, v 700, s2 600, f2 500, f3 (no score), fan 400 (follows v).
  for (const char* id : {"v", "f1", "f2", "f3", "s1", "s2", "fan"}) player(id);
  submit("s1", 900, kThu);
  submit("f1", 800, kThu);
  submit("v", 700, kThu);
  submit("s2", 600, kThu);
  submit("f2", 500, kThu);
  submit("fan", 400, kThu);
  // f3 is a friend without a score and so must not count towards the total, which is 2 and not 3.
  for (const char* f : {"f1", "f2", "f3"}) ASSERT_TRUE(store().addFriend("v", f));
  ASSERT_TRUE(store().addFriend("fan", "v"));  // one way: v does not follow fan

  Window w = friendsOf("v");
  EXPECT_EQ(ids(w.entries), (std::vector<std::string>{"f1", "f2"}));
  // Whole-board ranks run s1 1, f1 2, v 3, s2 4, f2 5, fan 6. The friends keep 2 and 5 instead of
  // being renumbered 1 and 2.
  EXPECT_EQ(ranks(w.entries), (std::vector<int64_t>{2, 5}));
  EXPECT_EQ(w.total, 2) << "friends with an entry in that period";
  ASSERT_TRUE(w.me.has_value());
  EXPECT_EQ(w.me->rank, 3) << "the viewer's rank on the whole board";
  ASSERT_EQ(w.entries.size(), 2u);
  EXPECT_EQ(w.entries[1].name, "name of f2");
  EXPECT_EQ(w.entries[1].score, 500);

  // from/count go through the friends' own ordering.
  Window second = friendsOf("v", Period::All, kThu, 2, 5);
  EXPECT_EQ(ids(second.entries), (std::vector<std::string>{"f2"}));
  EXPECT_EQ(ranks(second.entries), (std::vector<int64_t>{5}));
  EXPECT_EQ(second.total, 2);
  EXPECT_TRUE(friendsOf("v", Period::All, kThu, 3, 5).entries.empty());

  Window lonely = friendsOf("s1");
  EXPECT_EQ(lonely.total, 0);
  EXPECT_TRUE(lonely.entries.empty());
  // Having no friends empties the list but not "me": s1 still gets its own rank on the whole
  // board.
  EXPECT_EQ(lonely.me.value_or(Entry{}).rank, 1);
  EXPECT_EQ(friendsOf("").total, 0) << "no viewer, no friends";

  // Only the period asked for: a friend who played on the next day only is in that day's window.
  submit("f3", 1000, kThu + kDay);
  Window nextDay = friendsOf("v", Period::Day, kThu + kDay);
  EXPECT_EQ(ids(nextDay.entries), (std::vector<std::string>{"f3"}));
  // On the next day's board f3 stands alone, so its rank is 1. The viewer has no entry that day
  // and gets no "me", although v has one for Thursday.
  EXPECT_EQ(ranks(nextDay.entries), (std::vector<int64_t>{1}));
  EXPECT_EQ(nextDay.total, 1);
  EXPECT_FALSE(nextDay.me.has_value());
  EXPECT_EQ(ids(friendsOf("v", Period::Day, kThu).entries), (std::vector<std::string>{"f1", "f2"}));
}

TEST_P(BoardStoreContract, AFriendsRankIsTheSameAsOnTheWholeBoardThroughEveryTie) {
  // 60 players on few distinct scores and moments, so that friends share scores and times with
  // each other and with the players between them; every third one is a friend.
  player("v");
  for (int i = 0; i < 60; ++i) {
    // 37 and 60 share no factor, so the 60 values of i give each id from p100 to p159 once, in an
    // order unlike id order: p100, p137, p114 and so on. A backend that broke ties by insertion
    // order would fail.
    const std::string id = "p" + std::to_string(100 + (i * 37) % 60);
    player(id);
    // Five scores and four moments make 20 combinations that repeat every 20 steps, so exactly
    // three players tie on both and are split by id. One of each three has i divisible by 3 and is
    // a friend. For example i = 0, 20 and 40 give p100, p120 and p140, all with score 0 at kThu;
    // they take ranks 49 to 51, and the friend p100 has 49.
    submit(id, 10 * ((i * 7) % 5), kThu + (i * 11) % 4);
    if (i % 3 == 0) {
      ASSERT_TRUE(store().addFriend("v", id));
    }
  }
  Window whole = board();
  ASSERT_EQ(whole.total, 60);
  Window friends = friendsOf("v");
  ASSERT_EQ(friends.total, 20);
  ASSERT_EQ(friends.entries.size(), 20u);
  int64_t previousRank = 0;
  for (const Entry& f : friends.entries) {
    ASSERT_GE(f.rank, 1);
    ASSERT_LE(f.rank, 60);
    // Ranks start at 1 and indices at 0. The bounds asserted just above keep a wrong rank from
    // turning into an index beyond the 60 players.
    EXPECT_EQ(whole.entries[static_cast<size_t>(f.rank - 1)].playerId, f.playerId) << "rank " << f.rank;
    EXPECT_GT(f.rank, previousRank) << "friends in board order";
    previousRank = f.rank;
  }
  // A window that starts further down the friends' list ranks the same.
  Window tail = friendsOf("v", Period::All, kThu, 15, 10);
  // Starting at the 15th of 20 friends leaves six, fewer than the ten asked for. The first of them
  // is index 14 of the full list.
  ASSERT_EQ(tail.entries.size(), 6u);
  for (size_t i = 0; i < tail.entries.size(); ++i) {
    EXPECT_EQ(tail.entries[i].playerId, friends.entries[14 + i].playerId);
    EXPECT_EQ(tail.entries[i].rank, friends.entries[14 + i].rank);
  }
}

TEST_P(BoardStoreContract, FriendsAreOneWayInIdOrderAndOnlyBetweenKnownPlayers) {
  for (const char* id : {"me", "zed", "amy", "kim"}) player(id);
  EXPECT_TRUE(store().addFriend("me", "zed"));
  EXPECT_TRUE(store().addFriend("me", "amy"));
  EXPECT_TRUE(store().addFriend("me", "kim"));
  EXPECT_TRUE(store().addFriend("me", "amy")) << "twice is no error";
  EXPECT_FALSE(store().addFriend("me", "ghost"));
  EXPECT_FALSE(store().addFriend("ghost", "me"));
  EXPECT_FALSE(store().addFriend("me", "me"));
  EXPECT_FALSE(store().addFriend("", "me"));

  std::optional<std::vector<Player>> mine = store().friends("me");
  ASSERT_TRUE(mine.has_value());
  // They were added as zed, amy, kim and come back by id; amy is listed once although she was
  // added twice.
  EXPECT_EQ(ids(*mine), (std::vector<std::string>{"amy", "kim", "zed"}));
  EXPECT_EQ((*mine)[0].name, "name of amy");
  // The fallback list is deliberately not empty, so a failed call cannot pass for an empty friends
  // list. The unknown player below must likewise give an empty list, not a failure.
  EXPECT_TRUE(store().friends("zed").value_or(std::vector<Player>{{"x", "x"}}).empty()) << "one way";
  EXPECT_TRUE(store().friends("ghost").value_or(std::vector<Player>{{"x", "x"}}).empty());

  EXPECT_TRUE(store().removeFriend("me", "kim"));
  EXPECT_TRUE(store().removeFriend("me", "kim")) << "removing a non-friend is no error";
  EXPECT_EQ(ids(store().friends("me").value_or(std::vector<Player>{})), (std::vector<std::string>{"amy", "zed"}));
}

TEST_P(BoardStoreContract, DeletingAPlayerRemovesTheirEntriesAndFriendships) {
  for (const char* id : {"gone", "stay", "pal"}) player(id);
  submit("gone", 900, kThu);
  submit("stay", 500, kThu);
  submit("gone", 10, kThu, "timed");
  ASSERT_TRUE(store().addFriend("gone", "pal"));
  ASSERT_TRUE(store().addFriend("pal", "gone"));
  // This friendship does not involve the deleted player and must survive, so deleting may not
  // simply clear pal's list.
  ASSERT_TRUE(store().addFriend("pal", "stay"));
  EXPECT_EQ(board(Period::All, kThu, "stay").me.value_or(Entry{}).rank, 2);

  ASSERT_TRUE(store().deletePlayer("gone"));
  EXPECT_FALSE(store().player("gone").has_value());
  // A score counts in all three periods, so the deletion has to reach each of them. With "gone"
  // removed, "stay" moves from rank 2 to rank 1, leaving no gap.
  for (Period p : {Period::All, Period::Week, Period::Day}) {
    Window w = board(p, kThu, "stay");
    EXPECT_EQ(ids(w.entries), (std::vector<std::string>{"stay"})) << periodName(p);
    EXPECT_EQ(w.me.value_or(Entry{}).rank, 1) << periodName(p);
  }
  EXPECT_EQ(board(Period::All, kThu, "", 1, 100, "timed").total, 0);
  EXPECT_EQ(ids(store().friends("pal").value_or(std::vector<Player>{})), (std::vector<std::string>{"stay"}));
  EXPECT_TRUE(store().deletePlayer("gone")) << "deleting twice is no error";
  // The id can be taken again and starts with nothing.
  player("gone");
  // Scores or friendships left behind under the old id would resurface here, now that a player
  // with that id exists again.
  EXPECT_FALSE(board(Period::All, kThu, "gone").me.has_value());
  EXPECT_TRUE(store().friends("gone").value_or(std::vector<Player>{{"x", "x"}}).empty());
}

TEST_P(BoardStoreContract, MetaKeepsNamedValues) {
  EXPECT_FALSE(store().meta("local_player").has_value());
  ASSERT_TRUE(store().setMeta("local_player", "abc-DEF_123"));
  ASSERT_TRUE(store().setMeta("quoted", "it's \"quoted\"; --"));
  ASSERT_TRUE(store().setMeta("empty", ""));
  EXPECT_EQ(store().meta("local_player").value_or(""), "abc-DEF_123");
  EXPECT_EQ(store().meta("quoted").value_or(""), "it's \"quoted\"; --");
  // The "absent" fallback tells a stored empty value from a missing one: an empty value is
  // allowed, an empty key is not.
  EXPECT_EQ(store().meta("empty").value_or("absent"), "");
  // Setting an existing key replaces its value.
  ASSERT_TRUE(store().setMeta("local_player", "second"));
  EXPECT_EQ(store().meta("local_player").value_or(""), "second");
  EXPECT_FALSE(store().setMeta("", "x"));
  EXPECT_FALSE(store().meta("").has_value());
}

}  // namespace boards::contract
