// Triangle influence integrals against closed forms that do not share their
// quadrature: the exact integral of 1/r over a triangle from an inner point,
// the solid angle of a triangle, and the point-charge far field.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "linalg/FemMatrix.h"

namespace {

using P3 = FemMatrix::Point3;
using Arg = FemMatrix::TriangleArg;

P3 Sub(const P3& a, const P3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double Dot(const P3& a, const P3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
P3 Cross(const P3& a, const P3& b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
double Length(const P3& a) { return std::sqrt(Dot(a, a)); }
P3 Centroid(const P3& a, const P3& b, const P3& c) {
  return {(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3};
}
P3 UnitNormal(const P3& a, const P3& b, const P3& c) {
  const P3 n = Cross(Sub(b, a), Sub(c, a));
  const double l = Length(n);
  return {n[0] / l, n[1] / l, n[2] / l};
}

// Exact integral of 1/|G - Z| over the triangle for G inside it: per edge,
// d (asinh(x2 / d) - asinh(x1 / d)) with d the distance of G from the edge's
// line and x1, x2 the positions of its ends along it from the foot.
double ExactSelf(const P3& a, const P3& b, const P3& c) {
  const P3 g = Centroid(a, b, c);
  double sum = 0.0;
  for (const auto& [p, q] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}}) {
    const P3 e = Sub(q, p);
    const double len = Length(e);
    const P3 u = {e[0] / len, e[1] / len, e[2] / len};
    const double x1 = Dot(Sub(p, g), u), x2 = Dot(Sub(q, g), u);
    const P3 foot = Sub(Sub(p, g), {x1 * u[0], x1 * u[1], x1 * u[2]});
    const double d = Length(foot);
    sum += d * (std::asinh(x2 / d) - std::asinh(x1 / d));
  }
  return sum;
}

// Signed solid angle of the triangle seen from P, positive on the side its
// right-hand normal points to.
double SolidAngle(const P3& p, const P3& v1, const P3& v2, const P3& v3) {
  const P3 a = Sub(v1, p), b = Sub(v2, p), c = Sub(v3, p);
  const double la = Length(a), lb = Length(b), lc = Length(c);
  const double den = la * lb * lc + Dot(a, b) * lc + Dot(a, c) * lb + Dot(b, c) * la;
  return -2.0 * std::atan2(Dot(a, Cross(b, c)), den);
}

double Self(const P3& a, const P3& b, const P3& c) { return FemMatrix::ElemCii({P3{}, a, b, c, UnitNormal(a, b, c)}); }

TEST(InfluenceIntegrals, SelfCoefficientAgainstTheExactIntegral) {
  struct Case {
    P3 a, b, c;
    double quoted;  // what the rule gives, to the digits quoted for it
    double error;   // its distance from the exact value, at most
  } cases[] = {
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 2.4071, 2e-4},
      {{0, 0, 0}, {1, 0, 0}, {0.3, 2, 0}, 3.3100, 2e-3},
      {{0, 0, 0}, {10, 5, 0}, {8, 1, 0}, 12.107, 1.5e-2},  // one vertex inside the box
      {{0, 0, 0}, {8, 1, 0}, {10, 5, 0}, 12.095, 1e-3},
  };
  for (const Case& c : cases) {
    const double value = Self(c.a, c.b, c.c), exact = ExactSelf(c.a, c.b, c.c);
    EXPECT_NEAR(value, c.quoted, 6e-4 * c.quoted) << c.quoted;
    EXPECT_NEAR(value, exact, c.error) << c.quoted;
  }
  EXPECT_NEAR(ExactSelf({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), 2.4072, 1e-4);
  EXPECT_NEAR(ExactSelf({0, 0, 0}, {8, 1, 0}, {10, 5, 0}), 12.095, 1e-3);
}

TEST(InfluenceIntegrals, SelfCoefficientIgnoresPositionAndCyclicOrder) {
  const P3 a = {0, 0, 0}, b = {1, 0, 0}, c = {0.3, 2, 0};
  const double base = Self(a, b, c);
  EXPECT_NEAR(Self(b, c, a), base, 1e-12);
  EXPECT_NEAR(Self(c, a, b), base, 1e-12);
  const P3 s = {3.7, -1.2, 0.5};
  EXPECT_NEAR(Self(Sub(a, s), Sub(b, s), Sub(c, s)), base, 1e-12);
  // Flat in z with a normal that is not exactly z: no rotation is made.
  EXPECT_EQ(FemMatrix::ElemCii({P3{}, a, b, c, P3{0.1, 0, 0.99498743710662}}), base);
  // A tilted copy is laid flat first; its box then differs, so it meets the
  // exact value within the rule's error rather than the flat value exactly.
  const P3 ta = {0, 0, 0}, tb = {0.8, 0, 0.6}, tc = {0, 1, 0};
  EXPECT_NEAR(Self(ta, tb, tc), ExactSelf(ta, tb, tc), 1e-3);
}

TEST(InfluenceIntegrals, BoxPiecesOfTheTwoShapes) {
  const auto bounds = [](P3 a, P3 b, P3 c) {
    const P3 g = Centroid(a, b, c);
    return FemMatrix::TriangleBounds({P3{}, Sub(a, g), Sub(b, g), Sub(c, g), P3{0, 0, 1}});
  };
  // An edge along a box side leaves no gap beside it.
  const FemMatrix::Bounds flat = bounds({0, 0, 0}, {10, 0, 0}, {5, 2, 0});
  EXPECT_EQ(flat.cornerPiece1.size(), 2u);
  EXPECT_EQ(flat.cornerPiece2.size(), 3u);
  EXPECT_EQ(flat.cornerPiece3.size(), 3u);
  // A vertex strictly inside the box: three gaps, two at (xMax, yMin).
  const FemMatrix::Bounds obtuse = bounds({0, 0, 0}, {10, 5, 0}, {8, 1, 0});
  ASSERT_EQ(obtuse.cornerPiece1.size(), 3u);
  ASSERT_EQ(obtuse.cornerPiece2.size(), 3u);
  ASSERT_EQ(obtuse.cornerPiece3.size(), 3u);
  const P3 lowRight = {obtuse.xMax, obtuse.yMin, 0};
  int atLowRight = 0;
  for (const auto* p : {&obtuse.cornerPiece1, &obtuse.cornerPiece2, &obtuse.cornerPiece3})
    if ((*p)[2] == lowRight) ++atLowRight;
  EXPECT_EQ(atLowRight, 2);
  EXPECT_NEAR(obtuse.xMax - obtuse.xMin, 10.0, 1e-12);
  EXPECT_NEAR(obtuse.yMax - obtuse.yMin, 5.0, 1e-12);
}

TEST(InfluenceIntegrals, FieldCoefficientIsTheSolidAngle) {
  const P3 v1 = {0, 0, 0}, v2 = {1, 0, 0}, v3 = {0.2, 0.9, 0};
  const P3 n = UnitNormal(v1, v2, v3);
  struct Case {
    P3 p;
    double tolerance;
    const char* what;
  } cases[] = {
      {{0.4, 0.3, 0.8}, 2e-3, "above"},      {{0.4, 0.3, -0.8}, 2e-3, "below"},
      {{2.0, -1.0, 1.5}, 1e-4, "above, beside"}, {{-0.7, 1.6, -2.5}, 1e-4, "below, beside"},
      {{2.5, 0.5, 0.0}, 0.0, "in the plane"},
  };
  for (const Case& c : cases) {
    const double f = FemMatrix::ElemFij({c.p, v1, v2, v3, n});
    const double omega = SolidAngle(c.p, v1, v2, v3);
    EXPECT_NEAR(f, omega, c.tolerance * std::max(1.0, std::fabs(omega))) << c.what;
    // Turning n round turns the sign.
    EXPECT_EQ(FemMatrix::ElemFij({c.p, v1, v2, v3, P3{-n[0], -n[1], -n[2]}}), -f) << c.what;
  }
  EXPECT_EQ(FemMatrix::ElemFij({P3{2.5, 0.5, 0.0}, v1, v2, v3, n}), 0.0);
}

TEST(InfluenceIntegrals, FarFieldIsThatOfAPointCharge) {
  const P3 v1 = {0.1, 0.2, 0.3}, v2 = {1.1, 0.0, 0.4}, v3 = {0.3, 0.9, 0.1};
  const P3 g = Centroid(v1, v2, v3);
  const double area = 0.5 * Length(Cross(Sub(v2, v1), Sub(v3, v1)));
  const P3 n = {0.48, 0.6, 0.64};
  for (const double d : {100.0, 1000.0}) {
    const P3 p = {g[0] + 0.3 * d, g[1] - 0.5 * d, g[2] + 0.812404 * d};
    const double r = Length(Sub(p, g));
    EXPECT_NEAR(FemMatrix::ElemCij({p, v1, v2, v3, n}) * r / area, 1.0, 1e-5 * 1000 / d) << d;
    const double approx = FemMatrix::ApproxFij({p, v1, v2, v3, n});
    EXPECT_NEAR(FemMatrix::ElemFij({p, v1, v2, v3, n}) / approx, 1.0, 1e-4 * 1000 / d) << d;
  }
  // The approximation is exactly 0 across the normal, P = G included (G as
  // the program's centroid rule gives it).
  const std::vector<double> m = MidT({{v1[0], v1[1], v1[2]}, {v2[0], v2[1], v2[2]}, {v3[0], v3[1], v3[2]}});
  const P3 G = {m[0], m[1], m[2]}, z = {0, 0, 1};
  EXPECT_EQ(FemMatrix::ApproxFij({G, v1, v2, v3, n}), 0.0);
  EXPECT_EQ(FemMatrix::ApproxFij({P3{G[0] + 0.6, G[1] - 0.48, G[2]}, v1, v2, v3, z}), 0.0);
}

TEST(InfluenceIntegrals, InnerIntegralsOfAnEmptyLine) {
  EXPECT_EQ(FemMatrix::PrimaryArg(2.0, 0.5, 1.0, 1.0), 0.0);
  EXPECT_EQ(FemMatrix::E1Arg(2.0, 0.5, 1.0, 0.3, -0.2, 1.0), 0.0);
  // The inner potential integral against its antiderivative: u from 0 to 0.6.
  const double q0 = 2.0, q1 = 0.5, q2 = 1.5, s = 0.6;
  const auto F = [&](double u) { return std::log(2 * std::sqrt(q2 * (q0 + q1 * u + q2 * u * u)) + 2 * q2 * u + q1); };
  EXPECT_NEAR(FemMatrix::PrimaryArg(q0, q1, q2, 1 - s), (F(s) - F(0)) / std::sqrt(q2), 1e-14);
}

}  // namespace
