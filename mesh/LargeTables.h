// Sizing of the large geometry tables. They are filled once per set-up and
// then streamed; on small pages their first touch costs a fault per 4 KiB and
// every pass a TLB miss per page, so storage allocated for them asks for
// transparent huge pages before it is touched. Only a hint: contents and
// sizes are what resize gives.
#pragma once

#include <sys/mman.h>

#include <cstdint>
#include <vector>

namespace large_tables {

inline void PreferHugePages(void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kHuge = std::uintptr_t{1} << 21;
  if (bytes < 2 * kHuge) return;
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = (at + kHuge - 1) & ~(kHuge - 1), end = (at + bytes) & ~(kHuge - 1);
  // A refusal leaves the table on small pages, which is merely slower.
  if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

// table.resize(n), with storage that has to be allocated advised first.
template <class T>
void Resize(std::vector<T>& table, std::size_t n) {
  if (table.capacity() < n) {
    table.reserve(n);
    PreferHugePages(table.data(), n * sizeof(T));
  }
  table.resize(n);
}

}  // namespace large_tables
