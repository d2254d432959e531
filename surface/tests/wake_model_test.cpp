// Wake behind a plate across the drift: a slow species is shut out, a fast
// one loses the velocity cells whose backward rays meet the plate; and the
// ray tests of the model answer as the plain segment/triangle test does.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/Globals.h"
#include "surface/NumericalIntegrator.h"
#include "surface/tests/SurfaceFixtures.h"
#include "surface/tests/SurfaceMesh.h"

namespace {

using tarrow::RayTriangles;
using tarrow::SurfacePotentials;

TEST(WakeModel, AzimuthTable) {
  struct Case {
    double x, y, azimuth;
  } cases[] = {
      {1, 0, 2 * std::numbers::pi}, {0, 1, 0.5 * std::numbers::pi}, {0, -1, 0.5 * (3 * std::numbers::pi)}, {0, 0, 0.0}, {-1, 0, std::numbers::pi},
      {1, 1, std::atan(1.0)}, {1, -1, std::atan(-1.0) + 2 * std::numbers::pi}, {-1, -1, std::atan(1.0) + std::numbers::pi},
  };
  for (const Case& c : cases) EXPECT_EQ(SurfacePotentials::Azimuthal(c.x, c.y), c.azimuth) << c.x << " " << c.y;
}

class PlateWake : public ::testing::Test {
 protected:
  PlateWake() {
    mesh.Square(-50, 50, -50, 50, 0.0);
    mesh.Bind(s);
    s.quadrature = &q;
    s.EstablishBounds();
    s.wakeOn = true;
    s.wakeFactors = {1, 1, 0};
    s.globalVelocity = {0.0, 0.0, 7.5e3};  // the plasma flows along +z
  }
  surfacetest::SurfaceMesh mesh;
  SurfacePotentials s;
  tarrow::NumericalIntegrator q;
};

// The unclipped ratio of the grid for an unobstructed point, and the part of
// it whose polar cells point up (b = 0..3): what a plate just below leaves.
struct GridShares {
  double unobstructed = 0.0, upward = 0.0;
  GridShares() {
    double radial = 0.0, all = 0.0, up = 0.0;
    for (int k = 0; k < 20; ++k) {
      const double x = (k + 0.5) / 4.0;  // speed in thermal speeds
      radial += std::exp(-x * x) * x * x / 4.0;
    }
    for (int b = 0; b < 7; ++b) {
      const double w = std::sin((b + 0.5) * std::numbers::pi / 7) * (std::numbers::pi / 7) * (2 * std::numbers::pi);
      all += w;
      if (b <= 3) up += w;
    }
    unobstructed = radial * all / std::pow(std::numbers::pi, 1.5);
    upward = radial * up / std::pow(std::numbers::pi, 1.5);
  }
};

TEST_F(PlateWake, BehindThePlateAndBesideIt) {
  const GridShares g;
  EXPECT_NEAR(g.unobstructed, 1.0084, 1e-4);
  s.environments = {surfacetest::Species(1e6, 0.02, 2), surfacetest::Species(1e6, 10.0, 1),
                    surfacetest::Species(1e6, 10.0, 1)};
  const std::vector<double> behind = {0.0, 0.0, 0.01};
  // Cold protons (v_th 2 km/s against 7.5 km/s) all arrive from upstream.
  EXPECT_LT(s.WakeDensity(behind, 0), 0.01);
  // Hot electrons (v_th 1900 km/s): only the downward cells are blocked.
  EXPECT_NEAR(s.WakeDensity(behind, 1), g.upward, 1e-3);
  // Beside the plate, where no ray of the grid meets it, and for a species
  // without the wake: exactly 1.
  EXPECT_EQ(s.WakeDensity({1000.0, 0.0, 300.0}, 1), 1.0);
  EXPECT_EQ(s.WakeDensity(behind, 2), 1.0);
  s.wakeOn = false;
  EXPECT_EQ(s.WakeDensity(behind, 0), 1.0);
}

TEST_F(PlateWake, DegenerateSpeciesNeverGiveNaN) {
  SMAX cold = surfacetest::Species(1e6, 0.0, 1);
  s.environments = {cold, surfacetest::Species(1e6, 2.0, 1)};
  EXPECT_EQ(s.WakeDensity({0, 0, 0.01}, 0), 1.0);
  // A drift equal to one grid velocity: that cell's relative velocity has no
  // direction and counts in cell 0.
  const double kT2 = 2.0 * kKelvinPerEV * kBoltzmann * 2.0, v0 = 0.5 * std::sqrt(kT2 / keMass) * 5.0 / 20.0;
  const double phi = 0.5 * 2 * std::numbers::pi / 7, theta = 0.5 * std::numbers::pi / 7;
  s.globalVelocity = {v0 * (std::sin(theta) * std::cos(phi)), v0 * (std::sin(theta) * std::sin(phi)), v0 * std::cos(theta)};
  const double f = s.WakeDensity({0, 0, 0.01}, 1);
  EXPECT_TRUE(std::isfinite(f));
  EXPECT_GE(f, 0.0);
  EXPECT_LE(f, 1.0);
}

TEST_F(PlateWake, BoxRejection) {
  EXPECT_EQ(s.boxTriangles.size(), 12u);
  EXPECT_EQ(s.boxZMin, 0.0);
  EXPECT_EQ(s.boxXMax, 50.0);
  // From outside the box past it: clear, whatever lies beyond.
  EXPECT_EQ(s.WakeReduceG({0, 0, 10}, 1, 0, 0), 1.0);
  // Through the plate: blocked. From the plate's own plane no face of its
  // flat box is crossed: clear.
  EXPECT_EQ(s.WakeReduceG({0, 0, 10}, 0, 0, -1), 0.0);
  EXPECT_EQ(s.WakeReduceG({0, 0, 0}, 0, 0, 1), 1.0);
}

// Random triangles and segments, degenerate and grazing ones among them: the
// ray set's verdict equals TestApproach's for every pair, and its hierarchy
// changes no answer.
TEST(RayTriangles, SameVerdictsAsTheSegmentTriangleTest) {
  std::mt19937_64 rng(12345);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  constexpr int kTriangles = 250, kRays = 800;
  std::vector<std::array<RayTriangles::Point3, 3>> triangles;
  for (int k = 0; k < kTriangles; ++k) {
    const RayTriangles::Point3 c = {4 * u(rng), 4 * u(rng), 4 * u(rng)};
    std::array<RayTriangles::Point3, 3> t;
    for (auto& p : t) p = {c[0] + u(rng), c[1] + u(rng), c[2] + u(rng)};
    if (k % 17 == 0) t[2] = t[1];                       // no area
    if (k % 23 == 0) t[1][2] = t[2][2] = t[0][2] = 0.5;  // in a plane z = 0.5
    triangles.push_back(t);
  }
  RayTriangles set;
  set.Build(triangles);
  std::vector<RayTriangles> singles(triangles.size());
  std::vector<DenseMatrix> plain;
  for (std::size_t k = 0; k < triangles.size(); ++k) {
    singles[k].Build({triangles[k]});
    const auto& t = triangles[k];
    plain.push_back({{t[0][0], t[0][1], t[0][2]}, {t[1][0], t[1][1], t[1][2]}, {t[2][0], t[2][1], t[2][2]}});
  }
  int hits = 0;
  std::vector<double> X(3);
  for (int r = 0; r < kRays; ++r) {
    RayTriangles::Point3 O = {5 * u(rng), 5 * u(rng), 5 * u(rng)}, B = {5 * u(rng), 5 * u(rng), 5 * u(rng)};
    if (r % 10 == 0) O[2] = B[2] = 0.5;  // along the plane of some triangles
    if (r % 13 == 0) B = triangles[static_cast<std::size_t>(r % kTriangles)][0];  // ending at a vertex
    const std::vector<double> o = {O[0], O[1], O[2]}, b = {B[0], B[1], B[2]};
    bool any = false;
    for (std::size_t k = 0; k < triangles.size(); ++k) {
      const bool hit = TestApproach(o, b, plain[k], X);
      ASSERT_EQ(singles[k].AnyHitEveryTriangle(O, B), hit) << "ray " << r << " triangle " << k;
      any = any || (hit && k != 7);
    }
    hits += any;
    ASSERT_EQ(set.AnyHit(O, B, 7), any) << "ray " << r;
    ASSERT_EQ(set.AnyHitEveryTriangle(O, B, 7), any) << "ray " << r;
  }
  EXPECT_GT(hits, kRays / 10);
  EXPECT_LT(hits, kRays * 9 / 10);
}

}  // namespace
