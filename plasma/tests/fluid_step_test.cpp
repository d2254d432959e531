// Whole fluid steps through IterateFluid on box meshes over 1-4 ranks,
// against closed forms: diffusive decay of a density mode, the linear
// temperature between two fixed faces, uniform heat and momentum sources, a
// uniform flow through ten velocity passes, a proton in a uniform field; and
// the schedule of intervals and Courant passes. Every case runs with GMRES and
// with BiCGStab(l), and the figures are the same on every rank count.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>

#include "plasma/tests/FluidCase.h"

namespace {

using fluidtest::Model;
using fluidtest::Species;

constexpr double kPi = 3.14159265358979323846;
// Figures of the one-rank run, which every rank count must repeat.
constexpr double kDecayRatio = 0.82322705069908;

// Sum over the group of value x volume share.
double Content(const Model& r, int component) {
  double sum = 0.0;
  const std::vector<double>& v = r.Own(component, 0);
  for (std::size_t i = 0; i < v.size(); ++i) sum += v[i] * r.domain->nodeVolume[i];
  return r.Sum(sum);
}

// Largest |value - want(x)| over the group.
double MaxError(const Model& r, int component, const std::function<double(const std::array<double, 3>&)>& want) {
  double worst = 0.0;
  const std::vector<double>& v = r.Own(component, 0);
  for (std::size_t i = 0; i < v.size(); ++i) worst = std::max(worst, std::abs(v[i] - want(r.c.X(r.c.Owned()[i]))));
  r.c.f.MaxDoubleToZero(worst);
  return worst;
}

bool OnXFaces(const std::array<double, 3>& x) { return x[0] < 1e-12 || x[0] > 1 - 1e-12; }

void Solver(Model& r, bool gmres) {
  r.c.f.useGMRES = gmres;
  r.c.f.gmresRestart = 50;
  r.c.f.maxIter = 2000;
}

const bool kSolvers[] = {false, true};

TEST(FluidStep, ADensityModeBetweenEmptyWallsDecaysWithTimeLSquaredOverPiSquaredD) {
  // A plasma slab: the ions diffuse with the ambipolar D_i (1 + T_e / T_i).
  const double Di = 0.01, TeOverTi = 3.0, D = Di * (1 + TeOverTi);
  const double tau = 1.0 / (kPi * kPi * D);
  double byRanks[2] = {};
  for (const bool gmres : kSolvers) {
    Model r;
    r.Mesh(6);
    r.AddSpecies({kpMass, 0.0, 0.0, D, {300.0, 1e-10, 0.0, 0.0, 0.0}});
    r.Fix(1, 0, [](const std::array<double, 3>& x, double& v) { return OnXFaces(x) ? (v = 0.0, true) : false; });
    r.fc.intervalSteps = {20};
    r.fc.intervalDt = {0.01 * tau};
    Solver(r, gmres);
    r.Start();
    ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
    for (std::size_t i = 0; i < r.c.Owned().size(); ++i) r.Own(1, 0)[i] = 1e-10 * std::sin(kPi * r.c.X(r.c.Owned()[i])[0]);
    r.c.f.SendRecv(r.f.solutions[1][0]);
    const double start = Content(r, 1);
    r.f.FinishFluid();
    ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
    EXPECT_NEAR(r.f.fluidTime, 0.2 * tau, 1e-12 * tau);
    const double ratio = Content(r, 1) / start;
    EXPECT_NEAR(ratio, std::exp(-0.2), 0.01 * std::exp(-0.2));
    byRanks[gmres] = ratio;
  }
  EXPECT_NEAR(byRanks[0], byRanks[1], 1e-9 * byRanks[0]);
  // The figure of one rank: the partition changes no digit that matters.
  EXPECT_NEAR(byRanks[0], kDecayRatio, 1e-9 * kDecayRatio) << std::setprecision(17) << byRanks[0];
}

// A solve that neither BiCGStab(l) nor its GMRES retry ends within
// "MaxIter" stops the step naming the equation and both solvers.
TEST(FluidStep, ASolveThatNeitherSolverEndsStopsTheStepNamingBoth) {
  Model r;
  r.Mesh(6);
  r.AddSpecies({kpMass, 0.0, 0.0, 0.01, {300.0, 1e-10, 0.0, 0.0, 0.0}});
  r.Fix(1, 0, [](const std::array<double, 3>& x, double& v) { return OnXFaces(x) ? (v = 0.0, true) : false; });
  r.fc.intervalSteps = {1};
  r.fc.intervalDt = {1.0};
  r.c.f.maxIter = 1;
  r.c.f.gmresRestart = 1;
  r.Start();
  ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
  for (std::size_t i = 0; i < r.c.Owned().size(); ++i) r.Own(1, 0)[i] = 1e-10 * std::sin(kPi * r.c.X(r.c.Owned()[i])[0]);
  r.c.f.SendRecv(r.f.solutions[1][0]);
  r.f.IterateFluid();
  ASSERT_FALSE(r.f.status.ok());
  EXPECT_NE(r.f.status.message().find("density equation: the BiCGStab(l) solve and its GMRES retry at fluid time"),
            std::string::npos)
      << r.f.status.message();
}

TEST(FluidStep, TemperatureBetweenTwoFixedFacesReachesTheLinearProfile) {
  for (const bool gmres : kSolvers) {
    Model r;
    r.Mesh(4);
    r.AddSpecies({kpMass, 0.0, 0.0, 1.0, {300.0, 1e-10, 0.0, 0.0, 0.0}});
    r.Fix(0, 0, [](const std::array<double, 3>& x, double& v) {
      return OnXFaces(x) ? (v = x[0] < 0.5 ? 300.0 : 600.0, true) : false;
    });
    r.fc.intervalSteps = {6};
    r.fc.intervalDt = {100.0};
    Solver(r, gmres);
    r.Start();
    r.f.FinishFluid();
    ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
    EXPECT_LT(MaxError(r, 0, [](const std::array<double, 3>& x) { return 300.0 + 300.0 * x[0]; }), 1e-8);
  }
}

// An insulated box: a uniform "Heat" source Q raises T by Q dt per step and a
// uniform "XVel" source a raises v_x by a dt, to the solver's tolerance.
TEST(FluidStep, UniformHeatAndMomentumSourcesRaiseTheStateBySourceTimesStep) {
  const double Q = 50.0, a = 2.0, dt = 1e-3;
  for (const bool gmres : kSolvers) {
    Model r;
    r.Mesh(3);
    r.AddSpecies({kpMass, 0.0, 0.1, 0.2, {300.0, 1e-10, 0.0, 0.0, 0.0}});
    const std::size_t E = r.c.m.volumeElements.size();
    r.fc.volumeSources[0][0].assign(E, Q);
    r.fc.volumeSources[2][0].assign(E, a);
    r.fc.intervalSteps = {3};
    r.fc.intervalDt = {dt};
    Solver(r, gmres);
    r.Start();
    for (int k = 1; k <= 3; ++k) {
      r.f.IterateFluid();
      ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
      EXPECT_LT(MaxError(r, 0, [&](const std::array<double, 3>&) { return 300.0 + Q * dt * k; }), 1e-9 * 300.0);
      EXPECT_LT(MaxError(r, 2, [&](const std::array<double, 3>&) { return a * dt * k; }), 1e-9 * a * dt * k);
      EXPECT_LT(MaxError(r, 3, [](const std::array<double, 3>&) { return 0.0; }), 1e-15);
    }
  }
}

// Without the old-time term in the later passes the second pass would bring
// the flow near 0.
TEST(FluidStep, AUniformFlowWithoutSourcesSurvivesAStepOfTenVelocityPasses) {
  const double U = 3.0;
  for (const bool gmres : kSolvers) {
    Model r;
    r.Mesh(3);
    r.AddSpecies({kpMass, 0.0, 0.1, 0.2, {300.0, 1e-10, U, 0.0, -U}});
    r.fc.nonlinearTolerance = 0.0;  // every one of the ten passes runs
    r.fc.intervalSteps = {1};
    r.fc.intervalDt = {1e-3};
    Solver(r, gmres);
    r.Start();
    r.f.IterateFluid();
    ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
    EXPECT_LT(MaxError(r, 2, [&](const std::array<double, 3>&) { return U; }), 1e-9 * U);
    EXPECT_LT(MaxError(r, 4, [&](const std::array<double, 3>&) { return -U; }), 1e-9 * U);
  }
}

TEST(FluidStep, AProtonFluidInOneVoltPerMetreGainsChargeOverMassTimesStep) {
  const double dt = 1e-6;
  const double gain = keDurava / kpMass * dt;
  EXPECT_NEAR(keDurava / kpMass, 9.579e7, 5e3);  // m/s^2 in 1 V/m
  for (const bool gmres : kSolvers) {
    Model r;
    r.Mesh(3);
    r.AddSpecies({kpMass, 1.0, 0.1, 0.2, {300.0, 1e-10, 0.0, 0.0, 0.0}});
    r.fc.intervalSteps = {2};
    r.fc.intervalDt = {dt};
    Solver(r, gmres);
    r.Start();
    for (auto& v : r.f.electricField[0].slots) std::fill(v.begin(), v.end(), 1.0);
    for (int k = 1; k <= 2; ++k) {
      r.f.IterateFluid();
      ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
      EXPECT_LT(MaxError(r, 2, [&](const std::array<double, 3>&) { return gain * k; }), 1e-9 * gain * k);
    }
  }
}

TEST(FluidStep, IntervalsRunTheirStepsAndIntervalsWithoutStepsArePassedOver) {
  struct Row {
    std::vector<int> steps;
    std::vector<double> dt;
    int calls;
    double end;
  };
  const Row rows[] = {{{2, 3}, {1e-9, 2e-9}, 5, 8e-9},
                      {{2, 0, 3}, {1e-9, 5e-9, 2e-9}, 5, 8e-9},
                      {{0, 0, 1}, {1e-9, 1e-9, 4e-9}, 1, 4e-9}};
  for (const Row& row : rows) {
    Model r;
    r.Mesh(fluidtest::OneTet());
    r.AddSpecies({});
    r.fc.intervalSteps = row.steps;
    r.fc.intervalDt = row.dt;
    r.Start();
    int calls = 0;
    while (!r.f.finished) {
      const double before = r.f.fluidTime;
      r.f.IterateFluid();
      calls += r.f.fluidTime > before;
    }
    EXPECT_EQ(calls, row.calls);
    EXPECT_NEAR(r.f.fluidTime, row.end, 1e-24);
    r.f.FinishFluid();  // returns at once on a finished schedule
    EXPECT_NEAR(r.f.fluidTime, row.end, 1e-24);
  }
}

// A step of 2.5 Courant steps runs three passes of a third of the step; with
// a heat source the state advances by the whole step, not three.
TEST(FluidStep, AStepLongerThanTheCourantLimitRunsPassesThatShareIt) {
  const double dt = 1e-3, Q = 10.0;
  Model r;
  r.Mesh(3);
  const double h = 1.0 / 3.0;
  r.AddSpecies({kpMass, 0.0, 0.0, 0.2, {300.0, 1e-10, 2.5 * h / dt, 0.0, 0.0}});
  r.fc.volumeSources[0][0].assign(r.c.m.volumeElements.size(), Q);
  r.fc.intervalSteps = {1};
  r.fc.intervalDt = {dt};
  r.Start();
  r.f.IterateFluid();
  ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
  EXPECT_NEAR(r.f.courantStep, dt / 2.5, 1e-9 * dt);
  EXPECT_EQ(r.f.stepLines, (std::vector<std::string>{"Dynamic Stepping: 1/3", "Dynamic Stepping: 2/3", "Dynamic Stepping: 3/3"}));
  EXPECT_EQ(r.f.timeStep, dt);
  EXPECT_NEAR(r.f.fluidTime, dt, 1e-18);
  EXPECT_LT(MaxError(r, 0, [&](const std::array<double, 3>&) { return 300.0 + Q * dt; }), 1e-9 * 300.0);
}

// Entries on a time-table boundary follow the table at the step's end; the
// constant entries of the same equation keep their values.
TEST(FluidStep, FixedValuesOnATimeTableBoundaryFollowTheTable) {
  const tarrow::FluidTable table{{0.0, 100.0}, {2.0, 300.0}};
  Model r;
  r.Mesh(2);
  r.AddSpecies({kpMass, 0.0, 0.0, 0.5, {300.0, 1e-10, 0.0, 0.0, 0.0}});
  r.Fix(0, 0, [](const std::array<double, 3>& x, double& v) { return OnXFaces(x) ? (v = 500.0, true) : false; });
  tarrow::FluidDirichlet& d = r.fc.dirichlet[0][0];
  for (std::size_t l = 0; l < d.local.size(); ++l) {
    const bool low = r.c.X(d.global[l])[0] < 0.5;
    d.tableWeights.push_back(low ? 1.0 : 0.0);
    d.tables.push_back(low ? &table : nullptr);
  }
  r.fc.intervalSteps = {2};
  r.fc.intervalDt = {1.0};
  r.Start();
  for (const double want : {200.0, 300.0}) {
    r.f.IterateFluid();
    ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
    for (std::size_t l = 0; l < d.local.size(); ++l)
      EXPECT_EQ(r.Own(0, 0)[static_cast<std::size_t>(d.local[l])], d.tableWeights[l] == 1.0 ? want : 500.0);
  }
}

// A density fixed on a pressure boundary holds a pressure: the node takes the
// mass density m p / (k_B T) at its temperature; other entries keep theirs.
TEST(FluidStep, DensityOnAPressureBoundaryIsThePressureOverKT) {
  const double p = 1e-3, T = 400.0;
  Model r;
  r.Mesh(2);
  r.AddSpecies({kpMass, 0.0, 0.0, 0.3, {T, 1e-10, 0.0, 0.0, 0.0}});
  r.Fix(1, 0, [&](const std::array<double, 3>& x, double& v) { return OnXFaces(x) ? (v = x[0] < 0.5 ? p : 2e-10, true) : false; });
  tarrow::FluidDirichlet& d = r.fc.dirichlet[1][0];
  for (int g : d.global) d.pressureEntry.push_back(r.c.X(g)[0] < 0.5);
  r.fc.intervalSteps = {1};
  r.fc.intervalDt = {1e-3};
  r.Start();
  r.f.IterateFluid();
  ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
  for (std::size_t l = 0; l < d.local.size(); ++l)
    EXPECT_DOUBLE_EQ(r.Own(1, 0)[static_cast<std::size_t>(d.local[l])], d.pressureEntry[l] ? kpMass * p / (kBoltzmann * T) : 2e-10);
}

// The sinks are a rate over the global step: the fluid steps of one global
// step all see them, and they are cleared once the fluid time passes the
// field time.
TEST(FluidStep, KineticSinksLastUntilTheGlobalStepsLastFluidStep) {
  const double dt = 1e-3, sink = -1e12;
  Model r;
  r.Mesh(2);
  r.AddSpecies({kpMass, 0.0, 0.0, 0.0, {300.0, 1e-10, 0.0, 0.0, 0.0}});
  r.fc.kineticSurface = true;
  r.fc.intervalSteps = {4};
  r.fc.intervalDt = {dt};
  r.Start();
  r.f.fieldTime = 1.5 * dt;
  r.f.kineticSinks[0].resize(r.domain->Nodes(), sink);
  double expected = 1e-10;
  for (int k = 1; k <= 2; ++k) {
    r.f.IterateFluid();
    ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
    expected += dt * kpMass * sink;
    EXPECT_LT(MaxError(r, 1, [&](const std::array<double, 3>&) { return expected; }), 1e-9 * 1e-10) << "step " << k;
    const std::vector<double>& left = r.f.kineticSinks[0].slots[static_cast<std::size_t>(kMyRank)];
    for (double v : left) EXPECT_EQ(v, k == 1 ? sink : 0.0) << "step " << k;
  }
}

}  // namespace
