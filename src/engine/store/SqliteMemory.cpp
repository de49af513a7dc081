#include "engine/store/SqliteMemory.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace eng {

namespace {

// The header before each block's bytes: the bytes it holds, shifted past the tag; the tag is the
// class + 1, or 0 for a block of malloc's.
uint64_t& headerOf(void* p) { return *reinterpret_cast<uint64_t*>(static_cast<unsigned char*>(p) - SqlitePool::kHeader); }
uint64_t headerOf(const void* p) { return *reinterpret_cast<const uint64_t*>(static_cast<const unsigned char*>(p) - SqlitePool::kHeader); }
constexpr unsigned kTagBits = 8;

size_t blockBytes(int c) { return SqlitePool::kSmallestBlock << c; }

}  // namespace

SqlitePool::SqlitePool(const Counts& counts, unsigned char* arena) {
  for (int c = 0; c < kClasses; ++c) {
    Class& k = classes_[static_cast<size_t>(c)];
    k.block = blockBytes(c);
    k.next = arena;
    arena += counts[static_cast<size_t>(c)] * k.block;
    k.end = arena;
  }
}

int SqlitePool::classFor(size_t bytes) {
  for (int c = 0; c < kClasses; ++c)
    if (bytes + kHeader <= blockBytes(c)) return c;
  return -1;
}

void* SqlitePool::allocate(int bytes) {
  const size_t n = static_cast<size_t>(std::max(bytes, 1));
  const int c = classFor(n);
  if (c >= 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    Class& k = classes_[static_cast<size_t>(c)];
    unsigned char* block = nullptr;
    if (k.free) {
      block = static_cast<unsigned char*>(k.free);
      std::memcpy(&k.free, block, sizeof k.free);
    } else if (k.next < k.end) {
      block = k.next;
      k.next += k.block;
    }
    if (block) {
      ++stats_.fromPool;
      ++stats_.inUse[c];
      void* p = block + kHeader;
      headerOf(p) = (static_cast<uint64_t>(k.block - kHeader) << kTagBits) | static_cast<uint64_t>(c + 1);
      return p;
    }
  }
  // Too large for a block, or no block of its size left.
  auto* block = static_cast<unsigned char*>(std::malloc(n + kHeader));
  if (!block) return nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++stats_.fromHeap;
  }
  void* p = block + kHeader;
  headerOf(p) = static_cast<uint64_t>(n) << kTagBits;
  return p;
}

void SqlitePool::release(void* p) {
  if (!p) return;
  const unsigned tag = static_cast<unsigned>(headerOf(p) & ((1u << kTagBits) - 1));
  unsigned char* block = static_cast<unsigned char*>(p) - kHeader;
  if (tag == 0) {
    std::free(block);
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  Class& k = classes_[tag - 1];
  std::memcpy(block, &k.free, sizeof k.free);
  k.free = block;
  --stats_.inUse[tag - 1];
}

void* SqlitePool::resize(void* p, int bytes) {
  if (!p) return allocate(bytes);
  const int have = sizeOf(p);
  // A block that holds the new size is kept (SQLite asks only to grow or shrink a little).
  if (bytes <= have && classFor(static_cast<size_t>(std::max(bytes, 1))) == classFor(static_cast<size_t>(have))) return p;
  void* q = allocate(bytes);
  if (!q) return nullptr;
  std::memcpy(q, p, static_cast<size_t>(std::min(have, std::max(bytes, 0))));
  release(p);
  return q;
}

int SqlitePool::sizeOf(const void* p) const { return p ? static_cast<int>(headerOf(p) >> kTagBits) : 0; }

int SqlitePool::roundUp(int bytes) {
  const size_t n = static_cast<size_t>(std::max(bytes, 1));
  const int c = classFor(n);
  if (c >= 0) return static_cast<int>(blockBytes(c) - kHeader);
  return static_cast<int>((n + 7) / 8 * 8);
}

SqlitePool::Stats SqlitePool::stats() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stats_;
}

namespace {

// The game's store and the embedded boards, open with their statements, hold about 420, 110, 30,
// 50, 45, 15, 8 and 6 blocks of the eight sizes (measured); the counts leave room for a save's
// records and bitmaps and for more boards. 640 KiB reserved, of which only the blocks ever used are
// touched.
constexpr SqlitePool::Counts kGameCounts{1024, 512, 256, 128, 96, 48, 24, 12};
alignas(16) unsigned char g_arena[SqlitePool::arenaBytes(kGameCounts)];

SqlitePool& gamePool() {
  static SqlitePool pool(kGameCounts, g_arena);
  return pool;
}

void* poolMalloc(int n) { return gamePool().allocate(n); }
void poolFree(void* p) { gamePool().release(p); }
void* poolRealloc(void* p, int n) { return gamePool().resize(p, n); }
int poolSize(void* p) { return gamePool().sizeOf(p); }
int poolRoundup(int n) { return SqlitePool::roundUp(n); }
int poolInit(void*) { return SQLITE_OK; }
void poolShutdown(void*) {}

}  // namespace

bool installSqliteMemory() {
  static const bool installed = [] {
    gamePool();
    static const sqlite3_mem_methods methods{poolMalloc, poolFree, poolRealloc, poolSize, poolRoundup, poolInit, poolShutdown, nullptr};
    return sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK;
  }();
  return installed;
}

SqlitePool::Stats sqliteMemoryStats() { return gamePool().stats(); }

}  // namespace eng
