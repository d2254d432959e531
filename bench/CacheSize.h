// What the machine reports of its last-level cache, and working sets sized
// from it, so that a benchmark measures memory and not cache on any machine.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <string>

namespace tarrow::bench {

// Last-level cache sizes in bytes as two sources report them (0 where one
// does not): the kernel's cache description of cpu0 and the C library's. They
// disagree on some virtual machines; the larger one sizes the working sets.
struct CacheReport {
  std::size_t kernel = 0;
  std::size_t library = 0;
  std::size_t Largest() const { return std::max(kernel, library); }
  std::string Text() const {
    char s[160];
    std::snprintf(s, sizeof s, "last-level cache %.0f MiB (kernel), %.0f MiB (C library); working sets sized from %.0f MiB",
                  kernel / 1048576.0, library / 1048576.0, Largest() / 1048576.0);
    return s;
  }
};

inline CacheReport LastLevelCache() {
  CacheReport r;
  int bestLevel = 0;
  for (int i = 0; i < 16; ++i) {
    const std::string dir = "/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(i) + "/";
    std::ifstream levelIn(dir + "level"), sizeIn(dir + "size");
    int level = 0;
    std::string size;
    if (!(levelIn >> level) || !(sizeIn >> size) || size.empty()) continue;
    std::size_t bytes = std::stoull(size);
    if (size.back() == 'K') bytes <<= 10;
    if (size.back() == 'M') bytes <<= 20;
    if (level > bestLevel || (level == bestLevel && bytes > r.kernel)) bestLevel = level, r.kernel = bytes;
  }
#ifdef _SC_LEVEL3_CACHE_SIZE
  for (long v : {sysconf(_SC_LEVEL3_CACHE_SIZE), sysconf(_SC_LEVEL4_CACHE_SIZE)})
    if (v > 0) r.library = std::max(r.library, static_cast<std::size_t>(v));
#endif
  return r;
}

// Entries per array of a triad whose three arrays, on `ranks` processes
// sharing the cache, hold at least four times the largest cache reported
// (and never less than 3 x 128 MiB in all).
inline std::size_t TriadLength(int ranks) {
  const std::size_t need = 4 * LastLevelCache().Largest() / (3 * sizeof(double) * static_cast<std::size_t>(std::max(ranks, 1)));
  const std::size_t step = std::size_t{1} << 20;
  return std::max(std::size_t{1} << 24, (need + step - 1) / step * step);
}

}  // namespace tarrow::bench
