// The memory-bandwidth reference of the benchmarks: a triad a = b + s c over
// three 128 MiB arrays, measured in the same program as the loop it rates.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

namespace tarrow::bench {

inline constexpr std::size_t kTriadLength = std::size_t{1} << 24;

inline void BM_Triad(benchmark::State& state) {
  std::vector<double> a(kTriadLength, 0.0), b(kTriadLength, 1.0), c(kTriadLength, 2.0);
  const double s = 0.5;
  for (auto _ : state) {
    double* __restrict pa = a.data();
    const double* __restrict pb = b.data();
    const double* __restrict pc = c.data();
    for (std::size_t i = 0; i < kTriadLength; ++i) pa[i] = pb[i] + s * pc[i];
    benchmark::DoNotOptimize(a.data());
    benchmark::ClobberMemory();
  }
  state.counters["GB/s"] =
      benchmark::Counter(3.0 * 8.0 * kTriadLength * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace tarrow::bench
