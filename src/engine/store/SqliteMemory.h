#pragma once
// SQLite's memory, served from blocks of a few sizes reserved once. This SQLite has no lookaside
// memory (built without it), so every statement step allocates and frees its records, cursors and
// journal bitmaps with malloc: about eleven allocations per save. Blocks of the pool are reused
// instead; an allocation larger than the largest block, or one made when its size's blocks are all
// in use, falls back to malloc. Thread-safe (SQLite may be used from more than one thread).
#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace eng {

class SqlitePool {
 public:
  // Blocks of 64, 128, ... 8192 bytes, the first 8 of each a header (its size and where it came from).
  static constexpr int kClasses = 8;
  static constexpr size_t kSmallestBlock = 64;
  static constexpr size_t kHeader = 8;
  using Counts = std::array<size_t, kClasses>;

  // The bytes of arena a pool of these counts carves its blocks from.
  static constexpr size_t arenaBytes(const Counts& counts) {
    size_t n = 0;
    for (size_t c = 0; c < kClasses; ++c) n += counts[c] * (kSmallestBlock << c);
    return n;
  }
  // Blocks carved from `arena` (16-byte aligned, at least arenaBytes(counts), outliving the pool)
  // as they are first needed, so that the untouched part of a generous arena costs no memory.
  SqlitePool(const Counts& counts, unsigned char* arena);
  SqlitePool(const SqlitePool&) = delete;
  SqlitePool& operator=(const SqlitePool&) = delete;

  // As SQLite's allocator asks: null when neither the pool nor malloc has the memory; 8-byte aligned.
  void* allocate(int bytes);
  void release(void* p);
  void* resize(void* p, int bytes);
  // What an allocation may hold (at least what it was asked for).
  int sizeOf(const void* p) const;
  // What an allocation of `bytes` would hold.
  static int roundUp(int bytes);

  struct Stats {
    uint64_t fromPool = 0, fromHeap = 0;  // allocations so far, resizes into a new block included
    size_t inUse[kClasses] = {};
  };
  Stats stats() const;

 private:
  struct Class {
    unsigned char* next = nullptr;  // the first block not yet carved
    unsigned char* end = nullptr;
    void* free = nullptr;  // released blocks, each holding the next
    size_t block = 0;
  };
  static int classFor(size_t bytes);
  mutable std::mutex mutex_;
  std::array<Class, kClasses> classes_{};
  Stats stats_;
};

// Makes the game's pool SQLite's allocator. It must come before SQLite initialises (before the first
// database is opened); later it cannot, and SQLite keeps malloc: false then. Called again, it answers
// as it did the first time.
bool installSqliteMemory();
// The game's pool as it stands (whether or not SQLite took it).
SqlitePool::Stats sqliteMemoryStats();

}  // namespace eng
