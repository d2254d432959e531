// The case of the field-step benchmarks and what their programs share: a
// tetrahedral cube of a glass-like dielectric whose conductivity relaxes it
// in ~0.35 s, between grounded plates, from a sin(pi z) potential, so that
// every step solves for a new potential; the streaming reference over the
// ranks; and a reporter that keeps each benchmark's time and rate.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "fem/tests/RootCase.h"
#include "platform/mpi_wrapper/wmpi.h"

namespace tarrow::bench {

// Edge cells per side from the environment variable, `fallback` without it.
inline int EdgeFrom(const char* variable, int fallback) {
  const char* e = std::getenv(variable);
  return e ? std::max(2, std::atoi(e)) : fallback;
}

// The case built and its first step taken, which binds and builds the potential record.
inline void BuildChargingCube(fieldtest::RootCase& c, int edge) {
  c.Build(edge, [](double, double, double) { return 0; }, {{4.0, 1e-10}}, 0.0, 0.0, false);
  c.r.tolerance = 1e-10;
  c.r.maxIter = 5000;
  c.r.lumpedMatrices = false;
  c.fa.FemFirst();
  c.fa.GeneralInitialMatrices();
  const auto me = static_cast<std::size_t>(kMyRank);
  for (std::size_t p = 0; p < c.Owned().size(); ++p) {
    const double z = c.Z(p);
    c.fa.potential.slots[me][p] = (z < 1e-12 || z > 1 - 1e-12) ? 0.0 : std::sin(std::numbers::pi * z);
  }
  c.r.SendRecv(c.fa.potential);
  c.fa.GeneralBuildMatrices();
  c.fa.GeneralPotentialSolve(1e-3);
  if (!c.fa.status.ok() && kMyRank == 0) std::fprintf(stderr, "%s\n", c.fa.status.message().c_str());
}

// One potential step per iteration, without a rebuild (sources, solve,
// recovery), the solver's log silenced; its iteration count as a counter.
inline void TimePotentialSteps(benchmark::State& state, fieldtest::RootCase& c) {
  std::ostream* saved = kGCout;
  std::ostringstream sink;
  kGCout = &sink;
  c.fa.GeneralPotentialSolve(1e-3);  // leaves the matrix built for this step length
  WMPI_Barrier(WMPI_COMM_WORLD);
  for (auto _ : state) {
    c.fa.GeneralPotentialSolve(1e-3);
    sink.str("");
  }
  WMPI_Barrier(WMPI_COMM_WORLD);
  kGCout = saved;
  if (!c.fa.status.ok()) state.SkipWithError(c.fa.status.message().c_str());
  state.counters["iterations"] = c.r.lastSolve.iterations;
}

inline constexpr std::size_t kRankTriadLength = std::size_t{1} << 24;

// a = b + s c on every rank at once; GB/s summed over the ranks.
inline void TriadOverRanks(benchmark::State& state) {
  std::vector<double> a(kRankTriadLength, 0.0), b(kRankTriadLength, 1.0), c(kRankTriadLength, 2.0);
  WMPI_Barrier(WMPI_COMM_WORLD);
  for (auto _ : state) {
    double* __restrict pa = a.data();
    const double* __restrict pb = b.data();
    const double* __restrict pc = c.data();
    for (std::size_t i = 0; i < kRankTriadLength; ++i) pa[i] = pb[i] + 0.5 * pc[i];
    benchmark::ClobberMemory();
    WMPI_Barrier(WMPI_COMM_WORLD);
  }
  state.counters["GB/s"] = benchmark::Counter(24.0 * kRankTriadLength * kWorldSize / 1e9,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

// Keeps each benchmark's real time (s) and its "GB/s" counter by function name.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      seconds_[r.run_name.function_name] = r.GetAdjustedRealTime() / 1e3;
      if (auto it = r.counters.find("GB/s"); it != r.counters.end()) rate_[r.run_name.function_name] = it->second.value;
    }
  }

 protected:
  std::map<std::string, double> rate_, seconds_;
};

}  // namespace tarrow::bench
