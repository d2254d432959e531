// Whole charging runs through the set-up and the step sequence that the
// controller drives (BalanceCurrent on every rank, then the normal fields and
// the report on the control rank), on the world and again on the control rank
// alone: the same numbers whatever the number of ranks, and the physics of a
// floating sphere.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <vector>

#include "core/tests/CoreTestSupport.h"
#include "surface/SurfaceGroup.h"
#include "surface/tests/QuietCase.h"
#include "surface/tests/SolverRig.h"

namespace {

using surfacetest::HydrogenCurrent;
using surfacetest::Mesh;
using tarrow::SurfacePotentials;

struct Outcome {
  std::vector<double> times, chassis;  // after each step
  std::vector<double> elements;        // element potentials at the end, by row
  double capacitance = 0.0, area = 0.0;
  double floatCheck = 0.0;             // sum of A_k J_k at the final potential (sunlit case)
};

// One run on the group `comm`; rank 0 returns the trajectory.
Outcome Charge(WMPI_Handle comm, const Mesh& mesh, const std::function<void(SurfacePotentials&)>& prepare = {}) {
  surfacetest::UseGroup(comm);
  Outcome out;
  if (comm == WMPI_COMM_NULL) return out;
  surfacetest::ResetStatics();
  tarrow::NumericalIntegrator q;
  SurfacePotentials s;
  s.quadrature = &q;
  EXPECT_EQ(s.SurfPotentialsFirst(mesh.Loader(), true).message(), "");
  EXPECT_FALSE(s.degenerateFound);
  const int N = s.DielectricCount();
  if (tarrow::IsControlRank()) out.capacitance = s.meanArea * s.capDiagonal.at(static_cast<std::size_t>(N));
  out.area = s.totalArea;
  for (int step = 0; step < static_cast<int>(s.stepTable.size()); ++step) {
    s.BalanceCurrent(step);
    if (!tarrow::IsControlRank()) continue;
    s.GlobalUpdate2();
    s.PrintResults();
    out.times.push_back(q.surfaceTime);
    out.chassis.push_back(s.chassisPotential);
  }
  out.elements = s.allPotentials;
  if (prepare && tarrow::IsControlRank()) prepare(s);
  return out;
}

// The same case on every rank of the world and on the control rank alone.
void ExpectSameOnOneRank(const Outcome& world, const Outcome& alone) {
  if (kMyRank != 0) return;
  ASSERT_EQ(world.chassis.size(), alone.chassis.size());
  for (std::size_t k = 0; k < world.chassis.size(); ++k)
    EXPECT_NEAR(world.chassis[k], alone.chassis[k], 1e-9 * std::fabs(alone.chassis[k]) + 1e-15) << k;
  ASSERT_EQ(world.elements.size(), alone.elements.size());
  for (std::size_t k = 0; k < world.elements.size(); ++k)
    EXPECT_NEAR(world.elements[k], alone.elements[k], 1e-9 * std::fabs(alone.elements[k]) + 1e-15) << k;
}

class ChargingRun : public surfacetest::QuietCase {
 protected:
  void SetUp() override {
    dir.Write("environments.dat", surfacetest::Hydrogen(1e6, 1.0));
    dir.Write("timeSteps.dat", surfacetest::TimeSteps(1e-6, 5e-4, 120, 0.05));
  }
};

// The largest departure of a run from C dV/dt = A J(V), integrated by the
// classical Runge-Kutta rule on steps far below the run's.
double Departure(const Outcome& run) {
  double V = 0.0, t = 0.0, worst = 0.0;
  const auto f = [&](double v) { return run.area * HydrogenCurrent(v, 1e6, 1.0) / run.capacitance; };
  for (std::size_t k = 0; k < run.times.size(); ++k) {
    const double h = (run.times[k] - t) / 50;
    for (int j = 0; j < 50; ++j) {
      const double k1 = f(V), k2 = f(V + 0.5 * h * k1), k3 = f(V + 0.5 * h * k2), k4 = f(V + h * k3);
      V += h / 6.0 * (k1 + 2 * k2 + 2 * k3 + k4);
    }
    t = run.times[k];
    worst = std::max(worst, std::fabs(run.chassis[k] - V));
  }
  return worst;
}

TEST_F(ChargingRun, ConductingSphereFloatsAlongItsCapacitance) {
  PROPERTY metal = surfacetest::Quiet("metal", true);
  const Mesh sphere = surfacetest::Icosphere(2, 1.0, &metal);
  const Outcome world = Charge(WMPI_COMM_WORLD, sphere);
  const Outcome alone = Charge(surfacetest::ControlAlone(), sphere);
  ExpectSameOnOneRank(world, alone);
  // The same run on steps of half the size.
  dir.Write("timeSteps.dat", surfacetest::TimeSteps(0.5e-6, 2.5e-4, 240, 0.05));
  const Outcome finer = Charge(surfacetest::ControlAlone(), sphere);
  if (kMyRank != 0) return;
  ASSERT_FALSE(world.chassis.empty());
  EXPECT_NEAR(world.chassis.back(), -2.50385, 1e-4);
  EXPECT_NEAR(finer.chassis.back(), -2.50385, 1e-4);
  // What departs from the transient is the first-order step's own error:
  // it halves with the steps.
  const double coarse = Departure(world), fine = Departure(finer);
  EXPECT_LT(coarse, 0.1 * 2.50385);
  EXPECT_NEAR(coarse / fine, 2.0, 0.3) << coarse << " V on the steps, " << fine << " V on half of them";
}

TEST_F(ChargingRun, CoatedSphereFloatsWithoutDifferentialCharging) {
  // A thin leaky layer over the chassis: the elements float as the bare
  // sphere does and the layer ends uncharged.
  PROPERTY coat = surfacetest::Quiet("coat", false);
  coat.bulkConductivity = 5e-9;
  const Mesh sphere = surfacetest::Icosphere(2, 1.0, &coat);
  // The direct solve: the approximate steps keep only the diagonal and the
  // chassis couplings, which the layer's common mode needs whole.
  dir.Write("duravaLimit.dat", "TRUE FALSE\n1\nON\nMATRIX\n");
  dir.Write("timeSteps.dat", surfacetest::TimeSteps(1e-6, 2e-3, 150, 0.15));
  const Outcome world = Charge(WMPI_COMM_WORLD, sphere);
  const Outcome alone = Charge(surfacetest::ControlAlone(), sphere);
  ExpectSameOnOneRank(world, alone);
  if (kMyRank != 0) return;
  ASSERT_FALSE(world.chassis.empty());
  EXPECT_NEAR(world.chassis.back(), -2.50385, 1e-3);
  for (std::size_t k = 0; k < world.elements.size(); ++k)
    EXPECT_NEAR(world.elements[k], world.chassis.back(), 1e-3) << "element row " << k;
}

TEST_F(ChargingRun, SunlitSphereOfUnequalAreasFloatsWhereItsChargeBalances) {
  // Photoelectrons from the sunlit half, their triangles smaller than those
  // in the shade: the chassis balances charge, A_k J_k summed, not densities.
  PROPERTY metal = surfacetest::Quiet("metal", true);
  metal.photoemission = 2e-5;
  const Mesh sphere = surfacetest::Icosphere(2, 1.0, &metal, 0.6);
  dir.Write("duravaLimit.dat", "FALSE FALSE\n");
  dir.Write("timeSteps.dat",
            surfacetest::TimeSteps(1e-8, 5e-6, 400, 1.5e-3, "Intensity = 1\nSun Vector: 0 0 -1\n"));
  double balance = 0.0, densities = 0.0, spread = 0.0;
  const auto roots = [&](SurfacePotentials& s) {
    // Sum of A_k J_k(V), and of J_k(V), over the elements; roots by bisection.
    PROPERTY& m = *s.conductorMaterials.at(0);
    const auto root = [&](bool weighted) {
      const auto F = [&](double V) {
        double sum = 0.0;
        for (LPROPERTY& r : s.conductorRecords) sum += (weighted ? r.area : 1.0) * s.EnvTerm(V, m, r);
        return sum;
      };
      double lo = 0.0, hi = 50.0;
      for (int k = 0; k < 80; ++k) ((F(0.5 * (lo + hi)) > 0.0) ? lo : hi) = 0.5 * (lo + hi);
      return 0.5 * (lo + hi);
    };
    balance = root(true);
    densities = root(false);
    double smallest = 1e9, largest = 0.0;
    for (const LPROPERTY& r : s.conductorRecords) {
      smallest = std::min(smallest, r.area);
      largest = std::max(largest, r.area);
    }
    spread = largest / smallest;
  };
  const Outcome world = Charge(WMPI_COMM_WORLD, sphere, roots);
  const Outcome alone = Charge(surfacetest::ControlAlone(), sphere);
  ExpectSameOnOneRank(world, alone);
  if (kMyRank != 0) return;
  ASSERT_FALSE(world.chassis.empty());
  EXPECT_GT(spread, 2.0) << "the mesh's areas should differ";
  EXPECT_GT(std::fabs(balance - densities), 0.1) << "summed densities would float elsewhere";
  EXPECT_NEAR(world.chassis.back(), balance, 1e-4) << "unweighted densities balance at " << densities << " V";
}

}  // namespace
