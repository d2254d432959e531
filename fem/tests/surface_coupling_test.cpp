// The surface hand-over: a uniform field along a triangle's normal seen as
// plus or minus its strength, normal fields kept per node, the step limits
// of surface potentials, the ground potential, and the all-negative flag
// taken from the control rank on every rank.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fem/SurfaceCoupling.h"
#include "fem/tests/FieldCase.h"

namespace {

using tarrow::GatheredFields;

struct Uniform {
  std::vector<double> ex, ey, ez, phi;
  Uniform(std::size_t n, std::array<double, 3> e) : ex(n, e[0]), ey(n, e[1]), ez(n, e[2]), phi(n, 0.0) {
    for (std::size_t k = 0; k < n; ++k) phi[k] = 10.0 * static_cast<double>(k);
  }
  GatheredFields G() const { return {ex, ey, ez}; }
};

TEST(SurfaceCoupling, AUniformFieldAlongTheNormalGivesItsStrengthWithSign) {
  const std::vector<double> p0{0.2, -1.0, 3.0}, p1{1.5, 0.3, 2.0}, p2{-0.4, 0.9, 4.1};
  const auto n = tarrow::TriangleNormal(p0, p1, p2);
  const double strength = 2.5e4;
  for (const double sign : {1.0, -1.0}) {
    const Uniform f(4, {sign * strength * n[0], sign * strength * n[1], sign * strength * n[2]});
    double mean = -1.0;
    EXPECT_NEAR(tarrow::SurfaceNormalField(f.G(), f.phi, {0, 1, 3}, n, mean), sign * strength, 1e-9);
    EXPECT_DOUBLE_EQ(mean, (0.0 + 10.0 + 30.0) / 3.0);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(tarrow::NormalField(f.G(), k, n), sign * strength, 1e-9);
  }
  const Uniform f(1, {1, 2, 3});
  double untouched = 7.0;
  EXPECT_EQ(tarrow::SurfaceNormalField(f.G(), f.phi, {}, n, untouched), 0.0);
  EXPECT_EQ(untouched, 7.0);
}

TEST(SurfaceCoupling, SurfacePotentialStepsAreLimited) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Row {
    double before, after, dt, limited;
  } rows[] = {
      {0, 100, 1e-3, 5},             // up by at most 5 V
      {-20, 0, 1e-3, 0},             // up by |O| below -10 V: D = 20 reaches it
      {0, -100, 1e-3, -50},          // down by at most 50 V from 0 V up
      {-100, -3000, 1e-3, -2100},    // down by at most 2000 V below
      {2, 4, 1e-3, 4},               // inside the limits
      {7, 20, 1e-3, 8},              // up by 1 V from 5 V up
      {-100, -3000, 2.0, -3000},     // over a 2 s step down by up to 4000 V
      {-100, -9000, 2.0, -4100},
      {3, nan, 1e-3, 3},             // a change that is not finite keeps O
      {3, -inf, 1e-3, 3},
  };
  for (const Row& r : rows) EXPECT_EQ(tarrow::LimitSurfaceStep(r.before, r.after, r.dt), r.limited) << r.before << " " << r.after;
  // In place at the nodes of the non-conductor elements only.
  std::vector<double> now{100, 4, 7}, old{0, 2, 0};
  tarrow::CheckSurfStability(now, old, {{0, 1}}, 1e-3);
  EXPECT_EQ(now, (std::vector<double>{5, 4, 7}));
}

TEST(SurfaceCoupling, NormalFieldsAreKeptPerNodeAndGroundIsTheBodyMean) {
  // Two triangles sharing nodes 1 and 2; node 3 was remeshed onto node 4.
  const std::vector<std::vector<int>> boundary{{0, 1, 2, 7}, {1, 2, 3, 7}};
  const std::unordered_map<int, int> remesh{{3, 4}};
  const Uniform f(5, {0, 0, -2});
  std::map<int, double> values{{9, 1.0}};  // an entry of an earlier call stays
  const std::vector<tarrow::SurfaceElementRef> elements{{0, false, {0, 0, 1}}, {1, false, {0, 0, -1}}};
  EXPECT_EQ(tarrow::StoreSurfaceValues(f.G(), elements, boundary, remesh, values, 1), 0);
  EXPECT_EQ(values, (std::map<int, double>{{0, -2}, {1, 2}, {2, 2}, {4, 2}, {9, 1.0}}));
  const std::vector<tarrow::SurfaceElementRef> down{{0, false, {0, 0, 1}}, {1, true, {0, 0, 1}}};
  values.clear();
  EXPECT_EQ(tarrow::StoreSurfaceValues(f.G(), down, boundary, remesh, values, 1), 1);
  EXPECT_EQ(values.count(3), 1u);  // a conductor keeps its own node

  const std::vector<std::vector<int>> volumes{{0, 1, 2, 3, 1}, {1, 2, 3, 4, 0}, {2, 3, 4, 0, 1}};
  EXPECT_DOUBLE_EQ(tarrow::GroundPotential(f.phi, volumes, 1), 10.0 * (0 + 1 + 2 + 3 + 2 + 3 + 4 + 0) / 8.0);
  EXPECT_EQ(tarrow::GroundPotential(f.phi, volumes, 5), 0.0);
}

TEST(SurfaceCoupling, EveryRankTakesTheControlRanksAllNegativeFlag) {
  FemMatrix part;
  part.comm = WMPI_COMM_WORLD;
  WMPI_Comm_rank(WMPI_COMM_WORLD, &kMyRank);
  for (const int control : {0, 1}) {
    // The other ranks never cleared theirs.
    const int mine = kMyRank == kMPIControl ? control : 1;
    EXPECT_EQ(tarrow::AgreeAllFieldsNegative(mine, part), control);
  }
}

}  // namespace
