// The memory-bandwidth reference of the benchmarks: a triad a = b + s c over
// three arrays sized from the last-level cache the machine reports, so that
// it measures memory and not cache on any machine, measured in the same
// program as the loop it rates.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

#include "bench/CacheSize.h"

namespace tarrow::bench {

inline void BM_Triad(benchmark::State& state) {
  static const std::size_t n = TriadLength(1);
  std::vector<double> a(n, 0.0), b(n, 1.0), c(n, 2.0);
  const double s = 0.5;
  for (auto _ : state) {
    double* __restrict pa = a.data();
    const double* __restrict pb = b.data();
    const double* __restrict pc = c.data();
    for (std::size_t i = 0; i < n; ++i) pa[i] = pb[i] + s * pc[i];
    benchmark::DoNotOptimize(a.data());
    benchmark::ClobberMemory();
  }
  state.counters["GB/s"] =
      benchmark::Counter(3.0 * 8.0 * n * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["MiB_per_array"] = 8.0 * n / 1048576.0;
}

}  // namespace tarrow::bench
