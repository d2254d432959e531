// RF cycles of the fluid model over 1-4 ranks: the coupled members' right-hand
// sides against the uncoupled ones bit for bit, with the step rates they
// record; the cycle means and the jump step against uniform sources; the
// stability measure against its closed form on a mesh of equal elements; the
// averaging window with the particle model's electron moments; the declared
// cycle frames; the refused settings.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "plasma/tests/FluidCase.h"

namespace {

using fluidtest::Model;
using fluidtest::Species;

void Coupled(Model& r, int steps, double dt, int maxCycles) {
  r.fc.coupledCycles = true;
  r.fc.cycleSteps = steps;
  r.fc.cycleDt = dt;
  r.fc.maxCycles = maxCycles;
}

// The element volumes the mesh set-up keeps, which the stability test weighs.
void Volumes(Model& r) {
  const auto& X = r.c.m.meshNodeCoords;
  r.c.m.elementVolumes.clear();
  for (const auto& e : r.c.m.volumeElements) {
    std::array<std::array<double, 3>, 3> d{};
    for (std::size_t k = 0; k < 3; ++k)
      for (std::size_t a = 0; a < 3; ++a)
        d[k][a] = X[static_cast<std::size_t>(e[k + 1])][a] - X[static_cast<std::size_t>(e[0])][a];
    const double det = d[0][0] * (d[1][1] * d[2][2] - d[1][2] * d[2][1]) -
                       d[0][1] * (d[1][0] * d[2][2] - d[1][2] * d[2][0]) +
                       d[0][2] * (d[1][0] * d[2][1] - d[1][1] * d[2][0]);
    r.c.m.elementVolumes.push_back(std::abs(det) / 6.0);
  }
}

void SetCoupled(Model& r, bool on) {
  for (auto& kinds : r.f.sourceLogic)
    for (auto& L : kinds) L.coupledCycles = on;
}

// The two-tetrahedron fixture of every source term, coupled: element 0 has
// the volume source 7, element 1 has 1, so the nodes of the shared face
// record their mean 4.
struct Built {
  Model r;
  Built() {
    r.Mesh(fluidtest::TwoTets());
    r.AddSpecies({kpMass, 1.0, 0.1, 0.2, {300.0, 2e-12, 0.0, 0.0, 0.0}});
    r.fc.kineticSurface = true;
    r.fc.pressureGrad = true;
    r.fc.nonlinearIterations = 1;
    Coupled(r, 2, 0.5, 3);
    r.fc.sourceTables.push_back({{true, false, false, false, false}, {{1.0, 10.0}, {3.0, 30.0}}});
    r.fc.sourceTables.push_back({{false, false, true, false, false}, {{0.0, 4.0}}});
    r.fc.volumeSources[0][0] = {7.0, 1.0};
    r.fc.volumeSources[3][0] = {-2.0, 6.0};
    r.fc.tableSourceIndex[0][0] = {0, 0};
    r.fc.tableSourceIndex[2][0] = {1, -1};
    r.Start();
    r.f.timeStep = 0.5;
    r.f.fluidTime = 2.0;  // the heat table at 20
    r.f.VectorSolve(0);   // every record scaled once
    r.f.electricField[0].resize(r.domain->Nodes(), 1.0);
    r.f.electricField[1].resize(r.domain->Nodes(), 2.0);
    r.f.electricField[2].resize(r.domain->Nodes(), -2.0);
    r.f.kineticSinks[0].resize(r.domain->Nodes(), -5e14);
    r.f.pressureGradient[0][0].resize(r.domain->Nodes(), 6.0);
    for (int c = 0; c < 5; ++c) r.f.lastSolutions[static_cast<std::size_t>(c)][0] = r.f.solutions[static_cast<std::size_t>(c)][0];
  }
  tarrow::FluidConfig& Record(int c) {
    return c == 0 ? r.f.thermalConfigs[0] : c == 1 ? r.f.densityConfigs[0] : r.f.velocityConfigs[0];
  }
  void Assemble(int c, int iteration) {
    tarrow::FluidConfig& rec = Record(c);
    switch (c) {
      case 0: r.f.DispatchSourceAssemblyImpl<0, 0>(rec, iteration); break;
      case 1: r.f.DispatchSourceAssemblyImpl<0, 1>(rec, iteration); break;
      case 2: r.f.DispatchSourceAssemblyImpl<0, 2>(rec, iteration); break;
      case 3: r.f.DispatchSourceAssemblyImpl<0, 3>(rec, iteration); break;
      default: r.f.DispatchSourceAssemblyImpl<0, 4>(rec, iteration); break;
    }
  }
  const std::vector<double>& Rate(int c) const {
    return r.f.cycleSources[static_cast<std::size_t>(c)][0].slots[static_cast<std::size_t>(kMyRank)];
  }
};

TEST(FluidCycles, CoupledMembersBuildTheUncoupledRightHandSidesAndRecordEachSourceOnce) {
  const double K0 = keDurava * keDurava / kpMass, qm = keDurava / kpMass;
  // Per component the rate each node records: the volume mean over its
  // elements plus the table and field terms (nodal values).
  struct Row {
    int component, iteration;
    double shared, first, second;  // nodes of both elements, of element 0 alone, of element 1 alone
  };
  const Row rows[] = {
      {0, 0, 4.0 + 20.0 + K0 * 9.0, 7.0 + 20.0 + K0 * 9.0, 1.0 + 20.0 + K0 * 9.0},
      {1, 0, kpMass * -5e14, kpMass * -5e14, kpMass * -5e14},
      {2, 0, 2.0 + qm, 4.0 + qm, qm},  // the x table feeds element 0 only
      {2, 3, 2.0 + qm, 4.0 + qm, qm},
      {3, 1, 2.0 + 2.0 * qm, -2.0 + 2.0 * qm, 6.0 + 2.0 * qm},
      {4, 0, -2.0 * qm, -2.0 * qm, -2.0 * qm},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("component " + std::to_string(row.component) + ", pass " + std::to_string(row.iteration));
    Built b;
    ASSERT_TRUE(b.r.f.status.ok()) << b.r.f.status.message();
    const std::size_t sigma = row.component >= 2 ? static_cast<std::size_t>(row.component - 2) : 0;
    SetCoupled(b.r, false);
    b.Assemble(row.component, row.iteration);
    const std::vector<double> plain = b.Record(row.component).sources[sigma];
    SetCoupled(b.r, true);
    // Twice: the rates hold one call's sources, not a running sum.
    b.Assemble(row.component, row.iteration);
    b.Assemble(row.component, row.iteration);
    EXPECT_EQ(b.Record(row.component).sources[sigma], plain);
    const std::vector<double>& rate = b.Rate(row.component);
    const std::vector<int>& owned = b.r.c.Owned();
    for (std::size_t i = 0; i < owned.size(); ++i) {
      const int g = owned[i];
      const double want = g == 0 ? row.first : g == 4 ? row.second : row.shared;
      EXPECT_NEAR(rate[i], want, 1e-12 * std::abs(want)) << "node " << g;
    }
    // An accelerated step applies the rates and records none.
    const std::vector<double> before = rate;
    b.r.f.cycleJump = true;
    b.Assemble(row.component, row.iteration);
    EXPECT_EQ(b.Rate(row.component), before);
  }
}

// Uniform sources Q (heat) and a (x velocity) over a cycle of four steps dt:
// the cycle means are 300 + 2.5 Q dt and 2.5 a dt, and the jump step of
// length D starting from them adds exactly Q D and a D. The run then ends
// with the coupled-run end flag.
TEST(FluidCycles, TheJumpStepStartsFromTheCycleMeansAndAppliesTheMeanRates) {
  const double Q = 50.0, a = 2.0, dt = 1e-3, D = 1e-2;
  Model r;
  r.Mesh(2);
  r.AddSpecies({kpMass, 0.0, 0.1, 0.2, {300.0, 1e-10, 0.0, 0.0, 0.0}});
  const std::size_t E = r.c.m.volumeElements.size();
  r.fc.volumeSources[0][0].assign(E, Q);
  r.fc.volumeSources[2][0].assign(E, a);
  r.fc.intervalSteps = {1};
  r.fc.intervalDt = {D};
  Coupled(r, 4, dt, 1);
  r.Start();
  ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
  for (int k = 0; k < 4; ++k) r.f.IterateFluid();
  ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
  EXPECT_FALSE(r.f.finished);
  EXPECT_EQ(r.f.cycleStep, 4);
  EXPECT_DOUBLE_EQ(r.f.cycleLength, 4.0);
  r.f.IterateFluid();  // the jump; its interval of one step ends the run
  ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
  EXPECT_TRUE(r.f.finished);
  EXPECT_TRUE(r.f.cyclesFinished);
  EXPECT_EQ(r.f.cycleCount, 0);
  EXPECT_EQ(r.f.lastStability, 0.0);  // one cycle allowed: no stability test
  EXPECT_DOUBLE_EQ(r.f.cycleLength, 0.0);  // the window closed after the jump
  EXPECT_NEAR(r.f.fluidTime, 4 * dt + D, 1e-15);
  const std::vector<double>& T = r.Own(0, 0);
  const std::vector<double>& vx = r.Own(2, 0);
  for (std::size_t i = 0; i < T.size(); ++i) {
    EXPECT_NEAR(T[i], 300.0 + 2.5 * Q * dt + Q * D, 1e-9 * 300.0);
    EXPECT_NEAR(vx[i], 2.5 * a * dt + a * D, 1e-9 * a * D);
    EXPECT_NEAR(r.f.cycleSources[2][0].slots[static_cast<std::size_t>(kMyRank)][i], a, 1e-12 * a);
  }
}

// Without sources the state is steady: the first cycle, compared with zero
// sums, is not stable; the second equals it (measure 0) and the jump follows
// after two cycles, before the five allowed.
TEST(FluidCycles, TwoEqualCyclesJumpBeforeTheMaximumCount) {
  const double dt = 1e-3, D = 1e-2;
  Model r;
  r.Mesh(2);
  r.AddSpecies({kpMass, 0.0, 0.1, 0.2, {300.0, 1e-10, 0.0, 0.0, 0.0}});
  r.fc.intervalSteps = {1};
  r.fc.intervalDt = {D};
  Coupled(r, 3, dt, 5);
  Volumes(r);
  r.Start();
  ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
  int calls = 0;
  while (!r.f.finished && calls < 20) r.f.IterateFluid(), ++calls;
  ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
  EXPECT_EQ(calls, 7);  // two cycles of three steps, then the jump
  EXPECT_NEAR(r.f.fluidTime, 6 * dt + D, 1e-15);
  EXPECT_LT(r.f.lastStability, 1e-6);
}

// On the unit cube of 6 n^3 equal tetrahedra every node weighs
// w = 1 / (6 n^3); with uniform sums S and P the measure is
// |S - P| sqrt(N w) / (N w S) over the N nodes; the larger species sets it.
TEST(FluidCycles, TheStabilityMeasureIsTheWeightedDensityChangeOverTheDensitySum) {
  const int n = 2;
  const double N = (n + 1) * (n + 1) * (n + 1), w = 1.0 / (6.0 * n * n * n);
  struct Row {
    const char* name;
    double S0, P0, S1, P1;
    bool stable;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Row rows[] = {
      {"equal cycles", 5.0, 5.0, 2.0, 2.0, true},
      {"species 1 changes most", 5.0, 5.0, 1.1, 1.0, false},
      {"a small change", 1.001, 1.0, 1.0, 1.0, true},
      {"a zero density sum", 0.0, 0.0, 1.0, 1.0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Model r;
    r.Mesh(n);
    r.AddSpecies({});
    r.AddSpecies({});
    Coupled(r, 1, 1.0, 3);
    Volumes(r);
    r.Start();
    ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
    const auto me = static_cast<std::size_t>(kMyRank);
    for (auto& v : r.f.cycleSolutions[1][0].slots[me]) v = row.S0;
    for (auto& v : r.f.cycleWork[1][0].slots[me]) v = row.P0;
    for (auto& v : r.f.cycleSolutions[1][1].slots[me]) v = row.S1;
    for (auto& v : r.f.cycleWork[1][1].slots[me]) v = row.P1;
    auto measure = [&](double S, double P) { return std::abs(S - P) * std::sqrt(N * w) / (N * w * S); };
    const double want = std::isnan(measure(row.S0, row.P0)) ? nan : std::max(measure(row.S0, row.P0), measure(row.S1, row.P1));
    EXPECT_EQ(r.f.ApproximateStability(), row.stable);
    if (std::isnan(want))
      EXPECT_TRUE(std::isnan(r.f.lastStability));
    else
      EXPECT_NEAR(r.f.lastStability, want, 1e-12 * std::max(want, 1e-300));
  }
}

// Averaging: steps of 0.4 and a window of 1.0 close it after the step that
// reaches 1.2; the window's sums then hold the steps since.
TEST(FluidCycles, TheAveragingWindowClosesAtTheFirstStepThatReachesItsLength) {
  const double Q = 10.0;
  Model r;
  r.Mesh(2);
  r.AddSpecies({kpMass, 0.0, 0.1, 0.2, {300.0, 1e-10, 0.0, 0.0, 0.0}});
  r.fc.volumeSources[0][0].assign(r.c.m.volumeElements.size(), Q);
  r.fc.intervalSteps = {5};
  r.fc.intervalDt = {0.4};
  r.fc.averagedCycles = true;
  r.fc.cycleTime = 1.0;
  r.Start();
  ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
  // The particle model's electron moments, as the coupling hands them in.
  parvector<double> ne, te;
  ne.resize(r.domain->Nodes(), 3e12);
  te.resize(r.domain->Nodes(), 1.6e-19);
  r.f.electronDensity = &ne, r.f.electronTemperature = &te;
  for (int k = 1; k <= 5; ++k) {
    r.f.IterateFluid();
    ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
    const double length = k < 3 ? k : k - 3;
    EXPECT_DOUBLE_EQ(r.f.cycleLength, length) << "step " << k;
    EXPECT_NEAR(r.f.cycleStartTime, k < 3 ? 0.0 : 1.2, 1e-15) << "step " << k;
  }
  // Steps 4 and 5: the sums of 300 + Q 1.6 and 300 + Q 2.0.
  for (double v : r.f.cycleSolutions[0][0].slots[static_cast<std::size_t>(kMyRank)])
    EXPECT_NEAR(v, 600.0 + Q * 3.6, 1e-9 * 600.0);
  const auto me = static_cast<std::size_t>(kMyRank);
  ASSERT_EQ(r.f.cycleElectronDensity.slots[me].size(), ne.slots[me].size());
  for (std::size_t i = 0; i < r.f.localNodeCount; ++i) {
    EXPECT_DOUBLE_EQ(r.f.cycleElectronDensity.slots[me][i], 6e12);
    EXPECT_DOUBLE_EQ(r.f.cycleElectronTemperature.slots[me][i], 3.2e-19);
  }
}

TEST(FluidCycles, TheCycleFilesDeclareTheWindowsOrTheMostCyclesOfTheSchedule) {
  struct Row {
    const char* name;
    std::vector<int> steps;
    std::vector<double> dt;
    bool averaged;
    double cycleTime;
    int maxCycles;
    int frames;
  };
  const Row rows[] = {
      {"ten steps of 0.25, windows of 1", {10}, {0.25}, true, 1.0, 0, 2},
      {"steps of 0.4, windows of 1", {5}, {0.4}, true, 1.0, 0, 1},
      // The sum of the steps falls short of the window by rounding.
      {"fifty steps of 0.1 us, windows of one step", {50}, {1e-7}, true, 1e-7, 0, 50},
      {"coupled, three intervals", {2, 3, 5}, {1.0, 1.0, 1.0}, false, 0.0, 4, 40},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Model r;
    r.Mesh(1);
    r.AddSpecies({});
    r.fc.intervalSteps = row.steps;
    r.fc.intervalDt = row.dt;
    r.fc.averagedCycles = row.averaged;
    r.fc.cycleTime = row.cycleTime;
    if (!row.averaged) Coupled(r, 1, 1e-3, row.maxCycles);
    r.Start();
    ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
    EXPECT_EQ(r.f.DeclaredCycleFrames(), row.frames);
  }
}

TEST(FluidCycles, SettingsThatCouldNotEndOrAverageAreRefusedNamingTheirLine) {
  struct Row {
    const char* name;
    std::function<void(tarrow::FluidCase&)> set;
    const char* message;
  };
  const Row rows[] = {
      {"a window of 0", [](tarrow::FluidCase& c) { c.averagedCycles = true, c.keywordLines["Fluid Cycle Time"] = 12; },
       "\"durava.call\" line 12: \"Fluid Cycles = True\" averages over a \"Fluid Cycle Time\" of 0 s"},
      {"a negative window",
       [](tarrow::FluidCase& c) { c.averagedCycles = true, c.cycleTime = -1.0, c.keywordLines["Fluid Cycle Time"] = 7; },
       "\"durava.call\" line 7: "},
      {"a window that is not a number",
       [](tarrow::FluidCase& c) {
         c.averagedCycles = true, c.cycleTime = std::numeric_limits<double>::quiet_NaN();
         c.keywordLines["Fluid Cycle Time"] = 7;
       },
       "give a finite window above 0 s"},
      {"no window line",
       [](tarrow::FluidCase& c) { c.averagedCycles = true, c.keywordLines["Fluid Cycles = True"] = 3; },
       "\"durava.call\" line 3: "},
      {"no cycle before a jump",
       [](tarrow::FluidCase& c) {
         c.coupledCycles = true, c.cycleSteps = 4, c.cycleDt = 1e-9, c.keywordLines["Fluid_Max_Iterations"] = 9;
       },
       "\"durava.call\" line 9: \"Fluid Cycles = Coupled\" with \"Fluid_Max_Iterations\" 0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    tarrow::FluidCase fc;
    row.set(fc);
    const tarrow::RunStatus s = tarrow::CheckFluidCycles(fc);
    ASSERT_FALSE(s.ok());
    EXPECT_NE(s.message().find(row.message), std::string::npos) << s.message();
  }
  tarrow::FluidCase fine;
  fine.averagedCycles = true, fine.cycleTime = 1e-6;
  EXPECT_TRUE(tarrow::CheckFluidCycles(fine).ok());
}

}  // namespace
