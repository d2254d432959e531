// Latency of the wrapper's small collectives (run under mpirun for several ranks).
#include <benchmark/benchmark.h>

#include "platform/mpi_wrapper/wmpi.h"

static void BM_AllreduceDouble(benchmark::State& state) {
  double v = 1.0, out = 0.0;
  for (auto _ : state) {
    WMPI_Allreduce(&v, &out, 1, WMPI_DOUBLE, WMPI_SUM, WMPI_COMM_WORLD);
    benchmark::DoNotOptimize(out);
  }
}
// A fixed count keeps every rank in step: collectives must match.
BENCHMARK(BM_AllreduceDouble)->Iterations(20000);

int main(int argc, char** argv) {
  WMPI_Init(nullptr, nullptr);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  WMPI_Finalize();
  return 0;
}
