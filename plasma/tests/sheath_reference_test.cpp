// The sheath's test solvers and reference formulas, each against a solution
// worked out apart from the code: dense elimination, closed-form discrete
// solutions, hand-computed branch values.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "plasma/PicConstants.h"
#include "plasma/Sheath.h"

namespace tarrow {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The numbers following each line that starts with `label`.
std::vector<std::vector<double>> LinesOf(const std::string& text, const std::string& label) {
  std::vector<std::vector<double>> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(label, 0) != 0) continue;
    std::istringstream values(line.substr(label.size()));
    std::vector<double> row;
    for (double v; values >> v;) row.push_back(v);
    rows.push_back(row);
  }
  return rows;
}

// A stream for an object's prints, at full precision so that checks on the
// printed numbers are not limited by the default six digits.
std::ostringstream Captured() {
  std::ostringstream s;
  s.precision(17);
  return s;
}

TEST(SheathTestSolvers, TriDiagonalSolvesTheInteriorRowsBetweenGivenEnds) {
  // Rows 0 and m hold the end values x0 = b0/d0, xm = bm/dm; the interior
  // rows d_j x_j - x_{j-1} - x_{j+1} = b_j; b0 is never divided.
  for (std::size_t size : {1u, 2u, 3u, 4u, 9u}) {
    SCOPED_TRACE(size);
    std::vector<double> d(size), x(size), b(size);
    for (std::size_t j = 0; j < size; ++j) {
      d[j] = 2.5 + 0.3 * std::sin(1.7 * j);
      x[j] = std::cos(0.9 * j) + 0.1 * j;
    }
    const std::size_t m = size - 1;
    b[0] = d[0] * x[0];
    b[m] = d[m] * x[m];
    for (std::size_t j = 1; j < m; ++j) b[j] = d[j] * x[j] - x[j - 1] - x[j + 1];
    const std::vector<double> b0 = b;
    ONEDPIC o;
    std::vector<double> dd = d;
    o.TriDiagonal(dd, b);
    EXPECT_DOUBLE_EQ(b[0], size == 1 ? x[0] : b0[0]);
    for (std::size_t j = 1; j <= m; ++j) EXPECT_NEAR(b[j], x[j], 1e-12) << j;
  }
  ONEDPIC o;
  std::vector<double> none;
  o.TriDiagonal(none, none);
  EXPECT_TRUE(none.empty());
}

TEST(SheathTestSolvers, PoissonWrapperSolvesForMinusThePotential) {
  // Interior rows 2x_j - x_{j-1} - x_{j+1} = q with x_0 = -wall, x_m = -far:
  // x_j = -wall + (wall - far) j/m + q j (m - j) / 2.
  const std::size_t m = 12;
  const double wall = 5.0, far = -3.0, q = 0.25;
  ONEDPIC o;
  o.WallPotential = wall;
  o.FarBoundaryValue = far;
  std::vector<double> d(m + 1, 2.0), b(m + 1, q);
  d[0] = d[m] = 1.0;
  o.Poisson1(d, b);
  for (std::size_t j = 0; j <= m; ++j) {
    const double jj = static_cast<double>(j), mm = static_cast<double>(m);
    EXPECT_NEAR(b[j], -wall + (wall - far) * jj / mm + q * jj * (mm - jj) / 2.0, 1e-10) << j;
  }
}

TEST(SheathTestSolvers, LaplaceGreenFunctionIsMinusTheInverseAndSymmetric) {
  for (std::uint32_t N = 1; N <= 6; ++N) {
    ONEDPIC o;
    o.InteriorNodeCount = N;
    for (int i = 1; i <= static_cast<int>(N); ++i) {
      for (int j = 1; j <= static_cast<int>(N); ++j) {
        EXPECT_DOUBLE_EQ(o.LaplaceIJ(i, j), o.LaplaceIJ(j, i));
        // (tridiag(-1, 2, -1) G)_{ij} = -delta_ij
        double s = 2.0 * o.LaplaceIJ(i, j);
        if (i > 1) s -= o.LaplaceIJ(i - 1, j);
        if (i < static_cast<int>(N)) s -= o.LaplaceIJ(i + 1, j);
        EXPECT_NEAR(s, i == j ? -1.0 : 0.0, 1e-12) << N << " " << i << " " << j;
      }
    }
  }
}

TEST(SheathTestSolvers, ExampleSolverConvergesOnItsBuiltInSheath) {
  ONEDPIC o;
  std::ostringstream out = Captured();
  o.Print = &out;
  o.ExampleSolver();
  const std::string text = out.str();
  const auto divs = LinesOf(text, "divs and ");
  ASSERT_EQ(divs.size(), 1u);
  EXPECT_EQ(divs[0][0], 60.0);
  EXPECT_NEAR(o.DebyeLength, std::sqrt(0.04 * kVacPerm / (5e14 * keDurava)), 1e-15);
  EXPECT_NEAR(o.CellSize, 8.311e-6, 1e-9);
  EXPECT_NEAR(o.EdgeVelocity, 619.74, 0.05);
  EXPECT_NEAR(o.IonEnergyTerm * kEVPerJoule, 0.16, 1e-12);  // M (2 sqrt(kTe/M))^2 = 4 kTe
  const auto errors = LinesOf(text, "error ");
  ASSERT_EQ(errors.size(), 15u);
  EXPECT_LT(errors.back()[0], 1e-9);
  const auto nodes = LinesOf(text, "B[k] ");
  ASSERT_EQ(nodes.size(), 42u);
  EXPECT_EQ(nodes.front()[1], 150.0);
  EXPECT_EQ(nodes.back()[1], 0.0);
  for (std::size_t j = 1; j < nodes.size(); ++j) EXPECT_LE(nodes[j][1], nodes[j - 1][1]) << j;
  // The converged potential satisfies the discrete equation it solves.
  const double c = 5e14 * o.PoissonFactor, E0 = 0.16;
  EXPECT_NEAR(c, -0.04 / 64.0, 1e-9);
  for (std::size_t k = 1; k + 1 < nodes.size(); ++k) {
    const double p = nodes[k][1], y = 1.0 - 2.0 * p / E0;
    const double source = c * std::exp(p / 0.04) - (y < 1e-10 ? 0.0 : c / std::sqrt(y));
    EXPECT_NEAR(2.0 * p - nodes[k - 1][1] - nodes[k + 1][1], source, 1e-8) << k;
  }
  const auto probe = LinesOf(text, "potential at out ");
  ASSERT_EQ(probe.size(), 1u);
  EXPECT_EQ(probe[0][0], nodes[39][1]);
}

class SheathPlotFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("sheath_plot_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(SheathPlotFile, LinearTestProblemSolvesInTwoPassesAndSamplesItsSlope) {
  ONEDPIC o;
  std::ostringstream out = Captured();
  o.Print = &out;
  o.ResultFolder = dir_.string();
  o.PotentialSolveTest();
  EXPECT_EQ(o.InteriorNodeCount, 49u);
  const std::string text = out.str();
  const auto errs = LinesOf(text, "err ");
  ASSERT_EQ(errs.size(), 2u);
  EXPECT_LT(errs[1][0], 1e-6);
  // Node values against the discrete equations: (2 + k) p_i = p_{i-1} + p_{i+1}
  // with p_0 = 10, and (1 + k) p_49 - p_48 = 0.004, p_50 = p_49 + 0.004.
  const auto p = LinesOf(text, "nonlinear ");
  ASSERT_EQ(p.size(), 51u);
  const double k = 4e-6;
  EXPECT_EQ(p[0][1], 10.0);
  for (std::size_t i = 1; i < 49; ++i) EXPECT_NEAR((2.0 + k) * p[i][1] - p[i - 1][1] - p[i + 1][1], 0.0, 1e-9) << i;
  EXPECT_NEAR((1.0 + k) * p[49][1] - p[48][1], 0.004, 1e-9);
  EXPECT_NEAR(p[50][1] - p[49][1], 0.004, 1e-12);
  // Every weight line sums to 1, in cell 0, in cell 49 and between them.
  std::size_t first = 0, inner = 0, last = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::string rest;
    if (line.rfind("scatter terms prime 1 ", 0) == 0) {
      ++first, rest = line.substr(22);
    } else if (line.rfind("scatter terms prime 2 ", 0) == 0) {
      ++last, rest = line.substr(22);
    } else if (line.rfind("scatter terms ", 0) == 0) {
      ++inner, rest = line.substr(14);
    } else {
      continue;
    }
    std::istringstream in(rest);
    double w[5];
    ASSERT_TRUE(in >> w[0] >> w[1] >> w[2] >> w[3] >> w[4]) << line;
    EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 1.0, 1e-12) << line;
    EXPECT_NEAR(w[4], 1.0, 1e-12) << line;
  }
  EXPECT_EQ(first, 4u);  // x = 0 .. 0.0015 lie in cell 0
  EXPECT_EQ(last, 4u);   // x = 0.098 .. 0.0995 in cell 49
  EXPECT_EQ(first + inner + last, 200u);
  // The file holds the 200 samples: x, the cell's chord and the cubic slope.
  std::ifstream file(dir_ / "plot_1d.dat");
  ASSERT_TRUE(file);
  std::vector<std::vector<double>> rows;
  for (std::string line; std::getline(file, line);) {
    std::istringstream in(line);
    std::vector<double> r(3);
    ASSERT_TRUE(in >> r[0] >> r[1] >> r[2]) << line;
    rows.push_back(r);
  }
  ASSERT_EQ(rows.size(), 200u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_NEAR(rows[i][0], 0.1 * static_cast<double>(i) / 200.0, 1e-12);
    // The slope moves by about 10 V/m^2 (4e-6 x 10 V per cell^2) over half
    // a cell from the chord; mid-cell it is the chord, as for a parabola.
    EXPECT_NEAR(rows[i][2], rows[i][1], 0.025) << i;
    if (i % 4 == 2 && i > 4 && i < 196) {
      EXPECT_NEAR(rows[i][2], rows[i][1], 1e-4 * rows[i][1]) << i;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "plot_1d.dat.partial"));
}

TEST_F(SheathPlotFile, UnopenablePlotFileIsSaidOnceAndTheSamplesStillPrint) {
  ONEDPIC o;
  std::ostringstream out = Captured();
  o.Print = &out;
  o.ResultFolder = (dir_ / "missing").string();
  o.PotentialSolveTest();
  const std::string text = out.str();
  EXPECT_EQ(LinesOf(text, "cannot open ").size(), 1u);
  EXPECT_NE(text.find("missing/plot_1d.dat"), std::string::npos);
  EXPECT_EQ(LinesOf(text, "scatter terms").size(), 200u);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

// A grid of N = 5 interior nodes, spacing 0.1, potential p(x) at the nodes.
template <class F>
ONEDPIC GridOf(F p) {
  ONEDPIC o;
  o.InteriorNodeCount = 5;
  o.GridSpacing = 0.1;
  for (int i = 0; i < 7; ++i) o.Potential.push_back(p(0.1 * i));
  return o;
}

TEST(SheathTestSolvers, CubicInterpolationReproducesLinesEverywhereAndParabolasInside) {
  std::ostringstream out = Captured();
  // A line in every cell: the end cells take the full one-sided tangent.
  ONEDPIC line = GridOf([](double x) { return 3.0 - 7.0 * x; });
  line.Print = &out;
  for (double x = 0.0; x < 0.6; x += 0.0137) {
    EXPECT_NEAR(line.Pvalue(x), 3.0 - 7.0 * x, 1e-12) << x;
    EXPECT_NEAR(line.PDvalue(x), -7.0, 1e-10) << x;
  }
  // Central tangents are exact for a parabola, so its interior cells are.
  ONEDPIC parabola = GridOf([](double x) { return 2.0 * x * x - x + 0.5; });
  parabola.Print = &out;
  for (double x = 0.1; x < 0.5; x += 0.0113) {
    EXPECT_NEAR(parabola.Pvalue(x), 2.0 * x * x - x + 0.5, 1e-12) << x;
    EXPECT_NEAR(parabola.PDvalue(x), 4.0 * x - 1.0, 1e-10) << x;
  }
  // Outside the grid, or on a grid too small to interpolate, both give 1.
  for (double x : {-1e-9, 0.61, 0.7, kNaN, std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(line.Pvalue(x), 1.0) << x;
    EXPECT_EQ(line.PDvalue(x), 1.0) << x;
  }
  ONEDPIC empty;
  empty.GridSpacing = 0.1;
  empty.Potential = {1.0, 2.0};
  EXPECT_EQ(empty.Pvalue(0.05), 1.0);
  EXPECT_EQ(empty.PDvalue(0.05), 1.0);
  ONEDPIC shortStore = GridOf([](double x) { return x; });
  shortStore.Potential.pop_back();
  EXPECT_EQ(shortStore.Pvalue(0.05), 1.0);
}

TEST(SheathTestSolvers, SlopeComparesWithTheStoredCoefficientsInInteriorCells) {
  ONEDPIC o = GridOf([](double x) { return x * x; });
  std::ostringstream out = Captured();
  o.Print = &out;
  o.SlopeCubicA.assign(6, 1.0);
  o.SlopeCubicB.assign(6, 2.0);
  o.SlopeCubicC.assign(6, 3.0);
  (void)o.PDvalue(0.25);  // cell 2, t = 0.5
  EXPECT_EQ(LinesOf(out.str(), "one and ").size(), 1u);
  const auto three = LinesOf(out.str(), "three and ");
  ASSERT_EQ(three.size(), 1u);
  EXPECT_NEAR(three[0][0], 0.3, 1e-12);
  EXPECT_NEAR(three[0][1], 0.5 * (0.09 - 0.01), 1e-12);
  out.str("");
  (void)o.PDvalue(0.05);  // cell 0: no comparison
  EXPECT_TRUE(out.str().empty());
}

// A plasma of 2 eV electrons and ions of 1 eV at 1e12 m^-3.
ONEDPIC Reference() {
  ONEDPIC o;
  o.ElectronTemperature = 2.0 / kEVPerJoule;
  o.ElectronDensity = o.IonDensity = 1e12;
  o.IonEnergyTerm = 1.0 / kEVPerJoule;
  o.IonResponse = 1.0;
  o.TotalDurava = 1e-9;
  return o;
}

TEST(SheathTestSolvers, ReferencesMatchTheirClosedForms) {
  ONEDPIC o = Reference();
  const double lambda = std::sqrt(kVacPerm * 2.0 / (1e12 * keDurava));
  const double expected = lambda * 1e-9 / kVacPerm / std::sqrt(0.75);
  EXPECT_NEAR(o.Analytic1(2.0), expected, 1e-9 * expected);
  EXPECT_NEAR(o.Analytic1(-1e-30), -expected, 1e-9 * expected);
  EXPECT_EQ(o.Analytic2(kNaN), 1.0);
  const double field = 1e-9 / kVacPerm;
  EXPECT_NEAR(o.FTEST(0.0), 0.5 * field * field, 1e-9 * field * field);
  o.FarBoundaryValue = 3.0;
  EXPECT_NEAR(o.FTEST2(0.0, kNaN), 3.0 - 1e12 * keDurava / kVacPerm, 1e-9);
  double untouched = 4.5;
  EXPECT_EQ(o.Fractions(untouched, 1.0, 2.0, 3.0), 0.0);
  EXPECT_EQ(untouched, 4.5);
}

TEST(SheathTestSolvers, BisectionFindsABracketedRootAndStopsAfterAHundredPasses) {
  ONEDPIC o = Reference();
  o.BracketLow = -10.0;
  o.BracketHigh = 0.0;
  ASSERT_GT(o.FTEST(0.0), 0.0);
  ASSERT_LT(o.FTEST(-10.0), 0.0);
  const double root = o.BisectionSolve(&ONEDPIC::FTEST);
  EXPECT_LT(o.FTEST(root - 2e-4) * o.FTEST(root + 2e-4), 0.0);
  EXPECT_EQ(o.BracketLow, -10.0);
  EXPECT_EQ(o.BracketHigh, 0.0);
  // Any member of one double fits: a line through 0.23 on a grid.
  ONEDPIC line = GridOf([](double x) { return x - 0.23; });
  std::ostringstream out = Captured();
  line.Print = &out;
  line.BracketLow = 0.0;
  line.BracketHigh = 0.5;
  EXPECT_NEAR(line.BisectionSolve(&ONEDPIC::Pvalue), 0.23, 1e-4);
  // A sign that jumps at 0 without a root, in a bracket of 2^91: the halving
  // never gets below 1e-4, so the hundredth midpoint, -2^90 / 2^99, returns.
  o.BracketLow = -std::ldexp(1.0, 90);
  o.BracketHigh = std::ldexp(1.0, 90);
  EXPECT_EQ(o.BisectionSolve(&ONEDPIC::Analytic1), -std::ldexp(1.0, -9));
}

TEST(SheathTestSolvers, GeometricFactorBranches) {
  struct Row {
    double c, d, e, a, b;
  };
  const double f = std::sqrt(3.0) / 1.6;  // sqrt(4 - 1) / (2 sqrt(1 - 0.36))
  const Row rows[] = {
      {1.0, 3.0, 0.6, 0.5, 0.5},                          // d > 2c
      {1.0, 1.0, 0.0, std::sqrt(3.0) / 2.0, (0.0 + 1.0) / 2.0},
      {1.0, 1.0, 0.6, f, (1.2 * f + 1.0) / 2.0},
      {2.0, 4.0, 0.5, 0.0, 0.5},                          // d = 2c
      {1.0, 0.0, 0.6, 1.0 / 0.8, 0.5},                    // d = 0: bv's own branch
      {1.0, -1.0, 0.6, std::sqrt(3.0) / 1.6, 0.5},        // d < 0
  };
  ONEDPIC o;
  for (const Row& r : rows) {
    EXPECT_NEAR(o.av(r.c, r.d, r.e), r.a, 1e-12) << r.c << " " << r.d << " " << r.e;
    EXPECT_NEAR(o.bv(r.c, r.d, r.e), r.b, 1e-12) << r.c << " " << r.d << " " << r.e;
  }
}

TEST(SheathTestSolvers, SpeedLimitedIntegralAgainstItsClosedForm) {
  ONEDPIC o;
  std::ostringstream out = Captured();
  o.Print = &out;
  o.ParticleVelocityX = {2e5, -3e5};
  o.ParticleStepFraction = {0.25, 1.0};
  o.CellCrossingSpeed = 1e5;
  const double dt = 1e-9;
  EXPECT_EQ(o.SpecialSolve(dt, 0, 0.0), 0.25 * dt);
  EXPECT_EQ(o.SpecialSolve(dt, 0, kNaN), 0.25 * dt);
  // Above the crossing speed du/dt = a C/|u|: u^2 = u0^2 + 2 a C t for u > C.
  const double a = 1e13, u0 = 2e5, C = 1e5;
  EXPECT_NEAR(o.SpecialSolve(dt, 0, a), (std::sqrt(u0 * u0 + 2.0 * a * C * dt) - u0) / a, 1e-4 * dt);
  EXPECT_NEAR(o.SpecialSolve(dt, 1, -a), (std::sqrt(9e10 + 2.0 * a * C * dt) - 3e5) / a, 1e-4 * dt);
  o.CellCrossingSpeed = 1e9;
  EXPECT_NEAR(o.SpecialSolve(dt, 0, a), dt, 1e-12 * dt);
  EXPECT_TRUE(out.str().empty());
  EXPECT_EQ(o.SpecialSolve(dt, 2, a), 0.0);
  EXPECT_EQ(LinesOf(out.str(), "SpecialSolve: no particle 2").size(), 1u);
  o.CellCrossingSpeed = 1e5;
  EXPECT_EQ(o.SpecialBeta(-5e5), 1.0);
  EXPECT_EQ(o.SpecialBeta(1e5), 1.0);
  EXPECT_EQ(o.SpecialBeta(4e5), 0.25);
}

// Ten cells of 1e12 m^-3 whose electrons carry 2E/n = 3 eV over a 1 eV load.
ONEDPIC TenCells() {
  ONEDPIC o;
  o.InteriorNodeCount = 9;
  o.ElectronLoadTemperature = 1.0 / kEVPerJoule;
  o.NodeElectronDensity.assign(10, 1e12);
  o.NodeIonDensity.assign(10, 1e12);
  o.NodeElectronEnergy.assign(10, 0.5 * 1e12 * 3.0 / kEVPerJoule);
  o.StepInterval = 1e-3;
  return o;
}

TEST(SheathTestSolvers, BoltzmannNewtonSolveClampsThePlasmaPotential) {
  const double lambda = std::sqrt(3.0 * kVacPerm / (1e12 * keDurava));
  struct Row {
    double surface;
  };
  for (const Row r : {Row{0.0}, Row{-5.0}, Row{4.0}}) {
    SCOPED_TRACE(r.surface);
    ONEDPIC o = TenCells();
    std::ostringstream out = Captured();
    o.Print = &out;
    o.SurfacePotential = r.surface;
    o.PotentialSolve1B();
    const std::string text = out.str();
    EXPECT_NEAR(o.DebyeLength, lambda, 1e-12 * lambda);
    EXPECT_NEAR(o.CellSize, 0.4 * lambda, 1e-15);
    // h = 3.4 mm > 1 mm: one line per cell with the cell's temperature 2E/n.
    const auto warn = LinesOf(text, "kTe unexpected and ");
    ASSERT_EQ(warn.size(), 10u);
    EXPECT_NEAR(warn[0][0], 3.0, 1e-9);
    const auto raw = LinesOf(text, "out potential ");
    ASSERT_EQ(raw.size(), 1u);
    const double x = o.PlasmaPotentialResult;
    EXPECT_TRUE(std::isfinite(x));
    EXPECT_EQ(o.SolvedPlasmaPotential, x);
    EXPECT_EQ(o.SheathDrop, r.surface - x);
    if (r.surface == 0.0) {
      EXPECT_LE(std::abs(x), 10.0);
    } else if (r.surface < 0.0) {
      EXPECT_GE(x, r.surface);
    } else {
      EXPECT_LE(x, r.surface);
    }
    EXPECT_EQ(o.TestValue, 1e-6);
    EXPECT_NEAR(o.SolveTolerance, 0.25 * lambda, 1e-15);
    EXPECT_EQ(o.SheathVelocity, std::min(1e5, (0.25 * lambda - 1e-6) / 1e-3));
  }
}

TEST(SheathTestSolvers, BoltzmannNewtonSolveFallsBackAndRefusesAnObjectWithoutGrid) {
  ONEDPIC o = TenCells();
  std::ostringstream out = Captured();
  o.Print = &out;
  o.NodeElectronDensity[4] = 0.0;  // energy ratio no number: the load's 1 eV
  o.StepInterval = 0.0;            // rate 0/0 is 0... unless the width moved
  o.PotentialSolve1B();
  const auto warn = LinesOf(out.str(), "kTe unexpected and ");
  ASSERT_EQ(warn.size(), 10u);
  EXPECT_NEAR(warn[4][0], 1.0, 1e-9);
  EXPECT_NEAR(o.DebyeLength, std::sqrt(kVacPerm / (1e12 * keDurava)), 1e-12);
  EXPECT_EQ(o.SheathVelocity, 1e5);  // a moved width over no interval: clamped
  ONEDPIC bare;
  std::ostringstream said = Captured();
  bare.Print = &said;
  bare.InteriorNodeCount = 3;
  bare.PotentialSolve1B();
  EXPECT_EQ(LinesOf(said.str(), "PotentialSolve1B: the sheath object holds no grid").size(), 1u);
  EXPECT_EQ(bare.DebyeLength, SheathDefaults::kDebyeLength);
  EXPECT_EQ(bare.SolveTolerance, SheathDefaults::kSolveTolerance);
}

}  // namespace
}  // namespace tarrow
