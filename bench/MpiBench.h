// Entry point shared by the multi-rank benchmarks: starts MPI, lays the
// field-solver group over the world, runs `setUp`, then the benchmarks. Only
// rank 0 reports; the others run silently so that every collective matches.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

#include "core/Globals.h"
#include "platform/mpi_wrapper/wmpi.h"

namespace tarrow::bench {

class Silent : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>&) override {}
};

// `tearDown` runs on every rank after the benchmarks, while MPI still runs.
template <class SetUp, class TearDown = void (*)()>
int RunMpiBenchmarks(int argc, char** argv, SetUp setUp, benchmark::BenchmarkReporter& reporter,
                     TearDown tearDown = [] {}) {
  WMPI_Init(nullptr, nullptr);
  WMPI_Comm_rank(WMPI_COMM_WORLD, &kMyRank);
  WMPI_Comm_size(WMPI_COMM_WORLD, &kWorldSize);
  kFEMVec.resize(static_cast<std::size_t>(kWorldSize));
  for (int r = 0; r < kWorldSize; ++r) kFEMVec[static_cast<std::size_t>(r)] = r;
  benchmark::Initialize(&argc, argv);
  setUp();
  if (kMyRank == 0) {
    benchmark::RunSpecifiedBenchmarks(&reporter);
  } else {
    Silent silent;
    benchmark::RunSpecifiedBenchmarks(&silent);
  }
  tearDown();
  benchmark::Shutdown();
  WMPI_Finalize();
  return 0;
}

}  // namespace tarrow::bench
