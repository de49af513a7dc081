#include "AllocCounter.h"

#include <atomic>
#include <cstddef>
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
std::atomic<int> g_counting{0};

inline bool counting() { return g_counting.load(std::memory_order_relaxed) > 0; }

void* newBlock(std::size_t n) {
  if (counting()) g_new.fetch_add(1, std::memory_order_relaxed);
  if (n == 0) n = 1;
  if (void* p = std::malloc(n)) return p;
  throw std::bad_alloc();
}

void* newAligned(std::size_t n, std::align_val_t al) {
  if (counting()) g_new.fetch_add(1, std::memory_order_relaxed);
  std::size_t a = static_cast<std::size_t>(al);
  n = n == 0 ? a : (n + a - 1) / a * a;
  if (void* p = std::aligned_alloc(a, n)) return p;
  throw std::bad_alloc();
}
}  // namespace

namespace bench {
AllocationCount allocations() { return {g_new.load(), g_heap.load()}; }
Counting::Counting() { g_counting.fetch_add(1); }
Counting::~Counting() { g_counting.fetch_sub(1); }
}  // namespace bench

// The C library's allocator, counted. The executable's definitions take the place of glibc's for
// every shared library of the process.
extern "C" {
void* malloc(size_t n) noexcept {
  if (counting()) g_heap.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}
void* calloc(size_t k, size_t n) noexcept {
  if (counting()) g_heap.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(k, n);
}
void* realloc(void* p, size_t n) noexcept {
  if (counting()) g_heap.fetch_add(1, std::memory_order_relaxed);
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
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
