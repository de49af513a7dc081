// The network provider against the real leaderboard server, started here on a free loopback port
// with a database of its own: two players on two data dirs, friends by code, windows, renaming,
// an out-of-range score, and a report kept while the server is away and sent when it is back.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "services/NetworkProvider.h"
#include "services/Platform.h"

namespace services {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A path fixed at build time wins; otherwise the server is looked for next to the game binary. The
// file may be absent, which SetUp checks.
std::string serverBinary() {
#ifdef GOBBLE_SERVER_BINARY
  return GOBBLE_SERVER_BINARY;
#else
  // The server is built beside the game in the same build dir.
  return (fs::path(GOBBLE_BINARY).parent_path() / "gobble-server").string();
#endif
}

// Binds to port 0 so that the system picks a free port, reads the number back and closes the
// socket for the server to use. The port is not reserved in between. Returns 0 if either call
// fails.
int freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

QuerySpec on(const std::string& board, TimeScope time = TimeScope::AllTime, UserScope users = UserScope::Global,
             Range range = {}) {
  QuerySpec s;
  s.boardId = board;
  s.timeScope = time;
  s.userScope = users;
  s.range = range;
  return s;
}

// Completions run on this thread, inside pump(), so waiting has to keep pumping. The condition is
// tested after each pump and at least once; false means that the limit passed without it holding.
template <class Pred>
bool pumpUntil(Pred pred, std::chrono::milliseconds limit = 15s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    Platform::get().pump();
    if (pred()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
}

class NetworkProviderServerTest : public testing::Test {
 protected:
  void SetUp() override {
    // Skipping leaves SetUp early, but TearDown still runs, with an empty dir_ and no server
    // process; both cases are handled there.
    if (!fs::exists(serverBinary()))
      GTEST_SKIP() << serverBinary() << " is not built (CMake target gobble-server); skipping the test against it";
    Platform::get().reset();
    std::string tmpl = (fs::temp_directory_path() / "gobble-netsrv-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    // Chosen once per test, so a restarted server comes back at the address the provider already
    // has.
    port_ = freeLoopbackPort();
    ASSERT_GT(port_, 0);
    startServer();
  }
  void TearDown() override {
    Platform::get().reset();
    stopServer();
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  void startServer() {
    // The database path is the same at every start, so players and scores outlive a restart. The
    // strings are built before the fork, leaving the child little to do before exec.
    const std::string bin = serverBinary(), db = dir_ + "/server.db", port = std::to_string(port_),
                      log = dir_ + "/server.log";
    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      // Append mode keeps the output of the first run when the server is started again.
      const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      if (out >= 0) ::dup2(out, 1), ::dup2(out, 2);
      ::execl(bin.c_str(), bin.c_str(), "--db", db.c_str(), "--host", "127.0.0.1", "--port", port.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    httplib::Client probe("127.0.0.1", port_);
    probe.set_connection_timeout(1s);
    const auto end = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < end) {
      if (auto r = probe.Get("/healthz"); r && r->status == 200) return;
      int status = 0;
      // With WNOHANG, 0 means that the child is still running. Anything else ends the wait at once
      // instead of using up the 15 seconds.
      ASSERT_EQ(::waitpid(pid_, &status, WNOHANG), 0) << "the server exited at start; see " << log;
      std::this_thread::sleep_for(20ms);
    }
    FAIL() << "the server did not answer /healthz on port " << port_;
  }
  void stopServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // Blocks until the process has ended, so the port and database are free before another start.
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Makes a second call do nothing, as when TearDown follows a test that stopped the server
    // itself.
    pid_ = -1;
  }

  // `who` is both the display name and the data directory, so installing the same name again
  // stands for the same device. The pointer is good until the platform is reset.
  NetworkProvider* install(const std::string& who) {
    NetworkConfig c;
    c.url = "http://127.0.0.1:" + std::to_string(port_);
    c.dataDir = dir_ + "/" + who;
    c.displayName = who;
    // A short interval, so a queued report goes out well within the limit of pumpUntil.
    c.retryEvery = 100ms;
    auto p = std::make_unique<NetworkProvider>(c);
    NetworkProvider* raw = p.get();
    Platform::get().setProvider(std::move(p));
    Platform::get().activate();
    return raw;
  }
  template <class Call>
  bool wait(Call call) {
    // The optional tells "no answer yet" from an answer of false. A timeout fails the test and
    // also returns false.
    std::optional<bool> got;
    call([&](bool ok) { got = ok; });
    EXPECT_TRUE(pumpUntil([&] { return got.has_value(); }));
    return got.value_or(false);
  }
  bool signIn() {
    return wait([](auto done) { Platform::get().authenticate(done); });
  }
  bool report(int64_t v, const std::string& board = "endless") {
    return wait([&](auto done) { Platform::get().reportScore(v, board, done); });
  }
  std::shared_ptr<LeaderboardQuery> load(const QuerySpec& spec) {
    auto q = Platform::get().createQuery();
    q->spec = spec;
    EXPECT_TRUE(wait([&](auto done) { Platform::get().loadScores(q, done); }));
    return q;
  }

  std::string dir_;
  int port_ = 0;
  pid_t pid_ = -1;
};

TEST_F(NetworkProviderServerTest, TwoPlayersFriendsWindowsAndTheOfflineQueue) {
  // Ann plays first and keeps her code.
  NetworkProvider* ann = install("Ann");
  ASSERT_TRUE(signIn());
  const std::string annId = ann->localPlayerCode();
  ASSERT_FALSE(annId.empty());
  EXPECT_EQ(Platform::get().localUser().id, annId);
  EXPECT_EQ(Platform::get().localUser().userName, "Ann");
  EXPECT_TRUE(report(500));
  EXPECT_FALSE(report(-5)) << "out of range: refused";

  // Bob, on another device, adds Ann by her code.
  Platform::get().reset();
  NetworkProvider* bob = install("Bob");
  ASSERT_TRUE(signIn());
  const std::string bobId = bob->localPlayerCode();
  ASSERT_NE(bobId, annId);
  // Reported under the other name of "endless", so both players appear on one board below.
  EXPECT_TRUE(report(300, "VoraxIt_Leaderboard_1"));
  EXPECT_TRUE(wait([&](auto done) { Platform::get().addFriend(annId, done); }));
  EXPECT_FALSE(wait([&](auto done) { Platform::get().addFriend("NoSuchPlayer", done); }));
  // The friend list arrives separately from the answer to addFriend, so it is waited for.
  ASSERT_TRUE(pumpUntil([] { return Platform::get().friends().size() == 1; }));
  EXPECT_EQ(Platform::get().friends()[0].id, annId);
  EXPECT_EQ(Platform::get().friends()[0].userName, "Ann");

  auto q = load(on("endless"));
  ASSERT_EQ(q->scores().size(), 2u);
  EXPECT_EQ(q->scores()[0].userID, annId);
  EXPECT_EQ(q->scores()[0].rank, 1);
  EXPECT_EQ(q->scores()[0].value, 500);
  EXPECT_EQ(q->scores()[1].userID, bobId);
  EXPECT_EQ(q->scores()[1].rank, 2);
  EXPECT_EQ(q->result.total, 2);
  ASSERT_TRUE(q->localUserScore());
  EXPECT_EQ(q->localUserScore()->userID, bobId);
  EXPECT_EQ(q->localUserScore()->rank, 2);

  QuerySpec friends = on("endless", TimeScope::Today, UserScope::FriendsOnly);
  q = load(friends);
  ASSERT_EQ(q->scores().size(), 1u);
  EXPECT_EQ(q->scores()[0].userID, annId);
  // Ann leads the whole board too, and Bob is left out of his own friends list.
  EXPECT_EQ(q->scores()[0].rank, 1);

  std::optional<std::vector<UserProfile>> profiles;
  Platform::get().loadProfiles({annId, "NoSuchPlayer"}, [&](std::vector<UserProfile> p) { profiles = std::move(p); });
  ASSERT_TRUE(pumpUntil([&] { return profiles.has_value(); }));
  // The unknown id is left out of the answer and does not fail the request.
  ASSERT_EQ(profiles->size(), 1u);
  EXPECT_EQ((*profiles)[0].userName, "Ann");
  EXPECT_TRUE(wait([](auto done) { Platform::get().setDisplayName("Robert", done); }));
  EXPECT_EQ(Platform::get().localUser().userName, "Robert");

  // The server goes away; Bob's better score is kept, then reaches the server when it is back.
  stopServer();
  // False here means not delivered; the score is still held, as the queue count shows.
  EXPECT_FALSE(report(900));
  EXPECT_EQ(bob->queuedReports(), 1);
  startServer();
  ASSERT_TRUE(pumpUntil([&] { return bob->queuedReports() == 0; }));
  // Bob's 900 now beats Ann's 500, which the restarted server still has from before.
  q = load(on("endless"));
  ASSERT_FALSE(q->scores().empty());
  EXPECT_EQ(q->scores()[0].userID, bobId);
  EXPECT_EQ(q->scores()[0].value, 900);

  // Ann's device signs in to Ann again.
  Platform::get().reset();
  NetworkProvider* again = install("Ann");
  ASSERT_TRUE(signIn());
  // Her code comes from the data directory, so it survives the reset and the other player's turn.
  EXPECT_EQ(again->localPlayerCode(), annId);
}

}  // namespace
}  // namespace services
