// The fluid set-up over several ranks: initial values from the bodies and
// from the per-species files in both column layouts, fixed values over the
// file, the bounds on every rank, the clamp that keeps the group content
// whatever the partition, and the settings and files the set-up refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "plasma/tests/FluidCase.h"

namespace {

using fluidtest::Model;
using fluidtest::Species;

const auto kHalves = [](double x, double, double) { return x < 0.5 ? 0 : 1; };

// A directory of this test's own, the same on every rank.
std::string Directory(const std::string& name) {
  // Runs at several rank counts may share the temporary directory.
  const std::string dir = testing::TempDir() + "fluid_setup_" + name + "_np" + std::to_string(kWorldSize);
  if (kMyRank == 0) std::filesystem::create_directories(dir);
  return dir;
}

// Written by rank 0; every rank waits for it.
void Write(Model& r, const std::string& path, const std::string& text) {
  if (kMyRank == 0) std::ofstream(path) << text;
  r.Sum(0.0);
}

TEST(FluidSetUp, BodiesGiveTheStartValuesAndTheBoundsOnEveryRank) {
  Model r;
  r.Mesh(meshtest::CubeGrid(2), kHalves);
  r.AddSpecies({});
  r.fc.bodyInitial[0] = {{300.0, 2e-12, 1.0, 0.0, 0.0}, {600.0, 4e-12, 2.0, 0.0, 0.0}};
  r.fc.initialDirectory = Directory("none");
  r.Start();
  ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
  EXPECT_DOUBLE_EQ(r.f.temperatureFloor[0], 30.0);
  EXPECT_DOUBLE_EQ(r.f.temperatureCeiling[0], 6000.0);
  EXPECT_DOUBLE_EQ(r.f.densityFloor[0], 2e-13);
  EXPECT_DOUBLE_EQ(r.f.densityCeiling[0], 4e-11);
  for (std::size_t i = 0; i < r.c.Owned().size(); ++i) {
    const double T = r.Own(0, 0)[i];
    EXPECT_TRUE(T == 300.0 || T == 600.0) << T;
    EXPECT_EQ(r.Own(2, 0)[i], T / 300.0);  // the same body gave both
  }
}

TEST(FluidSetUp, InitialFilesOverrideTheBodiesInBothLayoutsAndFixedValuesOverrideTheFiles) {
  for (const bool elmer : {true, false}) {
    SCOPED_TRACE(elmer ? "result-frame columns" : "coordinate columns");
    Model r;
    r.Mesh(meshtest::CubeGrid(2));
    r.AddSpecies({});
    r.AddSpecies({});
    r.fc.elmerLayout = elmer;
    r.fc.initialDirectory = Directory(elmer ? "elmer" : "plain");
    std::ostringstream text;
    for (int g = 0; g < r.c.tm.nodeCount; ++g) {
      const double T = 100.0 + g, n = 1e-12 * (g + 1), vx = g, vy = -g, vz = 0.5 * g;
      if (elmer)
        text << T << " " << n << " 0 0 " << vx << " " << vy << " " << vz << (g % 2 ? " 9\n" : "\n");
      else
        text << "0.1 0.2 0.3 " << T << " " << n << " 7 7 " << vx << " " << vy << " " << vz << "\n";
    }
    Write(r, r.fc.initialDirectory + "/fluid1_initial.dat", text.str());
    r.Fix(0, 1, [](const std::array<double, 3>& x, double& v) { return x[0] < 1e-12 ? (v = 55.0, true) : false; });
    r.Start();
    ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
    for (std::size_t i = 0; i < r.c.Owned().size(); ++i) {
      const int g = r.c.Owned()[i];
      const bool fixed = r.c.X(g)[0] < 1e-12;
      EXPECT_EQ(r.Own(0, 1)[i], fixed ? 55.0 : 100.0 + g);
      EXPECT_DOUBLE_EQ(r.Own(1, 1)[i], 1e-12 * (g + 1));
      EXPECT_EQ(r.Own(3, 1)[i], -g);
      EXPECT_EQ(r.Own(4, 1)[i], 0.5 * g);
      EXPECT_EQ(r.Own(0, 0)[i], 300.0);  // species 0 has no file
    }
    // The bounds come from the bodies, not the file.
    EXPECT_DOUBLE_EQ(r.f.temperatureFloor[1], 30.0);
  }
}

TEST(FluidSetUp, ABadInitialFileStopsTheRunNamingFileAndLine) {
  struct Row {
    const char* name;
    bool elmer;
    std::function<std::string(int nodes)> text;
    const char* message;
  };
  auto lines = [](int count, const std::string& line) {
    std::string s;
    for (int k = 0; k < count; ++k) s += line;
    return s;
  };
  const std::string good7 = "300 1e-12 0 0 1 2 3\n";
  const Row rows[] = {
      {"a line short", true, [&](int n) { return lines(2, good7) + "300 1e-12 0 0 1 2\n" + lines(n - 3, good7); },
       "\"fluid0_initial.dat\" line 3: 6 numbers where 7 are needed"},
      {"a word that is not a number", false,
       [&](int n) { return lines(1, "0 0 0 300 1e-12 0 0 1 2 3\n") + "0 0 0 3OO 1e-12 0 0 1 2 3\n" + lines(n - 2, "0 0 0 300 1e-12 0 0 1 2 3\n"); },
       "\"fluid0_initial.dat\" line 2: \"3OO\" is not a number"},
      {"a line too few", true, [&](int n) { return lines(n - 1, good7); }, "26 lines for a mesh of 27 nodes"},
      {"a line too many", true, [&](int n) { return lines(n + 1, good7); }, "28 lines for a mesh of 27 nodes"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Model r;
    r.Mesh(meshtest::CubeGrid(2));
    r.AddSpecies({});
    r.fc.elmerLayout = row.elmer;
    r.fc.initialDirectory = Directory("bad");
    Write(r, r.fc.initialDirectory + "/fluid0_initial.dat", row.text(r.c.tm.nodeCount));
    r.Start();
    r.Sum(0.0);  // no rank writes the next row's file while another reads this one
    ASSERT_FALSE(r.f.status.ok());  // on every rank
    EXPECT_NE(r.f.status.message().find(row.message), std::string::npos) << r.f.status.message();
  }
}

TEST(FluidSetUp, SettingsThatWouldBreakAStepAreRefusedNamingTheCaseFile) {
  const double inf = std::numeric_limits<double>::infinity();
  const tarrow::FluidTable empty;
  struct Row {
    const char* name;
    std::function<void(tarrow::FluidCase&)> spoil;
    const char* message;
  };
  const Row rows[] = {
      {"no intervals", [](tarrow::FluidCase& c) { c.intervalSteps.clear(), c.intervalDt.clear(); },
       "the fluid model has no time intervals"},
      {"a zero step", [](tarrow::FluidCase& c) { c.intervalDt = {0.0}; }, "fluid interval 1 has 1 steps of 0 s"},
      {"a zero mass", [](tarrow::FluidCase& c) { c.mass[0] = 0.0; }, "\"Fluid_Particle_Mass\" is 0"},
      {"an infinite mass", [&](tarrow::FluidCase& c) { c.mass[0] = inf; }, "\"Fluid_Particle_Mass\" is inf"},
      {"an infinite charge", [&](tarrow::FluidCase& c) { c.charge[0] = -inf; }, "\"Fluid_Particle_Durava\" is -inf"},
      {"a heat source table without rows",
       [](tarrow::FluidCase& c) {
         c.sourceTables.push_back({});
         c.sourceTables.back().feeds[0] = true;
       },
       "a fluid source time table has no rows"},
      {"a boundary table without rows",
       [&](tarrow::FluidCase& c) {
         c.dirichlet[0][0].tableWeights = {1.0};
         c.dirichlet[0][0].tables = {&empty};
       },
       "a fluid \"BoundFile\" boundary has a time table without rows"},
      {"coupled cycles that could never jump", [](tarrow::FluidCase& c) { c.coupledCycles = true; },
       "\"Fluid Cycles = Coupled\" with \"Fluid_Max_Iterations\" 0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Model r;
    r.Mesh(fluidtest::OneTet());
    r.AddSpecies({});
    r.fc.caseFile = "durava.call";
    row.spoil(r.fc);
    r.Start();
    ASSERT_FALSE(r.f.status.ok());
    EXPECT_NE(r.f.status.message().find(row.message), std::string::npos) << r.f.status.message();
    EXPECT_EQ(r.f.status.message().rfind("\"durava.call\": ", 0), 0u) << r.f.status.message();
  }
}

// The pressure switch keeps a list over the global nodes; without the global
// arrays the set-up stops naming the line that asked for the gradient.
// Every source line of the case holds a table slot: a flag line such as the
// fluid charge source feeds no fluid equation and has no rows.
TEST(FluidSetUp, ASourceLineFeedingNoFluidEquationNeedsNoTableRows) {
  Model r;
  r.Mesh(fluidtest::OneTet());
  r.AddSpecies({});
  r.fc.sourceTables.push_back({});
  r.Start();
  EXPECT_TRUE(r.f.status.ok()) << r.f.status.message();
}

TEST(FluidSetUp, APressureGradientWithoutTheGlobalArraysIsRefusedNamingItsLine) {
  Model r;
  r.Mesh(fluidtest::OneTet());
  r.AddSpecies({});
  r.fc.pressureGrad = true;
  r.fc.keywordLines["PressureGrad = True"] = 12;
  r.f.fluidGlobal = false;
  r.Start();
  ASSERT_FALSE(r.f.status.ok());
  EXPECT_EQ(r.f.status.message().rfind("\"durava.call\" line 12: \"PressureGrad = True\" needs the global", 0), 0u)
      << r.f.status.message();
}

// A value beyond its bound on one node (temperature and density below their
// floors, a velocity above the shortest edge over the step): the clamp brings
// it back, and the shift of every free node (on every rank, whichever owns
// the node) gives the content back (for velocities the momentum, weighted by
// the density).
TEST(FluidSetUp, AClampKeepsTheGroupContentOnEveryPartition) {
  const double dt = 1e-3, h = 1.0 / 3.0;
  for (const int component : {0, 1, 2}) {
    Model r;
    r.Mesh(meshtest::CubeGrid(3));
    r.AddSpecies({kpMass, 0.0, 0.0, 0.0, {300.0, 1e-10, 0.0, 0.0, 0.0}});
    r.Start();
    r.f.timeStep = dt;
    const double base = component == 0 ? 300.0 : component == 1 ? 1e-10 : 0.1 * h / dt;
    const double odd = component < 2 ? -0.5 * base : 50.0 * base;
    auto content = [&] {
      double sum = 0.0;
      for (std::size_t i = 0; i < r.c.Owned().size(); ++i)
        sum += r.Own(component, 0)[i] * (component == 2 ? r.Own(1, 0)[i] : 1.0) * r.domain->nodeVolume[i];
      return r.Sum(sum);
    };
    for (std::size_t i = 0; i < r.c.Owned().size(); ++i) {
      const int g = r.c.Owned()[i];
      r.Own(component, 0)[i] = g == 13 ? odd : base * (1.0 + 0.01 * (g % 5));
    }
    const double before = content();
    r.f.StabilizeFluid(0, component);
    const double after = content();
    double low = std::numeric_limits<double>::infinity(), at13 = 0.0;
    for (std::size_t i = 0; i < r.c.Owned().size(); ++i) {
      low = std::min(low, r.Own(component, 0)[i]);
      if (r.c.Owned()[i] == 13) at13 = r.Own(component, 0)[i];
    }
    r.c.f.MinDoubleToZero(low);
    at13 = r.Sum(at13);
    EXPECT_NEAR(after, before, 1e-13 * std::abs(before)) << "component " << component;
    if (component < 2)
      EXPECT_GE(low, (component == 0 ? r.f.temperatureFloor[0] : r.f.densityFloor[0]) * (1 - 1e-15));
    else
      EXPECT_LT(at13, 1.5 * h / dt);  // held near the bound, not at 50 times the flow
  }
}

}  // namespace
