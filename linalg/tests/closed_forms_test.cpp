// The closed forms of the triangle coupling terms: each antiderivative
// differentiated numerically gives its integrand, the line coefficients give
// the squared distance, and the far-field estimate of a right triangle.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>

#include "linalg/FemMatrix.h"

namespace {

using Points = std::vector<std::vector<double>>;

TEST(ClosedForms, AntiderivativesDifferentiateToTheirIntegrands) {
  using F = std::function<double(double, double, double, double)>;
  struct Case {
    const char* name;
    F antiderivative;
    int power;     // x^power in the numerator
    double order;  // R^order in the denominator
  };
  const Case cases[] = {{"XForm", FemMatrix::XForm, 1, 1.0},
                        {"XE1Form", FemMatrix::XE1Form, 1, 3.0},
                        {"XE2Form", FemMatrix::XE2Form, 2, 3.0}};
  // R^2 = 2 x^2 + 0.6 x + 1.3 has no real root, so every point lies in the domain.
  const double a = 2.0, b = 0.6, c = 1.3;
  for (const Case& k : cases)
    for (double x : {-1.7, -0.4, 0.0, 0.9, 2.5}) {
      SCOPED_TRACE(std::string(k.name) + " at " + std::to_string(x));
      const double h = 1e-5;
      const double slope = (k.antiderivative(a, b, c, x + h) - k.antiderivative(a, b, c, x - h)) / (2 * h);
      const double R = std::sqrt(a * x * x + b * x + c);
      const double integrand = std::pow(x, k.power) / std::pow(R, k.order);
      EXPECT_NEAR(slope, integrand, 1e-6 * std::max(1.0, std::fabs(integrand)));
    }
  EXPECT_EQ(FemMatrix::XForm(1, 0, 1, 0), 1.0);
  EXPECT_FALSE(std::isfinite(FemMatrix::XE1Form(1, 2, 1, 0.5))) << "b^2 = 4ac";
}

TEST(ClosedForms, LineCoefficientsGiveTheSquaredDistance) {
  const Points P = {{0.3, -1.0, 2.0}, {1.0, 0.5, -0.2}, {-0.7, 0.1, 0.4}};
  for (double x : {0.0, 0.35, 1.0})
    for (double y : {-0.5, 0.25, 2.0}) {
      double d2 = 0.0;
      for (int i = 0; i < 3; ++i) {
        const double d = P[0][i] + y * (P[1][i] + x * P[2][i]);
        d2 += d * d;
      }
      EXPECT_NEAR(FemMatrix::V0(P, x) + FemMatrix::V1(P, x) * y + FemMatrix::V2(P, x) * y * y, d2, 1e-12);
    }
  EXPECT_EQ(FemMatrix::V0(P, 0.0), FemMatrix::V0(P, 5.0));
  EXPECT_THROW(FemMatrix::V1({{1, 2, 3}}, 0.0), std::out_of_range);
}

TEST(ClosedForms, FarFieldOfARightTriangle) {
  const double third = 1.0 / 3.0;
  EXPECT_NEAR(FemMatrix::ApproxCij({{third, third, 1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), 0.5, 1e-15);
  EXPECT_TRUE(std::isinf(FemMatrix::ApproxCij({{third, third, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}})))
      << "the field point at the centroid";
  EXPECT_EQ(FemMatrix::ApproxCij({{5, 5, 5}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}}), 0.0) << "a degenerate triangle";
  EXPECT_THROW(FemMatrix::ApproxCij({{0, 0, 1}, {0, 0, 0}, {1, 0, 0}}), std::out_of_range);
}

}  // namespace
