// The derived nodal fields of a species against closed forms on a box mesh
// over 1-4 ranks: the pressure-gradient acceleration of uniform and linear
// profiles, the divergence of linear velocities, both projections; and the
// pressure switch of inlet and outlet faces as the flow through them turns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/Globals.h"
#include "plasma/tests/FluidCase.h"

namespace {

using fluidtest::Model;
using Point = std::array<double, 3>;
using Field = std::function<double(const Point&)>;

constexpr double kMass = 5.1e-26;

// A started model of one species with gradient arrays; T, n and v set at
// every node held on this rank from the given profiles. With `nullTop` the
// half z > 1/2 is a body without fluid.
void Profiles(Model& r, const Field& T, const Field& n, const std::array<Field, 3>& v, bool nullTop = false) {
  r.Mesh(meshtest::CubeGrid(4), [](double, double, double z) { return z > 0.5 ? 1 : 0; });
  if (nullTop) r.fc.bodyCarriesFluid = {true, false};
  r.AddSpecies({kMass, 0.0, 0.0, 0.0, {300.0, 1e-12, 0.0, 0.0, 0.0}});
  r.fc.pressureGrad = true;
  r.fc.compressible = true;
  r.c.f.polynomialOrder = 2;
  r.c.f.maxIter = 500;
  r.Start();
  ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
  r.c.f.tolerance = 1e-13;
  const Field* f[5] = {&T, &n, &v[0], &v[1], &v[2]};
  for (std::size_t c = 0; c < 5; ++c) {
    std::vector<double>& own = r.Own(static_cast<int>(c), 0);
    for (std::size_t i = 0; i < r.c.Owned().size(); ++i) own[i] = (*f[c])(r.c.X(r.c.Owned()[i]));
    r.c.f.SendRecv(r.f.solutions[c][0]);
  }
}

bool Interior(const Point& x) {
  return std::all_of(x.begin(), x.end(), [](double u) { return u > 1e-12 && u < 1 - 1e-12; });
}

// Largest |got - want| over the owned nodes `where` selects, over the group.
double Worst(Model& r, const parvector<double>& got, const Field& want, bool (*where)(const Point&)) {
  double worst = 0.0;
  const std::vector<double>& v = got.slots[static_cast<std::size_t>(kMyRank)];
  for (std::size_t i = 0; i < r.c.Owned().size(); ++i) {
    const Point& x = r.c.X(r.c.Owned()[i]);
    if (where(x)) worst = std::max(worst, std::abs(v[i] - want(x)));
  }
  r.c.f.MaxDoubleToZero(worst);
  return worst;
}

bool Anywhere(const Point&) { return true; }

void Pressure(Model& r, bool lumped) { lumped ? r.f.SolvePressureGrad<true>(0) : r.f.SolvePressureGrad<false>(0); }
void Divergence(Model& r, bool lumped) { lumped ? r.f.SolveVelocityGrad<true>(0) : r.f.SolveVelocityGrad<false>(0); }

const Field kZero = [](const Point&) { return 0.0; };

TEST(FluidGradients, UniformTemperatureAndDensityPushNothingAnywhere) {
  for (const bool lumped : {true, false}) {
    Model r;
    Profiles(r, [](const Point&) { return 1e4; }, [](const Point&) { return 1e-12; }, {kZero, kZero, kZero});
    Pressure(r, lumped);
    ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
    // The scale of one component of k_B T grad n / (m n) for a gradient of n/L.
    const double scale = kBoltzmann * 1e4 / kMass;
    for (std::size_t a = 0; a < 3; ++a)
      EXPECT_LT(Worst(r, r.f.pressureGradient[a][0], kZero, Anywhere), 1e-9 * scale) << "lumped " << lumped << " axis " << a;
  }
}

// Linear profiles: with n uniform and T linear the push is k_B grad T / m at
// every node in both forms; with T uniform and n = n0 (1 + x / 2) it is
// k_B T (n0 / 2) / (m n), exact at every node in the lumped form (the
// gradient is constant per element) and within the first-order error of
// dividing by the row node's density in the consistent one.
TEST(FluidGradients, LinearProfilesGiveKGradNTOverMN) {
  const double T0 = 1e4, n0 = 1e-12;
  struct Row {
    const char* name;
    Field T, n, want;
    bool lumped;
    double tolerance;
    bool (*where)(const Point&);
  };
  const Field linearT = [&](const Point& x) { return T0 * (1 + x[0]); };
  const Field linearN = [&](const Point& x) { return n0 * (1 + 0.5 * x[0]); };
  const Field uniformT = [&](const Point&) { return T0; };
  const Field uniformN = [&](const Point&) { return n0; };
  const Field gradT = [&](const Point&) { return kBoltzmann * T0 / kMass; };
  const Field gradN = [&](const Point& x) { return kBoltzmann * T0 * 0.5 / (kMass * (1 + 0.5 * x[0])); };
  const Row rows[] = {
      {"linear T, lumped", linearT, uniformN, gradT, true, 1e-12, Anywhere},
      {"linear T, consistent", linearT, uniformN, gradT, false, 1e-9, Anywhere},
      {"linear n, lumped", uniformT, linearN, gradN, true, 1e-12, Anywhere},
      {"linear n, consistent", uniformT, linearN, gradN, false, 5e-2, Interior},
  };
  for (const Row& row : rows) {
    Model r;
    Profiles(r, row.T, row.n, {kZero, kZero, kZero});
    Pressure(r, row.lumped);
    ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
    const double scale = row.want({0, 0, 0});
    EXPECT_LT(Worst(r, r.f.pressureGradient[0][0], row.want, row.where), row.tolerance * scale) << row.name;
    for (std::size_t a = 1; a < 3; ++a)
      EXPECT_LT(Worst(r, r.f.pressureGradient[a][0], kZero, row.where), 1e-9 * scale) << row.name;
  }
}

// Nodes of a body without fluid get no pressure push in either form, and a
// row node without the species none either; the divergence is not forced.
TEST(FluidGradients, NodesOfABodyWithoutFluidAndEmptyNodesGetNoPressureGradient) {
  for (const bool lumped : {true, false}) {
    Model r;
    Profiles(
        r, [](const Point&) { return 1e4; }, [](const Point& x) { return x[1] < 1e-12 ? 0.0 : 1e-12 * (1 + x[0]); },
        {[](const Point& x) { return x[0]; }, kZero, kZero}, true);
    Pressure(r, lumped);
    Divergence(r, lumped);
    ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
    const auto noFluid = [](const Point& x) { return x[2] > 0.5 - 1e-12; };
    const auto empty = [](const Point& x) { return x[1] < 1e-12; };
    const std::vector<double>& p = r.f.pressureGradient[0][0].slots[static_cast<std::size_t>(kMyRank)];
    const std::vector<double>& g = r.f.velocityGradient[0].slots[static_cast<std::size_t>(kMyRank)];
    for (std::size_t i = 0; i < r.c.Owned().size(); ++i) {
      const Point& x = r.c.X(r.c.Owned()[i]);
      if (noFluid(x) || (lumped && empty(x))) {
        EXPECT_EQ(p[i], 0.0) << x[0] << " " << x[1] << " " << x[2];
      }
      if (noFluid(x)) {
        EXPECT_NEAR(g[i], 1.0, 1e-9);
      }
    }
  }
}

TEST(FluidGradients, LinearVelocitiesGiveTheirDivergenceAndDivergenceFreeOnesZero) {
  struct Row {
    const char* name;
    std::array<Field, 3> v;
    double divergence;
  };
  const Row rows[] = {
      {"uniform", {[](const Point&) { return 3.0; }, [](const Point&) { return -2.0; }, kZero}, 0.0},
      {"rotation-free shear (y, z, x)",
       {[](const Point& x) { return x[1]; }, [](const Point& x) { return x[2]; }, [](const Point& x) { return x[0]; }},
       0.0},
      {"strain (x, -y, 0)", {[](const Point& x) { return x[0]; }, [](const Point& x) { return -x[1]; }, kZero}, 0.0},
      {"expansion (x, y, z) / 2",
       {[](const Point& x) { return x[0] / 2; }, [](const Point& x) { return x[1] / 2; },
        [](const Point& x) { return x[2] / 2; }},
       1.5},
  };
  for (const Row& row : rows)
    for (const bool lumped : {true, false}) {
      Model r;
      Profiles(r, [](const Point&) { return 300.0; }, [](const Point&) { return 1e-12; }, row.v);
      Divergence(r, lumped);
      ASSERT_TRUE(r.f.status.ok()) << row.name << ": " << r.f.status.message();
      const double d = row.divergence;
      EXPECT_LT(Worst(r, r.f.velocityGradient[0], [d](const Point&) { return d; }, Anywhere), 1e-9)
          << row.name << ", lumped " << lumped;
    }
}

// An inlet at x = 0 and an outlet at x = 1 (normals into the box); the
// outlet's faces meet the inlet's nowhere. The switch follows the flow on
// every call.
TEST(FluidGradients, ThePressureSwitchTurnsOffWherePressureBoundariesAreCrossedTheWrongWay) {
  Model r;
  Profiles(r, [](const Point&) { return 300.0; }, [](const Point&) { return 1e-12; }, {kZero, kZero, kZero});
  r.fc.pressureFlags = {{1, -1, 0}};
  for (const auto& e : r.c.m.volumeElements)
    for (int skip = 0; skip < 4; ++skip) {
      std::vector<int> face;
      for (int p = 0; p < 4; ++p)
        if (p != skip) face.push_back(e[static_cast<std::size_t>(p)]);
      for (int side = 0; side < 2; ++side)
        if (std::all_of(face.begin(), face.end(), [&](int v) { return r.c.X(v)[0] == side; }))
          r.domain->AddFace(side, {side == 0 ? 1.0 : -1.0, 0.0, 0.0}, face);
      // A face of boundary 2, which is neither inlet nor outlet.
      if (std::all_of(face.begin(), face.end(), [&](int v) { return r.c.X(v)[1] == 0.0; }))
        r.domain->AddFace(2, {0.0, 1.0, 0.0}, face);
    }
  struct Row {
    double vx;
    double inlet, outlet;  // the factor at the nodes of each face
  };
  // Flow along +x enters at the inlet and leaves at the outlet; along -x it
  // enters through the outlet; no flow switches nothing.
  const Row rows[] = {{2.0, 1.0, 1.0}, {-2.0, 0.0, 0.0}, {0.0, 1.0, 1.0}, {2.0, 1.0, 1.0}};
  for (const Row& row : rows) {
    for (double& v : r.Own(2, 0)) v = row.vx;
    r.c.f.SendRecv(r.f.solutions[2][0]);
    r.f.SolvePressureGrad<true>(0);
    ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
    const std::vector<double>& mask = r.f.pressureFactor[0];
    for (int g : r.c.Owned()) {
      const double x = r.c.X(g)[0];
      const double want = x == 0.0 ? row.inlet : x == 1.0 ? row.outlet : 1.0;
      ASSERT_EQ(mask[static_cast<std::size_t>(g)], want) << "v_x " << row.vx << ", node at x = " << x;
    }
  }
}

}  // namespace

namespace {

// The Boltzmann relation: an ion fluid at T = 10^4 K in a fixed E = 10 V/m
// along x, its density n0 exp(e E x / (k_B T)) (11.6 per metre), is in
// equilibrium: the pressure push cancels the field's, and a step leaves the
// interior at rest to 1 % of e E dt / m, the speed the field alone would give.
// The consistent projection carries the one-sided rows of the boundary some
// nodes inward: it is held to 2 % on the nodes two cells or more inside.
TEST(FluidGradients, ABoltzmannProfileInAFixedFieldStaysAtRest) {
  const double T = 1e4, E = 10.0, dt = 1e-9, L = 0.05;
  const double k = keDurava * E / (kBoltzmann * T);
  for (const bool lumped : {true, false}) {
    Model r;
    meshtest::TetMesh grid = meshtest::CubeGrid(6);
    for (auto& x : grid.coords)
      for (double& u : x) u *= L;
    r.Mesh(grid);
    r.AddSpecies({kpMass, 1.0, 0.0, 0.0, {T, 1e-12, 0.0, 0.0, 0.0}});
    r.fc.pressureGrad = true;
    r.fc.lumped = lumped;
    r.fc.intervalSteps = {1};
    r.fc.intervalDt = {dt};
    // BiCGStab(2) as a case would pick it: on this near-identity velocity
    // system it stagnates or diverges in unoptimised arithmetic, and the
    // step must still end.
    r.c.f.polynomialOrder = 2;
    r.c.f.maxIter = 500;
    r.Start();
    ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
    for (std::size_t i = 0; i < r.c.Owned().size(); ++i) r.Own(1, 0)[i] = 1e-12 * std::exp(k * r.c.X(r.c.Owned()[i])[0]);
    r.c.f.SendRecv(r.f.solutions[1][0]);
    r.f.electricField[0].resize(10.0);
    r.f.IterateFluid();
    ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
    const double alone = keDurava * E * dt / kpMass;
    double worst = 0.0;
    for (std::size_t i = 0; i < r.c.Owned().size(); ++i) {
      Point x = r.c.X(r.c.Owned()[i]);
      for (double& u : x) u /= L;
      const double inside = lumped ? 1e-12 : 0.3;
      if (!std::all_of(x.begin(), x.end(), [&](double u) { return u > inside && u < 1 - inside; })) continue;
      const double v = std::hypot(r.Own(2, 0)[i], r.Own(3, 0)[i], r.Own(4, 0)[i]);
      worst = std::max(worst, v);
    }
    r.c.f.MaxDoubleToZero(worst);
    EXPECT_LT(worst, (lumped ? 0.01 : 0.02) * alone) << "lumped " << lumped << ": " << worst / alone;
  }
}

}  // namespace
