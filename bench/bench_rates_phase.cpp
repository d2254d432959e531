// The rates' first-step collision phase with 10 fluid processes (two fluid
// species, five processes each, on the pre-processed tables) over the nodes
// of the field benchmarks' charging cube (edge cells per side from
// RATES_BENCH_EDGE, default 99: 10^6 nodes), against one potential step of
// the field solver on the same mesh and ranks. Run under mpirun with 1 and 4
// ranks bound to cores; rank 0 prints.
//
// BM_FirstStepPhase: clean, manage (the fluid kernel at every owned node)
//   and merge through the driver's port, as the time loop calls them.
// BM_PotentialStep: one potential step without a rebuild (sources, solve,
//   recovery), as bench_field_step's BM_Step.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <sstream>

#include "bench/ChargingCube.h"
#include "bench/MpiBench.h"
#include "core/Globals.h"
#include "driver/SolverPort.h"
#include "fem/tests/RootCase.h"
#include "plasma/FluidNew.h"
#include "plasma/RateCoefficients.h"
#include "plasma/Rates.h"
#include "root/RootObjectPort.h"

namespace {

using tarrow::driver::Call;

struct Problem {
  fieldtest::RootCase c;
  double nodes = 0.0;
  std::size_t processes = 0;

  Problem() {
    tarrow::bench::BuildChargingCube(c, tarrow::bench::EdgeFrom("RATES_BENCH_EDGE", 99));
    ReadNew& rn = c.r;
    nodes = static_cast<double>(rn.meshNodeCoords.size());
    const init_parvector& N = rn.layouts[static_cast<std::size_t>(rn.nodeLayout)];
    rn.fluidEnabled = true;
    rn.fluidComponentCount = 2;
    rn.fluidParticleMass = {kpMass, 4.0 * kpMass};
    rn.importFluidRates = true;
    std::vector<std::vector<double>> values(5, std::vector<double>(rn.meshNodeCoords.size(), 0.0));
    for (std::size_t n = 0; n < rn.meshNodeCoords.size(); ++n) {
      const auto& x = rn.meshNodeCoords[n];
      values[0][n] = (1.0 + 2.0 * x[0] + x[1]) * kKelvinPerEV;
      values[1][n] = 1e16 * (1.0 + x[2]) * kpMass;
      values[2][n] = 1e3 * x[1];
    }
    tarrow::FluidNew& f = rn.fluidNew;
    f.solutions.assign(5, {});
    for (std::size_t k = 0; k < 5; ++k)
      for (std::size_t s = 0; s < 2; ++s) {
        f.solutions[k].emplace_back(values[k], N);
        if (k == 1 && s == 1)
          for (auto& slot : f.solutions[k][s].slots)
            for (double& v : slot) v *= 4.0;
      }
    tarrow::Rates& r = rn.rates;
    r.scatteringOn = r.fluidScattering = true;
    r.backgroundDensity = {1e19, 5e18};
    // Per species: elastic on the other fluid and on both gases (momentum
    // on), excitation and ionisation on the first gas.
    const int partners[5] = {0, 1000, 1001, 1000, 1000};
    const bool elastic[5] = {true, true, true, false, false};
    const double thresholds[5] = {0.0, 0.0, 0.0, 11.5, 15.8};
    for (int s = 0; s < 2; ++s) {
      r.fluidInelasticEnergy.emplace_back(), r.fluidPartner.emplace_back(), r.fluidElastic.emplace_back();
      r.fluidMomentumTransfer.emplace_back(), r.fluidFinalStates.emplace_back();
      r.fluidRateEnergies.emplace_back(), r.fluidRateValues.emplace_back();
      for (int k = 0; k < 5; ++k) {
        const int partner = k == 0 ? 5000 + (1 - s) : partners[k];
        tarrow::FinalStates fs(tarrow::kFinalStatePairs, {0, 0});
        fs[1] = {s + 1, k == 4 ? -1 : 0};
        if (k == 0) fs[3] = {2 - s, 0};
        r.fluidInelasticEnergy.back().push_back(thresholds[k]);
        r.fluidPartner.back().push_back(partner);
        r.fluidElastic.back().push_back(elastic[k]);
        r.fluidMomentumTransfer.back().push_back(elastic[k]);
        r.fluidFinalStates.back().push_back(fs);
        auto& E = r.fluidRateEnergies.back().emplace_back();
        auto& sigma = r.fluidRateValues.back().emplace_back();
        for (int j = 0; j <= 2000; ++j) {
          const double e = 0.1 * j;
          E.push_back(e * keDurava);
          sigma.push_back(e < thresholds[k] ? 0.0 : 1e-20 * (1.0 + 0.01 * e));
        }
        ++processes;
      }
    }
    rn.ratePreprocess = true;
    std::ostringstream log;
    tarrow::RatePreProcess(r, 2, 1000, log);
  }
};

Problem* built = nullptr;

Problem& P() {
  static Problem p;
  built = &p;
  return p;
}

void BM_FirstStepPhase(benchmark::State& state) {
  Problem& p = P();
  tarrow::driver::SolverPort port = tarrow::driver::RootObjectPort(p.c.r);
  WMPI_Barrier(WMPI_COMM_WORLD);
  for (auto _ : state) {
    port.run(Call::CleanContainers);
    port.run(Call::ManageScattering);
    port.run(Call::MergeContainers);
    WMPI_Barrier(WMPI_COMM_WORLD);
  }
  if (!p.c.r.rates.status.ok()) state.SkipWithError(p.c.r.rates.status.message().c_str());
  state.counters["(node, process)/s"] =
      benchmark::Counter(p.nodes * static_cast<double>(p.processes), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PotentialStep(benchmark::State& state) { tarrow::bench::TimePotentialSteps(state, P().c); }

BENCHMARK(BM_FirstStepPhase)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PotentialStep)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

class Reporter : public tarrow::bench::CollectingReporter {
 public:
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (!built) return;
    const double phase = seconds_["BM_FirstStepPhase"], step = seconds_["BM_PotentialStep"];
    std::printf("ranks %d, %.0f nodes, %zu fluid processes: first-step phase %.4f s, potential step %.4f s (%.2fx)\n",
                kWorldSize, built->nodes, built->processes, phase, step, step > 0.0 ? phase / step : 0.0);
  }
};

}  // namespace

int main(int argc, char** argv) {
  Reporter reporter;
  return tarrow::bench::RunMpiBenchmarks(argc, argv, [] {}, reporter);
}
