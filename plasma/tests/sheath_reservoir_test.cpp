// The sheath's reservoir variant: loading the last cell of a fixed grid, the
// step's sorting and refill, and its merges and splits.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>

#include "fem/CounterRandom.h"
#include "plasma/Relativistic.h"
#include "plasma/Sheath.h"
#include "plasma/tests/SheathFixture.h"
#include "plasma/tests/SheathStore.h"

namespace tarrow {
namespace {

using test::Electron;
using test::Proton;

int CountLinesOf(const std::string& text) {
  std::istringstream in(text);
  int k = 0;
  for (std::string line; std::getline(in, line);) ++k;
  return k;
}

// Electrons first, then protons, both 2 eV and 1e12 m^-3; N = 9.
ONEDPIC ReservoirSheath(DrawSource& draws, std::uint32_t count, std::ostream& print) {
  ONEDPIC o;
  o.Draws = &draws;
  o.Print = &print;
  o.Species = {test::Species(1e12, 2.0, 1, 1.0), test::Species(1e12, 2.0, 2, 1.0)};
  o.InteriorNodeCount = 9;
  o.ParticleCount = count;
  o.FirstPICBeta();
  o.StepInterval = 3e-8;
  return o;
}

TEST(SheathReservoirLoad, FillsTheLastCellOfTheFixedGridOnly) {
  KeyedDraws draws(11);
  std::ostringstream said;
  ONEDPIC o = ReservoirSheath(draws, 1000, said);
  EXPECT_EQ(o.ParticlesPerCell, 50u);
  EXPECT_EQ(o.ParticleBudget, 1000u);
  EXPECT_DOUBLE_EQ(o.DomainLength, 0.004);
  EXPECT_EQ(o.GridSpacing, 4e-4);
  EXPECT_EQ(o.SubStep, 3e-8);
  EXPECT_NEAR(o.DebyeLength, std::sqrt(2.0 * kVacPerm / (1e12 * keDurava)), 1e-15);
  // The count is the particles placed, 50 of each species.
  ASSERT_EQ(o.ParticleCount, 100u);
  EXPECT_GE(o.ParticlePosition.size(), 3000u);
  int electrons = 0, ions = 0;
  double charge = 0.0;
  const double vlim = 4e-4 / 3e-8;
  for (std::uint32_t k = 0; k < o.ParticleCount; ++k) {
    EXPECT_GE(o.ParticlePosition[k], 0.0036);
    EXPECT_LT(o.ParticlePosition[k], 0.004);
    (o.ParticleSpecies[k] == 0 ? electrons : ions) += 1;
    const double f = o.ParticleStepFraction[k];
    EXPECT_NEAR(f, std::abs(o.ParticleVelocityX[k]) > vlim ? vlim / std::abs(o.ParticleVelocityX[k]) : 1.0, 1e-15);
    const double w0 = o.ParticleSpecies[k] == 0 ? o.ElectronWeight : o.IonWeight;
    EXPECT_NEAR(o.ParticleWeight[k] * f, w0, 1e-12 * w0);
    charge += o.ParticleDurava[k] * w0;
  }
  EXPECT_EQ(electrons, 50);
  EXPECT_EQ(ions, 50);
  EXPECT_EQ(o.ElectronWeight, 1e12 * 4e-4 / 50);
  double deposited = 0.0;
  for (const double r : o.DuravaDensity) deposited += r * o.DepositSpacing;
  EXPECT_NEAR(deposited, charge, 1e-12 * keDurava * o.ElectronWeight);
  EXPECT_EQ(o.NodeIonDensity, std::vector<double>(10, 1e12));
  EXPECT_TRUE(said.str().empty());
}

TEST(SheathReservoirLoad, ObjectsTheReservoirCannotServeAreSaidOnceAndUnchanged) {
  struct Row {
    const char* name;
    std::vector<SMAX> species;
    std::uint32_t interior;
  };
  const Row rows[] = {{"one species", {test::Species(1e12, 2.0, 1, 1.0)}, 9},
                      {"ions first", {test::Species(1e12, 2.0, 2, 1.0), test::Species(1e12, 2.0, 1, 1.0)}, 9},
                      {"no grid", {test::Species(1e12, 2.0, 1, 1.0), test::Species(1e12, 2.0, 2, 1.0)}, 0xFFFFFFFFu}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    KeyedDraws draws(1);
    std::ostringstream said;
    ONEDPIC o;
    o.Draws = &draws;
    o.Print = &said;
    o.Species = r.species;
    o.InteriorNodeCount = r.interior;
    o.ParticleCount = 100;
    o.FirstPICBeta();
    o.PICSolveBeta();
    EXPECT_EQ(o.ParticleCount, 100u);
    EXPECT_TRUE(o.ParticlePosition.empty());
    EXPECT_EQ(o.GridSpacing, 0.0);
    EXPECT_EQ(CountLinesOf(said.str()), 2);  // one per call
  }
}

TEST(SheathReservoirStep, SortsTheStoreAndRefillsWithTheSpeciesMassAndCharge) {
  // Every draw 0.25: E/kT and the direction factor 1 - 2U = 0.5 are known.
  test::FixedDraw draws(0.25);
  std::ostringstream said;
  ONEDPIC o = ReservoirSheath(draws, 1000, said);
  o.Species[1].massMult = 4.0;
  o.Species[1].duravaMult = 2.0;
  o.ParticlesPerCell = 2;
  const double dx = o.GridSpacing, L = o.DomainLength;
  test::SetStore(o, {Electron(0.0, 1e5), Electron(L - 0.5 * dx, -3e5, 2.0), Proton(L, 1e3), Electron(2.5 * dx, 1e4)});
  o.ArrivalVelocityX = o.ArrivalVelocityY = o.ArrivalVelocityZ = o.ArrivalWeight = {1.0};
  o.ArrivalSpecies = {1};
  o.StepInterval = 2e-8;
  o.PICSolveBeta();
  // Exits keep their signed x velocity; the one at x = 0 is gone.
  ASSERT_EQ(o.ExitPosition.size(), 2u);
  EXPECT_EQ(o.ExitSpeed[0], -3e5);
  EXPECT_EQ(o.ExitWeight[0], 2.0);
  EXPECT_EQ(o.ExitPosition[1], L);
  EXPECT_EQ(o.ExitSpecies[1], 1);
  // The kept electron, then the refill in the last cell: electrons, then ions.
  ASSERT_EQ(o.ParticleCount, 5u);
  EXPECT_EQ(o.ParticlePosition[0], 2.5 * dx);
  const double u = 0.25, c = std::cos(0.5 * std::numbers::pi * u);
  const double maxwell = -std::log1p(-u) - std::log1p(-u) * c * c;
  const double mIon = 4.0 * kpMass, vlim = dx / 2e-8;
  const double vIon = 0.5 * std::sqrt(2.0 * o.IonLoadTemperature * maxwell / mIon);
  const double vElectron = 0.5 * std::sqrt(2.0 * o.ElectronLoadTemperature * maxwell / keMass);
  for (std::uint32_t k = 1; k < 5; ++k) {
    EXPECT_DOUBLE_EQ(o.ParticlePosition[k], 9 * L / 10 + 0.25 * dx);
    const bool ion = o.ParticleSpecies[k] == 1;
    EXPECT_EQ(ion, k >= 3);
    const double v = ion ? vIon : vElectron;
    EXPECT_DOUBLE_EQ(o.ParticleVelocityX[k], v);
    EXPECT_EQ(o.ParticleMass[k], ion ? mIon : keMass);
    EXPECT_EQ(o.ParticleDurava[k], ion ? 2.0 * keDurava : -keDurava);
    // The ion's energy is the one drawn.
    if (ion) {
      EXPECT_NEAR(0.5 * mIon * v * v, 0.25 * o.IonLoadTemperature * maxwell, 1e-12 * o.IonLoadTemperature);
    }
    const double f = v > vlim ? vlim / v : 1.0;
    EXPECT_DOUBLE_EQ(o.ParticleStepFraction[k], f);
  }
  EXPECT_DOUBLE_EQ(o.SubStep, 2e-8);
  // All charge at the node of the cell's index; the energy carries the weight.
  EXPECT_DOUBLE_EQ(o.DuravaDensity[2], -keDurava / o.DepositSpacing);
  EXPECT_EQ(o.DuravaDensity[3], 0.0);
  EXPECT_DOUBLE_EQ(o.NodeElectronEnergy[2], 0.5 * keMass * 1e8 / o.DepositSpacing);
  EXPECT_EQ(CountLinesOf(said.str()), 5);
  EXPECT_NE(said.str().find("bin and 2 2 11 10 "), std::string::npos);
  // The arrival lists stay parallel: all emptied.
  EXPECT_TRUE(o.ArrivalVelocityX.empty() && o.ArrivalVelocityY.empty() && o.ArrivalVelocityZ.empty() &&
              o.ArrivalSpecies.empty());
}

struct Totals {
  double w = 0.0, p = 0.0, e = 0.0;
  int count = 0;
};

// Weight, relativistic x momentum and kinetic energy of species 0 in cell 0.
Totals CellZero(const ONEDPIC& o) {
  Totals t;
  for (std::uint32_t k = 0; k < o.ParticleCount; ++k) {
    if (o.ParticleSpecies[k] != 0 || o.ParticlePosition[k] >= o.GridSpacing) continue;
    const double v = o.ParticleVelocityX[k], w = o.ParticleWeight[k], b2 = v * v / clightSq;
    t.w += w;
    t.p += keMass * w * v / std::sqrt(1.0 - b2);
    t.e += keMass * w * clightSq * GammaMinusOne(b2);
    ++t.count;
  }
  return t;
}

TEST(SheathReservoirStep, MergesAndSplitsBringACellToItsTarget) {
  constexpr std::uint32_t K = 5;
  struct Row {
    const char* name;
    int members;
    bool overBudget;
    int after;
    int merges, splits;
  };
  const Row rows[] = {{"2K + 3 merge down to 2K", 2 * K + 3, true, 2 * K, 3, 0},
                      {"K - 2 split up to K", K - 2, true, K, 0, 2},
                      {"one splits into two halves", 1, true, 2, 0, 1},
                      {"within budget nothing changes", 2 * K + 3, false, 2 * K + 3, 0, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    KeyedDraws draws(21);
    std::ostringstream said;
    ONEDPIC o = ReservoirSheath(draws, 1000, said);
    o.ParticlesPerCell = K;
    o.ParticleBudget = r.overBudget ? 1 : 1000;
    std::vector<test::StoredParticle> store;
    for (int i = 0; i < r.members; ++i)
      store.push_back(Electron((0.1 + 0.05 * i) * o.GridSpacing, 1e3 * (i % 4 - 1.3), 1.0 + 0.1 * ((7 * i) % 11)));
    test::SetStore(o, store);
    const Totals before = CellZero(o);
    o.PICSolveBeta();
    const Totals after = CellZero(o);
    EXPECT_EQ(after.count, r.after);
    EXPECT_EQ(o.Ledger[0].merges, static_cast<std::uint32_t>(r.merges));
    EXPECT_EQ(o.Ledger[0].splits, static_cast<std::uint32_t>(r.splits));
    // The merge's new speeds follow the classical rules: slow particles
    // (beta^2 ~ 1e-11) keep the relativistic totals to 1e-9.
    EXPECT_NEAR(after.w, before.w, 1e-12 * before.w);
    EXPECT_NEAR(after.p, before.p, 1e-9 * std::abs(before.p));
    EXPECT_NEAR(after.e, before.e, 1e-9 * before.e);
    // The refilled cell holds K of each species and is neither merged nor split.
    std::uint32_t last = 0;
    for (std::uint32_t k = 0; k < o.ParticleCount; ++k) last += o.ParticlePosition[k] >= 9 * o.GridSpacing;
    EXPECT_EQ(last, 2 * K);
    EXPECT_FALSE(o.OverBudget);
  }
}

}  // namespace
}  // namespace tarrow
