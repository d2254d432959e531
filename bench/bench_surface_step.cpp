// One surface step of M = 10^4 dielectric elements (a plate in a hydrogen
// plasma, dense coupling), by phase: the element currents and the assembly
// of the current matrices (every rank its elements, the control rank the
// Jacobian), the approximate two-term step on the control rank, and the
// normal fields of every element. The network is made up rather than filled
// (a fill and an inverse of this size take the better part of an hour): K
// has the row sums of a sphere of 1 m, T is eps0 K plus the layers. Run
// under mpirun with ranks bound to cores, on 1 and 4 ranks.
#include <benchmark/benchmark.h>

#include <functional>
#include <sstream>

#include "bench/MpiBench.h"
#include "bench/SurfacePlate.h"
#include "surface/SurfaceGroup.h"

namespace {

using tarrow::SurfacePotentials;
using tarrow::bench::SurfacePlate;

struct Step {
  SurfacePlate plate{100, 50};  // 10^4 triangles
  tarrow::NumericalIntegrator q;
  SurfacePotentials s;
  std::ostringstream quiet;

  Step() {
    kGCout = &quiet;
    q.DarkPeriod();
    plate.Bind(s);
    s.quadrature = &q;
    s.comm = kSurfComm;
    s.rankCount = kLocalSRank;
    const int M = static_cast<int>(plate.materials.size());
    s.roundRobinCount = M;
    s.ParallelDivideSumsS(0);
    s.DetermineCapacitance(false, 1, {}, false);
    // The split alone, no matrices.
    s.femSolver = true;
    s.run.staticTables = true;
    s.run.allChassisNetwork = false;
    s.CapacitanceMatrixII();
    s.femSolver = false;
    s.ParallelDivideSumsS(1);
    const auto m = static_cast<std::size_t>(M), N = static_cast<std::size_t>(s.DielectricCount());
    for (std::vector<double>* v : {&s.allPotentials, &s.solverPotentials, &s.envFlux, &s.plasmaFlux, &s.bulkFlux,
                                   &s.photoFlux, &s.seyFlux, &s.peyFlux, &s.backsFlux, &s.barrierFlux})
      v->assign(m, 0.0);
    s.lengthScale.assign(m, 0.05);
    s.curvatureRadius.assign(m, 1.0);
    SMAX electrons(1e6, 1.0, 1), protons(1e6, 1.0, 2);
    electrons.massMult = electrons.duravaMult = protons.massMult = protons.duravaMult = 1.0;
    s.environments = {electrons, protons};
    SurfacePotentials::kSEYForm = 1;
    if (tarrow::IsControlRank()) {
      const double diagonal = 12.0, off = -11.0 / static_cast<double>(m - 1);
      s.fieldCoupling.assign(m, std::vector<double>(m, off));
      for (std::size_t i = 0; i < m; ++i) s.fieldCoupling[i][i] = diagonal;
      const double c = plate.coat.layerCapacitance;
      s.capacitance.assign(N + 1, std::vector<double>(N + 1, 0.0));
      for (std::size_t i = 0; i < N; ++i) {
        for (std::size_t j = 0; j < N; ++j) s.capacitance[i][j] = kVacPerm * s.fieldCoupling[i][j];
        s.capacitance[i][i] += c;
        s.capacitance[i][N] = -c;
        s.capacitance[N][i] = -c;
        s.capacitance[N][N] += c;
      }
      for (std::size_t j = 0; j <= N; ++j) {
        s.capDiagonal[j] = s.capacitance[j][j];
        s.capToChassis[j] = s.capacitance[j][N];
        s.capFromChassis[j] = s.capacitance[N][j];
      }
    }
    s.stepTable.assign(1000, 1e-6);
  }
};

Step* step = nullptr;

void Phase(benchmark::State& state, const std::function<void()>& phase) {
  for (auto _ : state) {
    phase();
    WMPI_Barrier(WMPI_COMM_WORLD);
  }
  state.counters["ranks"] = kWorldSize;
}

void BM_StepCurrents(benchmark::State& state) { Phase(state, [] { step->s.UpdateMatrices(); }); }
BENCHMARK(BM_StepCurrents)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StepSolve(benchmark::State& state) {
  Phase(state, [] {
    if (!tarrow::IsControlRank()) return;
    double dt = 1e-6;
    int index = 0;
    step->s.SolveVectorIII(dt, index);
  });
}
BENCHMARK(BM_StepSolve)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StepFields(benchmark::State& state) {
  Phase(state, [] {
    if (tarrow::IsControlRank()) step->s.GlobalUpdate2();
  });
}
BENCHMARK(BM_StepFields)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WholeStep(benchmark::State& state) {
  int index = 0;
  Phase(state, [&index] {
    step->s.BalanceCurrent(index);
    if (tarrow::IsControlRank()) step->s.GlobalUpdate2();
    ++index;
  });
}
BENCHMARK(BM_WholeStep)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return tarrow::bench::RunSurfaceBenchmarks(argc, argv, [] { step = new Step; });
}
