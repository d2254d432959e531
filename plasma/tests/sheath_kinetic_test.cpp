// The kinetic sheath: push, wall and far-side outcomes, samplers, supply and
// emission, the store's rebuild, loading and re-gridding, and whole runs
// checked against conservation and the kinetic floating-wall fluxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <numbers>
#include <sstream>

#include "plasma/tests/SheathFixture.h"

namespace tarrow {
namespace {

using test::SheathPlasma;

// A grid of n interior nodes, spacing dx, one species (code, mass
// multiplier) and the given budget; no particles.
ONEDPIC Line(std::uint32_t n, double dx, int code, double massMult, DrawSource& draws, std::uint32_t K = 0) {
  ONEDPIC o;
  o.Draws = &draws;
  o.Species = {test::Species(1e12, 2.0, code, massMult)};
  o.InteriorNodeCount = n;
  o.GridSpacing = o.FieldSpacing = o.DepositSpacing = dx;
  o.DomainLength = (n + 1) * dx;
  o.ElectricField.assign(n + 2, 0.0);
  o.DuravaDensity.assign(n + 2, 0.0);
  o.DensityBoundarySet = o.FieldEmissionOn = o.ThermionicOn = {false};
  o.BoundaryDensity = {0.0};
  o.BoundaryVelocityX = o.BoundaryVelocityY = o.BoundaryVelocityZ = {SheathDefaults::kNoVelocity};
  o.ParticlesPerCell = K;
  o.ParticleBudget = 1000000;
  o.SurfaceArea = 1.0;
  o.RotationAngle = 0.0;
  return o;
}

void Put(ONEDPIC& o, double x, double vx, double w, double q, double m) {
  const std::uint32_t k = o.ParticleCount++;
  if (o.ParticlePosition.size() <= k) o.SizeVectorsAgain(k + 1);
  o.ParticlePosition[k] = x;
  o.ParticleVelocityX[k] = vx;
  o.ParticleVelocityY[k] = 0.0;
  o.ParticleVelocityZ[k] = 0.0;
  o.ParticleWeight[k] = w;
  o.ParticleDurava[k] = q;
  o.ParticleMass[k] = m;
  o.ParticleStepFraction[k] = 1.0;
  o.ParticleSpecies[k] = 0;
}

TEST(SheathPush, UniformFieldMovesWithTheMeanVelocity) {
  KeyedDraws draws(1);
  ONEDPIC o = Line(99, 1e-3, 2, 1.0, draws);
  const double E = -2.0, dt = 1e-7, x0 = 0.05, v0 = 1e4;
  o.ElectricField.assign(101, E);
  Put(o, x0, v0, 1.0, keDurava, kpMass);
  o.PICSolve(dt);
  ASSERT_EQ(o.ParticleCount, 1u);
  const double a = keDurava * E / kpMass;
  EXPECT_NEAR(o.ParticleVelocityX[0], v0 + a * dt, 1e-9);
  EXPECT_NEAR(o.ParticlePosition[0], x0 + v0 * dt + 0.5 * a * dt * dt, 1e-15);
}

TEST(SheathPush, SpeedCapsAtTheCapPotential) {
  struct Case {
    int code;
    double massMult, mass, cap;
  } cases[] = {{1, 1.0, keMass, 1.8755e6}, {2, 1.0, kpMass, 4.3768e4}};
  for (const Case& c : cases)
    for (const double sign : {1.0, -1.0}) {
      KeyedDraws draws(1);
      ONEDPIC o = Line(99, 1.0, c.code, c.massMult, draws);
      Put(o, 50.0, sign * 1e8, 1.0, c.code == 1 ? -keDurava : keDurava, c.mass);
      o.PICSolve(1e-9);
      ASSERT_EQ(o.ParticleCount, 1u);
      EXPECT_NEAR(o.ParticleVelocityX[0], sign * c.cap, 1e-4 * c.cap) << c.code;
    }
}

TEST(SheathPush, OutcomesAtTheEndsAndWeightedWallMomentum) {
  KeyedDraws draws(1);
  ONEDPIC o = Line(9, 0.1, 2, 1.0, draws);  // L = 1, exact binary steps below
  const double dt = 2.0, w = 3.0, m = kpMass;
  o.PotentialCap = 1e6;
  Put(o, 0.5, -0.25, w, keDurava, m);   // ends at x = 0: a wall hit
  Put(o, 0.75, 0.125, w, keDurava, m);  // ends at x = L: an exit
  Put(o, 0.5, 0.0, w, -keDurava, m);    // stays
  o.PICSolve(dt);
  EXPECT_EQ(o.ParticleCount, 1u);
  ASSERT_EQ(o.ExitPosition.size(), 1u);
  EXPECT_EQ(o.ExitPosition[0], 1.0);
  EXPECT_EQ(o.ExitWeight[0], w);
  // A momentum flux (N/m^2): the physical particles w per m^2 each bring m v in dt.
  EXPECT_DOUBLE_EQ(o.WallMomentum[3], w * m * -0.25 / dt);
  EXPECT_EQ(o.WallMomentum[0], 0.0);
  EXPECT_DOUBLE_EQ(o.Ledger[0].wall, w);
  EXPECT_DOUBLE_EQ(o.Ledger[0].exits, w);
  // The next sub-step without hits starts from zero.
  o.PICSolve(dt);
  for (const double p : o.WallMomentum) EXPECT_EQ(p, 0.0);
}

TEST(SheathPush, APositionThatIsNoNumberLeavesThroughTheFarSide) {
  KeyedDraws draws(1);
  ONEDPIC o = Line(9, 0.1, 2, 1.0, draws);
  Put(o, 0.5, std::numeric_limits<double>::quiet_NaN(), 1.0, keDurava, kpMass);
  o.PICSolve(1.0);
  EXPECT_EQ(o.ParticleCount, 0u);
  EXPECT_EQ(o.ExitPosition.size(), 1u);
  EXPECT_EQ(o.Ledger[0].exits, 1.0);
}

TEST(SheathPush, WallMomentumTurnsIntoTheFaceFrame) {
  KeyedDraws draws(1);
  ONEDPIC o = Line(9, 0.1, 1, 1.0, draws);
  o.SurfaceNormal = {0.0, 1.0, 0.0};
  o.RotationAngle = 0.5 * std::numbers::pi;  // about (1,0,0) x (0,1,0) = z
  o.RotationAxis = {0.0, 0.0, 1.0};
  o.PotentialCap = 1e6;
  Put(o, 0.5, -0.25, 1.0, 0.0, keMass);  // charge zero counts with the electrons
  o.PICSolve(2.0);
  EXPECT_NEAR(o.WallMomentum[0], 0.0, 1e-45);
  EXPECT_NEAR(o.WallMomentum[1], keMass * -0.25 / 2.0, 1e-40);
  EXPECT_EQ(o.WallMomentum[3] + o.WallMomentum[4] + o.WallMomentum[5], 0.0);
}

TEST(SheathPush, ReservoirAndDensitySurfaceCellsAreRefilledNotKept) {
  KeyedDraws draws(1);
  ONEDPIC o = Line(9, 0.1, 2, 1.0, draws);
  Put(o, 0.95, 0.0, 1.0, keDurava, kpMass);  // last cell: the reservoir's
  Put(o, 0.05, 0.0, 1.0, keDurava, kpMass);  // cell 0, no density surface: stays
  o.PICSolve(1e-9);
  EXPECT_EQ(o.ParticleCount, 1u);
  EXPECT_EQ(o.Ledger[0].dropped, 1.0);
  EXPECT_TRUE(o.ExitPosition.empty());
  o.DensityBoundarySet = {true};
  o.PICSolve(1e-9);
  EXPECT_EQ(o.ParticleCount, 0u);
}

// --- Samplers -------------------------------------------------------------

// The Maxwell-Boltzmann distribution of E/kT.
double MaxwellCdf(double e) { return std::erf(std::sqrt(e)) - 2.0 * std::sqrt(e / std::numbers::pi) * std::exp(-e); }

TEST(SheathSamplers, EnergyIsMaxwellBoltzmannTailIncluded) {
  KeyedDraws draws(11);
  ONEDPIC o;
  o.Draws = &draws;
  const int N = 20000;
  std::vector<double> e(N);
  for (double& x : e) x = o.RandomMaxwell();
  double mean = 0.0, above5 = 0.0;
  for (const double x : e) {
    mean += x / N;
    above5 += x > 5.0 ? 1.0 / N : 0.0;
  }
  EXPECT_NEAR(mean, 1.5, 4.0 * std::sqrt(1.5 / N));  // variance of gamma(3/2) is 3/2
  const double tail = 1.0 - MaxwellCdf(5.0);           // 0.0186
  EXPECT_NEAR(above5, tail, 4.0 * std::sqrt(tail / N));
  std::sort(e.begin(), e.end());
  double D = 0.0;
  for (int i = 0; i < N; ++i) {
    const double F = MaxwellCdf(e[i]);
    D = std::max({D, std::abs(F - double(i) / N), std::abs(F - double(i + 1) / N)});
  }
  EXPECT_LT(D, 1.63 / std::sqrt(double(N)));  // Kolmogorov-Smirnov at 1 %
}

TEST(SheathSamplers, InjectedDirectionsAreIsotropicAndTheOneWayFluxCarriesTwoKT) {
  KeyedDraws draws(5);
  ONEDPIC o = Line(9, 1e-4, 1, 1.0, draws, 20000);
  o.ElectronDensity = 1e12;
  o.ElectronTemperature = 2.0 / kEVPerJoule;
  o.Ledger.assign(1, {});
  double u = 0.0;
  o.Injection(u);
  const std::size_t N = o.Transfer.size();
  ASSERT_EQ(N, 20000u);
  // Isotropy: <cos^2> = 1/3; the inward flux (vx < 0) weighted by |vx|
  // carries the mean energy 2 kT of a one-way Maxwellian flux.
  double c2 = 0.0, flux = 0.0, fluxEnergy = 0.0, inward = 0.0;
  const double kT = 2.0 / kEVPerJoule;
  for (std::size_t i = 0; i < N; ++i) {
    const double vx = o.Transfer.VelocityX[i], vy = o.Transfer.VelocityY[i], vz = o.Transfer.VelocityZ[i];
    const double v2 = vx * vx + vy * vy + vz * vz;
    c2 += vx * vx / v2 / N;
    if (vx < 0.0) {
      inward += 1.0 / N;
      flux += -vx;
      fluxEnergy += -vx * 0.5 * keMass * v2 / kT;
    }
    EXPECT_GE(o.Transfer.Position[i], 9e-4);
    EXPECT_LT(o.Transfer.Position[i], 1e-3);
  }
  EXPECT_NEAR(c2, 1.0 / 3.0, 0.01);
  // On the sphere the cosine to x is uniform on [-1, 1] (cube points are not:
  // they thin the directions near the axes).
  std::vector<double> cosX(N);
  for (std::size_t i = 0; i < N; ++i)
    cosX[i] = o.Transfer.VelocityX[i] /
              std::hypot(o.Transfer.VelocityX[i], o.Transfer.VelocityY[i], o.Transfer.VelocityZ[i]);
  std::sort(cosX.begin(), cosX.end());
  double D = 0.0;
  for (std::size_t i = 0; i < N; ++i) {
    const double F = 0.5 * (cosX[i] + 1.0);
    D = std::max({D, std::abs(F - double(i) / N), std::abs(F - double(i + 1) / N)});
  }
  EXPECT_LT(D, 1.63 / std::sqrt(double(N)));
  EXPECT_NEAR(inward, 0.5, 0.015);
  EXPECT_NEAR(fluxEnergy / flux, 2.0, 0.06);
  EXPECT_DOUBLE_EQ(o.ElectronWeight, 1e12 * 1e-4 / 20000);
}

TEST(SheathSamplers, SpeedsStopAtTheLightCap) {
  KeyedDraws draws(5);
  ONEDPIC o = Line(9, 1e-4, 1, 1.0, draws, 100);
  o.ElectronTemperature = 1.0;  // joule: far above the rest energy
  o.Ledger.assign(1, {});
  double u = 0.0;
  o.Injection(u);
  for (std::size_t i = 0; i < o.Transfer.size(); ++i) {
    const double v = std::hypot(o.Transfer.VelocityX[i], o.Transfer.VelocityY[i], o.Transfer.VelocityZ[i]);
    EXPECT_NEAR(v, kSpeedCap, 1e-6 * kSpeedCap);
  }
  EXPECT_LE(u, kSpeedCap);
}

TEST(SheathEmission, EmittedElectronsLeaveTheWallAndGivenVelocitiesAreKept) {
  KeyedDraws draws(3);
  ONEDPIC o = Line(9, 1e-4, 1, 1.0, draws, 20);
  o.Ledger.assign(1, {});
  o.FieldEmissionOn = {true};
  o.FieldEmissionCount = 1000;
  double u = 0.0;
  o.SpecialSurfaces(u);
  ASSERT_EQ(o.Transfer.size(), 20u);
  for (std::size_t i = 0; i < 20; ++i) {
    EXPECT_GE(o.Transfer.VelocityX[i], 0.0);
    EXPECT_EQ(o.Transfer.Weight[i], 50.0);
    EXPECT_LT(o.Transfer.Position[i], 1e-4);
  }
  EXPECT_DOUBLE_EQ(o.ElectronLoadTemperature, 2.0 / kEVPerJoule);
  o.Transfer.clear();
  o.DensityBoundarySet = {true};  // first in order: the density surface wins
  o.BoundaryDensity = {1e10};
  o.BoundaryVelocityX = o.BoundaryVelocityY = o.BoundaryVelocityZ = {0.0};
  o.SpecialSurfaces(u);
  ASSERT_EQ(o.Transfer.size(), 20u);
  for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(o.Transfer.VelocityX[i], 0.0);
  EXPECT_DOUBLE_EQ(o.Transfer.Weight[0], 1e10 * 1e-4 / 20);
}

TEST(SheathEmission, OwnSpeciesIonsGetNoSecondSupply) {
  KeyedDraws draws(3);
  ONEDPIC o = Line(9, 1e-4, 2, 1.0, draws, 20);
  o.Species[0].temperature = 7.0;
  o.Ledger.assign(1, {});
  o.OwnEnvironments = true;
  double u = 0.0;
  o.SpecialSurfaces(u);
  EXPECT_EQ(o.Transfer.size(), 0u);
  EXPECT_DOUBLE_EQ(o.IonLoadTemperature, 7.0 / kEVPerJoule);
}

// --- Rebuild --------------------------------------------------------------

struct Entry {
  double x, vx, vy, w;
};

// One bin of species 0 in cell 1 of a 3-cell line, K per cell, over budget.
ONEDPIC Bin(const std::vector<Entry>& entries, std::uint32_t K, DrawSource& draws) {
  ONEDPIC o = Line(2, 1.0, 2, 1.0, draws, K);
  for (const Entry& e : entries) {
    o.Transfer.Bin.push_back(1);
    o.Transfer.Position.push_back(e.x);
    o.Transfer.OldPosition.push_back(e.x);
    o.Transfer.VelocityX.push_back(e.vx);
    o.Transfer.OldVelocityX.push_back(e.vx);
    o.Transfer.VelocityY.push_back(e.vy);
    o.Transfer.VelocityZ.push_back(0.0);
    o.Transfer.Zadizi.push_back(keDurava);
    o.Transfer.Mass.push_back(0.0);  // the rebuild takes the species mass
    o.Transfer.Weight.push_back(e.w);
    o.Transfer.StepFraction.push_back(1.0);
    o.Transfer.Species.push_back(0.0);
  }
  o.OverBudget = true;
  return o;
}

TEST(SheathRebuild, MergesAndSplitsConserveWhatTheyShould) {
  const double v = 1e4;
  std::vector<Entry> spread;
  for (int i = 0; i < 2 * 4 + 3; ++i) spread.push_back({1.5, v * (1 + i % 3), -v * (i % 2), 1.0 + 0.1 * i});
  std::vector<Entry> fewer;
  for (int i = 0; i < 4 - 2; ++i) fewer.push_back({1.5, v, 0.0, 1.0 + i});
  struct Case {
    const char* name;
    std::vector<Entry> in;
    std::uint32_t K;
    std::uint32_t count;
    bool energy;    // kinetic energy conserved too
    bool atRest;    // the result is at rest
  } cases[] = {
      {"2K + 3 -> 2K", spread, 4, 8, true, false},
      {"K - 2 -> K", fewer, 4, 4, true, false},
      {"one -> two halves", {{1.5, v, 0.0, 2.0}}, 5, 2, true, false},
      {"three at rest -> two at rest", {{1.2, 0, 0, 1}, {1.4, 0, 0, 1}, {1.6, 0, 0, 1}}, 1, 2, true, true},
      {"a +-v pair and one at rest: no momentum", {{1.2, v, 0, 1}, {1.4, -v, 0, 1}, {1.6, 0, 0, 1}}, 1, 2, false, true},
  };
  for (const Case& c : cases) {
    KeyedDraws draws(9);
    ONEDPIC o = Bin(c.in, c.K, draws);
    const double m = kpMass;
    double w0 = 0.0, px0 = 0.0, py0 = 0.0, e0 = 0.0;
    for (const Entry& e : c.in) {
      // The merge keeps the relativistic momentum.
      const double gamma = 1.0 / std::sqrt(1.0 - (e.vx * e.vx + e.vy * e.vy) / clightSq);
      w0 += e.w;
      px0 += gamma * e.w * m * e.vx;
      py0 += gamma * e.w * m * e.vy;
      e0 += 0.5 * e.w * m * (e.vx * e.vx + e.vy * e.vy);
    }
    std::ostringstream out;
    std::streambuf* saved = std::cout.rdbuf(out.rdbuf());
    o.Renormalize();
    std::cout.rdbuf(saved);
    ASSERT_EQ(o.ParticleCount, c.count) << c.name;
    double w = 0.0, px = 0.0, py = 0.0, e = 0.0;
    for (std::uint32_t k = 0; k < o.ParticleCount; ++k) {
      const double vx = o.ParticleVelocityX[k], vy = o.ParticleVelocityY[k];
      w += o.ParticleWeight[k];
      px += o.ParticleWeight[k] * m * vx;
      py += o.ParticleWeight[k] * m * vy;
      e += 0.5 * o.ParticleWeight[k] * m * (vx * vx + vy * vy);
      EXPECT_EQ(o.ParticleMass[k], m);
      EXPECT_EQ(o.ParticleDurava[k], keDurava);
      EXPECT_GE(o.ParticlePosition[k], 1.0) << "new positions stay in the bin's cell";
      EXPECT_LT(o.ParticlePosition[k], 2.0);
      if (c.atRest) {
        EXPECT_EQ(vx * vx + vy * vy, 0.0) << c.name;
      }
    }
    EXPECT_NEAR(w, w0, 1e-12 * w0) << c.name;
    const double pScale = w0 * m * v;
    EXPECT_NEAR(px, c.atRest ? 0.0 : px0, 1e-7 * pScale) << c.name;
    EXPECT_NEAR(py, c.atRest ? 0.0 : py0, 1e-7 * pScale) << c.name;
    if (c.energy) {
      EXPECT_NEAR(e, e0, 1e-6 * (e0 + 1e-300)) << c.name;
    }
    EXPECT_EQ(out.str(), "") << c.name << ": every merge has three candidates";
  }
}

TEST(SheathRebuild, TooFewCandidatesEndTheBinsMerging) {
  // K = 0 asks for k merges of k members: after k - 2 only two are left.
  KeyedDraws draws(9);
  ONEDPIC o = Bin({{1.2, 1, 0, 1}, {1.3, 2, 0, 1}, {1.4, 3, 0, 1}, {1.5, 4, 0, 1}}, 0, draws);
  std::ostringstream out;
  std::streambuf* saved = std::cout.rdbuf(out.rdbuf());
  o.Renormalize();
  std::cout.rdbuf(saved);
  EXPECT_EQ(out.str(), "sizing error in particle recombination \n");
  EXPECT_EQ(o.ParticleCount, 2u);
  EXPECT_NEAR(o.ParticleWeight[0] + o.ParticleWeight[1], 4.0, 1e-12);
}

TEST(SheathRebuild, PlainCopyOrdersByCellThenSpeciesInAStoreWithoutRoom) {
  KeyedDraws draws(9);
  ONEDPIC o = Line(2, 1.0, 2, 1.0, draws, 10);
  o.Species.push_back(test::Species(1e12, 2.0, 1, 1.0));
  const double xs[] = {2.5, 0.5, 1.5, 0.2, 2.1};
  const std::uint32_t sp[] = {0, 1, 1, 0, 1};
  for (int i = 0; i < 5; ++i) {
    o.Transfer.Bin.push_back(static_cast<std::uint32_t>(xs[i]) * 2 + sp[i]);
    for (auto* v : {&o.Transfer.Position, &o.Transfer.OldPosition}) v->push_back(xs[i]);
    for (auto* v : {&o.Transfer.VelocityX, &o.Transfer.OldVelocityX, &o.Transfer.VelocityY, &o.Transfer.VelocityZ,
                    &o.Transfer.Mass})
      v->push_back(0.0);
    o.Transfer.Zadizi.push_back(1.0);
    o.Transfer.Weight.push_back(1.0);
    o.Transfer.StepFraction.push_back(1.0);
    o.Transfer.Species.push_back(sp[i]);
  }
  ASSERT_TRUE(o.ParticlePosition.empty()) << "the rebuild makes its own room";
  o.Renormalize();
  ASSERT_EQ(o.ParticleCount, 5u);
  const double order[] = {0.2, 0.5, 1.5, 2.5, 2.1};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(o.ParticlePosition[i], order[i]);
  EXPECT_EQ(o.ParticleMass[1], keMass);
  EXPECT_EQ(o.ParticleMass[0], kpMass);
  EXPECT_EQ(o.OldPosition.size(), o.ParticlePosition.size());
}

// --- Loading and re-gridding ----------------------------------------------

TEST(SheathLoading, RotationFromTheNormal) {
  struct Case {
    std::array<double, 3> normal;
    double angle;
  } cases[] = {{{0, 1, 0}, 0.0}, {{-1, 0, 0}, 3.14159265}, {{0.5, std::sqrt(0.75), 0}, std::acos(0.5)},
               {{1, 0, 0}, 0.0}};
  for (const Case& c : cases) {
    KeyedDraws draws(1);
    SheathPlasma p;
    p.budget = 0;
    ONEDPIC o = test::KineticSheath(p, draws, 1e-9);
    o.SurfaceNormal = c.normal;
    ASSERT_TRUE(o.FirstPIC().ok());
    EXPECT_DOUBLE_EQ(o.RotationAngle, c.angle);
  }
}

TEST(SheathLoading, BudgetLoadsEvenlyAndDepositsTheMoments) {
  KeyedDraws draws(2);
  SheathPlasma p;
  p.budget = 6000;
  const ONEDPIC o = test::KineticSheath(p, draws, 1e-9);
  EXPECT_EQ(o.ParticlesPerCell, 150u);
  ASSERT_EQ(o.ParticleCount, 6000u);
  EXPECT_EQ(o.ParticlePosition.size(), 18000u);
  const double lambda = test::DebyeOf(p);
  EXPECT_NEAR(o.DebyeLength, lambda, 1e-12);
  EXPECT_NEAR(o.DomainLength, 5.0 * lambda, 1e-12);
  for (std::uint32_t j = 0; j < 6000; ++j) {
    EXPECT_EQ(o.ParticleSpecies[j], j < 3000 ? 0u : 1u);
    EXPECT_EQ(static_cast<std::uint32_t>(o.ParticlePosition[j] / o.GridSpacing), (j % 3000) / 150);
  }
  // Densities equal the plasma's in every cell; the energy is kT/2 per particle in x.
  double energy = 0.0, net = 0.0;
  for (std::size_t k = 0; k < 20; ++k) {
    EXPECT_NEAR(o.NodeElectronDensity[k], 1e12, 1e-6 * 1e12);
    EXPECT_NEAR(o.NodeIonDensity[k], 1e12, 1e-6 * 1e12);
    energy += o.NodeElectronEnergy[k] / 20;
  }
  EXPECT_NEAR(energy / (0.5 * 1e12 * 2.0 / kEVPerJoule), 1.0, 0.08);
  for (const double r : o.DuravaDensity) net += r;
  EXPECT_NEAR(net, 0.0, 1e-9 * 1e12 * keDurava);
}

TEST(SheathLoading, CountBeyondThe32BitStoreIsRefusedNamingTheLine) {
  ONEDPIC o;
  o.ParticleCount = 800000000u;
  o.CaseLine = "durava.call, line 12";
  const RunStatus s = o.FirstPIC();
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.message().find("durava.call, line 12 (PIC Sheath Model)"), std::string::npos) << s.message();
}

TEST(SheathLoading, FirstRegriddingFollowsTheLoadedPlasmaAndKeepsPlacesInCells) {
  KeyedDraws draws(2);
  SheathPlasma p;
  p.budget = 6000;
  ONEDPIC o = test::KineticSheath(p, draws, 1e-9);
  std::vector<double> frac(o.ParticleCount);
  std::vector<std::uint32_t> cell(o.ParticleCount);
  for (std::uint32_t k = 0; k < o.ParticleCount; ++k) {
    cell[k] = static_cast<std::uint32_t>(o.ParticlePosition[k] / o.GridSpacing);
    frac[k] = o.ParticlePosition[k] / o.GridSpacing - cell[k];
  }
  o.ManageResolution();
  // The smallest of 20 cells' Debye lengths at 2 eV (the x temperature of
  // 300 electrons each scatters by some per cent).
  EXPECT_NEAR(o.DebyeLength / test::DebyeOf(p), 1.0, 0.2);
  EXPECT_LT(o.DebyeLength, 1.0);
  for (std::uint32_t k = 0; k < o.ParticleCount; ++k) {
    EXPECT_EQ(static_cast<std::uint32_t>(o.ParticlePosition[k] / o.GridSpacing), cell[k]);
    EXPECT_NEAR(o.ParticlePosition[k] / o.GridSpacing - cell[k], frac[k], 1e-9);
  }
  // Without electrons nothing is finite: grid and positions stay.
  const double h = o.GridSpacing, x0 = o.ParticlePosition[0];
  o.NodeElectronDensity.assign(20, 0.0);
  o.ManageResolution();
  EXPECT_EQ(o.GridSpacing, h);
  EXPECT_EQ(o.ParticlePosition[0], x0);
}

TEST(SheathLoading, SwitchesNothingSetsInARun) {
  SheathPlasma p;
  p.budget = 400;
  const double dt = 1e-8;  // electrons cross more than a cell
  {
    // Step-fraction limit: fast particles advance a fraction of the step and
    // weigh as much more, so f w stays the species weight.
    KeyedDraws draws(3);
    ONEDPIC o = test::KineticSheath(p, draws, dt);
    o.StepFractionLimit = true;
    ASSERT_TRUE(o.FirstPIC().ok());
    EXPECT_DOUBLE_EQ(o.CellCrossingSpeed, o.GridSpacing / dt);
    int limited = 0;
    for (std::uint32_t k = 0; k < o.ParticleCount; ++k) {
      const double w = o.ParticleSpecies[k] == 0 ? o.ElectronWeight : o.IonWeight;
      EXPECT_NEAR(o.ParticleStepFraction[k] * o.ParticleWeight[k], w, 1e-12 * w);
      limited += o.ParticleStepFraction[k] < 1.0;
    }
    EXPECT_GT(limited, 0);
    test::SetStep(o, p, dt);
    o.PICControl();  // the limited push runs
    EXPECT_GT(o.ParticleCount, 0u);
  }
  {
    KeyedDraws draws(3);
    ONEDPIC o = test::KineticSheath(p, draws, dt);
    o.AdaptiveStep = true;
    ASSERT_TRUE(o.FirstPIC().ok());
    double fastest = 0.0;
    for (std::uint32_t k = 0; k < o.ParticleCount; ++k) fastest = std::max(fastest, std::abs(o.ParticleVelocityX[k]));
    EXPECT_DOUBLE_EQ(o.SubStep, o.GridSpacing / fastest);
  }
  {
    // Explicit field: the handed-in spacing, and every species in the last cell.
    KeyedDraws draws(3);
    ONEDPIC o = test::KineticSheath(p, draws, dt);
    o.ExplicitField = true;
    o.FieldSpacing = 1e-3;
    ASSERT_TRUE(o.FirstPIC().ok());
    EXPECT_EQ(o.GridSpacing, 1e-3);
    EXPECT_NEAR(o.DomainLength, 20e-3, 1e-15);
    EXPECT_EQ(o.ParticleCount, 2 * o.ParticlesPerCell);
    for (std::uint32_t k = 0; k < o.ParticleCount; ++k) EXPECT_GE(o.ParticlePosition[k], 19e-3 - 1e-15);
  }
  {
    // Far gradient: the last node continues the slope given as the far value.
    KeyedDraws draws(3);
    ONEDPIC o = Line(9, 0.1, 2, 1.0, draws);
    o.NodeElectronDensity.assign(10, 0.0);
    o.FarGradientBoundary = true;
    o.SurfacePotential = 1.0;
    o.PlasmaPotential = 2.0;
    o.BulkDistance = 1.0;
    o.DebyeLength = 1.0;
    o.PotentialSolve1();
    EXPECT_NEAR(o.Potential[10], 2.0 * 0.1 + o.Potential[9], 1e-12);
  }
}

// --- Whole runs -----------------------------------------------------------

std::vector<double> StoreWeights(const ONEDPIC& o) {
  std::vector<double> w(o.Species.size(), 0.0);
  for (std::uint32_t k = 0; k < o.ParticleCount; ++k) w[o.ParticleSpecies[k]] += o.ParticleStepFraction[k] * o.ParticleWeight[k];
  return w;
}

TEST(SheathRun, EveryParticleIsAccountedForAndChargeIsDeposited) {
  KeyedDraws draws(21);
  SheathPlasma p;
  p.budget = 2000;
  p.wall = -6.0;
  const double dt = 0.1 / test::PlasmaFrequency(p);
  ONEDPIC o = test::KineticSheath(p, draws, dt);
  // A budget far below the population keeps the rebuild merging full bins
  // and splitting thin ones in every sub-step.
  o.ParticleBudget = 10;
  o.ParticlesPerCell = 5;
  const std::uint32_t K = o.ParticlesPerCell, S = 2, cells = p.interior + 1;
  const std::uint32_t bound = 2 * K * S * cells + K * S;
  std::uint32_t merges = 0, splits = 0;
  for (int step = 0; step < 2000; ++step) {
    const std::vector<double> before = StoreWeights(o);
    test::SetStep(o, p, dt);
    o.PICControl();
    const std::vector<double> after = StoreWeights(o);
    for (std::size_t s = 0; s < 2; ++s) {
      const SheathLedger& l = o.Ledger[s];
      const double out = after[s] + l.exits + l.wall + l.dropped, in = before[s] + l.injected + l.emitted;
      ASSERT_NEAR(out, in, 1e-12 * in) << "step " << step << " species " << s;
      merges += l.merges;
      splits += l.splits;
    }
    ASSERT_LE(o.ParticleCount, bound) << step;
    o.ExitPosition.clear();  // the particle model empties the exit lists
  }
  EXPECT_GT(merges, 0u);
  EXPECT_GT(splits, 0u);
  // The deposit carries the store's charge.
  double deposited = 0.0, charge = 0.0;
  for (const double r : o.DuravaDensity) deposited += r * o.DepositSpacing;
  for (std::uint32_t k = 0; k < o.ParticleCount; ++k) charge += o.ParticleDurava[k] * o.ParticleWeight[k];
  EXPECT_NEAR(deposited, charge, 1e-9 * 1e12 * keDurava * o.DomainLength);
}

TEST(SheathRun, WallFluxesAreTheKineticOnesAndTheWallFloatsAtTheirBalance) {
  // Ions of 100 electron masses, Te = Ti: the reservoir's half-Maxwellian
  // fluxes n sqrt(kT/(2 pi m)), the electrons' reduced by exp(eV/kTe),
  // balance at V = -(Te/2) ln(mi/me) = -2.30 Te. The same over the same
  // time with particle-in-cell steps forty times longer, in which a thermal
  // electron crosses several cells: the plasma-side cell, refilled once per
  // sub-step, would otherwise supply only n dx / (2 dt). Hydrogen, with such
  // steps, over the ions' longer transit: -3.76 Te.
  struct Case {
    double stepPlasmaPeriods, ionElectronMasses;
    int steps, warm;
  };
  const double hydrogen = kpMass / keMass;
  for (const Case c : {Case{0.05, 100.0, 5500, 3000}, Case{2.0, 100.0, 138, 75}, Case{2.0, hydrogen, 600, 330}}) {
    SCOPED_TRACE(testing::Message() << c.stepPlasmaPeriods << " plasma periods, ions of " << c.ionElectronMasses
                                    << " electron masses");
    KeyedDraws draws(33);
    SheathPlasma p;
    p.ionMassMult = c.ionElectronMasses * keMass / kpMass;
    p.budget = 2000;  // K = 50
    const double Vf = -0.5 * p.Te * std::log(c.ionElectronMasses);
    p.wall = Vf;
    const double dt = c.stepPlasmaPeriods / test::PlasmaFrequency(p);
    ONEDPIC o = test::KineticSheath(p, draws, dt);
    double ions = 0.0, electrons = 0.0, time = 0.0;
    const std::size_t cells = p.interior + 1;
    // Per cell over the window: electron and ion weight, ion weight x vx.
    std::vector<double> ne(cells, 0.0), ni(cells, 0.0), niv(cells, 0.0);
    for (int step = 0; step < c.steps; ++step) {
      test::SetStep(o, p, dt);
      o.PICControl();
      o.ExitPosition.clear();
      if (step < c.warm) continue;  // the loaded ions drain from the sheath first
      for (std::size_t h = 0; h < o.WallHitDurava.size(); ++h)
        (o.WallHitDurava[h] < 0.0 ? electrons : ions) += std::abs(o.WallHitDurava[h]) / keDurava;
      time += dt;
      for (std::uint32_t k = 0; k < o.ParticleCount; ++k) {
        const auto i = std::min<std::size_t>(static_cast<std::size_t>(o.ParticlePosition[k] / o.GridSpacing), cells - 1);
        const double w = o.ParticleWeight[k];
        if (o.ParticleSpecies[k] == 0) {
          ne[i] += w;
        } else {
          ni[i] += w;
          niv[i] += w * o.ParticleVelocityX[k];
        }
      }
    }
    const double mi = p.ionMassMult * kpMass, kT = p.Te / kEVPerJoule;
    const double ionFlux = p.density * std::sqrt(kT / (2.0 * std::numbers::pi * mi));
    EXPECT_NEAR(ions / time / ionFlux, 1.0, 0.1);
    // The potential at which the two fluxes would balance.
    const double floating = Vf + p.Te * std::log(electrons / ions);
    EXPECT_NEAR(floating / p.Te, Vf / p.Te, 0.25);
    // Bohm: where the electrons first fall 10 % below the ions, coming from
    // the plasma side (the last cell is the reservoir), the ions move toward
    // the wall at no less than 0.9 sqrt(kTe/mi).
    std::size_t edge = cells - 1;
    while (edge > 0 && ne[edge - 1] >= 0.9 * ni[edge - 1]) --edge;
    ASSERT_GT(edge, 1u) << "a sheath forms in front of the wall";
    const std::size_t at = edge - 1;
    EXPECT_GE(-niv[at] / ni[at], 0.9 * std::sqrt(kT / mi)) << "cell " << at;
  }
}

TEST(SheathRun, LongKineticAndSteadyRunsStayBounded) {
  // 10^4 particle-in-cell steps of a kinetic and a steady object under a
  // wall potential that swings between -20 and +5 V.
  KeyedDraws draws(8);
  SheathPlasma p;
  p.budget = 200;  // K = 5
  const double dt = 0.2 / test::PlasmaFrequency(p);
  ONEDPIC kinetic = test::KineticSheath(p, draws, dt);
  ONEDPIC steady;
  steady.BulkDistance = 1e-2;
  const std::uint32_t bound = 2 * p.budget + kinetic.ParticlesPerCell * 2;
  std::size_t largestStore = 0;
  for (int step = 0; step < 10000; ++step) {
    p.wall = -7.5 + 12.5 * std::sin(step * 1e-3);
    for (ONEDPIC* o : {&kinetic, &steady}) {
      test::SetStep(*o, p, dt);
      o->PICControl();
      ASSERT_TRUE(std::isfinite(o->PlasmaPotentialResult)) << step;
      ASSERT_LE(std::abs(o->PlasmaPotentialResult), 300.0) << step;
    }
    ASSERT_LE(kinetic.ParticleCount, bound) << step;
    for (auto* v : {&kinetic.ExitPosition, &kinetic.ExitSpeed, &kinetic.ExitDurava, &kinetic.ExitMass,
                    &kinetic.ExitWeight, &kinetic.ExitStepFraction})
      v->clear();
    kinetic.ExitSpecies.clear();
    largestStore = std::max(largestStore, kinetic.ParticlePosition.size());
    ASSERT_TRUE(std::isfinite(steady.SheathVelocity)) << step;
  }
  EXPECT_LE(largestStore, 2 * 3u * p.budget) << "the store grows at most once past its first room";
  EXPECT_NEAR(kinetic.PotentialCap, 20.0, 1e-5) << "the deepest wall";
}

TEST(SheathRun, CopiesAreIndependentAndOneSeedGivesOneRun) {
  SheathPlasma p;
  p.budget = 400;
  p.wall = -5.0;
  const double dt = 0.1 / test::PlasmaFrequency(p);
  KeyedDraws a(4), b(4), c(5);
  ONEDPIC first = test::KineticSheath(p, a, dt);
  const ONEDPIC snapshot = first;
  ONEDPIC copy = first;
  KeyedDraws own(6);
  copy.Draws = &own;
  for (int i = 0; i < 20; ++i) {
    test::SetStep(copy, p, dt);
    copy.PICControl();
  }
  EXPECT_EQ(first.ParticlePosition, snapshot.ParticlePosition);
  EXPECT_EQ(first.Potential, snapshot.Potential);
  EXPECT_EQ(first.GridSpacing, snapshot.GridSpacing);
  ONEDPIC again = test::KineticSheath(p, b, dt), other = test::KineticSheath(p, c, dt);
  for (ONEDPIC* o : {&first, &again, &other})
    for (int i = 0; i < 20; ++i) {
      test::SetStep(*o, p, dt);
      o->PICControl();
    }
  EXPECT_EQ(first.ParticleCount, again.ParticleCount);
  EXPECT_EQ(first.ParticlePosition, again.ParticlePosition);
  EXPECT_EQ(first.Potential, again.Potential);
  EXPECT_NE(first.ParticlePosition, other.ParticlePosition);
}

}  // namespace
}  // namespace tarrow
