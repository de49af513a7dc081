// The API contract, on both backends, through the real HTTP listener.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "ServerHarness.h"

namespace server::testing {
namespace {

using nlohmann::json;

// Exercises the HTTP API end to end: sign-in, names, scores, friends, deletion, errors, the page,
// the log and the rate limit, on both Sqlite and Redis. SetUp builds a Harness for each test, and
// the tests then send requests through it and compare status codes and JSON. Time is the harness
// clock, which the tests move by hand, so ties, periods, token expiry and rate limits are checked
// to the millisecond without waiting. ServerRateLimit reuses the fixture and changes just the
// configuration.
class ServerApi : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    // Skipping or failing inside the macro returns from SetUp, and googletest then leaves out the
    // test body, so h_ is never used while null.
    if (GetParam() == Backend::Redis) GOBBLE_REQUIRE_REDIS();
    h_ = std::make_unique<Harness>(GetParam(), config());
    ASSERT_EQ(h_->error(), "");
  }
  // A subclass overrides this to change the server's settings. It is called from SetUp and not
  // from a constructor, where the override would not yet take effect.
  virtual ApiConfig config() { return {}; }
  Harness& h() { return *h_; }

  // The query must bring its own question mark, as in "?scope=day". A status other than 200 is
  // recorded as a failure but doesn't stop the test, so this helper is for reads that should
  // succeed.
  json scores(const std::string& query, const std::string& token = "", const std::string& board = "endless") {
    const Reply r = h().call("GET", "/v1/boards/" + board + "/scores" + query, "", token);
    EXPECT_EQ(r.status, 200) << query << ": " << r.body;
    return r.json;
  }
  // Keeps the order of the entries, so comparing the result with a list also checks the ranking.
  static std::vector<std::string> ids(const json& window) {
    std::vector<std::string> out;
    for (const json& e : window["entries"]) out.push_back(e["playerId"].get<std::string>());
    return out;
  }
  static std::vector<int64_t> ranks(const json& window) {
    std::vector<int64_t> out;
    for (const json& e : window["entries"]) out.push_back(e["rank"].get<int64_t>());
    return out;
  }

  std::unique_ptr<Harness> h_;
};

// Each TEST_P below runs once per backend, so an expectation here has to hold for both stores.
INSTANTIATE_TEST_SUITE_P(Backends, ServerApi, ::testing::Values(Backend::Sqlite, Backend::Redis), backendName);

TEST_P(ServerApi, TheSameDeviceSignsInToTheSamePlayer) {
  const Session first = h().signIn(device(1), "  Ann  ");
  EXPECT_EQ(first.name, "Ann") << "trimmed";
  // These lengths are part of what clients see. The forged-token case further down also relies on
  // the 43, as it swaps the character at index 42.
  EXPECT_EQ(first.playerId.size(), 10u);
  EXPECT_EQ(first.token.size(), 43u);

  const Session again = h().signIn(device(1), "Another name");
  EXPECT_EQ(again.playerId, first.playerId);
  EXPECT_EQ(again.name, "Ann") << "a known player keeps their name";
  // Signing in again adds a token and doesn't replace the earlier one, which the loop below
  // confirms by using both.
  EXPECT_NE(again.token, first.token);

  const Session other = h().signIn(device(2));
  EXPECT_NE(other.playerId, first.playerId);
  EXPECT_FALSE(other.name.empty()) << "a player who gave no name gets one";

  // Both tokens of the first device work, each for its own player.
  for (const Session& s : {first, again, other}) {
    const Reply me = h().call("GET", "/v1/me", "", s.token);
    ASSERT_EQ(me.status, 200) << me.body;
    EXPECT_EQ(me.json, (json{{"playerId", s.playerId}, {"name", s.name}}));
  }
}

// Wherever a case needs a valid device id it uses the same one, so the sign-in after the loop can
// tell whether a refused request left a player behind. The length cases sit just outside the
// limits: 15 and 129 characters for the device id, where 16 and 128 pass, and 25 for the name.
TEST_P(ServerApi, BadSignInsAreRefusedAndCreateNothing) {
  const std::string good = device(7);
  struct Case {
    const char* what;
    std::string body;
  };
  const Case cases[] = {
      {"not JSON", "{\"deviceId\": "},
      {"not an object", "[\"" + good + "\"]"},
      {"no device id", "{\"name\": \"Ann\"}"},
      {"unknown field", "{\"deviceId\": \"" + good + "\", \"admin\": true}"},
      {"field twice", "{\"deviceId\": \"" + good + "\", \"deviceId\": \"" + good + "\"}"},
      {"device id a number", "{\"deviceId\": 1234567890123456789}"},
      {"device id 15 characters", "{\"deviceId\": \"abcdefghijklmno\"}"},
      {"device id 129 characters", "{\"deviceId\": \"" + std::string(129, 'a') + "\"}"},
      {"device id with a dot", "{\"deviceId\": \"abcdefghijklmnop.q\"}"},
      {"name a number", "{\"deviceId\": \"" + good + "\", \"name\": 5}"},
      {"name only spaces", "{\"deviceId\": \"" + good + "\", \"name\": \"   \"}"},
      {"name 25 characters", "{\"deviceId\": \"" + good + "\", \"name\": \"" + std::string(25, 'n') + "\"}"},
      {"name with a newline", "{\"deviceId\": \"" + good + "\", \"name\": \"a\\nb\"}"},
  };
  for (const Case& c : cases) {
    const Reply r = h().call("POST", "/v1/sessions/device", c.body);
    EXPECT_EQ(r.status, 400) << c.what << ": " << r.body;
    // Short-circuiting matters here: the error member is looked up only once the reply is known to
    // be an object.
    EXPECT_TRUE(r.json.is_object() && r.json["error"].is_string()) << c.what << ": " << r.body;
  }
  // Had any of them made the player, it would keep its first name, not this one.
  EXPECT_EQ(h().signIn(good, "Kept").name, "Kept");
  // The limits themselves are fine.
  EXPECT_EQ(h().call("POST", "/v1/sessions/device", json{{"deviceId", std::string(16, 'a')}}.dump()).status, 200);
  // This also shows that an underscore is an accepted character, while the dot in the cases above
  // is not.
  EXPECT_EQ(h().call("POST", "/v1/sessions/device", json{{"deviceId", std::string(128, '_')}}.dump()).status, 200);
}

// Names are trimmed first and then measured in characters, not bytes: 24 emoji take 96 bytes and
// pass, while a 25th is refused. Control characters and direction overrides are refused wherever
// they stand, not stripped. For the refused cases the kept field is empty and isn't read.
TEST_P(ServerApi, RenamingKeepsTheRulesForNames) {
  const Session s = h().signIn(device(1), "Ann");
  struct Case {
    std::string name;
    int status;
    std::string kept;
  };
  const std::string emoji = "\xF0\x9F\x8E\xB1";  // one character, four bytes
  std::string many;
  for (int i = 0; i < 24; ++i) many += emoji;
  const Case cases[] = {
      {"Bob", 200, "Bob"},
      {"\xC2\xA0 Zo\xC3\xAB \xE3\x80\x80", 200, "Zo\xC3\xAB"},  // no-break and ideographic spaces trimmed
      {many, 200, many},                                          // 24 characters of 4 bytes
      {many + emoji, 400, ""},
      {"", 400, ""},
      {"tab\there", 400, ""},
      {std::string("nul") + '\0' + "x", 400, ""},
      {"\xE2\x80\xAE" "evil", 400, ""},  // right-to-left override
      {"\xC2\x85", 400, ""},              // a C1 control
  };
  // All the cases rename the same player in turn. An accepted name is checked in the reply and
  // again through a separate read, so a reply that merely echoed the request would not be enough.
  for (const Case& c : cases) {
    const Reply r = h().call("PUT", "/v1/me", json{{"name", c.name}}.dump(), s.token);
    EXPECT_EQ(r.status, c.status) << r.body;
    if (c.status == 200) {
      EXPECT_EQ(r.json["name"], c.kept);
      EXPECT_EQ(h().call("GET", "/v1/me", "", s.token).json["name"], c.kept);
    }
  }
  // Invalid UTF-8 never gets as far as a name.
  EXPECT_EQ(h().call("PUT", "/v1/me", "{\"name\": \"\xC3\x28\"}", s.token).status, 400);
  EXPECT_EQ(h().call("PUT", "/v1/me", "{}", s.token).status, 400) << "name is required";
  // A valid name doesn't save a request that has a field the endpoint doesn't know.
  EXPECT_EQ(h().call("PUT", "/v1/me", "{\"name\": \"A\", \"score\": 1}", s.token).status, 400);
}

// Follows two players through four reports. Ann's 40 leaves her best at 100 and is marked as not
// improved, Bob's 150 takes first place, and Ann's 120 beats her own best but still ranks second.
// The rank in each reply is therefore that of the player's best, not of the score just sent.
TEST_P(ServerApi, ReportsKeepEachPlayersBestAndAnyNameAddressesTheBoard) {
  const Session ann = h().signIn(device(1), "Ann");
  const Session bob = h().signIn(device(2), "Bob");
  EXPECT_EQ(h().report(ann, 100).json, (json{{"rank", 1}, {"best", 100}, {"improved", true}}));
  h().clock += 1000;
  EXPECT_EQ(h().report(ann, 40).json, (json{{"rank", 1}, {"best", 100}, {"improved", false}}));
  h().clock += 1000;
  EXPECT_EQ(h().report(bob, 150).json, (json{{"rank", 1}, {"best", 150}, {"improved", true}}));
  h().clock += 1000;
  EXPECT_EQ(h().report(ann, 120).json, (json{{"rank", 2}, {"best", 120}, {"improved", true}}));

  // The readable id and the console id are the same board as its key.
  for (const char* name : {"endless", "VoraxIt_Leaderboard_1", "CgkIgb0bLe0Endls"}) {
    const json w = scores("", ann.token, name);
    EXPECT_EQ(w["board"], "endless") << name;
    EXPECT_EQ(w["total"], 2) << name;
    EXPECT_EQ(w["entries"], (json::array({{{"rank", 1}, {"playerId", bob.playerId}, {"name", "Bob"}, {"score", 150}},
                                           {{"rank", 2}, {"playerId", ann.playerId}, {"name", "Ann"}, {"score", 120}}})))
        << name;
    // The me entry has the same shape as a row of the window and comes from the token, not from
    // the query.
    EXPECT_EQ(w["me"], (json{{"rank", 2}, {"playerId", ann.playerId}, {"name", "Ann"}, {"score", 120}})) << name;
  }
  EXPECT_EQ(scores("", "", "timed")["total"], 0) << "the other board is untouched";
  // Ann is second on the other board but first here, so ranks and bests are held per board.
  EXPECT_EQ(h().report(ann, 7, "VoraxIt_Leaderboard_2").json["rank"], 1);
  EXPECT_TRUE(scores("")["me"].is_null()) << "no token, no me";
}

// Early reaches 500 at the start and Late 10 ms later, so Early leads. When Early sends 500 again
// at 20 ms the first time must stand: taking the new one would put Early behind Late. One more
// point then outweighs any time, and Late's 501 goes first.
TEST_P(ServerApi, EqualScoresRankByWhoReachedThemFirst) {
  const Session early = h().signIn(device(1), "Early");
  const Session late = h().signIn(device(2), "Late");
  EXPECT_EQ(h().report(early, 500).json["rank"], 1);
  h().clock += 10;
  EXPECT_EQ(h().report(late, 500).json["rank"], 2);
  h().clock += 10;
  // Reaching it again later changes nothing.
  EXPECT_EQ(h().report(early, 500).json, (json{{"rank", 1}, {"best", 500}, {"improved", false}}));
  EXPECT_EQ(ids(scores("")), (std::vector<std::string>{early.playerId, late.playerId}));
  h().clock += 10;
  EXPECT_EQ(h().report(late, 501).json["rank"], 1);
}

// Scores run from 1000 down to 989, so s[i] has rank i + 1 and no tie can blur the result.
TEST_P(ServerApi, WindowsPageThroughTheBoard) {
  std::vector<Session> s;
  for (int i = 0; i < 12; ++i) {
    s.push_back(h().signIn(device(i), "P" + std::to_string(i)));
    ASSERT_EQ(h().report(s.back(), 1000 - i).status, 200);  // s[0] first ... s[11] last
  }
  // The from parameter counts from 1, so from=4 with count=3 gives s[3] to s[5]. The caller s[9]
  // has rank 10, outside the window, and is still reported in me.
  const json w = scores("?from=4&count=3", s[9].token);
  EXPECT_EQ(w["total"], 12);
  EXPECT_EQ(ids(w), (std::vector<std::string>{s[3].playerId, s[4].playerId, s[5].playerId}));
  EXPECT_EQ(ranks(w), (std::vector<int64_t>{4, 5, 6}));
  EXPECT_EQ(w["me"]["rank"], 10);
  // A window that reaches past the end is cut short: of the 100 asked for, ranks 11 and 12 are
  // left. Starting beyond the last entry gives an empty list and not an error.
  EXPECT_EQ(ranks(scores("?from=11&count=100")), (std::vector<int64_t>{11, 12}));
  EXPECT_TRUE(scores("?from=13")["entries"].empty());
  EXPECT_EQ(scores("")["entries"].size(), 10u) << "ten entries unless asked";
  EXPECT_EQ(scores("?count=1")["entries"].size(), 1u);
}

// The clock counts milliseconds and kThu is Thursday noon, so adding 12 hours reaches midnight
// exactly. The two reports one millisecond earlier belong to Thursday.
TEST_P(ServerApi, WeekAndDayAreUtcPeriods) {
  const Session ann = h().signIn(device(1), "Ann");
  const Session bob = h().signIn(device(2), "Bob");
  h().clock = kThu + 12 * kHour - 1;  // Thursday 23:59:59.999 UTC
  h().report(ann, 300);
  h().report(bob, 200);
  h().clock = kThu + 12 * kHour;  // Friday 00:00 UTC, same week
  // Lower than Bob's 200 of the day before, so it changes neither his week nor his all-time best.
  // It still counts for Friday, because each period keeps a best of its own.
  h().report(bob, 100);
  json day = scores("?scope=day");
  EXPECT_EQ(day["scope"], "day");
  EXPECT_EQ(ids(day), (std::vector<std::string>{bob.playerId}));
  EXPECT_EQ(day["entries"][0]["score"], 100) << "Friday's own best";
  EXPECT_EQ(ids(scores("?scope=week")), (std::vector<std::string>{ann.playerId, bob.playerId}));

  // Thursday noon plus four days is Monday noon. Week and day are empty by the clock alone, before
  // any new report arrives, while the all-time board keeps both players.
  h().clock = kThu + 4 * kDay;  // the next Monday: a new week
  EXPECT_EQ(scores("?scope=week")["total"], 0);
  EXPECT_EQ(scores("?scope=day")["total"], 0);
  EXPECT_EQ(scores("?scope=all")["total"], 2);
  // Bob is alone in the new week and so ranks first with 50. On the all-time board his best is
  // still 200, behind Ann's 300.
  h().report(bob, 50);
  EXPECT_EQ(scores("?scope=week", bob.token)["me"]["rank"], 1);
  EXPECT_EQ(scores("?scope=all", bob.token)["me"]["rank"], 2);
}

// The scores put Stranger first, Pal second and Me third, while Quiet has none. That tells apart a
// rank on the whole board from a rank among friends, and a friend with a score from one without.
TEST_P(ServerApi, FriendsAreAddedByIdAndScopeTheWindow) {
  const Session me = h().signIn(device(1), "Me");
  const Session pal = h().signIn(device(2), "Pal");
  const Session stranger = h().signIn(device(3), "Stranger");
  const Session quiet = h().signIn(device(4), "Quiet");
  h().report(stranger, 900);
  h().report(pal, 500);
  h().report(me, 100);

  EXPECT_EQ(h().call("PUT", "/v1/friends/" + pal.playerId, "", me.token).json,
            (json{{"playerId", pal.playerId}, {"name", "Pal"}}));
  // Adding a friend works with an empty JSON object as well as with no body at all.
  EXPECT_EQ(h().call("PUT", "/v1/friends/" + quiet.playerId, "{}", me.token).status, 200);
  EXPECT_EQ(h().call("PUT", "/v1/friends/" + pal.playerId, "", me.token).status, 200) << "twice is fine";
  EXPECT_EQ(h().call("PUT", "/v1/friends/" + me.playerId, "", me.token).status, 400) << "oneself";
  EXPECT_EQ(h().call("PUT", "/v1/friends/nosuchplayer", "", me.token).status, 404);
  // An id that could not belong to a player gets the same 404 as an unknown one, not a 400.
  EXPECT_EQ(h().call("PUT", "/v1/friends/bad%20id", "", me.token).status, 404);

  const Reply list = h().call("GET", "/v1/friends", "", me.token);
  ASSERT_EQ(list.status, 200);
  std::set<std::string> friendIds;
  for (const json& f : list.json["friends"]) friendIds.insert(f["playerId"].get<std::string>());
  EXPECT_EQ(friendIds, (std::set<std::string>{pal.playerId, quiet.playerId}));
  EXPECT_TRUE(h().call("GET", "/v1/friends", "", pal.token).json["friends"].empty()) << "one way";

  // Pal keeps rank 2 although listed alone, and the total is 1 because Quiet has no score. The
  // caller is not among the entries but still gets rank 3 in me.
  const json w = scores("?players=friends", me.token);
  EXPECT_EQ(ids(w), (std::vector<std::string>{pal.playerId}));
  EXPECT_EQ(ranks(w), (std::vector<int64_t>{2})) << "the rank on the whole board";
  EXPECT_EQ(w["total"], 1) << "friends with a score";
  EXPECT_EQ(w["me"]["rank"], 3);
  // The same read is public without the filter. With it the server needs a player whose friends to
  // look up, hence the 401.
  EXPECT_EQ(h().call("GET", "/v1/boards/endless/scores?players=friends").status, 401);

  EXPECT_EQ(h().call("DELETE", "/v1/friends/" + pal.playerId, "", me.token).status, 204);
  EXPECT_TRUE(scores("?players=friends", me.token)["entries"].empty());
  EXPECT_EQ(h().call("DELETE", "/v1/friends/nosuchplayer", "", me.token).status, 404);
}

TEST_P(ServerApi, PlayersAreLookedUpByIdKnownOnesOnly) {
  const Session a = h().signIn(device(1), "A");
  const Session b = h().signIn(device(2), "B");
  // The list mixes known ids with an unknown one, an empty one, a repeat and one with escaped
  // slashes. The answer holds B and then A: the order asked for, each player once, and the rest
  // left out without an error.
  const Reply r = h().call("GET", "/v1/players?ids=" + b.playerId + ",unknown1," + a.playerId + ",," + b.playerId +
                                      ",not%2Fan%2Fid");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.json, (json{{"players", json::array({{{"playerId", b.playerId}, {"name", "B"}},
                                                   {{"playerId", a.playerId}, {"name", "A"}}})}}));
  // An empty list of ids is a valid question with an empty answer, while leaving the parameter out
  // is an error.
  EXPECT_EQ(h().call("GET", "/v1/players?ids=").json, (json{{"players", json::array()}}));
  EXPECT_EQ(h().call("GET", "/v1/players").status, 400) << "ids is required";
  // Starting with x0 and adding x1 to x100 makes 101 ids, one more than a round hundred. They are
  // all unknown, so the 400 comes from their number.
  std::string many = "x0";
  for (int i = 1; i <= 100; ++i) many += ",x" + std::to_string(i);
  EXPECT_EQ(h().call("GET", "/v1/players?ids=" + many).status, 400) << "101 ids";
}

// Sets up something in each place the player can leave a trace: two tokens, entries on both
// boards, and a place in another player's friend list. Signing in again from the same device must
// then give a new player id.
TEST_P(ServerApi, DeletingTheAccountRemovesPlayerTokensAndEntries) {
  const Session gone = h().signIn(device(1), "Gone");
  const Session second = h().signIn(device(1));
  const Session stay = h().signIn(device(2), "Stay");
  h().report(gone, 900);
  h().report(gone, 5, "timed");
  h().report(stay, 100);
  ASSERT_EQ(h().call("PUT", "/v1/friends/" + gone.playerId, "", stay.token).status, 200);

  EXPECT_EQ(h().call("DELETE", "/v1/me", "", gone.token).status, 204);
  for (const Session& s : {gone, second})
    EXPECT_EQ(h().call("GET", "/v1/me", "", s.token).status, 401) << "every token of theirs is revoked";
  // Each scope is checked by itself, since a removal that missed one would leave the deleted
  // player ahead of Stay there.
  for (const char* scope : {"all", "week", "day"}) {
    const json w = scores(std::string("?scope=") + scope, stay.token);
    EXPECT_EQ(ids(w), (std::vector<std::string>{stay.playerId})) << scope;
    EXPECT_EQ(w["me"]["rank"], 1) << scope;
  }
  EXPECT_EQ(scores("", "", "timed")["total"], 0);
  EXPECT_TRUE(h().call("GET", "/v1/friends", "", stay.token).json["friends"].empty());
  EXPECT_TRUE(h().call("GET", "/v1/players?ids=" + gone.playerId).json["players"].empty());
  // The device is free again and becomes a new player with nothing.
  const Session reborn = h().signIn(device(1), "Reborn");
  EXPECT_NE(reborn.playerId, gone.playerId);
  EXPECT_EQ(reborn.name, "Reborn");
}

TEST_P(ServerApi, SigningOutRevokesOnlyThatToken) {
  const Session a = h().signIn(device(1));
  const Session b = h().signIn(device(1));
  EXPECT_EQ(h().call("POST", "/v1/sessions/end", "", a.token).status, 204);
  EXPECT_EQ(h().call("GET", "/v1/me", "", a.token).status, 401);
  // A revoked token no longer identifies anyone, so signing out a second time gives 401 and not
  // another 204.
  EXPECT_EQ(h().call("POST", "/v1/sessions/end", "", a.token).status, 401);
  EXPECT_EQ(h().call("GET", "/v1/me", "", b.token).status, 200);
}

// A token works up to one millisecond before 90 days and fails at 90 days exactly. The successful
// read just before the end doesn't extend its life, or the last request would pass.
TEST_P(ServerApi, TokensExpire) {
  const Session s = h().signIn(device(1));
  h().clock += 90 * kDay - 1;
  EXPECT_EQ(h().call("GET", "/v1/me", "", s.token).status, 200);
  h().clock += 1;
  EXPECT_EQ(h().call("GET", "/v1/me", "", s.token).status, 401);
}

// Runs a table of bad requests against one player whose best is 100. The refused reports with a
// readable score mostly carry 1000, so one that was counted by mistake would show in the final
// check.
TEST_P(ServerApi, EveryErrorHasItsStatusAndChangesNothing) {
  const Session s = h().signIn(device(1), "Ann");
  ASSERT_EQ(h().report(s, 100).status, 200);
  const std::string big(kMaxBodyBytes + 1, ' ');
  // Changes the last character to one that is sure to differ, so the token keeps its length of 43
  // and has to be refused for its content. A token of the wrong length is a separate case below.
  const std::string forged = s.token.substr(0, 42) + (s.token[42] == 'A' ? "B" : "A");
  struct Case {
    const char* what;
    const char* method;
    std::string target;
    std::string body;
    std::string token;
    int status;
  };
  const std::string scoresPath = "/v1/boards/endless/scores";
  // Some pairs mark exact limits: 2147483648 is one above the highest score allowed, and
  // 18446744073709551616 is 2 to the power 64, too big for any 64-bit integer. A score of 1e3 is
  // refused although its value is whole. A bad token is refused even on a read that needs none,
  // and board names are case-sensitive.
  const Case cases[] = {
      {"malformed JSON", "POST", scoresPath, "{\"score\": 1", s.token, 400},
      {"score a string", "POST", scoresPath, "{\"score\": \"1000\"}", s.token, 400},
      {"score a fraction", "POST", scoresPath, "{\"score\": 1000.5}", s.token, 400},
      {"score written as a float", "POST", scoresPath, "{\"score\": 1e3}", s.token, 400},
      {"score missing", "POST", scoresPath, "{}", s.token, 400},
      {"score negative", "POST", scoresPath, "{\"score\": -1}", s.token, 400},
      {"score above the ceiling", "POST", scoresPath, "{\"score\": 2147483648}", s.token, 400},
      {"score beyond 64 bits", "POST", scoresPath, "{\"score\": 18446744073709551616}", s.token, 400},
      {"unknown field", "POST", scoresPath, "{\"score\": 1000, \"playerId\": \"x\"}", s.token, 400},
      {"array body", "POST", scoresPath, "[1000]", s.token, 400},
      {"query on a report", "POST", scoresPath + "?player=x", "{\"score\": 1000}", s.token, 400},
      {"count 0", "GET", scoresPath + "?count=0", "", "", 400},
      {"count 101", "GET", scoresPath + "?count=101", "", "", 400},
      {"from 0", "GET", scoresPath + "?from=0", "", "", 400},
      {"from not a number", "GET", scoresPath + "?from=1x", "", "", 400},
      {"scope month", "GET", scoresPath + "?scope=month", "", "", 400},
      {"players some", "GET", scoresPath + "?players=some", "", "", 400},
      {"unknown parameter", "GET", scoresPath + "?sort=asc", "", "", 400},
      {"parameter twice", "GET", scoresPath + "?count=1&count=2", "", "", 400},
      {"no token", "POST", scoresPath, "{\"score\": 1000}", "", 401},
      {"forged token", "POST", scoresPath, "{\"score\": 1000}", forged, 401},
      {"token of the wrong length", "POST", scoresPath, "{\"score\": 1000}", s.token + "A", 401},
      {"bad token on a public read", "GET", scoresPath, "", "garbage", 401},
      {"no token for me", "GET", "/v1/me", "", "", 401},
      {"no token for friends", "GET", "/v1/friends", "", "", 401},
      {"no token to delete", "DELETE", "/v1/me", "", "", 401},
      {"unknown board", "POST", "/v1/boards/nope/scores", "{\"score\": 1000}", s.token, 404},
      {"unknown board read", "GET", "/v1/boards/ENDLESS/scores", "", "", 404},
      {"unknown endpoint", "GET", "/v1/nothing", "", "", 404},
      {"unknown version", "GET", "/v2/boards", "", "", 404},
      {"unknown friend", "PUT", "/v1/friends/zzzzzzzzzz", "", s.token, 404},
      {"wrong method", "PATCH", "/v1/me", "{}", s.token, 405},
      {"wrong method on scores", "DELETE", scoresPath, "", s.token, 405},
      {"body too large", "POST", scoresPath, big, s.token, 413},
      {"name too large a body", "PUT", "/v1/me", "{\"name\": \"" + std::string(5000, 'a') + "\"}", s.token, 413},
  };
  for (const Case& c : cases) {
    const Reply r = h().call(c.method, c.target, c.body, c.token);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
    // The size check means an error reply holds the message and no other field.
    EXPECT_TRUE(r.json.is_object() && r.json.size() == 1 && r.json["error"].is_string()) << c.what << ": " << r.body;
    // HTTP requires a 401 to name the authentication scheme and a 405 to list the methods that are
    // allowed.
    if (c.status == 401) {
      EXPECT_FALSE(r.header("WWW-Authenticate").empty()) << c.what;
    }
    if (c.status == 405) {
      EXPECT_FALSE(r.header("Allow").empty()) << c.what;
    }
  }
  const json w = scores("", s.token);
  EXPECT_EQ(w["total"], 1);
  EXPECT_EQ(w["me"]["score"], 100) << "no refused report counted";
  EXPECT_EQ(h().call("GET", "/v1/me", "", s.token).json["name"], "Ann");
}

// Both ends of the range are accepted: 2147483647 and 0. The zero gets a normal reply and leaves
// the best as it was.
TEST_P(ServerApi, TheCeilingItselfIsAllowed) {
  const Session s = h().signIn(device(1));
  EXPECT_EQ(h().report(s, 2147483647).json["best"], 2147483647);
  EXPECT_EQ(h().report(s, 0).json["best"], 2147483647);
}

TEST_P(ServerApi, BoardsAreListedWithTheirNames) {
  const Reply r = h().call("GET", "/v1/boards");
  ASSERT_EQ(r.status, 200);
  ASSERT_EQ(r.json["boards"].size(), 2u);
  // The aliases repeat the readable id and the console id, the names by which the board can be
  // addressed in a path besides its key.
  EXPECT_EQ(r.json["boards"][0], (json{{"key", "endless"},
                                       {"title", "Endless"},
                                       {"readableId", "VoraxIt_Leaderboard_1"},
                                       {"consoleId", "CgkIgb0bLe0Endls"},
                                       {"aliases", {"VoraxIt_Leaderboard_1", "CgkIgb0bLe0Endls"}}}));
  EXPECT_EQ(r.json["boards"][1]["key"], "timed");
}

TEST_P(ServerApi, HealthAndThePageAnswer) {
  EXPECT_EQ(h().call("GET", "/healthz").json, (json{{"status", "ok"}}));
  // At 21 characters this name is within the limit of 24, so sign-in accepts it as it is and the
  // escaping is left to the page.
  const Session s = h().signIn(device(1), "<script>'x'</script>&");
  h().report(s, 12345);
  const Reply page = h().call("GET", "/");
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(page.body.find("name=\"viewport\""), std::string::npos);
  // This searches the whole page, so it also fails if the page itself ever gains a plain script
  // tag.
  EXPECT_EQ(page.body.find("<script>"), std::string::npos) << "names are escaped";
  EXPECT_NE(page.body.find("&lt;script&gt;&#39;x&#39;&lt;/script&gt;&amp;"), std::string::npos);
  EXPECT_NE(page.body.find("12,345"), std::string::npos);
  for (const char* heading : {"Endless", "5 minutes", "All time", "This week", "Today"})
    EXPECT_NE(page.body.find(heading), std::string::npos) << heading;
  EXPECT_EQ(h().call("HEAD", "/").status, 200);
  EXPECT_EQ(h().call("POST", "/").status, 405);
}

TEST_P(ServerApi, ThePageShowsTheTopFifty) {
  // Player-100 gets 1000 points and each later player one less, so Player-149 is 50th and
  // Player-150 is 51st. Numbering from 100 keeps the names equally long, so none can be found
  // inside another.
  for (int i = 0; i < 52; ++i) h().report(h().signIn(device(i), "Player-" + std::to_string(100 + i)), 1000 - i);
  const std::string body = h().call("GET", "/").body;
  EXPECT_NE(body.find("Player-149"), std::string::npos) << "50th";
  EXPECT_EQ(body.find("Player-150"), std::string::npos) << "51st";
  // The count covers the whole board, including the two players that the list leaves out.
  EXPECT_NE(body.find("52 players"), std::string::npos);
}

TEST_P(ServerApi, EachRequestLeavesOneAccessLogLineWithoutSecrets) {
  const Session s = h().signIn(device(1));
  h().call("GET", "/v1/boards/endless/scores?from=2&count=5&scope=week", "", s.token);
  h().call("GET", "/v1/players?ids=" + s.playerId);
  // The line is written once the response has gone out, so it may come just after the client has it.
  std::vector<std::string> log = h().log();
  // Waits up to about 2 seconds for the third line and goes on as soon as it is there. The exact
  // count is asserted afterwards, so an extra line fails too.
  for (int i = 0; i < 200 && log.size() < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    log = h().log();
  }
  ASSERT_EQ(log.size(), 3u);
  EXPECT_NE(log[0].find(" POST /v1/sessions/device 200 "), std::string::npos) << log[0];
  EXPECT_NE(log[1].find(" GET /v1/boards/endless/scores?from=2&count=5&scope=week 200 "), std::string::npos) << log[1];
  // The ids are replaced by a dash, whereas the paging and scope parameters in the line before are
  // logged as sent.
  EXPECT_NE(log[2].find(" GET /v1/players?ids=- 200 "), std::string::npos) << log[2];
  for (const std::string& line : log) {
    EXPECT_EQ(line.find(s.token), std::string::npos);
    EXPECT_EQ(line.find(device(1)), std::string::npos);
    EXPECT_EQ(line.back(), 's') << "ends in milliseconds: " << line;
  }
}

// Runs the same fixture with a limit of 5 reports per second and a burst of 20. The tests of the
// base fixture are not repeated under this limit.
class ServerRateLimit : public ServerApi {
 protected:
  ApiConfig config() override {
    ApiConfig c;
    c.rateLimit = {5.0, 20.0};
    return c;
  }
};

// A derived fixture is a suite of its own in googletest, so the instantiation for ServerApi
// doesn't cover it.
INSTANTIATE_TEST_SUITE_P(Backends, ServerRateLimit, ::testing::Values(Backend::Sqlite, Backend::Redis), backendName);

TEST_P(ServerRateLimit, ABurstThenFivePerSecondPerPlayer) {
  const Session a = h().signIn(device(1));
  const Session b = h().signIn(device(2));
  // The clock stands still here, so the 20 reports use up the whole burst and the next one finds
  // nothing left. The scores run from 0 to 19, which makes 19 the best if the refused 999 was not
  // counted.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(h().report(a, i).status, 200) << i;
  const Reply limited = h().report(a, 999);
  EXPECT_EQ(limited.status, 429);
  EXPECT_EQ(limited.header("Retry-After"), "1");
  EXPECT_TRUE(limited.json["error"].is_string());
  EXPECT_EQ(h().report(b, 5).status, 200) << "another player has a bucket of their own";
  // Reading the board still works while the player's reports are being refused.
  EXPECT_EQ(h().call("GET", "/v1/boards/endless/scores", "", a.token).json["me"]["score"], 19)
      << "the refused report was not counted";

  h().clock += 1000;  // five more
  for (int i = 0; i < 5; ++i) EXPECT_EQ(h().report(a, 100 + i).status, 200) << i;
  EXPECT_EQ(h().report(a, 999).status, 429);
  // At 5 per second, 190 ms restores 0.95 of a report, which is not enough. Another 20 ms brings
  // it to 1.05 and the report passes, which also shows that a refused attempt costs nothing.
  h().clock += 190;
  EXPECT_EQ(h().report(a, 999).status, 429) << "not yet a fifth of a second";
  h().clock += 20;
  EXPECT_EQ(h().report(a, 999).status, 200);
  // A minute would restore 300 reports at this rate, but the bucket holds 20, so the 21st is
  // refused.
  h().clock += 60'000;  // never more than the burst
  for (int i = 0; i < 20; ++i) ASSERT_EQ(h().report(a, i).status, 200) << i;
  EXPECT_EQ(h().report(a, 1).status, 429);
}

// The limit is charged before the score is judged, so 20 refused bodies use up the burst and a
// valid report then gets 429. The token is checked earlier still: without one the answer is 401.
TEST_P(ServerRateLimit, MalformedReportsCountAgainstTheLimitToo) {
  const Session a = h().signIn(device(1));
  for (int i = 0; i < 20; ++i)
    ASSERT_EQ(h().call("POST", "/v1/boards/endless/scores", "{\"score\": -1}", a.token).status, 400) << i;
  EXPECT_EQ(h().report(a, 10).status, 429);
  EXPECT_EQ(h().call("POST", "/v1/boards/endless/scores", "{\"score\": 1}").status, 401) << "no token, no bucket";
}

}  // namespace
}  // namespace server::testing
