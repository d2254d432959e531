// The 3-vector functions the element geometry and the sheath model use, on
// cases whose answers follow from plane geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "linalg/FemMatrix.h"

namespace {

using V = std::vector<double>;

TEST(ThreeVector, CentroidScalesByTheDoubleNearestOneThird) {
  // A division by 3 would give 1.6666666666666667.
  EXPECT_EQ(MidT({{0, 0, 0}, {0, 0, 0}, {5, 5, 5}}), (V{1.6666666666666665, 1.6666666666666665, 1.6666666666666665}));
  EXPECT_EQ(MidT({{3, 0, 0}, {0, 3, 0}, {0, 0, 3}}), (V{1, 1, 1}));
  EXPECT_EQ(MidT({{1, 2}, {4, 5}, {1, 2}}).size(), 2u);
  FemMatrix m;
  EXPECT_EQ(m.MidT({{0, 0, 0}, {0, 0, 0}, {5, 5, 5}}), MidT({{0, 0, 0}, {0, 0, 0}, {5, 5, 5}}));
}

TEST(ThreeVector, EdgeCasesOfTheSmallFunctions) {
  EXPECT_EQ(Dot2({}), 0.0);
  EXPECT_EQ(VecDot({}, {1, 2}), 0.0);
  EXPECT_TRUE(std::signbit(AbV(-0.0)));  // the test is x < 0
  double t = 7.0;
  EXPECT_FALSE(Intersect({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {5, 5, 1}, t));  // parallel
  EXPECT_EQ(t, 7.0);
}

TEST(ThreeVector, RodriguesRotatesAboutAUnitAxis) {
  const double pi = std::numbers::pi;
  struct Case {
    V v, k;
    double theta;
    V expected;
  } cases[] = {
      {{1, 0, 0}, {0, 0, 1}, pi / 2, {0, 1, 0}},
      {{1, 0, 0}, {0, 0, 1}, 0.0, {1, 0, 0}},
      {{0, 1, 0}, {1, 0, 0}, pi, {0, -1, 0}},
      {{1, 1, 1}, {0, 0, 1}, -pi / 2, {1, -1, 1}},  // the axial part stays
  };
  for (const Case& c : cases) {
    const V r = Rodrigues(c.v, c.k, c.theta);
    ASSERT_EQ(r.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(r[i], c.expected[i], 1e-15);
  }
  EXPECT_EQ(Rodrigues({1, 2, 3}, {0, 0, 1}, 0.0), (V{1, 2, 3}));
  // A rotation about any unit axis keeps the length.
  const double s = 1.0 / std::sqrt(3.0);
  const V r = Rodrigues({0.3, -1.2, 2.5}, {s, s, s}, 0.7);
  EXPECT_NEAR(Dot2(r), Dot2({0.3, -1.2, 2.5}), 1e-14);
  FemMatrix m;
  EXPECT_EQ(m.Rodrigues({0.3, -1.2, 2.5}, {s, s, s}, 0.7), r);
}

TEST(ThreeVector, SegmentTriangleCrossing) {
  const DenseMatrix T{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const V untouched{9, 9, 9};
  struct Case {
    const char* what;
    V P, Q;
    bool hit;
    V X;
  } cases[] = {
      {"through the inside", {0.25, 0.25, 1}, {0.25, 0.25, -1}, true, {0.25, 0.25, 0}},
      {"through a corner", {0, 0, 1}, {0, 0, -1}, true, {0, 0, 0}},
      {"through an edge", {0.5, 0.5, 1}, {0.5, 0.5, -1}, true, {0.5, 0.5, 0}},
      {"ending on the triangle", {0.25, 0.25, 1}, {0.25, 0.25, 0}, false, untouched},
      {"starting on the triangle", {0.25, 0.25, 0}, {0.25, 0.25, -1}, false, untouched},
      {"stopping short", {0.25, 0.25, 2}, {0.25, 0.25, 1}, false, untouched},
      {"pointing away", {0.25, 0.25, 1}, {0.25, 0.25, 2}, false, untouched},
      {"passing outside", {2, 2, 1}, {2, 2, -1}, false, untouched},
      {"parallel to the plane", {0, 0, 1}, {1, 0, 1}, false, untouched},
      {"no length", {0.25, 0.25, 1}, {0.25, 0.25, 1}, false, untouched},
  };
  FemMatrix m;
  for (const Case& c : cases) {
    V X = untouched, Xm = untouched;
    EXPECT_EQ(TestApproach(c.P, c.Q, T, X), c.hit) << c.what;
    EXPECT_EQ(m.TestApproach(c.P, c.Q, T, Xm), c.hit) << c.what;
    ASSERT_EQ(X.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(X[i], c.X[i], 1e-15) << c.what;
    EXPECT_EQ(Xm, X) << c.what;
  }
}

}  // namespace
