// Surface current sources: the slope of a current linear in the potential is
// found exactly whichever bracket the potential takes, and the element
// current reaches the volume elements listed under its surface.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "fem/SurfaceCurrents.h"

namespace {

TEST(SurfaceCurrents, ALinearCurrentGivesItsSlopeAtEveryPotential) {
  const double a = -3.2e-6, b = 4.0e-5;
  const auto current = [&](double phi) { return a * phi + b; };
  for (const double w : {-250.0, -10.0, -5.0, -1.0, -0.5, -0.01, -0.001, 0.0, 0.3, 1.0, 20.0, 1e4})
    EXPECT_NEAR(tarrow::CurrentSlope(current, w), a, 1e-12 * std::fabs(a) * 1e3) << w;
  // The brackets themselves: the secant from 0 V at -5 V, +-1 % at 20 V.
  const auto s = tarrow::DerivativeBracket(-5.0);
  EXPECT_EQ(s.lo, 0.0);
  EXPECT_EQ(s.hi, -5.0);
  EXPECT_EQ(s.h, -5.0);
  const auto c = tarrow::DerivativeBracket(20.0);
  EXPECT_DOUBLE_EQ(c.lo, 19.8);
  EXPECT_DOUBLE_EQ(c.hi, 20.2);
}

TEST(SurfaceCurrents, TheElementCurrentReachesTheElementsUnderItsSurface) {
  const std::vector<double> volumes{1.0, 2.0, 4.0, 8.0};
  std::vector<double> source(4, 0.0), slope(4, 0.0);
  // Two entries: all of it into the second only.
  tarrow::DistributeSurfaceCurrent({0, 2}, 0.5, 6.0, -1.0, 1.0, volumes, source, slope);
  EXPECT_EQ(source, (std::vector<double>{0, 0, 6.0 * 0.5 / 4.0, 0}));
  EXPECT_EQ(slope, (std::vector<double>{0, 0, -0.5 / 4.0, 0}));
  // Three entries: shared by the last two; one entry takes it all.
  tarrow::DistributeSurfaceCurrent({0, 1, 3}, 1.0, 2.0, 1.0, 0.0, volumes, source, slope);
  EXPECT_DOUBLE_EQ(source[1], 2.0 / (2.0 * 2.0));
  EXPECT_DOUBLE_EQ(source[3], 2.0 / (8.0 * 2.0));
  EXPECT_EQ(slope[1], 0.0);  // a slope weight of 0 takes the slope out
  tarrow::DistributeSurfaceCurrent({0}, 1.0, 3.0, 0.0, 1.0, volumes, source, slope);
  EXPECT_EQ(source[0], 3.0);
  // No entry: nothing.
  std::vector<double> none(4, 0.0), noneSlope(4, 0.0);
  tarrow::DistributeSurfaceCurrent({}, 1.0, 3.0, 1.0, 1.0, volumes, none, noneSlope);
  EXPECT_EQ(none, std::vector<double>(4, 0.0));
}

// Warped elements against the closed forms of their isoparametric maps:
// a wedge whose top corner 4 is moved by b along y (x = r, y = s + b r t,
// z = t: Jacobian 1) and a unit cube whose top corner 6 is raised by a
// (z = t (1 + a r s)); a split into tetrahedra gives neither.
TEST(SurfaceCurrents, TheBasisVolumeIsThatOfTheIsoparametricMap) {
  const double a = 0.3, b = 0.4;
  const std::vector<std::array<double, 3>> wedge{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, b, 1}, {0, 1, 1}};
  EXPECT_NEAR(tarrow::BasisVolume(wedge, {0, 1, 2, 3, 4, 5, 7}), 0.5, 1e-15);
  const std::vector<std::array<double, 3>> cube{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                                 {0, 0, 1}, {1, 0, 1}, {1, 1, 1 + a}, {0, 1, 1}};
  EXPECT_NEAR(tarrow::BasisVolume(cube, {0, 1, 2, 3, 4, 5, 6, 7, 2}), 1 + a / 4, 1e-15);
  // Node order against the orientation: the same volume.
  EXPECT_NEAR(tarrow::BasisVolume(cube, {4, 5, 6, 7, 0, 1, 2, 3, 2}), 1 + a / 4, 1e-15);
  EXPECT_NEAR(tarrow::BasisVolume(wedge, {3, 1, 2, 0, 1}), 1.0 / 6.0, 1e-15);
  EXPECT_EQ(tarrow::BasisVolume(wedge, {0, 1, 2, 1}), 0.0);
}

}  // namespace
