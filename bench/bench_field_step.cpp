// The field solver's potential step on a tetrahedral cube (edge cells per
// side from FIELD_BENCH_EDGE, default 49: 125 000 nodes), charging a
// dielectric with conduction from a sin(pi z) potential between grounded
// plates, so that every step solves for a new potential. Run under mpirun
// with 1 and 4 ranks; rank 0 prints.
//
// BM_Triad: a = b + s c, the machine's streaming reference, this program.
// BM_AssemblyLoop: the element term of the potential matrix alone over the
//   link records of this rank (records/s, bytes streamed per record).
// BM_Rebuild: the whole matrix build (element terms, fixed rows, scaling,
//   product lists); BM_Sources: the right-hand side; BM_Recovery: the
//   consistent field recovery (three mass solves); BM_Step: one step without
//   a rebuild (sources, potential solve, recovery); the solve is the step
//   less the other two. Memory: peak resident bytes per mesh node above the
//   process's resident size before the set-up, summed over the ranks,
//   against the flat payload of the tables the step holds (FieldMemory.h).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "bench/FieldMemory.h"
#include "bench/ChargingCube.h"
#include "bench/MpiBench.h"
#include "core/Globals.h"
#include "fem/FieldAssembly.h"
#include "fem/FieldRecovery.h"
#include "fem/tests/RootCase.h"

namespace {

double SumOverRanks(double v) {
  double out = 0;
  WMPI_Allreduce(&v, &out, 1, WMPI_DOUBLE, WMPI_SUM, WMPI_COMM_WORLD);
  return out;
}

struct Problem {
  bool peakReset = tarrow::bench::ResetPeakResident();
  double startResident = tarrow::bench::ResidentBytes();
  fieldtest::RootCase c;
  double records = 0, nodes = 0, tableBytes = 0, peakAfterSetUp = 0, heapAfterSetUp = 0;
  tarrow::bench::FieldPayload payload;

  Problem() {
    tarrow::bench::BuildChargingCube(c, tarrow::bench::EdgeFrom("FIELD_BENCH_EDGE", 49));
    const MeshRecord& m = c.r;
    records = SumOverRanks(static_cast<double>(m.rowGradGradTerms.size()));
    nodes = static_cast<double>(m.meshNodeCoords.size());
    tableBytes = SumOverRanks(tarrow::bench::FieldTableBytes(m, c.fa));
    const tarrow::bench::FieldPayload mine = tarrow::bench::CountPayload(c.r, c.r, c.fa);
    payload = {SumOverRanks(mine.terms), SumOverRanks(mine.matrices), SumOverRanks(mine.pattern),
               SumOverRanks(mine.mesh), SumOverRanks(mine.partition), SumOverRanks(mine.fields),
               SumOverRanks(mine.wholeMesh)};
    heapAfterSetUp = SumOverRanks(tarrow::bench::HeapInUse());
    peakAfterSetUp = SumOverRanks(tarrow::bench::PeakResidentBytes() - startResident);
    startResident = SumOverRanks(startResident);
  }
};

// Built by the first benchmark after the triad, on every rank alike, so
// that the triad's arrays are gone before the set-up's peak.
Problem* built = nullptr;

Problem& P() {
  static Problem p;
  built = &p;
  return p;
}

void BM_Triad(benchmark::State& state) { tarrow::bench::TriadOverRanks(state); }

// Per record: the 3 x 3 gradient products (72 bytes) and the slot (4 bytes)
// streamed, the row value read and written in cache.
constexpr double kRecordBytes = 76.0;

void BM_AssemblyLoop(benchmark::State& state) {
  Problem& p = P();
  tarrow::MatrixConfig& rec = p.c.fa.potentialConfig;
  tarrow::FemAll& fa = p.c.fa;
  const tarrow::FieldDomain fm{p.c.r, p.c.r, kMyRank};
  const tarrow::PotentialMaterial mat{fa.elementSigma, fa.elementPermittivity, fa.sigma, fa.sigmaAux, 1e-3, false, 1.0};
  WMPI_Barrier(WMPI_COMM_WORLD);
  for (auto _ : state) {
    tarrow::AddPotentialTerms(rec, fm, mat);
    benchmark::ClobberMemory();
    WMPI_Barrier(WMPI_COMM_WORLD);
  }
  state.counters["records/s"] = benchmark::Counter(p.records, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["GB/s"] = benchmark::Counter(p.records * kRecordBytes / 1e9, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["bytes/record"] = kRecordBytes;
  // The values grew by the loop; the next rebuild starts from zero again.
  fa.rebuild = true;
}

void BM_Rebuild(benchmark::State& state) {
  Problem& p = P();
  WMPI_Barrier(WMPI_COMM_WORLD);
  for (auto _ : state) {
    p.c.fa.BuildGeneralMatrix(p.c.fa.potentialConfig);
    benchmark::ClobberMemory();
  }
  WMPI_Barrier(WMPI_COMM_WORLD);
}

void BM_Sources(benchmark::State& state) {
  Problem& p = P();
  WMPI_Barrier(WMPI_COMM_WORLD);
  for (auto _ : state) {
    p.c.fa.SourceAssembly(p.c.fa.potentialConfig);
    benchmark::ClobberMemory();
  }
  WMPI_Barrier(WMPI_COMM_WORLD);
}

void BM_Recovery(benchmark::State& state) {
  Problem& p = P();
  std::ostream* saved = kGCout;
  std::ostringstream sink;
  kGCout = &sink;
  WMPI_Barrier(WMPI_COMM_WORLD);
  for (auto _ : state) {
    p.c.fa.GradPhiSolveImpl<false>();
    sink.str("");
  }
  WMPI_Barrier(WMPI_COMM_WORLD);
  kGCout = saved;
}

void BM_Step(benchmark::State& state) { tarrow::bench::TimePotentialSteps(state, P().c); }

BENCHMARK(BM_Triad)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssemblyLoop)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rebuild)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sources)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Recovery)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Step)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

class Reporter : public tarrow::bench::CollectingReporter {
 public:
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (!built) return;
    Problem& p = *built;
    std::printf("ranks %d, %.0f nodes, %.0f link records\n", kWorldSize, p.nodes, p.records);
    if (rate_.count("BM_Triad") && rate_.count("BM_AssemblyLoop"))
      std::printf("assembly loop streams %.0f %% of the triad's bandwidth\n",
                  100.0 * rate_["BM_AssemblyLoop"] / rate_["BM_Triad"]);
    const double step = seconds_["BM_Step"], sources = seconds_["BM_Sources"], recovery = seconds_["BM_Recovery"];
    std::printf("step without rebuild %.4f s: sources %.4f s, potential solve %.4f s, recovery %.4f s; rebuild %.4f s\n",
                step, sources, step - sources - recovery, recovery, seconds_["BM_Rebuild"]);
    const double n = p.nodes, total = p.payload.Total();
    if (!p.peakReset) std::printf("the peak resident size could not be reset: it includes the triad's arrays\n");
    std::printf("memory per node over all ranks: peak resident %.0f B above the %.0f MB before set-up, "
                "allocator in use %.0f B; payload %.0f B (%.3fx): row terms %.0f, matrices %.0f, pattern %.0f, "
                "mesh %.0f, partition %.0f, fields %.0f (whole-mesh tables on every rank %.0f); field tables alone %.0f B (%.2fx)\n",
                p.peakAfterSetUp / n, p.startResident / 1e6, p.heapAfterSetUp / n, total / n,
                p.peakAfterSetUp / total, p.payload.terms / n, p.payload.matrices / n, p.payload.pattern / n,
                p.payload.mesh / n, p.payload.partition / n, p.payload.fields / n, p.payload.wholeMesh / n, p.tableBytes / n, p.peakAfterSetUp / p.tableBytes);
  }
};

}  // namespace

int main(int argc, char** argv) {
  Reporter reporter;
  return tarrow::bench::RunMpiBenchmarks(argc, argv, [] {}, reporter);
}
