// Sizing of the large geometry tables. They are filled once per set-up and
// then streamed; on small pages their first touch costs a fault per 4 KiB and
// every pass a TLB miss per page, so storage allocated for them may ask for
// transparent huge pages before it is touched. Only a hint: contents and
// sizes are what resize gives.
//
// Measured on 10^6 tetrahedra (bench_large_tables, scripts/bench-large-tables.sh):
// the shape objects' tables are faulted in faster with the hint, on 1 rank
// and on 4; the row term tables, several times larger, take half as long
// again to set up with it (the kernel compacts memory for them at the first
// touch, more so under load), which their passes do not win back on 4 ranks.
// So the shape tables ask and the row term tables do not.
#pragma once

#include <sys/mman.h>

#include <cstdint>
#include <vector>

namespace large_tables {

// Whether the shape tables and the row term tables ask; the benchmark of
// the hint switches both.
inline bool adviseHugePages = true;
inline bool adviseRowTables = false;

inline void PreferHugePages(void* data, std::size_t bytes, bool advise = adviseHugePages) {
#ifdef MADV_HUGEPAGE
  if (!advise) return;
  constexpr std::uintptr_t kHuge = std::uintptr_t{1} << 21;
  if (bytes < 2 * kHuge) return;
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = (at + kHuge - 1) & ~(kHuge - 1), end = (at + bytes) & ~(kHuge - 1);
  // A refusal leaves the table on small pages, which is merely slower.
  if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
  (void)advise;
#endif
}

// table.resize(n), with storage that has to be allocated advised first.
template <class T>
void Resize(std::vector<T>& table, std::size_t n, bool advise = adviseHugePages) {
  if (table.capacity() < n) {
    table.reserve(n);
    PreferHugePages(table.data(), n * sizeof(T), advise);
  }
  table.resize(n);
}

}  // namespace large_tables
