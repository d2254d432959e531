// The controller's step sequence on the world and on the control rank alone:
// the controller time along the step table and past it, the results
// schedule, a catch-up run finished after the time loop, and the mean
// potential of each element group handed to the field solver.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <numeric>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/tests/CoreTestSupport.h"
#include "surface/SurfControl.h"
#include "surface/SurfaceGroup.h"
#include "surface/SurfaceResultRows.h"
#include "surface/tests/QuietCase.h"
#include "surface/tests/SolverRig.h"

namespace {

using coretest::CapturedLog;
using tarrow::SurfControl;

struct Trace {
  std::vector<double> times;          // controller time after each call
  std::vector<int> counters;          // step counter after each call
  std::vector<int> writtenAt;         // step counter when the writer ran
  std::vector<double> group1, group3;  // boundary potentials after each call
  std::vector<double> chassis;        // chassis potential after each call
  std::vector<double> elements;       // element potentials at the end, by row
  double table = 0.0, first = 0.0;    // sum of the step table, controller time at set-up
  double table0 = 0.0;                // first entry of the step table
  int length = 0;                     // of the step table
  std::map<int, std::vector<int>> loaded;  // the groups' elements
  double start1 = 0.0, start3 = 0.0;       // boundary potentials before any step
};

// A conducting sphere whose upper elements form group 1 and whose lower
// elements group 3 (no group 2), charged through the controller on `comm`:
// `catchUp(L)` calls of SurfNextRun for a step table of length L, then the
// finishing run.
// With `rows`, the control rank keeps the result rows of every step.
Trace Charge(WMPI_Handle comm, const std::function<int(int)>& catchUp, bool fieldSolver = true,
             std::vector<std::vector<tarrow::SurfaceResultRow>>* rows = nullptr) {
  surfacetest::UseGroup(comm);
  Trace out;
  if (comm == WMPI_COMM_NULL) return out;
  surfacetest::ResetStatics();
  static PROPERTY metal = surfacetest::Quiet("metal", true);
  const surfacetest::Mesh sphere = surfacetest::Icosphere(1, 1.0, &metal);
  tarrow::MeshInitialize loader = sphere.Loader();
  for (std::size_t e = 0; e < sphere.elements.size(); ++e) {
    double z = 0.0;
    for (const int n : sphere.elements[e]) z += sphere.nodes[static_cast<std::size_t>(n - 1)][2];
    loader.groups[z > 0.0 ? 1 : 3].push_back(static_cast<int>(e));
  }
  tarrow::NumericalIntegrator q;
  SurfControl c;
  c.wholeSurface.quadrature = &q;
  c.SurfFirst();
  EXPECT_EQ(c.wholeSurface.SurfPotentialsFirst(loader, true).message(), "");
  EXPECT_EQ(c.SurfSteppingSetUp(), "");
  c.settings.writeInterval = rows ? 1 : 3;
  c.settings.fieldSolverOn = fieldSolver;
  c.SurfMemorySet();
  c.writeResults = [&](tarrow::SurfacePotentials& s, int step) {
    out.writtenAt.push_back(step);
    if (rows && tarrow::IsControlRank()) rows->push_back(tarrow::SurfaceResultRows(s));
  };
  out.length = static_cast<int>(c.wholeSurface.stepTable.size());
  out.first = c.SurfTime();
  out.table0 = c.wholeSurface.stepTable.front();
  out.table = std::accumulate(c.wholeSurface.stepTable.begin(), c.wholeSurface.stepTable.end(), 0.0);
  out.loaded = loader.groups;
  const auto record = [&] {
    out.times.push_back(c.SurfTime());
    out.counters.push_back(c.stepCounter);
    int key = 0;
    out.group1.push_back(c.SurfPotential(&key));
    key = 2;
    out.group3.push_back(c.SurfPotential(&key));
    out.chassis.push_back(c.wholeSurface.chassisPotential);
  };
  int key = 0;
  out.start1 = c.SurfPotential(&key);
  key = 2;
  out.start3 = c.SurfPotential(&key);
  for (int k = 0; k < catchUp(out.length); ++k) {
    c.SurfNextRun();
    record();
  }
  c.StartSurfRun();
  c.FinishSurf();
  record();
  EXPECT_TRUE(c.runFinished);
  c.SurfFinalCall();
  out.elements = c.wholeSurface.allPotentials;
  return out;
}

class SurfStepping : public surfacetest::QuietCase {
 protected:
  void SetUp() override {
    dir.Write("environments.dat", surfacetest::Hydrogen(1e6, 1.0));
    dir.Write("timeSteps.dat", surfacetest::TimeSteps(1e-4, 5e-4, 8, 0.003));
  }
};

TEST_F(SurfStepping, TimeFollowsTheTableThenEndsTheCatchUpLoop) {
  // Every rank of the group holds the control rank's time and counter.
  const Trace t = Charge(WMPI_COMM_WORLD, [](int L) { return L + 1; });
  const int L = t.length;
  ASSERT_GT(L, 3);
  ASSERT_EQ(t.times.size(), static_cast<std::size_t>(L + 2));
  // The time is the time the solver reached: 0 before any step, the sum of
  // the steps taken after each.
  EXPECT_EQ(t.first, 0.0);
  EXPECT_NEAR(t.times[0], t.table0, 1e-15);
  EXPECT_NEAR(t.times[static_cast<std::size_t>(L - 1)], t.first + t.table, 1e-12 * t.table);
  EXPECT_EQ(t.counters[static_cast<std::size_t>(L - 1)], L);
  EXPECT_EQ(t.times[static_cast<std::size_t>(L)], 1e20);
  EXPECT_EQ(t.counters[static_cast<std::size_t>(L)], L + 1);
  // Nothing is left for the finishing run.
  EXPECT_EQ(t.counters.back(), L + 1);
  EXPECT_EQ(t.chassis.back(), t.chassis[static_cast<std::size_t>(L)]);
  // Every third step is written, the call past the table included when due.
  std::vector<int> due;
  for (int n = 0; n <= L; n += 3) due.push_back(n);
  EXPECT_EQ(t.writtenAt, due);
}

TEST_F(SurfStepping, CatchUpThenFinishIsTheWholeRunOnAnyRankCount) {
  const Trace whole = Charge(WMPI_COMM_WORLD, [](int) { return 0; });
  const Trace split = Charge(WMPI_COMM_WORLD, [](int) { return 2; });
  const Trace alone = Charge(surfacetest::ControlAlone(), [](int) { return 2; });
  // Every rank of the group holds the chassis potential the control rank reached.
  double reached = split.chassis.back();
  WMPI_Bcast(&reached, 1, WMPI_DOUBLE, 0, WMPI_COMM_WORLD);
  EXPECT_EQ(split.chassis.back(), reached);
  if (kMyRank != 0) return;
  // The finishing run writes on the same steps as a run that never caught up.
  std::vector<int> due;
  for (int n = 0; n < whole.length; n += 3) due.push_back(n);
  EXPECT_EQ(whole.writtenAt, due);
  EXPECT_EQ(split.writtenAt, due);
  for (const auto* r : {&split, &alone}) {
    EXPECT_NEAR(r->chassis.back(), whole.chassis.back(), 1e-9 * std::fabs(whole.chassis.back()));
    ASSERT_EQ(r->elements.size(), whole.elements.size());
    for (std::size_t k = 0; k < whole.elements.size(); ++k)
      EXPECT_NEAR(r->elements[k], whole.elements[k], 1e-9 * std::fabs(whole.elements[k]) + 1e-15) << k;
  }
  // The sphere charges negative in a 1 eV hydrogen plasma.
  EXPECT_LT(whole.chassis.back(), -0.5);
}

TEST_F(SurfStepping, GroupsTakeTheMeanOfTheirElementsOnlyWithTheFieldSolver) {
  const auto three = [](int) { return 3; };
  const Trace on = Charge(WMPI_COMM_WORLD, three);
  const Trace off = Charge(WMPI_COMM_WORLD, three, false);
  // Each group of the conductor is at the chassis potential of its step, the
  // control rank's value on every rank of the group.
  std::vector<double> chassis = on.chassis;
  WMPI_Bcast(chassis.data(), static_cast<int>(chassis.size()), WMPI_DOUBLE, 0, WMPI_COMM_WORLD);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(on.group1[k], chassis[k], 1e-12 * std::fabs(chassis[k])) << k;
    EXPECT_NEAR(on.group3[k], chassis[k], 1e-12 * std::fabs(chassis[k])) << k;
    EXPECT_EQ(off.group1[k], 0.0);
    EXPECT_EQ(off.group3[k], 0.0);
  }
  EXPECT_LT(on.group1[2], 0.0);
}

// The field solver's first step comes before any surface step: it takes
// each group's mean starting potential, on every rank of the group.
TEST_F(SurfStepping, GroupsStartAtTheMeanOfTheirStartingPotentials) {
  std::ostringstream lines;
  for (int k = 0; k < 80; ++k) lines << "metal " << -(k + 1) << " 0 0 0 0 0 0 0 -1 1\n";
  dir.Write("surf_initial.dat", lines.str());
  const auto none = [](int) { return 0; };
  const Trace on = Charge(WMPI_COMM_WORLD, none);
  const Trace off = Charge(WMPI_COMM_WORLD, none, false);
  const auto mean = [&](int g) {
    double sum = 0.0;
    for (const int e : on.loaded.at(g)) sum -= e + 1;
    return sum / static_cast<double>(on.loaded.at(g).size());
  };
  EXPECT_NEAR(on.start1, mean(1), 1e-12 * std::fabs(mean(1)));
  EXPECT_NEAR(on.start3, mean(3), 1e-12 * std::fabs(mean(3)));
  EXPECT_EQ(off.start1, 0.0);
  EXPECT_EQ(off.start3, 0.0);
}

TEST_F(SurfStepping, ResultRowsCarryEachElementAtItsStep) {
  std::vector<std::vector<tarrow::SurfaceResultRow>> rows;
  const Trace t = Charge(WMPI_COMM_WORLD, [](int) { return 0; }, true, &rows);
  if (kMyRank != 0) return;
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(t.length));
  double before = 0.0;  // the potential the step starts from
  for (std::size_t k = 0; k < rows.size(); ++k) {
    ASSERT_EQ(rows[k].size(), 80u);
    const double J = surfacetest::HydrogenCurrent(before, 1e6, 1.0);
    for (const tarrow::SurfaceResultRow& r : rows[k]) {
      EXPECT_EQ(r.material, "metal");
      EXPECT_EQ(r.chassis, 1);
      EXPECT_EQ(r.potential, r.chassisPotential);
      EXPECT_NEAR(r.env, J, 1e-9 * std::fabs(J)) << "step " << k;
    }
    before = rows[k].front().potential;
  }
  EXPECT_EQ(before, t.chassis.back());
}

TEST(SurfMemorySet, BoundaryPotentialsAreZeroUntilSized) {
  CapturedLog log;
  SurfControl c;
  c.SurfFirst();
  c.groupCount = 2;
  c.groupIndex = {{0, 0}, {2, 1}};
  int key = 2;
  EXPECT_EQ(c.SurfPotential(&key), 0.0);
  c.SurfMemorySet();
  EXPECT_EQ(c.boundaryPotentials.size(), 2u);
  c.SurfMemorySet();  // again: the same size
  EXPECT_EQ(c.boundaryPotentials.size(), 2u);
  key = 2;
  EXPECT_EQ(c.SurfPotential(&key), 0.0) << "sized, not yet stepped";
}

// A boundary that no group carries takes neither another group's potential
// nor 0 V: the run stops, naming the boundary (1-based, as the case numbers it).
TEST(SurfMemorySet, UnknownBoundaryStopsNamingIt) {
  SurfControl c;
  c.SurfFirst();
  c.groupCount = 2;
  c.groupIndex = {{0, 0}, {2, 1}};
  c.SurfMemorySet();
  c.boundaryPotentials = {4.0, 7.0};
  for (int key : {1, 3, -1}) {
    try {
      c.SurfPotential(&key);
      ADD_FAILURE() << "boundary index " << key << " has no group";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("Boundary " + std::to_string(key + 1) + " is a \"SurfDurava\" boundary"),
                std::string::npos)
          << e.what();
    }
  }
  int key = 2;
  EXPECT_EQ(c.SurfPotential(&key), 7.0);
}

}  // namespace
