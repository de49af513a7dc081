/*
 * Board ids are looked up in the catalogue and scores are stored under the board's key, so an id
 * the catalogue lacks makes a query or report fail. A reported score is recorded as it came and
 * then merged by put, which keeps one entry per player. Queries read the entries back through
 * ranked, then filter them by friendship and cut out the range asked for. The fields are public so
 * that a test can set up answers beforehand and inspect the calls afterwards.
 */
#pragma once
// A game-services provider for the game's tests: answers at once (the platform still defers every
// completion to its pump), keeps the boards in memory, and counts what reached it.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "boards/Catalog.h"
#include "services/Platform.h"

namespace gametest {

class FakeProvider : public services::Provider {
 public:
  struct Report {
    std::string board;  // key of the board
    int64_t value;
  };
  services::UserProfile me{"local-player-id", "Me"};
  // Decides only the success flag; the profile is handed over even when sign-in fails.
  bool signInOk = true;
  int authenticateCalls = 0;
  std::vector<Report> reports;
  // Entries per board key, in any order: rank is their place by value (ties by insertion).
  std::map<std::string, std::vector<services::Score>> boards;
  std::vector<services::UserProfile> friendList;
  // Display names by player id, filled by put or directly by a test, and read when adding friends
  // and loading profiles.
  std::map<std::string, std::string> names;
  std::vector<services::QuerySpec> queries;

  std::string name() const override { return "fake"; }
  void authenticate(std::function<void(bool, services::UserProfile)> done) override {
    ++authenticateCalls;
    done(signInOk, me);
  }
  void signOut() override {}
  void loadFriends(std::function<void(bool, std::vector<services::UserProfile>)> done) override {
    done(true, friendList);
  }
  void addFriend(const std::string& id, std::function<void(bool)> done) override {
    // A player without a known name is listed under the id.
    friendList.push_back({id, names.count(id) ? names[id] : id});
    done(true);
  }
  void removeFriend(const std::string&, std::function<void(bool)> done) override { done(false); }
  void loadScores(const services::QuerySpec& spec, std::function<void(bool, services::QueryResult)> done) override {
    // Recorded before the board is looked up, so queries for unknown boards are kept too.
    queries.push_back(spec);
    const boards::BoardInfo* b = boards::findBoard(spec.boardId);
    if (!b) return done(false, {});
    // Ranks are given over the whole board before any filtering: a friend in second place behind a
    // stranger keeps rank 2 in a friends-only result.
    std::vector<services::Score> all = ranked(b->key);
    services::QueryResult r;
    for (const auto& s : all) {
      // Taken before the friends filter, so the local player's own score is returned even when the
      // list leaves it out.
      if (s.userID == me.id) r.localUserScore = s;
      const bool isFriend = std::any_of(friendList.begin(), friendList.end(),
                                        [&](const services::UserProfile& f) { return f.id == s.userID; });
      if (spec.userScope == services::UserScope::FriendsOnly && !isFriend) continue;
      r.scores.push_back(s);
    }
    // Counts the entries left after the filter but before the range is cut, so a caller can tell
    // how many there are beyond the window.
    r.total = static_cast<int64_t>(r.scores.size());
    // The range starts at 1, and lower values are raised to it. With from = 3 and count = 2 the
    // loop starts at index 2 and takes the third and fourth entries.
    const size_t from = static_cast<size_t>(std::max(1, spec.range.from) - 1);
    std::vector<services::Score> window;
    for (size_t i = from; i < r.scores.size() && window.size() < static_cast<size_t>(spec.range.count); ++i)
      window.push_back(r.scores[i]);
    r.scores = window;
    done(true, r);
  }
  void reportScore(const std::string& boardId, int64_t value, std::function<void(bool)> done) override {
    const boards::BoardInfo* b = boards::findBoard(boardId);
    if (!b) return done(false);
    // Each accepted report is kept, even one below the player's best, which put would leave
    // without effect on the board.
    reports.push_back({b->key, value});
    put(b->key, me.id, value);
    done(true);
  }
  void loadProfiles(const std::vector<std::string>& ids,
                    std::function<void(std::vector<services::UserProfile>)> done) override {
    std::vector<services::UserProfile> out;
    for (const auto& id : ids) {
      // Ids that are neither the local player nor named are left out, so the answer can be shorter
      // than the request.
      if (id == me.id) out.push_back(me);
      else if (names.count(id)) out.push_back({id, names[id]});
    }
    done(out);
  }
  void setDisplayName(const std::string& n, std::function<void(bool, services::UserProfile)> done) override {
    me.userName = n;
    done(true, me);
  }

  // Keeps the best of a player on a board (key).
  void put(const std::string& board, const std::string& id, int64_t value, const std::string& name = "") {
    if (!name.empty()) names[id] = name;
    auto& list = boards[board];
    for (auto& s : list)
      if (s.userID == id) {
        s.value = std::max(s.value, value);
        return;
      }
    services::Score s;
    s.userID = id;
    s.value = value;
    list.push_back(s);
  }
  // Sorts a copy, so the stored list stays in insertion order. The stable sort then leaves equal
  // values in that order, and they still get separate ranks: 50, 50, 40 become 1, 2, 3.
  std::vector<services::Score> ranked(const std::string& board) {
    std::vector<services::Score> all = boards[board];
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.value > b.value; });
    for (size_t i = 0; i < all.size(); ++i) all[i].rank = static_cast<int>(i + 1);
    return all;
  }
};

}  // namespace gametest
