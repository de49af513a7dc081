#pragma once
// The provider that talks to the leaderboard server (HTTP/JSON, API version 1).
//
// Threads: every request runs on one worker thread, in the order the calls were made; a method
// only queues work and returns, so no call waits on the network. Completions are called on the
// worker thread (the Platform hands them to the game at its point of the frame). Each connection,
// read and write gives up after the timeout (2 s); a request that fails (no connection, timeout,
// an answer other than 2xx) completes with a failure. Requests still waiting when the provider is
// destroyed are dropped without their completions, except score reports, which are kept (below).
//
// Identity: the device id, a secret made once from std::random_device, is kept in
// DATA/network-device.json (only the user may read it) with the player's last known name; the
// same device id signs in to the same player; while that file cannot be written nothing signs in
// (each launch would be a new player). The bearer token is kept in memory only. A request
// answered 401 signs in again once and is repeated once; a second 401 fails it. signOut ends the
// token on the server and later requests fail until the next authenticate.
//
// Offline: a score report that could not reach the server (no connection, timeout, 5xx, or 429)
// is kept in DATA/network-queue.json, the best per board and server, and sent after the next
// request the server answers, or by poll() every few seconds (after Retry-After on 429) while any
// is kept and the player has asked to be signed in. Such a report completes with false: the score
// has not reached the server yet. A report the server refuses (any other 4xx, such as an
// out-of-range score) is dropped, never retried.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "services/Provider.h"
#include "services/ServicesSetting.h"

namespace httplib {
class Client;
}

namespace services {

struct NetworkConfig {
  std::string url;          // the server, as parseServerUrl accepts it
  std::string dataDir;      // where the device id and the queue are kept
  std::string displayName;  // the name a new player starts with; empty: the system user's name
  std::chrono::milliseconds timeout{2000};     // each of connect, read and write
  std::chrono::milliseconds retryEvery{5000};  // kept reports are tried again this often
  std::string caCertFile;   // https only: trust this PEM file instead of the system's authorities
};

// A name as the server takes it at sign-in: broken UTF-8 and control characters left out (the
// server also counts the line and paragraph separators and the bidirectional embedding, override
// and isolate marks as such), surrounding white space trimmed, at most 24 characters (code
// points); "Player" when nothing is left. A name the server refused would fail the sign-in.
std::string clipDisplayName(const std::string& name);

class NetworkProvider final : public Provider {
 public:
  // The URL must be valid (parseServerUrl); makeNetworkProvider checks it.
  explicit NetworkProvider(NetworkConfig config);
  ~NetworkProvider() override;
  NetworkProvider(const NetworkProvider&) = delete;
  NetworkProvider& operator=(const NetworkProvider&) = delete;

  std::string name() const override { return "network"; }
  void authenticate(std::function<void(bool ok, UserProfile me)> done) override;
  void signOut() override;
  void loadFriends(std::function<void(bool ok, std::vector<UserProfile> friends)> done) override;
  void addFriend(const std::string& playerId, std::function<void(bool ok)> done) override;
  void removeFriend(const std::string& playerId, std::function<void(bool ok)> done) override;
  // At most 100 entries per query (the server's limit); a wider range is cut to 100.
  void loadScores(const QuerySpec& spec, std::function<void(bool ok, QueryResult result)> done) override;
  void reportScore(const std::string& boardId, int64_t value, std::function<void(bool ok)> done) override;
  void loadProfiles(const std::vector<std::string>& ids,
                    std::function<void(std::vector<UserProfile> profiles)> done) override;
  void setDisplayName(const std::string& name, std::function<void(bool ok, UserProfile me)> done) override;
  bool idle() const override { return inFlight_.load() == 0; }
  // Main thread, once a frame: only decides whether kept reports are due and queues their sending.
  void poll() override;

  // The local player's id once signed in (what a friend types to add them); empty before.
  std::string localPlayerCode() const;
  // The server, in its canonical spelling.
  const std::string& serverUrl() const { return serverText_; }
  // Reports kept for this server and not sent yet.
  int queuedReports() const { return queuedHere_.load(); }

  static std::string deviceFilePath(const std::string& dataDir);  // DATA/network-device.json
  static std::string queueFilePath(const std::string& dataDir);   // DATA/network-queue.json

 private:
  struct Job {
    std::function<void()> run;
    std::function<void()> drop;  // instead of run, when the provider goes away first
  };
  struct Reply;
  struct QueuedReport {
    std::string server;
    std::string board;  // board key
    int64_t score = 0;
  };
  enum class Outcome { Sent, Transient, Refused };

  void enqueue(Job job);
  void workerLoop();
  // --- worker thread only
  Reply send(const std::string& method, const std::string& path, const std::string& body, bool withToken);
  // With the token, signing in first when there is none and once more on a 401.
  Reply call(const std::string& method, const std::string& path, const std::string& body = {});
  bool ensureIdentity();
  Reply signIn();
  void rememberName(const std::string& name);
  UserProfile me() const;
  Outcome sendReport(const std::string& board, int64_t score);
  void keepReport(const std::string& board, int64_t score);
  void loadQueue();
  void saveQueue();
  void flushQueue();
  void afterSuccess();
  void setNextRetry(std::chrono::milliseconds after);
  // Calls a completion unless the provider is being destroyed.
  void complete(const std::function<void()>& fn);

  NetworkConfig config_;
  ServerUrl url_;
  std::string serverText_;
  std::string startName_;

  // Worker-owned.
  std::unique_ptr<httplib::Client> client_;
  std::string deviceId_;
  std::string knownName_;
  std::string token_;
  bool identityLoaded_ = false;
  bool queueLoaded_ = false;
  bool flushing_ = false;
  int64_t rateLimitedUntilMs_ = 0;  // steady clock; after a 429
  std::vector<QueuedReport> queue_;

  // Shared with the main thread.
  std::atomic<bool> wantSession_{false};
  std::atomic<int> queuedHere_{0};
  std::atomic<bool> flushScheduled_{false};
  std::atomic<int64_t> nextRetryMs_{0};  // steady clock
  mutable std::mutex codeMutex_;
  std::string playerId_;
  std::string playerName_;

  std::mutex jobsMutex_;
  std::condition_variable jobsCv_;
  std::deque<Job> jobs_;
  // Jobs queued or running: zero when the worker has nothing left to do.
  std::atomic<int> inFlight_{0};
  std::mutex completeMutex_;
  bool stopping_ = false;  // under jobsMutex_: no job is taken or queued after it
  std::atomic<bool> stopFlag_{false};  // set under completeMutex_: no completion runs after it
  std::atomic<bool> workerDone_{false};
  std::thread worker_;
};

// The provider for `url` with its files in `dataDir`; null with a one-line reason in *why when
// the URL is not a server address this build can reach or there is no data dir.
std::unique_ptr<Provider> makeNetworkProvider(const std::string& url, const std::string& dataDir, std::string* why);

// The game's binary opens this provider (and with it the HTTP and TLS libraries) from a module of
// its own, gobble-net.so, only when a server is chosen. Its entry function,
// extern "C" NetworkFactory gobble_network_entry(int abi), gives makeNetworkProvider when it was
// built for this abi, else null.
using NetworkFactory = std::unique_ptr<Provider> (*)(const std::string& url, const std::string& dataDir, std::string* why);
inline constexpr const char* kNetworkEntryName = "gobble_network_entry";
inline constexpr int kNetworkModuleAbi = 1;

}  // namespace services
