// Heap allocations counted by a replacement operator new, which a test binary
// takes in by listing linalg/tests/AllocationCount.cpp among its sources.
#pragma once

#include <atomic>

namespace alloccount {

extern std::atomic<bool> counting;
extern std::atomic<long> allocations;

// The allocations of work() on this thread and any other while it runs.
template <class F>
long Count(F&& work) {
  allocations = 0;
  counting = true;
  work();
  counting = false;
  return allocations.exchange(0);
}

}  // namespace alloccount
