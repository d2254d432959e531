// Continuum collision sources on one element and one node against hand
// values, conservation of the exchanged energy and momentum, and rate
// coefficients taken at the temperature, not at the mean energy.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/Globals.h"
#include "plasma/PicConstants.h"
#include "plasma/tests/RatesTestValues.h"
#include "plasma/RateContinuum.h"

namespace tarrow {
namespace {

using ratestest::One;
using ratestest::States;

constexpr double kMaxwellMean = 1.5;
constexpr double kN[3] = {1e15, 2e15, 3e15};  // electrons, ions, neutrals (m^-3)
constexpr double kT[3] = {2.0, 0.5, 0.1};     // eV

// Species 0 electrons, 1 ions (1 proton mass), 2 neutrals (4 proton
// masses); fluid species 0 and 1 of 1 and 4 proton masses. Everything on
// one element and one node of rank 0; the element has one node.
struct Fixture {
  Rates r;
  std::vector<SMAX> species;
  std::vector<double> fluidMass{kpMass, 4 * kpMass};
  std::vector<double> volumes{1.0};
  std::vector<int> owned{0};
  std::vector<parvector<double>> density, temperature;
  std::array<std::vector<parvector<double>>, 3> momentum;
  std::vector<std::vector<parvector<double>>> solutions;
  std::vector<std::vector<NodeElement>> nodeElements{{{0, 0, 1.0}}};
  std::vector<std::vector<ElementNode>> elementNodes{{{0, 0, 1.0}}};

  Fixture() {
    species = {SMAX(0, 1.0, 1), SMAX(0, 2.0, 2), SMAX(0, 0.5, 3)};
    const double mult[3] = {1.0, 1.0, 4.0}, charge[3] = {-1.0, 1.0, 0.0};
    density = {One(0)};
    temperature = {One(0)};
    for (auto& m : momentum) m = {One(0)};
    for (int s = 0; s < 3; ++s) {
      species[static_cast<std::size_t>(s)].massMult = mult[s];
      species[static_cast<std::size_t>(s)].duravaMult = charge[s];
      density.push_back(One(kN[s]));
      temperature.push_back(One(kT[s] * keDurava));
      for (auto& m : momentum) m.push_back(One(0));
    }
    r.backgroundDensity = {1e19};
    r.picInelasticEnergy.resize(3), r.picPartner.resize(3), r.picElastic.resize(3), r.picMomentumTransfer.resize(3);
    r.picFinalStates.resize(3), r.picRateValues.resize(3), r.picRateEnergies.resize(3);
    r.fluidInelasticEnergy.resize(2), r.fluidPartner.resize(2), r.fluidElastic.resize(2), r.fluidMomentumTransfer.resize(2);
    r.fluidFinalStates.resize(2), r.fluidRateValues.resize(2), r.fluidRateEnergies.resize(2);
    r.picSpeciesSource = r.picEnergySource = r.picCollisionFrequency = {One(0), One(0), One(0)};
    r.picMomentumSource.assign(3, {One(0), One(0), One(0)});
    r.fluidSpeciesSource = r.fluidEnergySource = r.fluidCollisionFrequency = {One(0), One(0)};
    r.fluidMomentumSource.assign(2, {One(0), One(0), One(0)});
    // Fluids: temperature (K), mass density, velocity; 2 eV and 0.5 eV.
    solutions = {{One(2.0 * kKelvinPerEV), One(0.5 * kKelvinPerEV)},
                 {One(1e16 * kpMass), One(5e15 * 4 * kpMass)},
                 {One(1e3), One(-2e3)},
                 {One(0), One(0)},
                 {One(0), One(0)}};
    r.elementFluidSolutions.resize(5);
    for (std::size_t c = 0; c < 5; ++c)
      for (const auto& f : solutions[c]) r.elementFluidSolutions[c].push_back({f.slots[0][0]});
  }
  // A constant cross-section sigma on 0..400 eV, or a step at U.
  static void Table(std::vector<double>& E, std::vector<double>& sigma, double s0, double step) {
    for (int j = 0; j <= 20000; ++j) {
      const double e = 0.02 * j;
      if (step > 0.0 && e >= step && e - 0.02 < step) {  // the step exactly at U
        E.insert(E.end(), {step * keDurava, step * keDurava});
        sigma.insert(sigma.end(), {0.0, s0});
      }
      E.push_back(e * keDurava);
      sigma.push_back(e < step ? 0.0 : s0);
    }
  }
  void Add(int s, double U, int partner, bool elastic, bool momentum, FinalStates fs, double s0, double step = 0.0) {
    const auto i = static_cast<std::size_t>(s);
    r.picInelasticEnergy[i].push_back(U), r.picPartner[i].push_back(partner), r.picElastic[i].push_back(elastic);
    r.picMomentumTransfer[i].push_back(momentum), r.picFinalStates[i].push_back(std::move(fs));
    r.picRateEnergies[i].emplace_back(), r.picRateValues[i].emplace_back();
    Table(r.picRateEnergies[i].back(), r.picRateValues[i].back(), s0, step);
  }
  void AddFluid(int f, double U, int partner, bool elastic, bool momentum, FinalStates fs, double s0, double step = 0.0) {
    const auto i = static_cast<std::size_t>(f);
    r.fluidInelasticEnergy[i].push_back(U), r.fluidPartner[i].push_back(partner), r.fluidElastic[i].push_back(elastic);
    r.fluidMomentumTransfer[i].push_back(momentum), r.fluidFinalStates[i].push_back(std::move(fs));
    r.fluidRateEnergies[i].emplace_back(), r.fluidRateValues[i].emplace_back();
    Table(r.fluidRateEnergies[i].back(), r.fluidRateValues[i].back(), s0, step);
  }
  CollisionView View() const {
    CollisionView v{r, species, fluidMass, {}, volumes, owned};
    v.element.density = &density;
    v.element.temperature = &temperature;
    for (std::size_t a = 0; a < 3; ++a) v.element.momentum[a] = &momentum[a];
    v.particleStep = 1e-15;  // no rate limit
    v.maxwellMean = kMaxwellMean;
    return v;
  }
  ContinuumView Continuum(const CollisionView& v) const {
    ContinuumView c{v, v.element, &solutions, &nodeElements, &elementNodes, 1e-15};
    return c;
  }
  double Mass(int s) const { return SpeciesMass(species[static_cast<std::size_t>(s)]); }
  void SetDrift(int s, std::array<double, 3> u) {
    for (std::size_t a = 0; a < 3; ++a) momentum[a][static_cast<std::size_t>(s + 1)] = One(u[a] * kN[s] * Mass(s));
  }
};

double Get(const std::vector<parvector<double>>& c, int s) { return c[static_cast<std::size_t>(s)].slots[0][0]; }

// <sigma v> of a constant cross-section, and of a step at U.
double Constant(double s0, double kT, double mu) { return s0 * std::sqrt(8.0 * kT * keDurava / (std::numbers::pi * mu)); }
double Step(double s0, double U, double kT, double mu) { return Constant(s0, kT, mu) * (1.0 + U / kT) * std::exp(-U / kT); }

TEST(ContinuumKernels, ElasticPairExchangesEnergyAtHandValues) {
  for (const Placement where : {Placement::kElement, Placement::kNode}) {
    Fixture f;
    // Ions on neutrals, momentum off: the ion in slot 1, the neutral in slot 2.
    f.Add(1, 0.0, 2, true, false, States({{0, {2, 0}}, {2, {3, 0}}}), 1e-19);
    const CollisionView v = f.View();
    ContinuumParticles(f.Continuum(v), where, 0, 3, f.r);
    const double m = f.Mass(1), M = f.Mass(2), mu = m * M / (m + M);
    const double R = kN[1] * kN[2] * Constant(1e-19, kT[1], mu);
    const double h = kMaxwellMean * (kT[1] - kT[2]) * R * 2.0 * m * M / ((m + M) * (m + M));
    EXPECT_NEAR(Get(f.r.picCollisionFrequency, 1), R / kN[1], 1e-4 * R / kN[1]);
    EXPECT_NEAR(Get(f.r.picCollisionFrequency, 2), R / kN[2], 1e-4 * R / kN[2]);
    EXPECT_NEAR(Get(f.r.picEnergySource, 1), -h, 1e-4 * h);
    EXPECT_NEAR(Get(f.r.picEnergySource, 2), h, 1e-4 * h);
    EXPECT_NEAR(Get(f.r.picEnergySource, 1) + Get(f.r.picEnergySource, 2), 0.0, 1e-12 * h);
  }
}

TEST(ContinuumKernels, ElasticPairConservesMomentumWithUnequalMasses) {
  for (const Placement where : {Placement::kElement, Placement::kNode}) {
    Fixture f;
    f.SetDrift(1, {2e3, -1e3, 500.0});
    f.SetDrift(2, {-300.0, 0.0, 100.0});
    f.Add(1, 0.0, 2, true, true, States({{2, {3, 0}}, {4, {2, 0}}}), 1e-19);
    const CollisionView v = f.View();
    ContinuumParticles(f.Continuum(v), where, 0, 3, f.r);
    const double m = f.Mass(1), M = f.Mass(2);
    for (std::size_t a = 0; a < 3; ++a) {
      const double ion = m * kN[1] * f.r.picMomentumSource[1][a].slots[0][0];
      const double neutral = M * kN[2] * f.r.picMomentumSource[2][a].slots[0][0];
      EXPECT_NE(ion, 0.0);
      EXPECT_NEAR(ion + neutral, 0.0, 1e-12 * std::abs(ion)) << "axis " << a;
    }
  }
}

TEST(ContinuumKernels, IonisationCreatesAndConsumesAtTheRate) {
  Fixture f;
  // e + neutral -> ion + 2 e, 15.7 eV.
  f.Add(0, 15.7, 2, false, false, States({{0, {1, 1}}, {2, {2, 1}}, {4, {3, -1}}}), 1e-20, 15.7);
  const CollisionView v = f.View();
  ContinuumParticles(f.Continuum(v), Placement::kElement, 0, 3, f.r);
  const double R = kN[0] * kN[2] * Step(1e-20, 15.7, kT[0], f.Mass(0) * f.Mass(2) / (f.Mass(0) + f.Mass(2)));
  EXPECT_NEAR(Get(f.r.picSpeciesSource, 0), R, 1e-4 * R);
  EXPECT_NEAR(Get(f.r.picSpeciesSource, 1), R, 1e-4 * R);
  EXPECT_NEAR(Get(f.r.picSpeciesSource, 2), -R, 1e-4 * R);
  EXPECT_NEAR(Get(f.r.picEnergySource, 0), -15.7 * R, 1e-4 * 15.7 * R);
  EXPECT_EQ(Get(f.r.picEnergySource, 2), 0.0);
}

// A population and a fluid at kT = 2 eV (mean energy 3 eV) with a step at
// 15 eV: the 2 eV coefficient, not the 10.5 times larger one at 3 eV.
TEST(ContinuumKernels, CoefficientsAtTheTemperatureNotTheMeanEnergy) {
  Fixture f;
  f.Add(0, 15.0, 1000, false, false, States({{0, {1, 0}}}), 1e-20, 15.0);
  f.AddFluid(0, 15.0, 1000, false, false, States({{1, {1, 0}}}), 1e-20, 15.0);
  const CollisionView v = f.View();
  const double me = f.Mass(0);
  const double elem = ProcInitElem(v, 0, 0, 0, 1000).rate;
  EXPECT_NEAR(elem, Step(1e-20, 15.0, 2.0, me), 1e-4 * elem);
  EXPECT_NEAR(Step(1e-20, 15.0, 3.0, me) / Step(1e-20, 15.0, 2.0, me), 10.5, 0.5);
  ContinuumParticles(f.Continuum(v), Placement::kNode, 0, 3, f.r);
  EXPECT_NEAR(Get(f.r.picCollisionFrequency, 0), 1e19 * elem, 1e-9 * 1e19 * elem);
  ContinuumBasedF(f.Continuum(v), 0, f.r);
  const double fluid = Step(1e-20, 15.0, 2.0, kpMass);
  EXPECT_NEAR(Get(f.r.fluidCollisionFrequency, 0), 1e19 * fluid, 1e-4 * 1e19 * fluid);
}

TEST(ContinuumKernels, CoulombRateIsTheSameOnTheNodeAndTheElement) {
  Fixture f;
  f.Add(0, 0.0, 1, true, false, States({{0, {1, 0}}, {2, {2, 0}}}), 0.0);
  f.r.picRateValues[0][0] = {-1.0};
  f.r.picRateEnergies[0][0] = {0.0};
  const CollisionView v = f.View();
  ContinuumParticles(f.Continuum(v), Placement::kElement, 0, 3, f.r);
  const double element = Get(f.r.picCollisionFrequency, 0);
  ASSERT_GT(element, 0.0);
  f.r.picCollisionFrequency[0] = One(0);
  ContinuumParticles(f.Continuum(v), Placement::kNode, 0, 3, f.r);
  EXPECT_NEAR(Get(f.r.picCollisionFrequency, 0), element, 1e-12 * element);
}

TEST(ContinuumKernels, FluidPairWithAHotterPartnerConservesEnergy) {
  Fixture f;
  // Fluid 1 (0.5 eV) on the hotter fluid 0 (2 eV), elastic, both booked.
  f.AddFluid(1, 0.0, 5000, true, true, States({{1, {1, 0}}, {3, {2, 0}}}), 1e-19);
  const CollisionView v = f.View();
  ContinuumBasedF(f.Continuum(v), 0, f.r);
  const double n0 = 1e16, n1 = 5e15;
  const double e1 = Get(f.r.fluidEnergySource, 1), e0 = Get(f.r.fluidEnergySource, 0);
  EXPECT_GT(e1, 0.0);  // the cooler incident gains
  EXPECT_NEAR(n1 * e1 + n0 * e0, 0.0, 1e-12 * n1 * e1);
  const double p1 = f.r.fluidMomentumSource[1][0].slots[0][0], p0 = f.r.fluidMomentumSource[0][0].slots[0][0];
  EXPECT_NEAR(4 * kpMass * n1 * p1 + kpMass * n0 * p0, 0.0, 1e-12 * kpMass * n0 * std::abs(p0));
}

// ---- analytic rates ----

struct Analytic {
  const char* what;
  std::vector<double> params;
  int reactant;     // code of b
  double nb, TbK;   // b's density and temperature (particle b: species 1)
  double U;
  FinalStates fs;
  double fieldStep;
  // What to read: 0 the rate through the neutral product, 1 b's particle
  // energy source, 2 b's fluid energy source.
  int read;
  double want;
};

void SetAnalytic(Fixture& f, const Analytic& c) {
  Rates& r = f.r;
  r.analyticBackgroundDensity = {1e16};
  r.analyticParameters = {c.params};
  r.analyticFinalStates = {c.fs};
  r.analyticPartner = {1000};
  r.analyticReactant = {c.reactant};
  r.analyticEnergy = {c.U};
  r.analyticElastic = {false};
  f.density[2] = One(c.nb);
  f.temperature[2] = One(c.TbK * kBoltzmann);
  f.solutions[1][0] = One(c.nb * kpMass);
  f.solutions[0][0] = One(c.TbK);
  r.elementFluidSolutions[1][0] = {c.nb * kpMass};
  r.elementFluidSolutions[0][0] = {c.TbK};
}

TEST(AnalyticRates, WorkedValuesInBothForms) {
  const FinalStates neutral = States({{2, {3, 1}}});
  const std::vector<Analytic> table = {
      {"one coefficient", {1e-14}, 1, 1e16, 1200.0, 0.0, neutral, 1e-9, 0, 1e18},
      {"two coefficients at 1200 K", {1e-14, 0.5}, 1, 1e16, 1200.0, 0.0, neutral, 1e-9, 0, 2e18},
      {"three coefficients at 0 K", {1e-14, 0.5, 100.0}, 1, 1e16, 0.0, 0.0, neutral, 1e-9, 0, 0.0},
      {"four coefficients", {1e-14, 0.5, 1.0, 1.0}, 1, 1e16, 1200.0, 0.0, neutral, 1e-9, 0, 0.0},
      {"slot-1 count caps the rate", {1e-5}, 1, 1e10, 1200.0, 0.0, States({{0, {1, 2}}, {2, {3, 1}}}), 1e-9, 0, 5e18},
      {"15 eV taken from a particle b", {1e-14}, 1, 1e16, 1200.0, 15.0, States({{2, {2, 0}}}), 1e-9, 1, -1.5e19},
      {"15 eV taken from a fluid b", {1e-14}, 5000, 1e16, 1200.0, 15.0, States({{1, {1, 0}}}), 1e-9, 2,
       -(2.0 / 3.0) * 1.5e19 / 1e16},
  };
  for (const Analytic& c : table)
    for (const Placement where : {Placement::kNode, Placement::kElement}) {
      Fixture f;
      SetAnalytic(f, c);
      const CollisionView v = f.View();
      ContinuumView cv = f.Continuum(v);
      cv.fieldTimeStep = c.fieldStep;
      ScatterAnalytic(cv, where, 1, 0, false, f.r);
      const double got = c.read == 0   ? Get(f.r.picSpeciesSource, 2)
                         : c.read == 1 ? Get(f.r.picEnergySource, 1)
                                       : Get(f.r.fluidEnergySource, 0);
      EXPECT_NEAR(got, c.want, 1e-12 * std::abs(c.want)) << c.what << (where == Placement::kNode ? " (node)" : " (element)");
    }
}

TEST(AnalyticRates, NodalSlotOneBooksTheElectronSpeciesOrItsOwn) {
  const Analytic c{"", {1e-14}, 1, 1e16, 1200.0, 0.0, States({{0, {3, 1}}}), 1e-9, 0, 0.0};
  for (const int electrons : {-1, 0}) {
    Fixture f;
    SetAnalytic(f, c);
    const CollisionView v = f.View();
    ScatterAnalytic(f.Continuum(v), Placement::kNode, 1, electrons, false, f.r);
    EXPECT_DOUBLE_EQ(Get(f.r.picSpeciesSource, electrons < 0 ? 2 : 0), 1e18) << electrons;
  }
  Fixture f;
  SetAnalytic(f, c);
  const CollisionView v = f.View();
  ScatterAnalytic(f.Continuum(v), Placement::kNode, 1, 0, true, f.r);  // the fluid jumps a cycle
  for (int s = 0; s < 3; ++s) EXPECT_EQ(Get(f.r.picSpeciesSource, s), 0.0);
}

TEST(ContinuumKernels, ElementMeansOfTheFluidSolutions) {
  // Two elements over three nodes, one of them kept as a ghost of rank 1.
  std::vector<std::vector<parvector<double>>> solutions(5);
  for (std::size_t c = 0; c < 5; ++c) {
    parvector<double> v;
    v.slots = {{1.0 + c, 2.0 + c}, {4.0 + c}};
    solutions[c] = {v, v};
    solutions[c][1].slots[1][0] = 10.0;
  }
  const std::vector<std::vector<ElementNode>> elements = {{{0, 0, 1}, {0, 1, 1}, {1, 0, 1}}, {{0, 1, 1}}};
  Rates r;
  ElementFluidMeans(solutions, elements, r);
  ASSERT_EQ(r.elementFluidSolutions.size(), 5u);
  for (std::size_t c = 0; c < 5; ++c) {
    EXPECT_DOUBLE_EQ(r.elementFluidSolutions[c][0][0], (1.0 + c + 2.0 + c + 4.0 + c) / 3.0);
    EXPECT_DOUBLE_EQ(r.elementFluidSolutions[c][1][0], (1.0 + c + 2.0 + c + 10.0) / 3.0);
    EXPECT_DOUBLE_EQ(r.elementFluidSolutions[c][0][1], 2.0 + c);
  }
}

// Processes and rates switched off by a negative energy are not checked by
// the readers: they may name species the run lacks, and add nothing.
TEST(ContinuumKernels, SwitchedOffProcessesAddNothing) {
  Fixture f;
  f.Add(0, -1.0, 7, true, false, States({{0, {9, 1}}, {1, {9, 1}}}), 1e-19);
  f.AddFluid(0, -1.0, 5009, true, false, States({{0, {9, 1}}, {1, {9, 1}}}), 1e-19);
  f.r.analyticBackgroundDensity = {1e16};
  f.r.analyticParameters = {{1e-14}};
  f.r.analyticFinalStates = {States({{0, {9, 1}}, {1, {9, 1}}, {2, {2, 1}}})};
  f.r.analyticPartner = {1000};
  f.r.analyticReactant = {1};
  f.r.analyticEnergy = {-1.0};
  f.r.analyticElastic = {false};
  const CollisionView v = f.View();
  for (const Placement where : {Placement::kElement, Placement::kNode}) ContinuumParticles(f.Continuum(v), where, 0, 3, f.r);
  ContinuumBasedF(f.Continuum(v), 0, f.r);
  for (int s = 0; s < 3; ++s) EXPECT_EQ(Get(f.r.picCollisionFrequency, s), 0.0);
  for (int s = 0; s < 2; ++s) EXPECT_EQ(Get(f.r.fluidCollisionFrequency, s), 0.0);
  for (const Placement where : {Placement::kElement, Placement::kNode}) ScatterAnalytic(f.Continuum(v), where, 1, -1, false, f.r);
  for (int s = 0; s < 2; ++s) EXPECT_EQ(Get(f.r.fluidSpeciesSource, s), 0.0);
  // The inactive analytic rate within the tables is evaluated, as every rate.
  EXPECT_DOUBLE_EQ(Get(f.r.picSpeciesSource, 1), 2.0 * 1e16 * kN[1] * 1e-14);
}

}  // namespace
}  // namespace tarrow
