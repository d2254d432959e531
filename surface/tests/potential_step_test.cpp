// The implicit step on a linear RC network (a conducting sphere whose
// current is a + b V): the exact exponential of the network against the
// steps, their observed orders, the retry of the early adaptive steps, and
// the field solver's mode that moves only the history.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/tests/CoreTestSupport.h"
#include "surface/SurfaceGroup.h"
#include "surface/tests/SolverRig.h"

namespace {

using coretest::CapturedLog;
using surfacetest::Mesh;
using tarrow::SurfacePotentials;

constexpr double kA = -2e-7, kB = 1e-8;  // J = kA - kB V: settles at -20 V

class PotentialStep : public ::testing::Test {
 protected:
  void SetUp() override {
    surfacetest::UseGroup(WMPI_COMM_WORLD);
    surfacetest::ResetStatics();
  }
  void TearDown() override { surfacetest::ResetStatics(); }

  // A fresh conducting sphere in the form asked for, its current linear.
  void Build(bool sparse, double a = kA, double b = kB, PROPERTY* material = nullptr) {
    s = SurfacePotentials();
    q = tarrow::NumericalIntegrator();
    mesh = surfacetest::Icosphere(1, 1.0, material ? material : &metal);
    s.run.sparseCoupling = sparse;
    surfacetest::BuildNetwork(s, mesh, q);
    s.environmentCurrent = [a, b](double V, PROPERTY&, LPROPERTY&) { return a - b * V; };
  }
  // The chassis potential after steps of dt up to `end`.
  double Run(double dt, double end) {
    const int n = static_cast<int>(std::lround(end / dt));
    s.stepTable.assign(static_cast<std::size_t>(n), dt);
    for (int step = 0; step < n; ++step) s.BalanceCurrent(step);
    return s.allPotentials.at(0);
  }
  // The network's own exponential: T dV/dt = M (a - b V), from 0.
  double Exact(double t) { return kA / kB * (1.0 - std::exp(-Rate() * t)); }
  // The network's rate, known to the control rank and sent to all.
  double Rate() {
    double rate = s.ElementCount() * kB / s.capDiagonal.at(0);
    s.ZeroDoubleToRank(rate);
    return rate;
  }
  // Observed order of the error at one time constant, steps of tau/8 and tau/16.
  double ObservedOrder(bool sparse) {
    Build(sparse);
    const double tau = 1.0 / Rate();
    const double coarse = Run(tau / 8, tau) - Exact(tau);
    Build(sparse);
    const double fine = Run(tau / 16, tau) - Exact(tau);
    return std::log2(coarse / fine);
  }

  CapturedLog log;
  PROPERTY metal = surfacetest::Quiet("metal", true);
  Mesh mesh;
  tarrow::NumericalIntegrator q;
  SurfacePotentials s;
};

TEST_F(PotentialStep, DirectStepsOfFirstOrderDenseAndSecondSparse) {
  SurfacePotentials::kAnalytic = false;
  SurfacePotentials::kHigherOrder = true;
  const double dense = ObservedOrder(false);
  // The control rank solves: there the dense step switches the orders off.
  const bool off = !SurfacePotentials::kHigherOrder;
  const double after = ObservedOrder(true);
  SurfacePotentials::kHigherOrder = true;
  // Orders 1, 2 and 3 from the third solve on; the third keeps order 2 with
  // a Jacobian that is not zero.
  const double sparse = ObservedOrder(true);
  EXPECT_NEAR(dense, 1.0, 0.15) << "dense matrices: order 1";
  EXPECT_NEAR(after, 1.0, 0.15) << "and it stays off for sparse steps after";
  EXPECT_NEAR(sparse, 2.0, 0.25);
  if (tarrow::IsControlRank()) {
    EXPECT_TRUE(off) << "switched off by the dense step";
  }
}

TEST_F(PotentialStep, FirstSparseStepIsBackwardEuler) {
  SurfacePotentials::kAnalytic = false;
  Build(true);
  const double T = s.capDiagonal.at(0), M = s.ElementCount(), dt = 0.3 / Rate();
  Run(dt, dt);
  EXPECT_NEAR(q.surfaceTime, dt, 1e-15);
  if (!tarrow::IsControlRank()) return;
  EXPECT_EQ(s.solveCount, 1);
  // T (V1 - 0) = dt M (a - b V1).
  EXPECT_NEAR(s.allPotentials[0], dt * M * kA / (T + dt * M * kB), 1e-12);
}

TEST_F(PotentialStep, EarlyAdaptiveStepsAreRetriedWithHalfTheStep) {
  // A current that moves the chassis by far more than 5 V in any step.
  SurfacePotentials::kTimeAdapt = true;
  SurfacePotentials::kNumS = 1;  // the first two solves are adaptive
  SurfacePotentials::kMinS = 1e-6;
  Build(true, 1.0, 0.0);
  s.stepTable.assign(4, 1e-3);
  int step = 0;
  s.BalanceCurrent(step);
  EXPECT_EQ(step, -1) << "the same table entry is offered again";
  EXPECT_NEAR(q.surfaceTime, 0.5e-3, 1e-15) << "the step taken";
  EXPECT_NEAR(s.allPotentials[0], 5.0, 1e-12) << "the retry clamps";
  step = 0;
  s.BalanceCurrent(step);  // solve 2, still adaptive
  EXPECT_EQ(step, -1);
  step = 0;
  s.BalanceCurrent(step);  // solve 3: clamps without a retry
  EXPECT_EQ(step, 0);
  EXPECT_NEAR(q.surfaceTime, 2e-3, 1e-15);
  EXPECT_NEAR(s.allPotentials[0], 7.0, 1e-12) << "+5, then +1 a step above 5 V";
}

TEST_F(PotentialStep, AnEarlyStepAtTwiceTheFirstStepIsClampedWithoutRetry) {
  // Dielectric elements: their changes are limited by the regulation alone,
  // which stopped unclamped at the chassis.
  SurfacePotentials::kTimeAdapt = true;
  SurfacePotentials::kNumS = 5;
  SurfacePotentials::kMinS = 0.5e-3;
  PROPERTY coat = surfacetest::Quiet("coat", false);
  Build(true, 1.0, 0.0, &coat);
  s.stepTable.assign(1, 1e-3);
  int step = 0;
  s.BalanceCurrent(step);
  EXPECT_EQ(step, 0);
  EXPECT_NEAR(q.surfaceTime, 1e-3, 1e-15);
  for (std::size_t r = 0; r < s.allPotentials.size(); ++r)
    EXPECT_NEAR(s.allPotentials[r], 5.0, 1e-9) << "row " << r << ": not the unclamped attempt";
}

TEST_F(PotentialStep, FieldSolverModeMovesOnlyTheHistory) {
  Build(false);
  s.femSolver = true;
  s.potentials = {3.0};
  s.potentialsOld = {2.0};
  s.potentialsOld2 = {1.0};
  s.stepTable.assign(1, 1.0);
  int step = 0;
  s.BalanceCurrent(step);
  if (!tarrow::IsControlRank()) return;
  EXPECT_EQ(s.potentials, (std::vector<double>{3.0}));
  EXPECT_EQ(s.potentialsOld, (std::vector<double>{3.0}));
  EXPECT_EQ(s.potentialsOld2, (std::vector<double>{2.0}));
  EXPECT_EQ(s.potentialsOld3, (std::vector<double>{1.0}));
  EXPECT_EQ(q.surfaceTime, 0.0);
  EXPECT_EQ(s.solveCount, 0);
}

}  // namespace
