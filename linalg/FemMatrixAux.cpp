// Triangle influence integrals of the surface model: the inner integral of
// each line of the source triangle in closed form, the outer one by Simpson's
// rule on 11 nodes, and the self coefficient from the exact integral over the
// bounding box minus its gap triangles; and the closed-form antiderivatives
// and far-field estimate of the coupling terms.
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "linalg/FemMatrix.h"

namespace {

using Point3 = FemMatrix::Point3;

Point3 Sub(const Point3& a, const Point3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double Dot(const Point3& a, const Point3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Point3 Cross(const Point3& a, const Point3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
std::vector<double> AsVector(const Point3& p) { return {p[0], p[1], p[2]}; }
Point3 AsPoint(const std::vector<double>& v) { return {v[0], v[1], v[2]}; }

// Simpson's rule with step 0.1 on [0, 1]: F(t_k) weighted by multiplier x step.
template <class F>
double OuterSimpson(F&& line) {
  double sum = 0.0;
  for (int k = 0; k <= 10; ++k) {
    const double multiplier = (k == 0 || k == 10) ? 1.0 / 3.0 : (k % 2 == 1 ? 4.0 / 3.0 : 2.0 / 3.0);
    sum += multiplier * 0.1 * line(k * 0.1);
  }
  return sum;
}

// The separation P - Z(t, u) = (R + t A) + u B of the parametrisation
// Z = V1 + t (V2 - V1) + u (V3 - V1), with its fixed scalar products.
struct Lines {
  explicit Lines(const FemMatrix::TriangleArg& a)
      : R(Sub(a[0], a[1])), A(Sub(a[1], a[2])), B(Sub(a[1], a[3])) {
    const Point3 c = Cross(Sub(a[2], a[1]), Sub(a[3], a[1]));
    jacobian = std::sqrt(Dot(c, c));
    rr = Dot(R, R), aa = Dot(A, A), bb = Dot(B, B), ar = Dot(A, R), rb = Dot(R, B), ab = Dot(A, B);
  }
  double Q0(double t) const { return rr + 2.0 * t * ar + t * t * aa; }
  double Q1(double t) const { return 2.0 * rb + 2.0 * t * ab; }

  Point3 R, A, B;
  double jacobian, rr, aa, bb, ar, rb, ab;
};

}  // namespace

double FemMatrix::PrimaryArg(double q0, double q1, double q2, double t) {
  const double s = 1.0 - t;
  const double g = 2.0 * std::sqrt(q2) * std::sqrt(q0 + q1 * s + q2 * s * s) + q1 + 2.0 * q2 * s;
  const double h = 2.0 * std::sqrt(q2) * std::sqrt(q0) + q1;
  // P on the line of integration beyond its end: both logarithms vanish.
  if (h < 1e-10 && g < 1e-10) return 0.0;
  return (std::log(g) - std::log(h)) / std::sqrt(q2);
}

double FemMatrix::E1Arg(double q0, double q1, double q2, double m0, double m1, double t) {
  const double s = 1.0 - t;
  const double L = (4.0 * q0 + 2.0 * q1 * s) * m1 - 2.0 * (q1 + 2.0 * q2 * s) * m0;
  const double M = 2.0 * q1 * m0 - 4.0 * q0 * m1;
  if (std::fabs(L) < 1e-10 && std::fabs(M) < 1e-10) return 0.0;
  return (L / std::sqrt(q0 + q1 * s + q2 * s * s) + M / std::sqrt(q0)) / (q1 * q1 - 4.0 * q0 * q2);
}

double FemMatrix::IntegralTerm(double x, double y) {
  const double r = std::sqrt(x * x + y * y);
  return x * std::atanh(y / r) + y * std::atanh(x / r);
}

double FemMatrix::ElemCij(const TriangleArg& a) {
  const Lines l(a);
  return l.jacobian * OuterSimpson([&](double t) { return PrimaryArg(l.Q0(t), l.Q1(t), l.bb, t); });
}

double FemMatrix::ElemFij(const TriangleArg& a) {
  const Lines l(a);
  const Point3& n = a[4];
  const double m1 = Dot(n, l.B), nr = Dot(n, l.R), na = Dot(n, l.A);
  return l.jacobian * OuterSimpson([&](double t) { return E1Arg(l.Q0(t), l.Q1(t), l.bb, nr + t * na, m1, t); });
}

double FemMatrix::ApproxFij(const TriangleArg& a) {
  const Point3 G = AsPoint(::MidT({AsVector(a[1]), AsVector(a[2]), AsVector(a[3])}));
  const Point3 D = Sub(a[0], G);
  const double h = Dot(D, a[4]);
  if (h == 0.0) return 0.0;
  const auto length = [](const Point3& p, const Point3& q) { return std::sqrt(Dot(Sub(p, q), Sub(p, q))); };
  const double l1 = length(a[1], a[2]), l2 = length(a[1], a[3]), l3 = length(a[3], a[2]);
  const double k = 0.5 * (l1 + l2 + l3);
  const double area = std::sqrt(k * (k - l1) * (k - l2) * (k - l3));
  return area * h / std::pow(Dot(D, D), 1.5);
}

double FemMatrix::ElemCii(const TriangleArg& a) {
  const Point3& n = a[4];
  std::vector<double> v1 = AsVector(a[1]), v2 = AsVector(a[2]), v3 = AsVector(a[3]);
  // A triangle already flat in z needs no rotation, which also keeps n = +-z
  // (whose axis n x e_z vanishes) from being divided by zero.
  const bool flat = std::fabs(v1[2] - v2[2]) <= 1e-10 && std::fabs(v1[2] - v3[2]) <= 1e-10 &&
                    std::fabs(v2[2] - v3[2]) <= 1e-10;
  if (!flat) {
    const Point3 c = Cross(n, {0.0, 0.0, 1.0});
    const double len = std::sqrt(Dot(c, c));
    const std::vector<double> k = {c[0] / len, c[1] / len, c[2] / len};
    const double theta = std::acos(n[2] / std::sqrt(Dot(n, n)));
    v1 = ::Rodrigues(v1, k, theta);
    v2 = ::Rodrigues(v2, k, theta);
    v3 = ::Rodrigues(v3, k, theta);
  }
  const Point3 G = AsPoint(::MidT({v1, v2, v3}));
  TriangleArg shifted{};
  shifted[1] = Sub(AsPoint(v1), G);
  shifted[2] = Sub(AsPoint(v2), G);
  shifted[3] = Sub(AsPoint(v3), G);
  const Bounds b = TriangleBounds(shifted);
  double integral = IntegralTerm(b.xMax, b.yMax) - IntegralTerm(b.xMax, b.yMin) - IntegralTerm(b.xMin, b.yMax) +
                    IntegralTerm(b.xMin, b.yMin);
  // The gap triangles do not contain the centroid: the regular rule holds on them.
  for (const std::vector<Point3>* piece : {&b.cornerPiece1, &b.cornerPiece2, &b.cornerPiece3})
    if (piece->size() == 3) integral -= ElemCij({Point3{0.0, 0.0, 0.0}, (*piece)[0], (*piece)[1], (*piece)[2]});
  return integral;
}

FemMatrix::Bounds FemMatrix::TriangleBounds(const TriangleArg& a) {
  const auto unitNormal = [](const Point3& p0, const Point3& p1, const Point3& p2) {
    const Point3 c = Cross(Sub(p1, p0), Sub(p2, p0));
    const double len = std::sqrt(Dot(c, c));
    return Point3{c[0] / len, c[1] / len, c[2] / len};
  };
  const Point3 nT = unitNormal(a[1], a[2], a[3]);
  Bounds b;
  b.xMax = b.xMin = a[1][0];
  b.yMax = b.yMin = a[1][1];
  for (int i = 2; i <= 3; ++i) {
    if (a[i][0] > b.xMax) b.xMax = a[i][0];
    if (a[i][0] < b.xMin) b.xMin = a[i][0];
    if (a[i][1] > b.yMax) b.yMax = a[i][1];
    if (a[i][1] < b.yMin) b.yMin = a[i][1];
  }
  const Point3 corner[4] = {{b.xMin, b.yMin, 0.0}, {b.xMax, b.yMin, 0.0}, {b.xMax, b.yMax, 0.0}, {b.xMin, b.yMax, 0.0}};
  int cornerOf[4] = {-1, -1, -1, -1};  // by vertex 1..3
  for (int i = 1; i <= 3; ++i)
    for (int k = 0; k < 4; ++k) {
      const Point3 d = Sub(a[i], corner[k]);
      if (Dot(d, d) < 1e-10) cornerOf[i] = k;
    }
  const int edges[3][2] = {{1, 2}, {2, 3}, {3, 1}};
  std::vector<Point3>* pieces[3] = {&b.cornerPiece1, &b.cornerPiece2, &b.cornerPiece3};
  for (int e = 0; e < 3; ++e) {
    const int first = edges[e][0], second = edges[e][1];
    std::vector<Point3>& piece = *pieces[e];
    piece = {a[second], a[first]};
    for (int k = 0; k < 4; ++k) {
      if (cornerOf[first] == k || cornerOf[second] == k) continue;
      // A corner collinear with the edge has no normal (NaN) and is never taken.
      if (Dot(unitNormal(piece[0], piece[1], corner[k]), nT) > 0.0) {
        piece.push_back(corner[k]);
        break;
      }
    }
  }
  return b;
}

namespace {

// The first `count` points of P, each of three components at least.
void RequirePoints(const std::vector<std::vector<double>>& P, std::size_t count, const char* op) {
  if (P.size() < count)
    throw std::out_of_range(std::string(op) + ": " + std::to_string(P.size()) + " points, " +
                            std::to_string(count) + " needed");
  for (std::size_t i = 0; i < count; ++i)
    if (P[i].size() < 3)
      throw std::out_of_range(std::string(op) + ": point " + std::to_string(i) + " has " +
                              std::to_string(P[i].size()) + " components, 3 needed");
}

// P1 + x P2.
std::vector<double> Direction(const std::vector<std::vector<double>>& P, double x) {
  return ::VecAdd(P[1], ::VecMult(P[2], x));
}

}  // namespace

double FemMatrix::XForm(double a, double b, double c, double x) {
  const double R = std::sqrt(a * x * x + b * x + c);
  const double ra = std::sqrt(a);
  return R / a - b / (2.0 * a * ra) * std::log(2.0 * ra * R + 2.0 * a * x + b);
}

double FemMatrix::XE1Form(double a, double b, double c, double x) {
  const double R = std::sqrt(a * x * x + b * x + c);
  return (2.0 * b * x + 4.0 * c) / (R * (b * b - 4.0 * a * c));
}

double FemMatrix::XE2Form(double a, double b, double c, double x) {
  const double R = std::sqrt(a * x * x + b * x + c);
  const double D = b * b - 4.0 * a * c;
  return std::log(2.0 * std::sqrt(a) * R + 2.0 * a * x + b) / std::pow(a, 1.5) -
         2.0 * (b * b * x + b * c - 2.0 * a * c * x) / (D * a * R);
}

double FemMatrix::V0(std::vector<std::vector<double>> P, double) {
  RequirePoints(P, 1, "V0");
  return ::VecDot(P[0], P[0]);
}

double FemMatrix::V1(std::vector<std::vector<double>> P, double x) {
  RequirePoints(P, 3, "V1");
  return 2.0 * ::VecDot(P[0], Direction(P, x));
}

double FemMatrix::V2(std::vector<std::vector<double>> P, double x) {
  RequirePoints(P, 3, "V2");
  const std::vector<double> d = Direction(P, x);
  return ::VecDot(d, d);
}

double FemMatrix::ApproxCij(std::vector<std::vector<double>> P) {
  RequirePoints(P, 4, "ApproxCij");
  const std::vector<double> C = ::MidT({P[1], P[2], P[3]});
  const double d = std::pow(::Dot2(::VecSub(P[0], C)), 0.5);
  const double L12 = ::VecDist(P[1], P[2]), L13 = ::VecDist(P[1], P[3]), L23 = ::VecDist(P[3], P[2]);
  const double s = (L12 + L13 + L23) * 0.5;
  return std::sqrt(s * (s - L12) * (s - L13) * (s - L23)) / d;
}
