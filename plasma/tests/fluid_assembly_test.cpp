// The fluid matrices on a one- and a two-tetrahedron mesh over 1-4 ranks,
// against sums over the elements formed here from the node coordinates: the
// lumped mass, diffusion, central advection, the velocity blocks with the
// coupling and the compressible cross terms, the fixed rows and the diagonal
// scaling with its sign; then the stops of a diagonal the scaling cannot take.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "plasma/tests/FluidCase.h"

namespace {

using fluidtest::Model;
using fluidtest::Species;

struct Tet {
  double V;
  std::array<std::array<double, 3>, 4> grad;  // of each basis function
};

// Volume and basis gradients of a tetrahedron from its corners.
Tet Geometry(const meshtest::TetMesh& g, const std::vector<int>& e) {
  const auto& p0 = g.coords[static_cast<std::size_t>(e[0])];
  double J[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) J[r][c] = g.coords[static_cast<std::size_t>(e[r + 1])][c] - p0[c];
  const double det = J[0][0] * (J[1][1] * J[2][2] - J[1][2] * J[2][1]) -
                     J[0][1] * (J[1][0] * J[2][2] - J[1][2] * J[2][0]) +
                     J[0][2] * (J[1][0] * J[2][1] - J[1][1] * J[2][0]);
  // Rows of inv(J)^T are the gradients of the basis functions 1..3.
  double inv[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
      inv[r][c] = (J[r1][c1] * J[r2][c2] - J[r1][c2] * J[r2][c1]) / det;
    }
  Tet t{std::abs(det) / 6.0, {}};
  for (int k = 1; k < 4; ++k)
    for (int d = 0; d < 3; ++d) t.grad[static_cast<std::size_t>(k)][static_cast<std::size_t>(d)] = inv[d][k - 1];
  for (int d = 0; d < 3; ++d)
    t.grad[0][static_cast<std::size_t>(d)] = -(t.grad[1][static_cast<std::size_t>(d)] + t.grad[2][static_cast<std::size_t>(d)] +
                                               t.grad[3][static_cast<std::size_t>(d)]);
  return t;
}

int Local(const std::vector<int>& e, int node) {
  for (int k = 0; k < 4; ++k)
    if (e[static_cast<std::size_t>(k)] == node) return k;
  return -1;
}

// Nodes i and t share an element (or are the same node).
bool Shares(const meshtest::TetMesh& g, int i, int t) {
  bool shares = i == t;
  for (const auto& e : g.elements) shares = shares || (Local(e, i) >= 0 && Local(e, t) >= 0);
  return shares;
}

double Dot(const std::array<double, 3>& a, const std::array<double, 3>& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

constexpr double kDt = 0.25, kD = 0.7, kMu = 0.3;
const std::array<double, 3> kFlow{0.2, -0.1, 0.4};

struct Fixture {
  const char* name;
  meshtest::TetMesh (*grid)();
};
const Fixture kFixtures[] = {{"one tetrahedron", fluidtest::OneTet}, {"two tetrahedra", fluidtest::TwoTets}};

// The temperature row of node i at column t: lumped mass, diffusion and
// central advection with the (uniform) row-node velocity.
double ThermalEntry(const meshtest::TetMesh& g, int i, int t) {
  double a = 0.0;
  for (const auto& e : g.elements) {
    const int li = Local(e, i), lt = Local(e, t);
    if (li < 0 || lt < 0) continue;
    const Tet T = Geometry(g, e);
    if (i == t) a += T.V / 4;
    a += kD * kDt * T.V * Dot(T.grad[static_cast<std::size_t>(li)], T.grad[static_cast<std::size_t>(lt)]);
    a += kDt * Dot(kFlow, T.grad[static_cast<std::size_t>(lt)]) * T.V / 4;
  }
  return a;
}

TEST(FluidAssembly, TemperatureRowsAreLumpedMassDiffusionAndCentralAdvection) {
  for (const Fixture& fx : kFixtures) {
    SCOPED_TRACE(fx.name);
    Model r;
    const meshtest::TetMesh g = fx.grid();
    r.Start(g, {kpMass, 0.0, kMu, kD, {300.0, 1e-12, kFlow[0], kFlow[1], kFlow[2]}},
            [](Model& m) { m.fc.nonlinearIterations = 0; });
    ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
    r.f.timeStep = kDt;
    r.f.VectorSolve(0);
    ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
    const tarrow::FluidConfig& th = r.f.thermalConfigs[0];
    const std::vector<int>& owned = r.c.Owned();
    for (std::size_t i = 0; i < owned.size(); ++i) {
      for (int t = 0; t < g.nodeCount; ++t) {
        if (!Shares(g, owned[i], t)) continue;
        const double want = ThermalEntry(g, owned[i], t);
        EXPECT_NEAR(r.At(th, i, t), want, 1e-14) << "row " << owned[i] << " column " << t;
      }
      // Every scaled diagonal is +1; the scales take the diagonal's sign.
      const double d = r.At(th, i, owned[i]);
      EXPECT_NEAR(th.diagonalRoots[0][i], std::sqrt(d), 1e-15);
      EXPECT_NEAR(th.rowScales[0][i] * d * th.columnScales[0][static_cast<std::size_t>(owned[i])], 1.0, 1e-14);
    }
    // Every column of the rank's rows, owned or ghost, holds its owner's
    // scale 1/sqrt(d) in the record and in the matrix.
    for (int t = 0; t < g.nodeCount; ++t) {
      if (std::none_of(owned.begin(), owned.end(), [&](int o) { return Shares(g, o, t); })) continue;
      const double want = 1.0 / std::sqrt(ThermalEntry(g, t, t));
      EXPECT_NEAR(th.columnScales[0][static_cast<std::size_t>(t)], want, 1e-14 * want) << "column " << t;
      EXPECT_NEAR(th.matrix.colScale[static_cast<std::size_t>(t)], want, 1e-14 * want) << "column " << t;
    }
  }
}

// The velocity row block r of node i at column (t, block b).
double VelocityEntry(const meshtest::TetMesh& g, int i, int r, int t, int b, bool compressible) {
  double a = 0.0;
  for (const auto& e : g.elements) {
    const int li = Local(e, i), lt = Local(e, t);
    if (li < 0 || lt < 0) continue;
    const Tet T = Geometry(g, e);
    const auto& gi = T.grad[static_cast<std::size_t>(li)];
    const auto& gt = T.grad[static_cast<std::size_t>(lt)];
    if (r == b) {
      if (i == t) a += T.V / 4;
      a += kDt * kMu * T.V * Dot(gi, gt) * (compressible ? 4.0 / 3.0 : 1.0);
    } else if (compressible) {
      a += kDt * kMu * T.V * gi[static_cast<std::size_t>(r)] * gt[static_cast<std::size_t>(b)];
    }
    // The coupling: dt times the integral of N_i d v_r / d x_b, v_x = x.
    if (i == t && r == 0 && b == 0) a += kDt * T.V / 4;
  }
  return a;
}

// The velocity layout's rows with their nodes in reverse order, each node's
// three columns still side by side: its slots no longer follow the node
// layout's, so the velocity record takes slots of its own.
void ReverseVelocityRows(FemMatrix& f, std::size_t layout) {
  const SlotColumnRows& slots = f.slotColumns[layout];
  ColumnSlotRows columns;
  SlotColumnRows order;
  std::vector<int> row;
  for (std::size_t r = 0; r < slots.size(); ++r) {
    const SlotColumnRow s = slots[r];
    row.clear();
    for (std::size_t k = s.size(); k >= 3; k -= 3) row.insert(row.end(), s.begin() + (k - 3), s.begin() + k);
    columns.AddRow(row);
    order.AddRow(row);
  }
  f.columnSlots[layout] = columns;
  f.slotColumns[layout] = order;
}

TEST(FluidAssembly, VelocityBlocksCarryViscosityCouplingAndCompressibleCrossTerms) {
  for (const bool reversed : {false, true})
  for (const bool compressible : {false, true})
    for (const Fixture& fx : kFixtures) {
      SCOPED_TRACE(std::string(fx.name) + (compressible ? ", compressible" : "") +
                   (reversed ? ", velocity rows in reverse node order" : ""));
      Model r;
      const meshtest::TetMesh g = fx.grid();
      r.Mesh(g);
      if (reversed) ReverseVelocityRows(r.c.f, 2);
      r.AddSpecies({kpMass, 0.0, kMu, kD, {300.0, 1e-12, 0.0, 0.0, 0.0}});
      r.fc.compressible = compressible;
      r.fc.nonlinearIterations = 1;
      r.Start();
      ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
      // v_x = x at the start of the pass, ghosts included.
      for (std::size_t i = 0; i < r.c.Owned().size(); ++i) r.Own(2, 0)[i] = g.coords[static_cast<std::size_t>(r.c.Owned()[i])][0];
      r.c.f.SendRecv(r.f.solutions[2][0]);
      r.f.timeStep = kDt;
      r.f.VectorSolve(0);
      ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
      const tarrow::FluidConfig& ve = r.f.velocityConfigs[0];
      const std::vector<int>& owned = r.c.Owned();
      const std::size_t n = owned.size();
      for (std::size_t i = 0; i < n; ++i)
        for (int row = 0; row < 3; ++row)
          for (int t = 0; t < g.nodeCount; ++t) {
            if (!Shares(g, owned[i], t)) continue;
            for (int b = 0; b < 3; ++b)
              EXPECT_NEAR(r.At(ve, static_cast<std::size_t>(row) * n + i, t + b * g.nodeCount),
                          VelocityEntry(g, owned[i], row, t, b, compressible), 1e-14)
                  << "row " << owned[i] << " block " << row << ", column " << t << " block " << b;
          }
    }
}

// The velocity build clears its own rows: a build over rows that hold
// anything, the pattern's stored zeros included, gives the bits of a build
// over cleared rows, with and without the coupling and the cross terms.
TEST(FluidAssembly, AVelocityBuildOverOldValuesGivesTheBitsOfAFreshOne) {
  for (const bool coupling : {false, true})
    for (const bool compressible : {false, true})
      for (const Fixture& fx : kFixtures) {
        SCOPED_TRACE(std::string(fx.name) + (compressible ? ", compressible" : "") + (coupling ? ", coupling" : ""));
        Model r;
        const meshtest::TetMesh g = fx.grid();
        r.Mesh(g);
        r.AddSpecies({kpMass, 0.0, kMu, kD, {300.0, 1e-12, 0.0, 0.0, 0.0}});
        r.fc.compressible = compressible;
        r.fc.nonlinearIterations = 1;
        r.Start();
        ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
        for (std::size_t i = 0; i < r.c.Owned().size(); ++i)
          for (int c = 0; c < 3; ++c)
            r.Own(2 + c, 0)[i] = g.coords[static_cast<std::size_t>(r.c.Owned()[i])][static_cast<std::size_t>(2 - c)];
        for (int c = 0; c < 3; ++c) r.c.f.SendRecv(r.f.solutions[static_cast<std::size_t>(2 + c)][0]);
        r.f.timeStep = kDt;
        r.f.VectorSolve(0);  // sets the records up
        ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
        r.f.inVelocityLoop = coupling;
        tarrow::FluidConfig& ve = r.f.velocityConfigs[0];
        ASSERT_TRUE(ve.isVelocity);
        r.f.StartSolve(ve);
        r.f.BuildGeneralMatrix(ve);
        ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
        const std::vector<std::vector<double>> fresh = ve.matrix.rowValues;
        ASSERT_EQ(fresh.size(), 3 * r.c.Owned().size());
        for (auto& row : ve.matrix.rowValues) std::fill(row.begin(), row.end(), -7.5);
        r.f.StartSolve(ve);
        r.f.BuildGeneralMatrix(ve);
        ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
        ASSERT_EQ(ve.matrix.rowValues.size(), fresh.size());
        for (std::size_t j = 0; j < fresh.size(); ++j) {
          ASSERT_EQ(ve.matrix.rowValues[j].size(), fresh[j].size()) << "row " << j;
          for (std::size_t k = 0; k < fresh[j].size(); ++k)
            EXPECT_EQ(std::bit_cast<std::uint64_t>(ve.matrix.rowValues[j][k]), std::bit_cast<std::uint64_t>(fresh[j][k]))
                << "row " << j << " slot " << k;
        }
      }
}

TEST(FluidAssembly, FixedRowsAreUnitRowsAndTakeTheirValue) {
  for (const Fixture& fx : kFixtures) {
    SCOPED_TRACE(fx.name);
    Model r;
    const meshtest::TetMesh g = fx.grid();
    r.Start(g, {kpMass, 0.0, kMu, kD, {300.0, 1e-12, 0.0, 0.0, 0.0}}, [](Model& m) {
      auto origin = [](double value) {
        return [value](const std::array<double, 3>& x, double& v) {
          return x[0] + x[1] + x[2] < 1e-12 ? (v = value, true) : false;
        };
      };
      m.Fix(0, 0, origin(450.0));
      m.Fix(3, 0, origin(7.0));
      m.fc.nonlinearIterations = 1;
    });
    r.f.timeStep = kDt;
    r.f.VectorSolve(0);
    ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
    const tarrow::FluidConfig& th = r.f.thermalConfigs[0];
    const tarrow::FluidConfig& ve = r.f.velocityConfigs[0];
    const std::size_t n = r.c.Owned().size();
    for (std::size_t i = 0; i < n; ++i) {
      if (r.c.Owned()[i] != 0) continue;
      for (int t = 0; t < 4; ++t) {  // node 0's neighbours in both fixtures
        EXPECT_EQ(r.At(th, i, t), t == 0 ? 1.0 : 0.0);
        for (int b = 0; b < 3; ++b) EXPECT_EQ(r.At(ve, n + i, t + b * g.nodeCount), t == 0 && b == 1 ? 1.0 : 0.0);
      }
      EXPECT_EQ(th.diagonalRoots[0][i], 1.0);
      EXPECT_EQ(th.rowScales[0][i], 1.0);
      EXPECT_EQ(r.Own(0, 0)[i], 450.0);
      EXPECT_EQ(r.Own(3, 0)[i], 7.0);
      // The x block of the same node is free: its row is not a unit row.
      EXPECT_NE(r.At(ve, i, 1), 0.0);
    }
  }
}

// A compressible density equation whose divergence gamma is set by hand:
// gamma dt = -3 at one node makes its diagonal negative.
TEST(FluidAssembly, ANegativeDiagonalIsScaledToPlusOneAndTheSolveStillMeetsAxEqualsB) {
  for (const Fixture& fx : kFixtures) {
    SCOPED_TRACE(fx.name);
    Model r;
    const meshtest::TetMesh g = fx.grid();
    r.Start(g, {kpMass, 0.0, 0.0, kD, {300.0, 1e-12, 0.0, 0.0, 0.0}}, [](Model& m) {
      m.fc.compressible = true;
      m.fc.nonlinearIterations = 0;
    });
    const std::vector<int>& owned = r.c.Owned();
    for (std::size_t i = 0; i < owned.size(); ++i) {
      r.f.velocityGradient[0].slots[static_cast<std::size_t>(kMyRank)][i] = owned[i] == 1 ? -3.0 / kDt : 0.0;
      r.Own(1, 0)[i] = 1e-12 * (1.0 + owned[i]);
    }
    r.c.f.SendRecv(r.f.solutions[1][0]);
    r.f.densityFloor[0] = -1e300;  // no clamp: the check is the linear algebra
    const std::vector<double> old = r.Own(1, 0);
    r.f.timeStep = kDt;
    r.f.VectorSolve(0);
    ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
    const tarrow::FluidConfig& de = r.f.densityConfigs[0];
    // Residual of the unscaled rows: sum_t A(i, t) x_t = B_i x_old_i.
    std::vector<double> x(static_cast<std::size_t>(g.nodeCount), 0.0);
    for (std::size_t i = 0; i < owned.size(); ++i) x[static_cast<std::size_t>(owned[i])] = r.Own(1, 0)[i];
    r.c.f.MinimalMerge(x);
    for (std::size_t i = 0; i < owned.size(); ++i) {
      const double d = r.At(de, i, owned[i]);
      if (owned[i] == 1) {
        EXPECT_LT(d, 0.0);
        EXPECT_LT(de.rowScales[0][i], 0.0);
      }
      EXPECT_NEAR(de.matrix.rowScale[i] * d * de.columnScales[0][static_cast<std::size_t>(owned[i])], 1.0, 1e-14);
      double Ax = 0.0, B = 0.0;
      for (int t = 0; t < g.nodeCount; ++t) {
        if (Shares(g, owned[i], t)) Ax += r.At(de, i, t) * x[static_cast<std::size_t>(t)];
      }
      for (const auto& e : g.elements)
        if (Local(e, owned[i]) >= 0) B += Geometry(g, e).V / 4;
      EXPECT_NEAR(Ax, B * old[i], 1e-9 * B * old[i]) << "node " << owned[i];
    }
  }
}

TEST(FluidAssembly, AZeroDiagonalStopsTheRunNamingSpeciesEquationNodeAndTime) {
  Model r;
  r.Start(fluidtest::TwoTets(), {kpMass, 0.0, 0.0, 0.0, {300.0, 1e-12, 0.0, 0.0, 0.0}},
          [](Model& m) { m.fc.compressible = true; });
  const std::vector<int>& owned = r.c.Owned();
  for (std::size_t i = 0; i < owned.size(); ++i)
    r.f.velocityGradient[0].slots[static_cast<std::size_t>(kMyRank)][i] = owned[i] == 4 ? -1.0 : 0.0;
  r.f.timeStep = 1.0;
  r.f.fluidTime = 2.0;
  r.f.VectorSolve(0);
  ASSERT_FALSE(r.f.status.ok());
  r.f.IterateFluid();  // a stopped model ends its schedule at once
  EXPECT_TRUE(r.f.finished);
  EXPECT_EQ(r.f.fluidTime, 2.0);
  const std::string& m = r.f.status.message();
  EXPECT_NE(m.find("fluid component 1, density equation"), std::string::npos) << m;
  EXPECT_NE(m.find("node 4 is zero"), std::string::npos) << m;
  EXPECT_NE(m.find("fluid time 2 s"), std::string::npos) << m;
}

}  // namespace
