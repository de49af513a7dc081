// SQLite's memory from the game's pool: blocks of a few sizes, reused, malloc when a size runs out
// or for anything larger; safe from several threads; and a save through the store served from it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/store/SqliteMemory.h"
#include "engine/store/Store.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {

// A pool over an arena of its own.
struct SmallPool {
  // Dividing by 16 and adding one chunk covers a size that is no multiple of 16: 100 bytes would
  // give 7 chunks, 112 bytes. The arena must be declared before the pool, whose constructor gets
  // its address.
  explicit SmallPool(const SqlitePool::Counts& counts) : arena(SqlitePool::arenaBytes(counts) / 16 + 1), pool(counts, bytes()) {}
  unsigned char* bytes() { return reinterpret_cast<unsigned char*>(arena.data()); }
  bool inArena(const void* p) {
    const auto* b = static_cast<const unsigned char*>(p);
    return b >= bytes() && b < bytes() + arena.size() * 16;
  }
  struct alignas(16) Chunk {
    unsigned char b[16];
  };
  std::vector<Chunk> arena;
  SqlitePool pool;
};

TEST(SqlitePool, EverySizeHoldsWhatItAskedForAndABlockIsReused) {
  SmallPool p({4, 4, 4, 4, 4, 4, 4, 4});
  for (int n : {1, 7, 56, 57, 100, 120, 121, 500, 1000, 2040, 4000, 8184}) {
    void* a = p.pool.allocate(n);
    ASSERT_NE(a, nullptr) << n;
    EXPECT_TRUE(p.inArena(a)) << n;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u) << n;
    EXPECT_GE(p.pool.sizeOf(a), n);
    EXPECT_EQ(p.pool.sizeOf(a), SqlitePool::roundUp(n)) << n;
    // Writes the full size reported, not just n, since the caller may use all of it. Damage to the
    // pool's own bookkeeping would show in the release and reuse that follow.
    std::memset(a, 0xab, static_cast<size_t>(p.pool.sizeOf(a)));
    p.pool.release(a);
    EXPECT_EQ(p.pool.allocate(n), a) << "the block just released serves the next of its size";
    p.pool.release(a);
  }
  const SqlitePool::Stats s = p.pool.stats();
  EXPECT_EQ(s.fromHeap, 0u);
  for (size_t used : s.inUse) EXPECT_EQ(used, 0u);
}

TEST(SqlitePool, AFullSizeAndALargeAllocationFallBackToMalloc) {
  // Two blocks of the smallest size, one of the largest and none between. The request for 100 goes
  // to malloc even though the largest block is free: a size that has run out does not borrow from
  // a bigger one.
  SmallPool p({2, 0, 0, 0, 0, 0, 0, 1});
  void* a = p.pool.allocate(40);
  void* b = p.pool.allocate(40);
  void* c = p.pool.allocate(40);  // the two small blocks are taken
  void* big = p.pool.allocate(100000);
  void* mid = p.pool.allocate(100);  // none of its size at all
  ASSERT_TRUE(a && b && c && big && mid);
  EXPECT_TRUE(p.inArena(a) && p.inArena(b));
  EXPECT_FALSE(p.inArena(c));
  EXPECT_FALSE(p.inArena(big));
  EXPECT_FALSE(p.inArena(mid));
  EXPECT_GE(p.pool.sizeOf(big), 100000);
  std::memset(big, 1, 100000);
  EXPECT_EQ(p.pool.stats().fromHeap, 3u);
  EXPECT_EQ(p.pool.stats().inUse[0], 2u);
  // The list mixes arena and heap pointers; release gets no hint and has to tell them apart
  // itself.
  for (void* x : {a, b, c, big, mid}) p.pool.release(x);
  EXPECT_EQ(p.pool.stats().inUse[0], 0u);
  EXPECT_TRUE(p.inArena(p.pool.allocate(40))) << "a released block serves again";
}

TEST(SqlitePool, ResizeKeepsTheBytesAndTheBlockWhileItFits) {
  SmallPool p({4, 4, 4, 4, 0, 0, 0, 0});
  void* fresh = p.pool.resize(nullptr, 30);
  EXPECT_TRUE(p.inArena(fresh));
  p.pool.release(fresh);
  auto* a = static_cast<unsigned char*>(p.pool.allocate(20));
  for (int i = 0; i < 20; ++i) a[i] = static_cast<unsigned char>(i);
  EXPECT_EQ(p.pool.resize(a, 50), a) << "still fits its block";
  auto* b = static_cast<unsigned char*>(p.pool.resize(a, 300));
  ASSERT_NE(b, nullptr);
  EXPECT_NE(b, a);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(b[i], i);
  auto* c = static_cast<unsigned char*>(p.pool.resize(b, 5000));  // past the largest block here
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(p.inArena(c));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(c[i], i);
  // Coming down from 5000 bytes, only the first 10 are wanted; copying the old length would
  // overrun the small block.
  auto* d = static_cast<unsigned char*>(p.pool.resize(c, 10));  // back into a small block
  EXPECT_TRUE(p.inArena(d));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(d[i], i);
  p.pool.release(d);
  p.pool.release(p.pool.allocate(1));
  // Of the blocks resize worked on, only d was released by hand, so zero here also shows that each
  // move gave back the block it left.
  for (size_t used : p.pool.stats().inUse) EXPECT_EQ(used, 0u);
}

TEST(SqlitePool, ThreadsShareItWithoutLosingABlock) {
  SmallPool p({64, 64, 32, 16, 8, 4, 2, 1});
  // Each thread has its own seed and its own list, so its sequence is the same from run to run,
  // and the pool is the only thing shared.
  auto work = [&](unsigned seed) {
    std::vector<std::pair<unsigned char*, int>> held;
    for (int i = 0; i < 20000; ++i) {
      seed = seed * 1103515245u + 12345u;
      // Sizes run from 1 to 3000, so the requests spread over several block sizes.
      const int n = 1 + static_cast<int>((seed >> 8) % 3000);
      if (held.size() < 16 && (seed & 1)) {
        auto* b = static_cast<unsigned char*>(p.pool.allocate(n));
        ASSERT_NE(b, nullptr);
        // The whole request gets one byte value; a byte that later differs from the first means
        // that another thread was given the same memory.
        std::memset(b, static_cast<int>(seed >> 24), static_cast<size_t>(n));
        held.push_back({b, n});
      } else if (!held.empty()) {
        auto [b, m] = held.back();
        held.pop_back();
        for (int k = 0; k < m; ++k) ASSERT_EQ(b[k], b[0]) << "someone else wrote into this block";
        p.pool.release(b);
      }
    }
    for (auto& [b, m] : held) p.pool.release(b);
  };
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < 4; ++t) threads.emplace_back(work, t + 1);
  for (std::thread& t : threads) t.join();
  for (size_t used : p.pool.stats().inUse) EXPECT_EQ(used, 0u);
}

// Run alone (as ctest runs each test), SQLite has not begun before the store opens: the pool is
// taken, and a save after the first few is served from it without malloc.
TEST(SqliteMemory, ASaveAfterWarmUpNeedsNoMalloc) {
  std::string tmpl = (fs::temp_directory_path() / "gobble-sqlmem-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  {
    // The inner scope closes the store before its directory is removed.
    Store store;
    ASSERT_TRUE(store.open(tmpl + "/gobble.db"));
    // Without the pool in place the counters below would say nothing, so the test is skipped.
    if (!installSqliteMemory()) GTEST_SKIP() << "SQLite began before this test in this process; run it alone";
    Store::Entries rows;
    for (int i = 0; i < 10; ++i) rows.push_back({"key" + std::to_string(i), i});
    // These saves let the store and SQLite allocate what they keep; the counters are read only
    // afterwards.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(store.setAll(rows));
    const SqlitePool::Stats before = sqliteMemoryStats();
    for (int i = 0; i < 20; ++i) {
      rows[0].second = i;
      ASSERT_TRUE(store.setAll(rows));
    }
    const SqlitePool::Stats after = sqliteMemoryStats();
    EXPECT_GT(after.fromPool, before.fromPool) << "the saves went through the pool";
    EXPECT_EQ(after.fromHeap, before.fromHeap);
    EXPECT_EQ(store.get("key0"), 19);
  }
  fs::remove_all(tmpl);
}

}  // namespace
