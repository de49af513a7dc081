// The platform's delivery rules, with a provider that answers inline or from a worker thread.
#include "services/Platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace services {
namespace {

// Answers every request with canned data, either inside the call or, in order, from one worker
// thread (as a network provider does). Requests still waiting when it is destroyed fail.
class FakeProvider : public Provider {
 public:
  enum class Mode { Inline, Worker };

  explicit FakeProvider(Mode mode) : mode_(mode) {
    if (mode_ == Mode::Worker) worker_ = std::thread([this] { run(); });
  }
  ~FakeProvider() override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stopping_ = true;
    }
    cv_.notify_all();
    if (worker_.joinable()) worker_.join();
    for (auto& job : jobs_) job.second();
  }

  std::string name() const override { return "fake"; }
  void authenticate(std::function<void(bool, UserProfile)> done) override {
    calls.push_back("authenticate");
    answer([done, this] { done(authOk, me); }, [done] { done(false, {}); });
  }
  void signOut() override { calls.push_back("signOut"); }
  void loadFriends(std::function<void(bool, std::vector<UserProfile>)> done) override {
    calls.push_back("loadFriends");
    answer([done, this] { done(true, friendList); }, [done] { done(false, {}); });
  }
  void addFriend(const std::string& id, std::function<void(bool)> done) override {
    calls.push_back("addFriend " + id);
    answer([done] { done(true); }, [done] { done(false); });
  }
  void removeFriend(const std::string& id, std::function<void(bool)> done) override {
    calls.push_back("removeFriend " + id);
    answer([done] { done(true); }, [done] { done(false); });
  }
  void loadScores(const QuerySpec& spec, std::function<void(bool, QueryResult)> done) override {
    calls.push_back("loadScores " + spec.boardId);
    answer([done, this] { done(true, scores); }, [done] { done(false, {}); });
  }
  void reportScore(const std::string& boardId, int64_t value, std::function<void(bool)> done) override {
    calls.push_back("reportScore " + boardId + " " + std::to_string(value));
    answer([done] { done(true); }, [done] { done(false); });
  }
  void loadProfiles(const std::vector<std::string>& ids, std::function<void(std::vector<UserProfile>)> done) override {
    calls.push_back("loadProfiles " + std::to_string(ids.size()));
    answer([done, this] { done(friendList); }, [done] { done({}); });
  }
  void setDisplayName(const std::string& n, std::function<void(bool, UserProfile)> done) override {
    calls.push_back("setDisplayName " + n);
    answer([done, this, n] { done(true, UserProfile{me.id, n}); }, [done, this] { done(false, me); });
  }

  // Blocks until the worker has answered everything asked so far.
  void drain() {
    std::unique_lock<std::mutex> lock(mu_);
    idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
  }
  // Holds the worker back until release(); requests queue up meanwhile.
  void hold() {
    std::lock_guard<std::mutex> lock(mu_);
    held_ = true;
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      held_ = false;
    }
    cv_.notify_all();
  }

  bool authOk = true;
  UserProfile me{"me-1", "Me"};
  std::vector<UserProfile> friendList{{"f-1", "Fay"}};
  QueryResult scores;
  std::vector<std::string> calls;  // main thread only

 private:
  void answer(std::function<void()> ok, std::function<void()> cancelled) {
    if (mode_ == Mode::Inline) {
      ok();
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mu_);
      jobs_.emplace_back(std::move(ok), std::move(cancelled));
    }
    cv_.notify_all();
  }
  void run() {
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      cv_.wait(lock, [this] { return stopping_ || (!held_ && !jobs_.empty()); });
      if (stopping_) return;
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      busy_ = true;
      lock.unlock();
      job.first();
      lock.lock();
      busy_ = false;
      idle_.notify_all();
    }
  }

  Mode mode_;
  std::thread worker_;
  std::mutex mu_;
  std::condition_variable cv_, idle_;
  std::deque<std::pair<std::function<void()>, std::function<void()>>> jobs_;
  bool stopping_ = false, held_ = false, busy_ = false;
};

class PlatformTest : public testing::Test {
 protected:
  void SetUp() override { Platform::get().reset(); }
  void TearDown() override { Platform::get().reset(); }

  Platform& platform() { return Platform::get(); }
  FakeProvider* install(FakeProvider::Mode mode, bool activate = true) {
    auto p = std::make_unique<FakeProvider>(mode);
    FakeProvider* raw = p.get();
    platform().setProvider(std::move(p));
    if (activate) platform().activate();
    return raw;
  }
  void signIn(FakeProvider* fake) {
    bool ok = false;
    platform().authenticate([&](bool r) { ok = r; });
    if (fake) fake->drain();
    platform().pump();
    ASSERT_TRUE(ok);
  }
};

struct ModeCase {
  const char* name;
  FakeProvider::Mode mode;
};

void PrintTo(const ModeCase& m, std::ostream* os) { *os << m.name; }

class PlatformDelivery : public PlatformTest, public testing::WithParamInterface<ModeCase> {};

TEST_P(PlatformDelivery, CompletionsRunOnlyInPumpOnTheMainThreadInOrder) {
  FakeProvider* fake = install(GetParam().mode);
  signIn(fake);
  fake->drain();
  platform().pump();  // the friends loaded after sign-in

  const std::thread::id mainThread = std::this_thread::get_id();
  std::vector<std::string> order;
  bool offMain = false;
  auto note = [&](std::string what) {
    if (std::this_thread::get_id() != mainThread) offMain = true;
    order.push_back(std::move(what));
  };
  auto query = platform().createQuery();
  query->spec.boardId = "endless";
  platform().reportScore(10, "endless", [&](bool ok) { note(ok ? "report" : "report failed"); });
  platform().loadScores(query, [&](bool ok) { note(ok ? "scores" : "scores failed"); });
  platform().loadProfiles({"a", "b"}, [&](std::vector<UserProfile>) { note("profiles"); });
  platform().setDisplayName("Neo", [&](bool ok) { note(ok ? "name" : "name failed"); });
  platform().addFriend("f-2", [&](bool ok) { note(ok ? "add" : "add failed"); });
  fake->drain();
  EXPECT_TRUE(order.empty()) << "nothing runs before pump";
  EXPECT_TRUE(query->loading);
  EXPECT_FALSE(query->loaded);
  EXPECT_EQ(platform().pending(), 5u);

  platform().pump();
  EXPECT_EQ(order, (std::vector<std::string>{"report", "scores", "profiles", "name", "add"}));
  EXPECT_FALSE(offMain);
  EXPECT_TRUE(query->loaded);
  EXPECT_FALSE(query->loading);
  EXPECT_EQ(platform().localUser().userName, "Neo");
}

TEST_P(PlatformDelivery, ACompletionPostedDuringPumpWaitsForTheNextPump) {
  FakeProvider* fake = install(GetParam().mode);
  signIn(fake);
  fake->drain();
  platform().pump();

  std::vector<std::string> order;
  platform().reportScore(1, "timed", [&](bool) {
    order.push_back("first");
    // Asked for from inside a completion: its answer must not run in this same pump.
    platform().reportScore(2, "timed", [&](bool) { order.push_back("second"); });
    platform().post([&] { order.push_back("posted"); });
  });
  fake->drain();
  platform().pump();
  EXPECT_EQ(order, (std::vector<std::string>{"first"}));
  fake->drain();
  platform().pump();
  // Which of the two was posted first depends on when the provider answers.
  ASSERT_EQ(order.size(), 3u);
  std::sort(order.begin() + 1, order.end());
  EXPECT_EQ(order, (std::vector<std::string>{"first", "posted", "second"}));
}

INSTANTIATE_TEST_SUITE_P(Providers, PlatformDelivery,
                         testing::Values(ModeCase{"Inline", FakeProvider::Mode::Inline},
                                         ModeCase{"Worker", FakeProvider::Mode::Worker}),
                         [](const testing::TestParamInfo<ModeCase>& i) { return std::string(i.param.name); });

TEST_F(PlatformTest, SignInBringsTheProfileAndThenTheFriends) {
  FakeProvider* fake = install(FakeProvider::Mode::Inline);
  bool ok = false;
  platform().authenticate([&](bool r) { ok = r; });
  EXPECT_FALSE(platform().authenticated());
  platform().pump();
  EXPECT_TRUE(ok);
  EXPECT_TRUE(platform().authenticated());
  EXPECT_EQ(platform().localUser().id, "me-1");
  EXPECT_TRUE(platform().friends().empty()) << "the friends are asked for at sign-in, answered a pump later";
  platform().pump();
  ASSERT_EQ(platform().friends().size(), 1u);
  EXPECT_EQ(platform().friends()[0].id, "f-1");
  EXPECT_EQ(fake->calls, (std::vector<std::string>{"authenticate", "loadFriends"}));
}

TEST_F(PlatformTest, WithoutProviderOrBeforeActivationEveryRequestFailsAtTheNextPump) {
  for (bool withProvider : {false, true}) {
    SCOPED_TRACE(withProvider ? "inactive provider" : "no provider");
    platform().reset();
    FakeProvider* fake = withProvider ? install(FakeProvider::Mode::Inline, /*activate=*/false) : nullptr;
    int failures = 0, calls = 0;
    auto query = platform().createQuery();
    query->spec.boardId = "endless";
    platform().authenticate([&](bool ok) { ++calls, failures += !ok; });
    platform().loadScores(query, [&](bool ok) { ++calls, failures += !ok; });
    platform().reportScore(5, "endless", [&](bool ok) { ++calls, failures += !ok; });
    platform().loadProfiles({"x"}, [&](std::vector<UserProfile> p) { ++calls, failures += p.empty(); });
    EXPECT_EQ(calls, 0);
    platform().pump();
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(failures, 4);
    EXPECT_TRUE(query->loaded);
    EXPECT_TRUE(query->scores().empty());
    EXPECT_FALSE(platform().authenticated());
    if (fake) {
      EXPECT_TRUE(fake->calls.empty()) << fake->calls.front();
    }
  }
}

TEST_F(PlatformTest, OfflineFailsEveryRequestWithoutReachingTheProvider) {
  FakeProvider* fake = install(FakeProvider::Mode::Inline);
  signIn(nullptr);
  platform().pump();
  fake->calls.clear();
  platform().setOffline(true);
  int failures = 0;
  auto query = platform().createQuery();
  query->spec.boardId = "timed";
  platform().reportScore(5, "timed", [&](bool ok) { failures += !ok; });
  platform().loadScores(query, [&](bool ok) { failures += !ok; });
  platform().addFriend("x", [&](bool ok) { failures += !ok; });
  platform().setDisplayName("X", [&](bool ok) { failures += !ok; });
  platform().refreshFriends([&](bool ok) { failures += !ok; });
  platform().authenticate([&](bool ok) { failures += !ok; });
  platform().pump();
  EXPECT_EQ(failures, 6);
  EXPECT_TRUE(fake->calls.empty());
  EXPECT_FALSE(platform().authenticated());
}

TEST_F(PlatformTest, AForcedFailedSignInFailsOnlyTheNextOne) {
  FakeProvider* fake = install(FakeProvider::Mode::Inline);
  platform().setNextSignIn(false);
  std::vector<bool> results;
  platform().authenticate([&](bool ok) { results.push_back(ok); });
  platform().pump();
  platform().authenticate([&](bool ok) { results.push_back(ok); });
  platform().pump();
  EXPECT_EQ(results, (std::vector<bool>{false, true}));
  EXPECT_EQ(fake->calls.front(), "authenticate");
  EXPECT_EQ(std::count(fake->calls.begin(), fake->calls.end(), "authenticate"), 1) << "the forced one never asked";

  // A forced success still needs the provider to agree.
  fake->authOk = false;
  platform().setNextSignIn(true);
  platform().authenticate([&](bool ok) { results.push_back(ok); });
  platform().pump();
  EXPECT_EQ(results.back(), false);
}

TEST_F(PlatformTest, SigningOutWhileASignInIsInFlightKeepsThePlayerSignedOut) {
  FakeProvider* fake = install(FakeProvider::Mode::Worker);
  fake->hold();
  bool result = true;
  platform().authenticate([&](bool ok) { result = ok; });
  platform().signOut();
  fake->release();
  fake->drain();
  platform().pump();
  EXPECT_FALSE(result);
  EXPECT_FALSE(platform().authenticated());
  EXPECT_TRUE(platform().localUser().id.empty());
}

TEST_F(PlatformTest, ScoreTextsAreInTheLanguageOfDelivery) {
  FakeProvider* fake = install(FakeProvider::Mode::Inline);
  signIn(nullptr);
  Score s;
  s.value = 1234567;
  s.rank = 1;
  s.userID = "me-1";
  fake->scores.scores = {s};
  fake->scores.localUserScore = s;
  auto query = platform().createQuery();
  query->spec.boardId = "VoraxIt_Leaderboard_1";
  platform().loadScores(query, {});
  platform().setLanguage("de");  // after asking, before delivery
  platform().pump();
  ASSERT_EQ(query->scores().size(), 1u);
  EXPECT_EQ(query->scores()[0].formattedValue, "1.234.567");
  ASSERT_TRUE(query->localUserScore().has_value());
  EXPECT_EQ(query->localUserScore()->formattedValue, "1.234.567");
  EXPECT_EQ(query->scores()[0].leaderboardID, "VoraxIt_Leaderboard_1");
}

TEST_F(PlatformTest, ResetDropsWhatTheOldProviderStillHadInFlight) {
  FakeProvider* fake = install(FakeProvider::Mode::Worker);
  signIn(fake);
  fake->drain();
  platform().pump();
  fake->hold();
  int ran = 0;
  platform().reportScore(9, "endless", [&](bool) { ++ran; });
  platform().loadProfiles({"a"}, [&](std::vector<UserProfile>) { ++ran; });
  // The provider fails its waiting requests as it is destroyed; those answers belong to the
  // dropped session and must not reach the next one.
  platform().reset();
  EXPECT_EQ(platform().pending(), 0u);
  platform().pump();
  EXPECT_EQ(ran, 0);
}

}  // namespace
}  // namespace services
