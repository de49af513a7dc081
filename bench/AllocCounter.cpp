/*
 * Takes the place of the process's malloc family and operator new so that calls can be counted
 * while a Counting object is alive. An ordinary new goes through newBlock to the malloc below, so
 * it raises both totals, and malloc hands the request to glibc. The totals only grow, so callers
 * read allocations() before and after the work and subtract. With site tracing on, counted heap
 * calls are also filed by call stack in g_sites, which dumpAllocationSites prints and empties.
 */
#include "AllocCounter.h"

#include <execinfo.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>

// glibc's own entry points, so that the replacements below can hand the work on.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
}

namespace {
std::atomic<uint64_t> g_new{0};
std::atomic<uint64_t> g_heap{0};
// A depth rather than a flag, shared by all threads: nested or overlapping scopes keep counting
// until the last one ends.
std::atomic<int> g_counting{0};

inline bool counting() { return g_counting.load(std::memory_order_relaxed) > 0; }

// With GOBBLE_ALLOC_SITES set, every counted allocation also notes its call stack, so that the
// sites can be listed (nothing here may allocate: it runs inside malloc).
constexpr int kDepth = 14;
constexpr size_t kSites = 4096;
struct Site {
  uint64_t key = 0;
  uint64_t count = 0;
  int depth = 0;
  void* frames[kDepth] = {};
};
Site g_sites[kSites];
// backtrace may itself call malloc, which would come back into noteSite; this flag stops that
// recursion.
thread_local bool t_noting = false;

bool tracingSites() {
  static const int on = std::getenv("GOBBLE_ALLOC_SITES") ? 1 : 0;
  return on != 0;
}

void noteSite() {
  if (t_noting || !tracingSites()) return;
  t_noting = true;
  void* f[kDepth];
  const int n = backtrace(f, kDepth);
  uint64_t key = 1469598103934665603ull;
  for (int i = 0; i < n; ++i) key = (key ^ reinterpret_cast<uintptr_t>(f[i])) * 1099511628211ull;
  // Linear probing: a count of 0 marks a free slot, another stack's slot is passed over, and slot
  // 4095 is followed by 0. When the table is full the stack is dropped, though g_heap has already
  // counted the call.
  for (size_t probe = 0; probe < kSites; ++probe) {
    Site& s = g_sites[(key + probe) % kSites];
    if (s.count != 0 && s.key != key) continue;
    if (s.count == 0) {
      s.key = key;
      s.depth = n;
      std::copy(f, f + n, s.frames);
    }
    ++s.count;
    break;
  }
  t_noting = false;
}

void* newBlock(std::size_t n) {
  if (counting()) g_new.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would be mistaken for failure and thrown.
  if (n == 0) n = 1;
  if (void* p = std::malloc(n)) return p;
  throw std::bad_alloc();
}

void* newAligned(std::size_t n, std::align_val_t al) {
  if (counting()) g_new.fetch_add(1, std::memory_order_relaxed);
  std::size_t a = static_cast<std::size_t>(al);
  // aligned_alloc wants a multiple of the alignment: 20 bytes at 16 become 35 / 16 * 16 = 32, and
  // 0 becomes one whole unit.
  n = n == 0 ? a : (n + a - 1) / a * a;
  if (void* p = std::aligned_alloc(a, n)) return p;
  throw std::bad_alloc();
}
}  // namespace

namespace bench {
AllocationCount allocations() { return {g_new.load(), g_heap.load()}; }

void dumpAllocationSites(const char* title, int top) {
  if (!tracingSites()) return;
  std::fprintf(stderr, "== allocation sites: %s\n", title);
  std::fflush(stderr);
  for (int k = 0; k < top; ++k) {
    Site* best = nullptr;
    for (Site& s : g_sites)
      if (s.count > 0 && (!best || s.count > best->count)) best = &s;
    if (!best) break;
    std::fprintf(stderr, "-- %llu allocations\n", static_cast<unsigned long long>(best->count));
    std::fflush(stderr);
    backtrace_symbols_fd(best->frames, best->depth, 2);
    // Clearing the count lets the next pass find the next largest site.
    best->count = 0;
  }
  // Sites beyond top are cleared too, so a top of 0 prints only the title and discards what was
  // gathered.
  for (Site& s : g_sites) s = Site{};
}

Counting::Counting() { g_counting.fetch_add(1); }
Counting::~Counting() { g_counting.fetch_sub(1); }
}  // namespace bench

// The C library's allocator, counted. The executable's definitions take the place of glibc's for
// every shared library of the process.
extern "C" {
void* malloc(size_t n) noexcept {
  if (counting()) {
    g_heap.fetch_add(1, std::memory_order_relaxed);
    noteSite();
  }
  return __libc_malloc(n);
}
void* calloc(size_t k, size_t n) noexcept {
  if (counting()) {
    g_heap.fetch_add(1, std::memory_order_relaxed);
    noteSite();
  }
  return __libc_calloc(k, n);
}
void* realloc(void* p, size_t n) noexcept {
  if (counting()) {
    g_heap.fetch_add(1, std::memory_order_relaxed);
    noteSite();
  }
  return __libc_realloc(p, n);
}
void free(void* p) noexcept { __libc_free(p); }
}

void* operator new(std::size_t n) { return newBlock(n); }
void* operator new[](std::size_t n) { return newBlock(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return newBlock(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return newBlock(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t n, std::align_val_t a) { return newAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return newAligned(n, a); }
// Blocks from malloc and aligned_alloc alike go back through free, so the deletes below can ignore
// size and alignment.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
