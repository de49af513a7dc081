#pragma once
// Heap allocations counted by the benchmark binary itself, for "allocations per frame" figures:
// its own operator new (every C++ allocation) and, under it, malloc, calloc and realloc as every
// library of the process calls them (SDL, its image and font libraries, the C library).
// Counting runs only inside a Counting scope.
#include <cstdint>

namespace bench {

struct AllocationCount {
  uint64_t cppNew = 0;  // operator new, new[]
  uint64_t heap = 0;    // malloc, calloc, realloc from anywhere (operator new's included)
};

// Allocations made while counting was on, since the program started.
AllocationCount allocations();

// With GOBBLE_ALLOC_SITES set in the environment: the `top` call stacks that allocated most while
// counting since the last dump, to standard error (addresses; addr2line names them). Else nothing.
void dumpAllocationSites(const char* title, int top = 12);

class Counting {
 public:
  Counting();
  ~Counting();
  Counting(const Counting&) = delete;
  Counting& operator=(const Counting&) = delete;
};

}  // namespace bench
