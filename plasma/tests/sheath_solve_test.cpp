// The sheath's solves, field, steady closed forms, species file and the
// store's rebuild, each against a reference computed apart from the code.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>
#include <numbers>
#include <random>
#include <sstream>

#include "core/tests/CoreTestSupport.h"
#include "plasma/tests/SheathFixture.h"

namespace tarrow {
namespace {

using test::SheathPlasma;

// Gaussian elimination with partial pivoting on the dense matrix.
std::vector<double> DenseSolve(std::vector<std::vector<double>> A, std::vector<double> b) {
  const std::size_t m = b.size();
  for (std::size_t k = 0; k < m; ++k) {
    std::size_t p = k;
    for (std::size_t i = k + 1; i < m; ++i)
      if (std::abs(A[i][k]) > std::abs(A[p][k])) p = i;
    std::swap(A[k], A[p]);
    std::swap(b[k], b[p]);
    for (std::size_t i = k + 1; i < m; ++i) {
      const double f = A[i][k] / A[k][k];
      for (std::size_t j = k; j < m; ++j) A[i][j] -= f * A[k][j];
      b[i] -= f * b[k];
    }
  }
  std::vector<double> x(m);
  for (std::size_t k = m; k-- > 0;) {
    double s = b[k];
    for (std::size_t j = k + 1; j < m; ++j) s -= A[k][j] * x[j];
    x[k] = s / A[k][k];
  }
  return x;
}

TEST(SheathObject, FreshObjectHoldsTheDefaults) {
  const ONEDPIC o;
  EXPECT_DOUBLE_EQ(o.RotationAngle, 1.570796325);
  EXPECT_EQ(o.DebyeLength, 1e12);
  EXPECT_EQ(o.PotentialLimit, 300.0);
  EXPECT_EQ(o.PotentialCap, 10.0);
  EXPECT_EQ(o.ThetaWeight, 0.5);
  EXPECT_EQ(o.LaplaceDiagonal, 2.0);
  EXPECT_EQ(o.SheathWidth, 1e-6);
  EXPECT_EQ(o.PreviousSurfacePotential, 100.0);
  EXPECT_TRUE(o.FirstSteadyCall);
  EXPECT_TRUE(o.Species.empty());
  EXPECT_EQ(o.ParticleCount, 0u);
  EXPECT_FALSE(o.SplineField || o.ExplicitField || o.AdaptiveStep || o.StepFractionLimit || o.FarGradientBoundary);
}

TEST(SheathSolve, TridiagonalMatchesDenseSolve) {
  std::mt19937_64 g(7);
  std::uniform_real_distribution<double> r(-1.0, 1.0);
  for (const std::size_t m : {1u, 2u, 19u, 200u}) {
    std::vector<double> d(m), b(m);
    for (std::size_t i = 0; i < m; ++i) {
      d[i] = 2.0 + 0.5 * (r(g) + 1.0);
      b[i] = r(g);
    }
    std::vector<std::vector<double>> A(m, std::vector<double>(m, 0.0));
    for (std::size_t i = 0; i < m; ++i) {
      A[i][i] = d[i];
      if (i > 0) A[i][i - 1] = -1.0;
      if (i + 1 < m) A[i][i + 1] = -1.0;
    }
    const std::vector<double> want = DenseSolve(A, b);
    const std::vector<double> dCopy = d;
    ONEDPIC o;
    o.TriDiagonal2(d, b);
    EXPECT_EQ(d, dCopy) << "the diagonal is the caller's";
    for (std::size_t i = 0; i < m; ++i) EXPECT_NEAR(b[i], want[i], 1e-12 * (1.0 + std::abs(want[i]))) << m << " " << i;
  }
}

// An object with n interior nodes of spacing h and no particles.
ONEDPIC Grid(std::uint32_t n, double h) {
  ONEDPIC o;
  o.InteriorNodeCount = n;
  o.FieldSpacing = o.GridSpacing = o.DepositSpacing = h;
  o.DomainLength = (n + 1) * h;
  o.DuravaDensity.assign(n + 2, 0.0);
  o.NodeElectronDensity.assign(n + 1, 0.0);
  o.BulkDistance = 1e6;
  o.DebyeLength = 1.0;
  return o;
}

TEST(SheathSolve, PoissonProfilesAreExact) {
  // x_i = i h, L = (n + 1) h, phi(0) = -20, phi(L) = 3.
  const std::uint32_t n = 39;
  const double h = 1e-4, L = (n + 1) * h, p0 = -20.0, pL = 3.0, rho = 2e-6;
  const double dt = 1e-9, ne = 1e12;
  const double epsElectrons = kVacPerm + ne * keDurava * keDurava * dt * dt / keMass;
  struct Case {
    const char* name;
    double rho, ne, eps;
  } cases[] = {{"no charge: the straight line", 0.0, 0.0, kVacPerm},
               {"uniform charge: the parabola", rho, 0.0, kVacPerm},
               {"electrons raise the permittivity", rho, ne, epsElectrons}};
  for (const Case& c : cases) {
    ONEDPIC o = Grid(n, h);
    o.SurfacePotential = p0;
    o.PlasmaPotential = pL;
    o.SubStep = dt;
    o.DuravaDensity.assign(n + 2, c.rho);
    o.NodeElectronDensity.assign(n + 1, c.ne);
    o.PotentialSolve1();
    ASSERT_EQ(o.Potential.size(), n + 2u);
    for (std::uint32_t i = 0; i <= n + 1; ++i) {
      const double x = i * h;
      const double want = p0 + (pL - p0) * x / L + c.rho * x * (L - x) / (2.0 * c.eps);
      EXPECT_NEAR(o.Potential[i], want, 1e-9 * (1.0 + std::abs(want))) << c.name << " node " << i;
    }
  }
}

TEST(SheathSolve, PoissonOnASineProfileConvergesAtSecondOrder) {
  double errors[2];
  int k = 0;
  for (const std::uint32_t n : {49u, 99u}) {
    const double L = 1e-2, h = L / (n + 1), rho0 = 1e-6;
    ONEDPIC o = Grid(n, h);
    for (std::uint32_t i = 0; i <= n + 1; ++i) o.DuravaDensity[i] = rho0 * std::sin(std::numbers::pi * i * h / L);
    o.PotentialSolve1();
    double e = 0.0;
    for (std::uint32_t i = 0; i <= n + 1; ++i) {
      const double want = rho0 * L * L / (std::numbers::pi * std::numbers::pi * kVacPerm) *
                          std::sin(std::numbers::pi * i * h / L);
      e = std::max(e, std::abs(o.Potential[i] - want));
    }
    errors[k++] = e;
  }
  EXPECT_NEAR(errors[0] / errors[1], 4.0, 0.2);
}

TEST(SheathSolve, PlasmaPotentialProbeAndLimits) {
  struct Case {
    std::uint32_t n;
    double wall, plasma, bulk;
    double want;
  } cases[] = {
      // phi is the straight line; the probe node p = 4 of n = 19 is 4/20 of the way.
      {19, -10.0, 10.0, 1e6, -10.0 + 20.0 * 4.0 / 20.0},
      {2, -10.0, 10.0, 1e6, -10.0 + 20.0 * 1.0 / 3.0},  // n + 2 = 4: p = 1
      {19, -10.0, 10.0, 1e-15, -10.0},                  // bulk far below lambda: the wall
      {19, 450.0, 450.0, 1e6, 300.0},
      {19, -1000.0, -1000.0, 1e6, -300.0},
      {19, std::numeric_limits<double>::quiet_NaN(), 0.0, 1e6, 0.0},
  };
  for (const Case& c : cases) {
    ONEDPIC o = Grid(c.n, 1e-4);
    o.SurfacePotential = c.wall;
    o.PlasmaPotential = c.plasma;
    o.BulkDistance = c.bulk;
    o.PotentialSolve1();
    EXPECT_NEAR(o.PlasmaPotentialResult, c.want, 1e-9) << c.n << " " << c.wall << " " << c.bulk;
  }
}

TEST(SheathSolve, FieldIsTheNegativeSlopeAndInterpolatesLinearly) {
  ONEDPIC o = Grid(9, 0.1);
  o.Potential.resize(11);
  for (int i = 0; i <= 10; ++i) o.Potential[i] = 3.0 * (i * 0.1) * (i * 0.1);  // phi = 3 x^2, E = -6 x
  o.EfieldSolve1();
  EXPECT_NEAR(o.ElectricField[0], -(3.0 * 0.01) / 0.1, 1e-12);       // forward difference
  EXPECT_NEAR(o.ElectricField[10], -(3.0 - 3.0 * 0.81) / 0.1, 1e-12);  // backward difference
  for (int i = 1; i <= 9; ++i) EXPECT_NEAR(o.ElectricField[i], -6.0 * i * 0.1, 1e-12);
  EXPECT_NEAR(o.EFvalue(0.3), o.ElectricField[3], 1e-12);
  EXPECT_NEAR(o.EFvalue(0.35), -6.0 * 0.35, 1e-12);
  EXPECT_EQ(o.EFvalue(-1e-12), 0.0);
  EXPECT_EQ(o.EFvalue(1.0), 0.0);
  EXPECT_EQ(o.EFvalue(std::numeric_limits<double>::quiet_NaN()), 0.0);
}

TEST(SheathSolve, SplineBranchesReproduceALinearPotential) {
  // On phi = a + b x the Hermite slopes of an inner cell are the constant b,
  // which the spline field halves (-b/2), and the spline deposit spreads
  // exactly the charge it was given.
  ONEDPIC o = Grid(9, 0.1);
  o.SplineField = true;
  o.Potential.resize(11);
  for (int i = 0; i <= 10; ++i) o.Potential[i] = 2.0 + 5.0 * i * 0.1;
  o.EfieldSolve1();
  for (const double x : {0.15, 0.35, 0.55, 0.85}) EXPECT_NEAR(o.EFvalue(x), -2.5, 1e-9) << x;
  for (const double x : {0.05, 0.45, 0.95}) {
    o.DuravaDensity.assign(11, 0.0);
    o.Scatter(x, 0.0, 1.0);
    double sum = 0.0;
    for (const double r : o.DuravaDensity) sum += r;
    EXPECT_NEAR(sum * o.DepositSpacing, 1.0, 1e-12) << x;
  }
}

TEST(SheathSolve, LinearDepositHalvesOntoTheCellNodes) {
  ONEDPIC o = Grid(9, 0.1);
  o.Scatter(0.0, 0.0, 2.0);
  EXPECT_DOUBLE_EQ(o.DuravaDensity[0], 1.0 / 0.1);
  EXPECT_DOUBLE_EQ(o.DuravaDensity[1], 1.0 / 0.1);
  o.DuravaDensity.assign(11, 0.0);
  o.Scatter(1.0, 0.0, 2.0);  // x = L: outside
  o.Scatter(-0.01, 0.0, 2.0);
  for (const double r : o.DuravaDensity) EXPECT_EQ(r, 0.0);
}

TEST(SheathSolve, StoreGrowsByHalfWhenTheCountPassesHalf) {
  ONEDPIC o;
  o.ParticlePosition.assign(200, 0.0);
  o.SizeVectorsAgain(100);
  EXPECT_EQ(o.ParticlePosition.size(), 200u);
  o.SizeVectorsAgain(101);
  for (const auto* v : {&o.ParticlePosition, &o.OldPosition, &o.OldVelocityX, &o.ParticleVelocityX,
                        &o.ParticleWeight, &o.ParticleStepFraction})
    EXPECT_EQ(v->size(), 300u);
  EXPECT_EQ(o.ParticleSpecies.size(), 300u);
  EXPECT_EQ(o.ParticleStepFraction[250], 1.0);
  EXPECT_EQ(o.ParticleSpecies[250], 1u);
  ONEDPIC empty;
  empty.SizeVectorsAgain(1);
  EXPECT_GE(empty.ParticlePosition.size(), 1u) << "an empty store still grows";
}

// --- Steady sheath --------------------------------------------------------

ONEDPIC Steady(double wallBelow, double bulk) {
  ONEDPIC o;
  o.ElectronTemperature = o.IonTemperature = 2.0 / kEVPerJoule;
  o.ElectronDensity = o.IonDensity = 1e12;
  o.IonMass = kpMass;
  o.PlasmaPotential = 0.0;
  o.SurfacePotential = -wallBelow;
  o.BulkDistance = bulk;
  o.StepInterval = 1e-6;
  o.InteriorNodeCount = 19;
  return o;
}

TEST(SheathSteady, WidthNodeCountAndBulkDecision) {
  // 7.43 mm is the Debye length of 2 eV and 1e6 per cm^3 for both species together.
  const double lambda = 7.43e-3;
  struct Case {
    double below, width;
    std::uint32_t nodes;
  } cases[] = {{10.0, std::sqrt(10.0) * lambda, 10}, {25.0, 5.0 * lambda, 10}, {60.0, std::sqrt(60.0) * lambda, 14},
               {-5.0, 5.0 * lambda, 10}};
  for (const Case& c : cases) {
    for (const bool bulkBeyond : {true, false}) {
      ONEDPIC o = Steady(c.below, bulkBeyond ? 1.0 : 1e-4);
      o.PICControl();
      EXPECT_NEAR(o.DebyeLength, lambda, 1e-15);
      EXPECT_NEAR(o.SheathWidth, c.width, 1e-12) << c.below;
      EXPECT_EQ(o.InteriorNodeCount, c.nodes) << c.below;
      EXPECT_EQ(o.SheathVelocity, 0.0) << "the first call has no previous width";
      EXPECT_EQ(o.PlasmaPotentialResult, bulkBeyond ? 0.0 : -c.below);
      EXPECT_EQ(o.SheathDrop, bulkBeyond ? -c.below : 0.0);
      for (const double m : o.WallMomentum) EXPECT_EQ(m, 0.0);
    }
  }
}

TEST(SheathSteady, SecondCallMovesTheEdgeAndZeroDensitiesAreFloored) {
  ONEDPIC o = Steady(10.0, 1.0);
  o.ElectronDensity = 0.0;
  o.PICControl();
  EXPECT_EQ(o.ElectronDensity, 1e6);
  const double w1 = o.SheathWidth;
  o.ElectronDensity = 1e12;
  o.SurfacePotential = -60.0;
  o.PICControl();
  EXPECT_NEAR(o.SheathVelocity, std::clamp((o.SheathWidth - w1) / 1e-6, -1e7, 1e7), 1e-6);
}

TEST(SheathSteady, UndecidedWidthRunsTheGridSolveToAFiniteBoundedResult) {
  // Te = 0 with the wall below the plasma makes the width 0 x infinity, and a
  // bulk distance that is no number decides nothing either; the node count
  // of a width that is no number is 10, never undefined.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    double Te, bulk;
  } cases[] = {{"Te = 0", 0.0, 1.0}, {"NaN bulk distance", 2.0, nan}};
  for (const Case& c : cases) {
    ONEDPIC o = Steady(10.0, c.bulk);
    o.ElectronTemperature = c.Te / kEVPerJoule;
    o.InteriorNodeCount = 33;
    o.PICControl();
    EXPECT_TRUE(std::isfinite(o.PlasmaPotentialResult)) << c.name;
    EXPECT_LE(std::abs(o.PlasmaPotentialResult), 300.0) << c.name;
    EXPECT_EQ(o.InteriorNodeCount, 33u) << c.name << ": the grid solve restores the count";
    EXPECT_TRUE(std::isfinite(o.SheathVelocity)) << c.name;
  }
}

TEST(SheathSteady, VerboseGridSolveOfAWidthThatIsNoNumberUsesTenNodes) {
  ONEDPIC o = Steady(10.0, 1.0);
  o.ElectronTemperature = 0.0;
  o.VerboseSolve = true;
  std::ostringstream out;
  std::streambuf* saved = std::cout.rdbuf(out.rdbuf());
  o.PICControl();
  std::cout.rdbuf(saved);
  const std::string text = out.str();
  EXPECT_EQ(text.rfind("fvalue_ ", 0), 0u) << text;
  const std::size_t at = text.find("pvals");
  ASSERT_NE(at, std::string::npos) << text;
  std::istringstream row(text.substr(at + 5, text.find('\n', at) - at - 5));
  int words = 0;
  for (std::string w; row >> w;) ++words;  // index and potential (which may print as nan)
  EXPECT_EQ(words, 2 * 12) << "10 interior nodes and the two ends";
  EXPECT_NE(text.find("final info "), std::string::npos);
}

TEST(SheathSteady, NodeCountOfAVeryWideSheathIsBounded) {
  ONEDPIC o = Steady(1e13, 1e9);
  o.PICControl();
  EXPECT_EQ(o.InteriorNodeCount, 1u << 20);
}

TEST(SheathControl, PotentialCapOnlyRisesAndNoIntervalRunsNoPass) {
  ONEDPIC o = Steady(25.0, 1.0);
  const double wall[] = {-25.0, -40.0, -5.0};
  const double want[] = {25.0, 40.0, 40.0};
  for (int i = 0; i < 3; ++i) {
    o.SurfacePotential = wall[i];
    o.PICControl();
    EXPECT_EQ(o.PotentialCap, want[i]);
  }
  ONEDPIC k;
  k.Kinetic = true;
  k.StepInterval = 0.0;
  k.PICControl();
  EXPECT_EQ(k.SolveCount, 0);
}

// --- Species file ---------------------------------------------------------

class SheathSpeciesFile : public ::testing::Test {
 protected:
  coretest::ScratchDir dir;
  std::ostringstream log;
  RunStatus Read(ONEDPIC& o, const std::string& text) {
    dir.Write("environmentsS.dat", text);
    log.str("");
    return o.ReadEnvs(log);
  }
};

constexpr const char* kEveryKind =
    "Sheath species 1 2 3\n"
    "Environments 6 0.0\n"
    "Plain electrons\n"
    "density 1e12\n"
    "temperature temp.dat\n"
    "species 1 0.0 1.0 1.0\n"
    "Plain ions kappa\n"
    "density 2e12\n"
    "temperature 3.0\n"
    "species 2 kappa.dat 1.0 4.0\n"
    "Zeta Maxwellian\n"
    "zeta 1e-6\n"
    "temperature missing.dat\n"
    "species 2\n"
    "Zeta Gauss\n"
    "zeta 2e-6\n"
    "width 0.5\n"
    "ezero 100\n"
    "species 1\n"
    "Zeta Power Law\n"
    "zeta 3e-6\n"
    "eupper 20\n"
    "elower 2\n"
    "alpha 1.5\n"
    "species 1\n"
    "Plain kappa ions\n"
    "density 5e11\n"
    "temperature 1.5\n"
    "species 2 3.0 1.0 1.0\n";

TEST_F(SheathSpeciesFile, EveryBlockKindTablesAndSummary) {
  dir.Write("temp.dat", "0 2.0\n10 4.0\n");
  dir.Write("kappa.dat", "0 3.0\n5 0.5\n");
  ONEDPIC o;
  o.ParticleCount = 6000;
  ASSERT_TRUE(Read(o, kEveryKind).ok());
  ASSERT_EQ(o.Species.size(), 6u);
  const SMAX& e = o.Species[0];
  EXPECT_TRUE(e.temperatureFromTable);
  EXPECT_DOUBLE_EQ(e.TempFunc(5.0), 3.0);
  EXPECT_EQ(e.density, 1e12);
  const SMAX& i = o.Species[1];
  EXPECT_EQ(i.species, 2);
  EXPECT_EQ(i.massMult, 4.0);
  ASSERT_EQ(i.kappaTable.size(), 2u);
  EXPECT_EQ(i.kappaTable[1][1], 2.0) << "a kappa row below 1 becomes 2";
  const SMAX& z = o.Species[2];
  EXPECT_EQ(z.species, 1) << "a current block is an electron block";
  EXPECT_EQ(z.density, 1e-6);
  EXPECT_FALSE(z.temperatureFromTable);
  EXPECT_EQ(z.temperature, 1e4) << "a missing table keeps the default";
  EXPECT_EQ(o.Species[3].ezero, 100.0);
  EXPECT_EQ(o.Species[4].alpha, 1.5);
  const std::string golden =
      "PIC: Error opening temperature data file: missing.dat\n"
      "Using default temperature (1.0e4).\n";
  EXPECT_NE(log.str().find(golden), std::string::npos) << log.str();
  EXPECT_NE(log.str().find("PIC: From data file, interpreted kappa value of : 0.5\nUsing default kappa (2.0).\n"),
            std::string::npos);
  EXPECT_NE(log.str().find("PIC: Zeta environments can only be applied to electrons\n"), std::string::npos);
  const std::string summary =
      "*************************************\n"
      "ONEDPIC: Environments Summary\n"
      "Number of environments: 6\n"
      "Number of particles: 6000\n"
      "*************************************\n\n"
      "*************************************\n"
      "PIC: Environment 1: Maxwellian\n"
      "Density: 1e+12\n"
      "Temperature: Data file\n"
      "Species: 1\nZadizi Multiplier: 1\nMass Multiplier: 1\n"
      "*************************************\n"
      // The kind follows the kappa value, which a kappa table leaves at 0.
      "PIC: Environment 2: Maxwellian\n"
      "Density: 2e+12\n"
      "Temperature: 3\n"
      "Species: 2\nZadizi Multiplier: 1\nMass Multiplier: 4\n"
      "*************************************\n"
      "PIC: Environment 3: Zeta Maxwellian\n"
      "Zeta: 1e-06\n"
      "Temperature: 10000\n"
      "Species: 1\nZadizi Multiplier: 1\nMass Multiplier: 1\n"
      "*************************************\n"
      "PIC: Environment 4: Gaussian\n"
      "Zeta: 2e-06\nGaussian Width: 0.5\nGaussian Center: 100\n"
      "Species: 1\nZadizi Multiplier: 1\nMass Multiplier: 1\n"
      "*************************************\n"
      "PIC: Environment 5: Power Law\n"
      "Zeta: 3e-06\nUpper Energy: 20\nLower Energy: 2\nExponent: 1.5\n"
      "Species: 1\nZadizi Multiplier: 1\nMass Multiplier: 1\n"
      "*************************************\n"
      "PIC: Environment 6: Kappa\n"
      "Density: 5e+11\nTemperature: 1.5\nKappa: 3\n"
      "Species: 2\nZadizi Multiplier: 1\nMass Multiplier: 1\n"
      "*************************************\n\n";
  EXPECT_NE(log.str().find(summary), std::string::npos) << log.str();
}

TEST_F(SheathSpeciesFile, BadInputNamesFileAndLine) {
  const std::string ok2 = "h 1 2 3\nEnv 2 0\nPlain\ndensity 1e12\ntemperature 2\nspecies 1 0 1 1\n"
                          "Plain\ndensity 1e12\ntemperature 2\nspecies 2 0 1 1\n";
  const auto replace = [&](const std::string& from, const std::string& to) {
    std::string t = ok2;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  struct Case {
    std::string text, want;
  } cases[] = {
      {replace("Env 2 0", "Env two 0"), "environmentsS.dat, line 2"},
      {replace("Env 2 0", "Env 0 0"), "line 2: the number of species blocks 0 is below 1"},
      {replace("Env 2 0", "Env 3 0"), "ends inside species block 3"},
      {replace("density 1e12\ntemperature 2\nspecies 2", "density -1\ntemperature 2\nspecies 2"),
       "line 7: species block 2 has a negative"},
      {replace("temperature 2\nspecies 1", "temperature 2x\nspecies 1"), "line 5: the temperature value \"2x\""},
      {replace("species 2 0 1 1", "species 1 0 1 1"), "no species block is an ion"},
      {replace("species 1 0 1 1", "species 2 0 1 1"), "no species block is an electron"},
      {replace("species 2 0 1 1", "species 2 0 1"), "line 10: the species line of a density block"},
      {replace("temperature 2\nspecies 1", "temperature dir.dat\nspecies 1"), "line 5: the temperature table"},
      {replace("temperature 2\nspecies 1", "temperature rows.dat\nspecies 1"), "Error in rows.dat, line 2"},
  };
  std::filesystem::create_directory("dir.dat");
  dir.Write("rows.dat", "0 1\n1 oops\n");
  for (const Case& c : cases) {
    ONEDPIC o;
    const RunStatus s = Read(o, c.text);
    EXPECT_FALSE(s.ok()) << c.want;
    EXPECT_NE(s.message().find(c.want), std::string::npos) << s.message();
    EXPECT_TRUE(o.Species.empty()) << "nothing half-read is kept: " << c.want;
  }
  ONEDPIC dirFile;
  dirFile.SpeciesFile = "dir.dat";
  EXPECT_FALSE(dirFile.ReadEnvs(log).ok());
}

TEST_F(SheathSpeciesFile, MissingFileBannerOnceAndOneElectronSpecies) {
  ONEDPIC o;
  o.SpeciesFile = "nowhere.dat";
  EXPECT_TRUE(o.ReadEnvs(log).ok());
  const std::string banner = "SHEATH: NO ENVIRONMENTS.DAT FOUND";
  const std::string text = log.str();
  EXPECT_EQ(text.find(banner), text.rfind(banner));
  ASSERT_EQ(o.Species.size(), 1u);
  EXPECT_EQ(o.Species[0].species, 1);
  EXPECT_EQ(o.Species[0].density, 100.0);
}

}  // namespace
}  // namespace tarrow
