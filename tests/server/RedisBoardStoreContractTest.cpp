// The shared board contract, run on the Redis backend against a redis-server of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "boards/BoardStoreContract.h"
#include "RedisProcess.h"
#include "server/RedisBoardStore.h"
#include "server/RedisClient.h"

namespace server {
namespace {

using boards::contract::Backend;
using boards::contract::BoardStoreContract;

// Null when redis-server did not start: the contract then fails, as it must where it is installed.
std::unique_ptr<boards::BoardStore> makeStore() {
  testing::RedisProcess* redis = testing::sharedRedis();
  if (!redis) return nullptr;
  return makeRedisBoardStore(std::make_shared<RedisClient>("127.0.0.1", redis->port(), 4), testing::freshPrefix());
}

// Without redis-server there is nothing to run the contract on; RedisContract.Available says so.
std::vector<Backend> redisBackends() {
  if (!testing::RedisProcess::available()) return {};
  return {Backend{"redis", makeStore}};
}

INSTANTIATE_TEST_SUITE_P(Redis, BoardStoreContract, ::testing::ValuesIn(redisBackends()),
                         boards::contract::backendName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(BoardStoreContract);

TEST(RedisContract, Available) { GOBBLE_REQUIRE_REDIS(); }

// The members' bytes alone must order entries as the boards do: higher score, then earlier, then
// lower id. The sorted-set score only ever agrees with that order or ties.
TEST(RedisMember, BytesOrderAsTheBoardsDo) {
  struct E {
    int64_t score, at;
    std::string id;
  };
  std::mt19937_64 rng(7);
  const int64_t extremes[] = {INT64_MIN, INT64_MIN + 1, -1, 0, 1, (1LL << 53), (1LL << 53) + 1, INT64_MAX - 1, INT64_MAX};
  std::vector<E> es;
  for (int i = 0; i < 400; ++i) {
    const int64_t score = i % 3 == 0 ? extremes[rng() % 9] : static_cast<int64_t>(rng() % 7) - 3;
    const int64_t at = i % 5 == 0 ? static_cast<int64_t>(rng()) : static_cast<int64_t>(rng() % 3);
    es.push_back({score, at, std::string(1 + rng() % 3, static_cast<char>('a' + rng() % 3))});
  }
  auto boardOrder = [](const E& a, const E& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.at != b.at) return a.at < b.at;
    return a.id < b.id;
  };
  for (const E& a : es) {
    for (const E& b : es) {
      if (a.score == b.score && a.at == b.at && a.id == b.id) continue;
      const std::string ma = redisMember(a.score, a.at, a.id), mb = redisMember(b.score, b.at, b.id);
      ASSERT_EQ(boardOrder(a, b), ma < mb) << a.score << "/" << a.at << "/" << a.id << " vs " << b.score << "/" << b.at
                                           << "/" << b.id;
      if (boardOrder(a, b)) {
        ASSERT_LE(-static_cast<double>(a.score), -static_cast<double>(b.score));
      }
    }
    int64_t score = 0, at = 0;
    std::string id;
    ASSERT_TRUE(parseRedisMember(redisMember(a.score, a.at, a.id), &score, &at, &id));
    EXPECT_EQ(score, a.score);
    EXPECT_EQ(at, a.at);
    EXPECT_EQ(id, a.id);
  }
  int64_t s, t;
  std::string id;
  EXPECT_FALSE(parseRedisMember("short", &s, &t, &id));
  EXPECT_FALSE(parseRedisMember(std::string(32, 'g'), &s, &t, &id));
}

}  // namespace
}  // namespace server
