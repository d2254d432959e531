#include "linalg/tests/AllocationCount.h"

#include <cstdlib>
#include <new>

namespace alloccount {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace alloccount

void* operator new(std::size_t size) {
  if (alloccount::counting.load(std::memory_order_relaxed))
    alloccount::allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Out of line, so that the compiler pairs no inlined free with a
// new-expression it sees elsewhere.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
