// The rates' collision phase through the driver's port on a root of its own
// (a tetrahedral cube over the ranks): fluid solutions, a fluid species'
// process on a background gas and an analytic rate on the fluid. The
// containers after the merge equal, at every owned node and element, the
// values the global mesh gives by hand, so they are the same on every rank
// count.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/Globals.h"
#include "driver/SolverPort.h"
#include "fem/tests/RootCase.h"
#include "plasma/FluidNew.h"
#include "plasma/PIC.h"
#include "plasma/Rates.h"
#include "plasma/RatesBinding.h"
#include "plasma/tests/RatesTestValues.h"
#include "root/RootObjectPort.h"

namespace {

using tarrow::driver::Call;
using tarrow::driver::Flag;
using tarrow::ratestest::States;

constexpr double kBackground = 1e19, kAnalyticBackground = 1e16;  // m^-3
constexpr double kFluidThreshold = 15.0, kAnalyticEnergy = 10.0;  // eV
constexpr double kSigma = 1e-20;                                  // m^2 above the threshold
constexpr double kAnalytic[2] = {1e-14, 0.5};                     // c0 (T / 300 K)^c1

double TemperatureEV(const std::array<double, 3>& x) { return 2.0 + x[0] + 0.5 * x[1]; }
double Density(const std::array<double, 3>& x) { return 1e16 * (1.0 + 0.5 * x[2]); }

// <sigma v> of a step sigma0 above U for a Maxwellian at kT (eV).
double StepRate(double kT, double mass) {
  const double constant = kSigma * std::sqrt(8.0 * kT * keDurava / (std::numbers::pi * mass));
  return constant * (1.0 + kFluidThreshold / kT) * std::exp(-kFluidThreshold / kT);
}

struct RatesRoot {
  fieldtest::RootCase c;
  ReadNew& rn = c.r;
  std::vector<double> count;  // per global node, its elements

  RatesRoot() {
    c.Build(3, [](double, double, double) { return 0; }, {{1.0, 0.0}});
    const init_parvector& N = rn.layouts[static_cast<std::size_t>(rn.nodeLayout)];
    const std::size_t nodes = rn.meshNodeCoords.size();
    count.assign(nodes, 0.0);
    for (const auto& row : rn.volumeElements)
      for (std::size_t k = 0; k + 1 < row.size(); ++k) count[static_cast<std::size_t>(row[k])] += 1.0;
    std::vector<std::vector<double>> values(5, std::vector<double>(nodes, 0.0));
    for (std::size_t n = 0; n < nodes; ++n) {
      values[0][n] = TemperatureEV(rn.meshNodeCoords[n]) * kKelvinPerEV;
      values[1][n] = Density(rn.meshNodeCoords[n]) * kpMass;
      values[2][n] = 1e3 * rn.meshNodeCoords[n][1];
    }
    rn.fluidEnabled = true;
    rn.fluidComponentCount = 1;
    rn.fluidParticleMass = {kpMass};
    tarrow::FluidNew& f = rn.fluidNew;
    f.solutions.assign(5, {});
    for (std::size_t k = 0; k < 5; ++k) f.solutions[k] = {parvector<double>(values[k], N)};
    f.fluidElementCount = parvector<double>(count, N);
    rn.pic.picSpecies = {SMAX(0, 1.0, 1)};  // electrons, the products' species
    rn.pic.picSpecies[0].massMult = 1.0;
    rn.pic.picSpecies[0].duravaMult = -1.0;

    tarrow::Rates& r = rn.rates;
    r.scatteringOn = r.fluidScattering = true;
    r.backgroundDensity = {kBackground};
    // Fluid 0 on the background: one electron and one fluid particle per event.
    r.fluidInelasticEnergy = {{kFluidThreshold}};
    r.fluidPartner = {{1000}};
    r.fluidElastic = {{false}};
    r.fluidMomentumTransfer = {{false}};
    r.fluidFinalStates = {{States({{0, {1, 1}}, {1, {1, 1}}})}};
    r.fluidRateEnergies = {{{}}};
    r.fluidRateValues = {{{}}};
    for (int j = 0; j <= 20000; ++j) {
      const double e = 0.02 * j;
      if (std::abs(e - kFluidThreshold) < 1e-9) {  // the step exactly at U
        r.fluidRateEnergies[0][0].push_back(e * keDurava);
        r.fluidRateValues[0][0].push_back(0.0);
      }
      r.fluidRateEnergies[0][0].push_back(e * keDurava);
      r.fluidRateValues[0][0].push_back(e < kFluidThreshold - 1e-9 ? 0.0 : kSigma);
    }
    // The analytic rate takes fluid 0 (b) on a background (a) into an electron.
    r.analyticRatesOn = true;
    r.analyticBackgroundDensity = {kAnalyticBackground};
    r.analyticParameters = {{kAnalytic[0], kAnalytic[1]}};
    r.analyticFinalStates = {States({{0, {1, 1}}, {1, {1, -1}}})};
    r.analyticPartner = {1000};
    r.analyticReactant = {5000};
    r.analyticEnergy = {kAnalyticEnergy};
    r.analyticElastic = {false};
  }

  // The driver's first-step phase.
  void Phase() {
    tarrow::driver::SolverPort p = tarrow::driver::RootObjectPort(rn);
    p.run(Call::CleanContainers);
    p.run(Call::ManageScattering);
    if (p.flag(Flag::RateAnalytic)) p.run(Call::ScatterAnalytic);
    p.run(Call::MergeContainers);
    const tarrow::RunStatus s = p.status();
    ASSERT_TRUE(s.ok()) << s.message();
  }

  // The two event rate densities at a global node (m^-3 s^-1).
  double FluidRate(std::size_t n) const {
    return kBackground * Density(rn.meshNodeCoords[n]) * StepRate(TemperatureEV(rn.meshNodeCoords[n]), kpMass);
  }
  double AnalyticRate(std::size_t n) const {
    const double TK = TemperatureEV(rn.meshNodeCoords[n]) * kKelvinPerEV;
    return kAnalyticBackground * Density(rn.meshNodeCoords[n]) * kAnalytic[0] * std::pow(TK / 300.0, kAnalytic[1]);
  }
};

double Own(const parvector<double>& v, std::size_t p) { return v.slots[static_cast<std::size_t>(kMyRank)][p]; }

TEST(RatesBinding, FluidCollisionPhaseLandsWhereTheHandValuesSay) {
  RatesRoot b;
  b.Phase();
  const ReadNew& rn = b.rn;
  const tarrow::Rates& r = rn.rates;
  const auto me = static_cast<std::size_t>(kMyRank);
  ASSERT_EQ(r.fluidSpeciesSource.size(), 1u);
  ASSERT_EQ(r.picSpeciesSource.size(), 1u);
  // At the nodes: the fluid's own process gains one fluid particle per
  // event and loses the threshold energy; the analytic rate takes one and
  // its energy; both count in the fluid's collision frequency.
  const std::vector<int>& nodes = rn.rankNodes[me];
  for (std::size_t p = 0; p < nodes.size(); ++p) {
    const auto n = static_cast<std::size_t>(nodes[p]);
    const double Rf = b.FluidRate(n), Ra = b.AnalyticRate(n), ni = Density(rn.meshNodeCoords[n]);
    const double tol = 1e-4 * (Rf + Ra);
    EXPECT_NEAR(Own(r.fluidSpeciesSource[0], p), Rf - Ra, tol) << "node " << n;
    EXPECT_NEAR(Own(r.fluidCollisionFrequency[0], p), (Rf + Ra) / ni, tol / ni) << "node " << n;
    EXPECT_NEAR(Own(r.fluidEnergySource[0], p), -(2.0 / 3.0) * (kFluidThreshold * Rf + kAnalyticEnergy * Ra) / ni,
                kFluidThreshold * tol / ni)
        << "node " << n;
    for (const auto& axis : r.fluidMomentumSource[0]) EXPECT_EQ(Own(axis, p), 0.0);
  }
  // At the elements: a rate density, so each element takes the mean of its
  // nodes' electron sources, the ghosts' shares merged into their owners.
  const std::vector<int>& elements = rn.rankElements[me];
  for (std::size_t p = 0; p < elements.size(); ++p) {
    const std::vector<int>& row = rn.volumeElements[static_cast<std::size_t>(elements[p])];
    double want = 0.0;
    for (std::size_t k = 0; k + 1 < row.size(); ++k) {
      const auto n = static_cast<std::size_t>(row[k]);
      want += (b.FluidRate(n) + b.AnalyticRate(n)) / static_cast<double>(row.size() - 1);
    }
    EXPECT_NEAR(Own(r.picSpeciesSource[0], p), want, 1e-4 * want) << "element " << elements[p];
    EXPECT_EQ(Own(r.picEnergySource[0], p), 0.0);
    EXPECT_EQ(Own(r.picCollisionFrequency[0], p), 0.0);
  }
}

// A particle pass's phase with particles and fluid: the element means of the
// fluid solutions, then the analytic rates per element on those means, each
// element's fluid loss spread over its nodes by their element counts and
// merged into the nodes' owners, whatever the partition.
TEST(RatesBinding, ParticlePassPhaseTakesElementMeansAndSpreadsToTheNodes) {
  RatesRoot b;
  ReadNew& rn = b.rn;
  rn.picEnabled = true;
  rn.rates.scatteringOn = false;
  rn.nodalRates = false;
  tarrow::RatesCollisionPhase(rn);
  ASSERT_TRUE(rn.rates.status.ok()) << rn.rates.status.message();
  const auto me = static_cast<std::size_t>(kMyRank);
  const std::vector<int>& elements = rn.rankElements[me];
  const auto& means = rn.rates.elementFluidSolutions;
  ASSERT_EQ(means.size(), 5u);
  ASSERT_EQ(means[0][0].size(), elements.size());
  // Per global element, its analytic rate on the means of its nodes.
  std::vector<double> rate(rn.volumeElements.size());
  for (std::size_t e = 0; e < rn.volumeElements.size(); ++e) {
    const std::vector<int>& row = rn.volumeElements[e];
    double TK = 0.0, n = 0.0;
    for (std::size_t k = 0; k + 1 < row.size(); ++k) {
      const auto& x = rn.meshNodeCoords[static_cast<std::size_t>(row[k])];
      TK += TemperatureEV(x) * kKelvinPerEV / 4.0;
      n += Density(x) / 4.0;
    }
    rate[e] = kAnalyticBackground * n * kAnalytic[0] * std::pow(TK / 300.0, kAnalytic[1]);
  }
  for (std::size_t p = 0; p < elements.size(); ++p) {
    const auto e = static_cast<std::size_t>(elements[p]);
    const std::vector<int>& row = rn.volumeElements[e];
    double T = 0.0, rho = 0.0;
    for (std::size_t k = 0; k + 1 < row.size(); ++k) {
      const auto& x = rn.meshNodeCoords[static_cast<std::size_t>(row[k])];
      T += TemperatureEV(x) * kKelvinPerEV / 4.0;
      rho += Density(x) * kpMass / 4.0;
    }
    EXPECT_NEAR(means[0][0][p], T, 1e-12 * T);
    EXPECT_NEAR(means[1][0][p], rho, 1e-12 * rho);
    EXPECT_NEAR(Own(rn.rates.picSpeciesSource[0], p), rate[e], 1e-12 * rate[e]) << "element " << e;
  }
  std::vector<double> loss(rn.meshNodeCoords.size(), 0.0);
  for (std::size_t e = 0; e < rn.volumeElements.size(); ++e)
    for (std::size_t k = 0; k + 1 < rn.volumeElements[e].size(); ++k) {
      const auto n = static_cast<std::size_t>(rn.volumeElements[e][k]);
      loss[n] += rate[e] / b.count[n];
    }
  const std::vector<int>& nodes = rn.rankNodes[me];
  for (std::size_t p = 0; p < nodes.size(); ++p) {
    const auto n = static_cast<std::size_t>(nodes[p]);
    EXPECT_NEAR(Own(rn.rates.fluidSpeciesSource[0], p), -loss[n], 1e-12 * loss[n]) << "node " << n;
  }
}

// What is not built stops the run on every rank instead of reading past the
// tables: the element form of the analytic rates without particles (no
// element tables).
TEST(RatesBinding, WhatIsNotBuiltStopsTheRun) {
  struct Case {
    bool particles;
    bool elementForm;
    const char* message;
  };
  const Case cases[] = {
      {false, true, "The element form of the analytic rates needs the particle-in-cell model"},
  };
  for (const Case& k : cases) {
    RatesRoot b;
    b.rn.picEnabled = k.particles;
    tarrow::driver::SolverPort p = tarrow::driver::RootObjectPort(b.rn);
    p.run(Call::CleanContainers);
    if (k.elementForm)
      tarrow::RatesScatterAnalytic(b.rn, tarrow::Placement::kElement);
    else
      p.run(Call::ManageScattering);
    p.run(Call::MergeContainers);
    EXPECT_EQ(p.status().message(), k.message);
  }
}

// Outside the field-solver group the per-step calls do nothing.
TEST(RatesBinding, OutsideTheFieldGroupNothingRuns) {
  RatesRoot b;
  tarrow::driver::SolverPort p = tarrow::driver::RootObjectPort(b.rn);
  p.run(Call::CleanContainers);
  const WMPI_Handle field = kFEMComm;
  kFEMComm = WMPI_COMM_NULL;
  p.run(Call::ManageScattering);
  p.run(Call::ScatterAnalytic);
  kFEMComm = field;
  for (const auto* c : {&b.rn.rates.fluidSpeciesSource, &b.rn.rates.picSpeciesSource})
    for (const auto& v : *c)
      for (const auto& slot : v.slots)
        for (double x : slot) EXPECT_EQ(x, 0.0);
  EXPECT_TRUE(p.status().ok());
}

}  // namespace
