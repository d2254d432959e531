// The plume sources' emission angles: the angles describe the reversed
// velocity, and the sampling cone never reaches past a pole.
#include <cmath>

#include <gtest/gtest.h>

#include "core/Globals.h"
#include "transport/PlumeAngles.h"

namespace {

std::array<double, 3> Along(const PlumeDirection& d) {
  return {std::sin(d.theta) * std::cos(d.phi), std::sin(d.theta) * std::sin(d.phi), std::cos(d.theta)};
}

TEST(PlumeAngles, AnglesPointAgainstTheVelocityWithThetaInRange) {
  const std::array<double, 3> velocities[] = {{0, 0, -1},  {0, 0, 1},   {1, 0, -1}, {0, 1, -1},  {1, 0, 0},
                                              {0, -3, 0},  {2, 2, 0},   {-1, 2, 3}, {3, -1, -2}, {-2, -2, 5},
                                              {0, 0, 2e4}, {1e5, 0, 1}, {-1, -1, -1}};
  for (const auto& v : velocities) {
    const auto d = PlumeDirectionOf(v);
    ASSERT_TRUE(d.has_value());
    EXPECT_GE(d->theta, 0.0);
    EXPECT_LE(d->theta, std::numbers::pi);
    EXPECT_GE(d->phi, 0.0);
    EXPECT_LT(d->phi, 2 * std::numbers::pi);
    const double speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const auto u = Along(*d);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(u[static_cast<std::size_t>(k)], -v[static_cast<std::size_t>(k)] / speed, 1e-7)
        << v[0] << " " << v[1] << " " << v[2];
    EXPECT_DOUBLE_EQ(d->beta, speed / 3e8);
  }
  const auto a = PlumeDirectionOf({1, 0, -1});
  EXPECT_NEAR(a->theta, std::numbers::pi / 4, 1e-8);
  EXPECT_NEAR(a->phi, std::numbers::pi, 1e-8);
  EXPECT_FALSE(PlumeDirectionOf({0, 0, 0}).has_value());
  EXPECT_FALSE(PlumeDirectionOf({3e8, 0, 0}).has_value());
}

TEST(PlumeAngles, TheConeStopsAtThePoles) {
  const struct {
    double theta, phi;
    PlumeCone cone;
  } cases[] = {
      {0.0, 0.0, {0.0, std::numbers::pi / 10, 0.0, 2 * std::numbers::pi}},
      {0.2, 1.0, {0.0, 0.2 + std::numbers::pi / 10, 0.0, 2 * std::numbers::pi}},
      {std::numbers::pi - 0.1, 3.0, {std::numbers::pi - 0.1 - std::numbers::pi / 10, std::numbers::pi, 0.0, 2 * std::numbers::pi}},
      {1.0, 2.0, {1.0 - std::numbers::pi / 10, 1.0 + std::numbers::pi / 10, 2.0 - std::numbers::pi / 10, 2.0 + std::numbers::pi / 10}},
  };
  for (const auto& c : cases) {
    const PlumeCone got = PlumeConeOf({c.theta, c.phi, 0.0});
    EXPECT_DOUBLE_EQ(got.minTheta, c.cone.minTheta);
    EXPECT_DOUBLE_EQ(got.maxTheta, c.cone.maxTheta);
    EXPECT_DOUBLE_EQ(got.minPhi, c.cone.minPhi);
    EXPECT_DOUBLE_EQ(got.maxPhi, c.cone.maxPhi);
  }
}

}  // namespace
