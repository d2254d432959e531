// The field solver's set-up and steps on a hand-built root object over 1-4
// ranks, against analytic answers: the capacitor and two-layer fields at
// every node (plates included), charge relaxation by eps/(eps + sigma dt) per
// step over two intervals and under conductive scaling, the fixed values of
// each solve instance, and the stops on bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <numbers>
#include <sstream>

#include "fem/InitialValueFile.h"
#include "fem/tests/RootCase.h"

namespace {

using namespace fieldtest;

const auto kOneBody = [](double, double, double) { return 0; };
const auto kLayers = [](double, double, double z) { return z < 0.5 ? 0 : 1; };

struct FieldCaseRow {
  const char* name;
  bool layers;
  bool lumped;
};

class PlateFields : public ::testing::TestWithParam<FieldCaseRow> {};

// Plates at 0 and 1 V over a unit gap: one dielectric gives E = -1 at every
// node; two layers of relative permittivity 2 and 6 give the potential of the
// series capacitors and E in each layer away from the interface.
TEST_P(PlateFields, FieldIsTheAnalyticOneAtEveryNode) {
  const FieldCaseRow row = GetParam();
  InDirectory dir(row.name);
  RootCase c;
  c.Build(4, row.layers ? std::function<int(double, double, double)>(kLayers) : kOneBody,
          row.layers ? std::vector<std::array<double, 2>>{{2.0, 0.0}, {6.0, 0.0}} : std::vector<std::array<double, 2>>{{3.0, 0.0}});
  c.r.lumpedMatrices = row.lumped;
  c.SetUp();
  ASSERT_EQ(c.fa.status.message(), "");
  c.fa.GeneralPotentialSolve(1e-6);
  ASSERT_EQ(c.fa.status.message(), "");
  EXPECT_DOUBLE_EQ(c.fa.time, 1e-6);
  EXPECT_EQ(c.fa.stepCount, 1);
  EXPECT_FALSE(c.fa.rebuild);
  const double mid = row.layers ? 6.0 / 8.0 : 0.5;  // interface potential
  const auto exact = [&](double z) { return z < 0.5 ? 2 * mid * z : mid + 2 * (1 - mid) * (z - 0.5); };
  for (std::size_t p = 0; p < c.Owned().size(); ++p) {
    const double z = c.Z(p);
    EXPECT_NEAR(c.Own(c.fa.potential, p), exact(z), 1e-9) << "node " << c.Owned()[p];
    if (row.layers && std::abs(z - 0.5) < 1e-9) continue;  // the interface nodes see both layers
    if (row.layers && !row.lumped) continue;  // the mass system spreads the jump over the mesh
    const double ez = z < 0.5 ? -2 * mid : -2 * (1 - mid);
    EXPECT_NEAR(c.Own(c.fa.eField[2], p), ez, 1e-8) << "node " << c.Owned()[p] << " z " << z;
    EXPECT_NEAR(c.Own(c.fa.eField[0], p), 0.0, 1e-8);
    EXPECT_NEAR(c.Own(c.fa.eField[1], p), 0.0, 1e-8);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PlateFields,
                         ::testing::Values(FieldCaseRow{"one_lumped", false, true},
                                           FieldCaseRow{"one_consistent", false, false},
                                           FieldCaseRow{"layers_lumped", true, true},
                                           FieldCaseRow{"layers_consistent", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// fem_initial.dat with phi0 = sin(pi z) between grounded plates, in the
// layout the run's ELMER_OUT switch selects.
std::string InitialFile(const RootCase& c, bool shortLayout) {
  std::ostringstream f;
  f << std::setprecision(17);
  for (const auto& x : c.r.meshNodeCoords) {
    if (!shortLayout) f << x[0] << ' ' << x[1] << ' ' << x[2] << ' ';
    const bool plate = x[2] < 1e-12 || x[2] > 1 - 1e-12;
    f << (plate ? 0.0 : std::sin(std::numbers::pi * x[2])) << " 0 0 " << -std::numbers::pi * std::cos(std::numbers::pi * x[2])
      << "\n";
  }
  return f.str();
}

struct Relaxation {
  const char* name;
  bool shortLayout;
  bool scaling;
  int subSteps;
};

class ChargeRelaxation : public ::testing::TestWithParam<Relaxation> {};

// Uniform eps and sigma between grounded plates: each implicit step scales
// the potential at every node by eps / (eps + sigma dt) exactly; under
// conductive scaling each of the m sub-steps stands for step / m. Over many
// small steps the decay tends to exp(-t sigma / eps).
TEST_P(ChargeRelaxation, EachStepScalesThePotentialByTheRelaxationFactor) {
  const Relaxation row = GetParam();
  InDirectory dir(row.name);
  const double epsR = 4.0, sigma = 1e-10;
  const double eps = epsR * kEps0, tau = eps / sigma;
  RootCase c;
  c.Build(3, kOneBody, {{epsR, sigma}}, 0.0, 0.0);
  dir.Write("fem_initial.dat", InitialFile(c, row.shortLayout));
  const bool savedElmer = kElmerOut;
  kElmerOut = row.shortLayout;
  c.r.conductiveScaling = row.scaling;
  c.r.conductiveSteps = row.subSteps;
  c.r.intervalDt = {0.02 * tau, 0.05 * tau};
  c.fa.ConductiveSubSteps();
  c.SetUp();
  kElmerOut = savedElmer;
  ASSERT_EQ(c.fa.status.message(), "");
  ASSERT_TRUE(c.fa.initialValues);
  std::vector<double> phi0;
  for (std::size_t p = 0; p < c.Owned().size(); ++p) {
    phi0.push_back(c.Own(c.fa.potential, p));
    ASSERT_NEAR(phi0.back(), std::sin(std::numbers::pi * c.Z(p)), 1e-15);
  }
  double factor = 1.0, t = 0.0;
  const auto run = [&](int steps, double step) {
    for (int k = 0; k < steps; ++k) {
      c.fa.GeneralPotentialSolve(step);
      ASSERT_EQ(c.fa.status.message(), "");
      const int m = row.scaling ? row.subSteps : 1;
      factor *= std::pow(eps / (eps + sigma * step / m), m);
      t += step;
      EXPECT_NEAR(c.fa.time, t, 1e-12 * t);
      EXPECT_EQ(c.fa.dt, step);
      for (std::size_t p = 0; p < phi0.size(); ++p)
        ASSERT_NEAR(c.Own(c.fa.potential, p), factor * phi0[p], 1e-8 * std::abs(phi0[p]))
            << "node " << c.Owned()[p] << " t " << t;
    }
  };
  run(25, c.r.intervalDt[0]);
  ASSERT_FALSE(HasFatalFailure());
  run(10, c.r.intervalDt[1]);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(c.fa.stepCount, 35 * (row.scaling ? row.subSteps : 1));
  // t = tau: within the time-step error of the exponential.
  for (std::size_t p = 0; p < phi0.size(); ++p)
    EXPECT_NEAR(c.Own(c.fa.potential, p), std::exp(-t / tau) * phi0[p], 0.03 * std::abs(phi0[p]) + 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChargeRelaxation,
                         ::testing::Values(Relaxation{"long_layout", false, false, 0},
                                           Relaxation{"short_layout", true, false, 0},
                                           Relaxation{"conductive_scaling", false, true, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each instance's fixed values: the stored ones, the boundary evaluation at
// the field time (surface boundaries), stored plus a time table's value minus
// the offset (timed boundaries).
TEST(FieldStep, FixedValuesFollowTheInstance) {
  InDirectory dir("fixed_values");
  for (int instance = 0; instance < 3; ++instance) {
    RootCase c;
    c.Build(2, kOneBody, {{1.0, 0.0}}, 0.0, 5.0);
    if (instance == 1) {
      // The boundary evaluation decides, not the stored values.
      c.r.independentSurfDuravaBoundaries = true;
      for (double& v : c.r.dirichletValues) v = 99.0;
    } else if (instance == 2) {
      c.r.boundaryKinds[1] = {{"BoundFile", 0.0}};
      c.r.boundaryTables = {{}, {{0.0, 0.0}, {1e-3, 10.0}}};
      c.r.ResolveBoundaryConditions();
      c.r.dcBias = 1.0;
      c.r.hasTimedBoundaries = true;
      c.r.dirichletTimed.assign(c.r.dirichletNodes.size(), 0.0);
      c.r.dirichletBoundary.assign(c.r.dirichletNodes.size(), 0);
      for (std::size_t i = 0; i < c.r.dirichletNodes.size(); ++i)
        if (c.r.dirichletValues[i] == 5.0) {
          c.r.dirichletValues[i] = 0.5;
          c.r.dirichletTimed[i] = 1.0;
          c.r.dirichletBoundary[i] = 1;
        }
    }
    c.SetUp();
    c.fa.GeneralPotentialSolve(5e-4);
    ASSERT_EQ(c.fa.status.message(), "");
    const double top = instance == 2 ? 0.5 + 5.0 - 1.0 : 5.0;
    for (std::size_t p = 0; p < c.Owned().size(); ++p)
      EXPECT_NEAR(c.Own(c.fa.potential, p), top * c.Z(p), 1e-9) << "instance " << instance;
  }
}

TEST(FieldStep, AStepOfUnchangedLengthRebuildsNothing) {
  InDirectory dir("rebuild");
  RootCase c;
  c.Build(2, kOneBody, {{1.0, 1e-12}});
  c.SetUp();
  c.fa.UpdateBasics(1e-3);
  EXPECT_TRUE(c.fa.rebuild);  // after set-up's 1e-12
  c.fa.rebuild = false;
  c.fa.UpdateBasics(1e-3);
  EXPECT_FALSE(c.fa.rebuild);
  c.fa.refreshMaterial = true;
  c.fa.UpdateBasics(1e-3);
  EXPECT_TRUE(c.fa.rebuild);
  EXPECT_FALSE(c.fa.refreshMaterial);
  EXPECT_DOUBLE_EQ(c.fa.time, 3e-3);
}

// Conductive sub-steps: the clamps of the sub-step length, its factor, and
// the case error of a missing step count.
TEST(FieldStep, ConductiveSubStepsFollowTheLargestConductivity) {
  struct Row {
    double largest;
    int steps;
    double expectDt;
    double expectRatio;  // first interval 1e-3
  };
  for (const Row& row : {Row{2e10, 10, 1e-9, 1e-3 / (10 * 1e-9)}, Row{100.0, 10, 1e-4, 1.0}, Row{1e6, 10, 1e-6, 100.0},
                         Row{0.0, 10, 1e-9, 1e5}}) {
    ReadNew r;
    r.conductiveScaling = true;
    r.conductiveSteps = row.steps;
    r.materialDefinitions = {{kEps0, row.largest / 2, 0, 0, 0, 0, 0, 0}, {kEps0, row.largest, 0, 0, 0, 0, 0, 0}};
    r.intervalDt = {1e-3};
    EXPECT_NEAR(r.femAll.ConductiveSubSteps(), row.expectRatio, 1e-9 * row.expectRatio);
    EXPECT_DOUBLE_EQ(r.femAll.subStepDt, row.expectDt);
    EXPECT_EQ(r.femAll.subStepCount, row.steps);
    EXPECT_EQ(r.femAll.status.message(), "");
  }
  ReadNew r;
  r.conductiveScaling = true;
  r.keywordLines["Conductive Scaling = True"] = {7, "Conductive Scaling = True"};
  r.femAll.ConductiveSubSteps();
  EXPECT_EQ(r.femAll.status.message(),
            "Error in durava.call line 7 (\"Conductive Scaling = True\"): conductive scaling needs a \"Conductive "
            "Steps\" line with a count of at least 1");
  ReadNew plain;
  plain.conductiveSteps = 3;
  EXPECT_EQ(plain.femAll.ConductiveSubSteps(), 1.0);
  EXPECT_EQ(plain.femAll.subStepCount, 0);
}

// A body whose material has no permittivity and no conductivity leaves its
// nodes without a diagonal: named with body and material on every rank; a
// solve that cannot reach its tolerance is named too.
TEST(FieldStep, UnsolvableSystemsStopTheSolverWithAMessage) {
  InDirectory dir("unsolvable");
  {
    RootCase c;
    c.Build(4, kLayers, {{1.0, 0.0}, {0.0, 0.0}});
    c.SetUp();
    c.fa.GeneralPotentialSolve(1e-3);
    const std::string& m = c.fa.status.message();
    EXPECT_NE(m.find("The potential matrix has a zero diagonal at node "), std::string::npos) << m;
    EXPECT_NE(m.find("(body 2, material 2)"), std::string::npos) << m;
  }
  {
    RootCase c;
    c.Build(3, kLayers, {{1.0, 0.0}, {50.0, 0.0}});
    c.r.maxIter = 1;
    c.r.tolerance = 1e-15;
    c.r.lumpedMatrices = true;
    c.SetUp();
    c.fa.GeneralPotentialSolve(1e-3);
    EXPECT_EQ(c.fa.status.message().rfind("The potential solve missed its tolerance 1e-15 at field time 0.001 s", 0), 0u)
        << c.fa.status.message();
  }
}

// The file's problems, named with the line; nothing is taken from a bad file.
TEST(InitialValueFile, BadFilesAreNamedWithTheirLine) {
  struct Row {
    const char* text;
    bool shortLayout;
    const char* problem;
  };
  const Row rows[] = {
      {"1 2 3 4\n5 6 7 8\n", true, ""},
      {"0 0 0 1 2 3 4\n0 0 0 5 6 7 8\n\n\n", false, ""},
      {"1 2 3 4\n", true, "Error in fem_initial.dat: 1 lines for 2 mesh nodes (one line per node, in node order)"},
      {"1 2 3 4\n5 6 7 8\n9 9 9 9\n", true, "Error in fem_initial.dat: 3 lines for 2 mesh nodes"},
      {"1 2 3 4\n5 6 7\n", true, "Error in fem_initial.dat, line 2: 3 numbers where the layout potential Ex Ey Ez"},
      {"1 2 3 4\n\n", true, "Error in fem_initial.dat: 1 lines for 2 mesh nodes"},
      {"1 2 3 4\n5 6 x7 8\n", true, "Error in fem_initial.dat, line 2: \"x7\" is not a finite number"},
      {"1 2 nan 4\n5 6 7 8\n", true, "Error in fem_initial.dat, line 1: \"nan\" is not a finite number"},
      {"1 2 3 4\n5 6 7 8\n", false, "Error in fem_initial.dat, line 1: 4 numbers where the layout x y z potential"},
      {"\n1 2 3 4\n", true, "Error in fem_initial.dat, line 1: 0 numbers"},
  };
  for (const Row& row : rows) {
    std::istringstream in(row.text);
    std::vector<double> taken;
    const std::string problem = tarrow::ReadInitialValues(in, row.shortLayout, 2, [&](std::size_t n, double phi,
                                                                                        const std::array<double, 3>& e) {
      taken.insert(taken.end(), {static_cast<double>(n), phi, e[0], e[1], e[2]});
    });
    EXPECT_EQ(problem.rfind(row.problem, 0), 0u) << row.text << "\n" << problem;
    if (*row.problem) {
      EXPECT_TRUE(taken.empty());
    } else {
      EXPECT_EQ(taken, (std::vector<double>{0, row.shortLayout ? 1. : 1., 2, 3, 4, 1, 5, 6, 7, 8}));
    }
  }
}

}  // namespace
