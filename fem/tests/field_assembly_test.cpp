// The potential and recovery systems on hand-built meshes over 1-4 ranks,
// checked against analytic answers: a parallel-plate capacitor, a two-layer
// dielectric, and the algebra of the fixed rows and the diagonal scaling.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "fem/FieldRecovery.h"
#include "fem/tests/FieldCase.h"

namespace {

using namespace fieldtest;
using tarrow::MatrixConfig;

struct Solved {
  Case c;
  MatrixConfig rec;
  parvector<double> potential;
  std::vector<double> b;
  SolveOutcome outcome;
};

bool Plates(const std::array<double, 3>& x, double& v) {
  if (x[2] < 1e-12) return v = 0.0, true;
  if (x[2] > 1 - 1e-12) return v = 1.0, true;
  return false;
}

// Assembles, fixes, scales and solves with the plates at 0 V (z = 0) and
// 1 V (z = 1); `tamper` may change the unscaled system before the scaling.
void Solve(Solved& s, int n, const std::vector<double>& eps, const std::function<int(double, double, double)>& body,
           const std::function<void(MatrixConfig&, std::vector<double>&)>& tamper = {}) {
  s.c.Build(n, body);
  s.c.Fix(Plates);
  const Materials mat = MakeMaterials(s.c, eps, std::vector<double>(eps.size(), 0.0));
  s.rec.Select(tarrow::Formulation::kPotential);
  s.rec.boundaryNodes = &s.c.fixedNodes;
  s.rec.boundaryIndex = &s.c.fixedRows;
  const tarrow::FieldDomain fm = s.c.Mesh();
  tarrow::StartBuild(s.rec, fm);
  tarrow::AddPotentialTerms(s.rec, fm, {mat.sigmaE, mat.epsE, mat.sigmaN, mat.weight, 1.0});
  tarrow::FixRows(s.rec, fm);
  s.b.assign(s.c.Owned().size(), 0.0);
  tarrow::SetFixedValues(s.rec, s.b, s.c.fixedValues);
  if (tamper) tamper(s.rec, s.b);
  ASSERT_FALSE(tarrow::ScaleDiagonal(s.rec, fm));
  s.potential = s.c.NodeZeros();
  s.rec.solution = &s.potential;
  s.outcome = tarrow::SolveScaled(s.rec, s.c.f, s.b);
}

const auto kOneBody = [](double, double, double) { return 0; };
const auto kLayers = [](double, double, double z) { return z < 0.5 ? 0 : 1; };

TEST(FieldAssembly, CapacitorPotentialIsLinearAndItsFieldUniformAtEveryNode) {
  Solved s;
  Solve(s, 4, {2 * kEps0}, kOneBody);
  ASSERT_TRUE(s.outcome.converged()) << s.outcome.residual;
  const auto me = static_cast<std::size_t>(kMyRank);
  for (std::size_t p = 0; p < s.c.Owned().size(); ++p)
    EXPECT_NEAR(s.potential.slots[me][p], s.c.X(s.c.Owned()[p])[2], 1e-9);

  const tarrow::FieldDomain fm = s.c.Mesh();
  const std::vector<double> volume = tarrow::NodalVolumes(fm);
  std::vector<parvector<double>> lumped, consistent;
  tarrow::LumpedRecovery(fm, s.potential, volume, lumped);

  MatrixConfig recovery;
  recovery.Select(tarrow::Formulation::kRecovery);
  tarrow::StartBuild(recovery, fm);
  tarrow::AddMassTerms(recovery, fm);
  ASSERT_FALSE(tarrow::ScaleDiagonal(recovery, fm));
  std::ostringstream log;
  std::ostream* saved = kGCout;
  kGCout = &log;
  const SolveOutcome out = tarrow::ConsistentRecovery(recovery, s.c.f, fm, s.potential, volume, consistent);
  kGCout = saved;
  ASSERT_TRUE(out.converged()) << out.residual << "\n" << log.str();
  // Each solve after an empty line, in component order (the solver's own
  // progress lines follow each).
  const std::string text = log.str();
  std::size_t at = 0;
  for (const char* line : {"\nStarting Grad Solver 1\n", "\nStarting Grad Solver 2\n", "\nStarting Grad Solver 3\n"}) {
    const std::size_t next = text.find(line, at);
    ASSERT_NE(next, std::string::npos) << line << " after offset " << at << " in\n" << text;
    at = next + 1;
  }
  // E = -dV/d everywhere, the plates included.
  for (const auto* grad : {&lumped, &consistent})
    for (std::size_t p = 0; p < s.c.Owned().size(); ++p) {
      EXPECT_NEAR((*grad)[0].slots[me][p], 0.0, 1e-8);
      EXPECT_NEAR((*grad)[1].slots[me][p], 0.0, 1e-8);
      EXPECT_NEAR((*grad)[2].slots[me][p], -1.0, 1e-8) << "node " << s.c.Owned()[p];
    }
  double total = 0;
  for (double v : volume) total += v;
  s.c.f.MergeDoubleToZero(total);
  EXPECT_NEAR(total, 1.0, 1e-12);
}

TEST(FieldAssembly, TwoLayerDielectricKeepsTheNormalFluxContinuous) {
  const double e1 = 2 * kEps0, e2 = 6 * kEps0;
  const double mid = e2 / (e1 + e2);  // potential of the interface z = 0.5
  Solved s;
  Solve(s, 4, {e1, e2}, kLayers);
  ASSERT_TRUE(s.outcome.converged());
  const auto me = static_cast<std::size_t>(kMyRank);
  const auto exact = [&](double z) { return z < 0.5 ? 2 * mid * z : mid + 2 * (1 - mid) * (z - 0.5); };
  for (std::size_t p = 0; p < s.c.Owned().size(); ++p)
    EXPECT_NEAR(s.potential.slots[me][p], exact(s.c.X(s.c.Owned()[p])[2]), 1e-9);
  std::vector<parvector<double>> grad;
  const tarrow::FieldDomain fm = s.c.Mesh();
  tarrow::LumpedRecovery(fm, s.potential, tarrow::NodalVolumes(fm), grad);
  for (std::size_t p = 0; p < s.c.Owned().size(); ++p) {
    const double z = s.c.X(s.c.Owned()[p])[2];
    if (std::abs(z - 0.5) < 1e-9) continue;  // the interface nodes see both layers
    EXPECT_NEAR(grad[2].slots[me][p], z < 0.5 ? -2 * mid : -2 * (1 - mid), 1e-8);
  }
}

TEST(FieldAssembly, NegatedRowsWithTheirRightHandSideLeaveTheSolutionUnchanged) {
  Solved plain, negated;
  Solve(plain, 3, {kEps0, 3 * kEps0}, kLayers);
  // Every other owned row, fixed rows included, so both signs meet in the
  // scaled system.
  Solve(negated, 3, {kEps0, 3 * kEps0}, kLayers, [](MatrixConfig& rec, std::vector<double>& b) {
    for (std::size_t p = 0; p < b.size(); p += 2) {
      for (double& a : rec.matrix.rowValues[p]) a = -a;
      b[p] = -b[p];
    }
  });
  ASSERT_TRUE(plain.outcome.converged());
  ASSERT_TRUE(negated.outcome.converged()) << negated.outcome.residual;
  const auto me = static_cast<std::size_t>(kMyRank);
  for (std::size_t p = 0; p < plain.c.Owned().size(); ++p) {
    EXPECT_NEAR(negated.potential.slots[me][p], plain.potential.slots[me][p], 1e-9);
    if (p % 2 == 0) {
      EXPECT_LT(negated.rec.workA[0][p], 0.0);
    }
  }
}

// The surface-current term takes W dt dI/dphi off a row's diagonal; a steep
// enough slope turns it negative. The solve still meets A x = b for the
// tampered matrix: a manufactured x* comes back at every node.
TEST(FieldAssembly, ASlopeThatMakesADiagonalNegativeStillSolvesAxEqualsB) {
  Solved s;
  const auto exact = [&](int g) {
    const auto& x = s.c.X(g);
    return 1.0 + 2.0 * x[2] + 0.5 * x[0] * x[1] - x[1] * x[1];
  };
  int negative = 0;
  Solve(s, 4, {2 * kEps0}, kOneBody, [&](MatrixConfig& rec, std::vector<double>& b) {
    const std::set<int> fixed(s.c.fixedNodes.begin(), s.c.fixedNodes.end());
    const std::vector<int>& owned = s.c.Owned();
    for (std::size_t p = 0; p < owned.size(); ++p) {
      const ColumnSlotRow row = s.c.f.columnSlots[0][p];
      const auto& x = s.c.X(owned[p]);
      // Free rows in the upper half of the gap lose three diagonals' worth.
      if (!fixed.count(owned[p]) && x[2] > 0.5)
        for (const ColumnSlot& cs : row)
          if (cs.first == owned[p]) {
            double& d = rec.matrix.rowValues[p][static_cast<std::size_t>(cs.second)];
            d -= 3.0 * d;
            negative += d < 0;
          }
      b[p] = 0.0;
      for (const ColumnSlot& cs : row) b[p] += rec.matrix.rowValues[p][static_cast<std::size_t>(cs.second)] * exact(cs.first);
    }
  });
  int total = 0;
  WMPI_Allreduce(&negative, &total, 1, WMPI_INT, WMPI_SUM, WMPI_COMM_WORLD);
  EXPECT_GT(total, 0);
  ASSERT_TRUE(s.outcome.converged()) << s.outcome.residual;
  const auto me = static_cast<std::size_t>(kMyRank);
  for (std::size_t p = 0; p < s.c.Owned().size(); ++p)
    EXPECT_NEAR(s.potential.slots[me][p], exact(s.c.Owned()[p]), 1e-8) << "node " << s.c.Owned()[p] + 1;
}

TEST(FieldAssembly, FixedRowIsOneOnTheDiagonalAndItsColumnStaysInOtherRows) {
  Case c;
  c.Build(2, kOneBody);
  c.Fix(Plates);
  const Materials mat = MakeMaterials(c, {kEps0}, {0.0});
  MatrixConfig rec;
  rec.boundaryNodes = &c.fixedNodes;
  rec.boundaryIndex = &c.fixedRows;
  const tarrow::FieldDomain fm = c.Mesh();
  tarrow::StartBuild(rec, fm);
  tarrow::AddPotentialTerms(rec, fm, {mat.sigmaE, mat.epsE, mat.sigmaN, mat.weight, 1.0});
  const auto before = rec.matrix.rowValues;
  tarrow::FixRows(rec, fm);
  const std::set<int> fixed(c.fixedNodes.begin(), c.fixedNodes.end());
  for (std::size_t p = 0; p < c.Owned().size(); ++p) {
    const ColumnSlotRow row = c.f.columnSlots[0][p];
    for (const ColumnSlot& cs : row) {
      const double v = rec.matrix.rowValues[p][static_cast<std::size_t>(cs.second)];
      const double expected = fixed.count(c.Owned()[p]) ? (cs.first == c.Owned()[p] ? 1.0 : 0.0)
                                                        : before[p][static_cast<std::size_t>(cs.second)];
      EXPECT_EQ(v, expected);
    }
  }
}

TEST(FieldAssembly, ConductiveScalingCapsTheScaledConductivity) {
  Case c;
  c.Build(2, kOneBody);
  const tarrow::FieldDomain fm = c.Mesh();
  const auto values = [&](double sigma, bool scaled, double ratio) {
    const Materials mat = MakeMaterials(c, {kEps0}, {sigma});
    MatrixConfig rec;
    tarrow::StartBuild(rec, fm);
    tarrow::AddPotentialTerms(rec, fm, {mat.sigmaE, mat.epsE, mat.sigmaN, mat.weight, 1e-3, scaled, ratio});
    return rec.matrix.rowValues;
  };
  EXPECT_EQ(values(1e9, true, 2.0), values(1e7, false, 1.0));   // above the cap: exactly 1e7
  EXPECT_EQ(values(10.0, true, 4.0), values(40.0, false, 1.0));  // below it: the scaled value
  if (!c.Owned().empty()) {
    EXPECT_NE(values(10.0, true, 4.0), values(10.0, false, 4.0));
  }
}

TEST(FieldAssembly, ZeroDiagonalIsNamedOnEveryRank) {
  Case c;
  c.Build(2, kOneBody);
  const Materials mat = MakeMaterials(c, {kEps0}, {0.0});
  MatrixConfig rec;
  const tarrow::FieldDomain fm = c.Mesh();
  tarrow::StartBuild(rec, fm);
  tarrow::AddPotentialTerms(rec, fm, {mat.sigmaE, mat.epsE, mat.sigmaN, mat.weight, 1.0});
  // Node 13 (the centre) loses its diagonal, node 20 gets a NaN: the smaller
  // node is named, with its kind, whichever rank owns it.
  for (std::size_t p = 0; p < c.Owned().size(); ++p) {
    const int g = c.Owned()[p];
    const int slot = c.f.columnSlots[0][p].at(g);
    if (g == 13) rec.matrix.rowValues[p][static_cast<std::size_t>(slot)] = 0.0;
    if (g == 20) rec.matrix.rowValues[p][static_cast<std::size_t>(slot)] = std::nan("");
  }
  const tarrow::DiagonalFault fault = tarrow::ScaleDiagonal(rec, fm);
  EXPECT_EQ(fault.node, 13);
  EXPECT_TRUE(fault.finite);
  EXPECT_EQ(tarrow::BodyOfNode(c.m, 13), 0);
}

}  // namespace
