// The allocation of the particle store's per-slot arrays. Large arrays come
// from the kernel's mappings, each starting at the same offset in a page:
// the j-th entries of all of them then share one L1 set, and a loop that
// reads and writes twenty of them at slot j misses the cache at every slot
// and stalls its loads behind stores to other arrays with the same low
// address bits. Each array here starts at its own 64-byte step within the
// page instead. Such a start is also on a line: the face tables are kept
// here for that, so that a tetrahedron's four planes fill three lines.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace tarrow {

namespace slot_array_detail {

inline constexpr std::size_t kPage = 4096, kLine = 64;
// Below this an array is no mapping of its own and keeps the heap's placement.
inline constexpr std::size_t kStaggerFrom = 16 * kPage;

// The step of the next large array: consecutive arrays take consecutive
// lines of the page, so up to 64 arrays used together fall into different sets.
inline std::size_t NextOffset() {
  static std::atomic<std::size_t> next{0};
  return (next.fetch_add(1, std::memory_order_relaxed) % (kPage / kLine)) * kLine;
}

inline void* Allocate(std::size_t bytes) {
  if (bytes < kStaggerFrom) return ::operator new(bytes);
  // Room for a page's alignment, the step and the header that keeps the block.
  const std::size_t extra = 2 * kPage;
  auto* raw = static_cast<unsigned char*>(::operator new(bytes + extra));
  const auto base = reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*);
  const std::uintptr_t page = (base + kPage - 1) & ~std::uintptr_t{kPage - 1};
  auto* at = reinterpret_cast<unsigned char*>(page + NextOffset());
  reinterpret_cast<void**>(at)[-1] = raw;
  return at;
}

inline void Release(void* p, std::size_t bytes) noexcept {
  if (!p) return;
  if (bytes < kStaggerFrom) {
    ::operator delete(p);
    return;
  }
  ::operator delete(static_cast<void**>(p)[-1]);
}

}  // namespace slot_array_detail

template <class T>
struct SlotAllocator {
  using value_type = T;
  SlotAllocator() = default;
  template <class U>
  SlotAllocator(const SlotAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > (static_cast<std::size_t>(-1) - 2 * slot_array_detail::kPage) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(slot_array_detail::Allocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { slot_array_detail::Release(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const SlotAllocator<U>&) const noexcept {
    return true;
  }
};

// One per-slot array of the particle store, or a large table of records.
template <class T>
using SlotArray = std::vector<T, SlotAllocator<T>>;

}  // namespace tarrow
