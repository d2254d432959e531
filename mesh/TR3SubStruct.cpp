#include "mesh/TR3SubStruct.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>

#include "linalg/VectorOps.h"
#include "mesh/FemStepper2D.h"

namespace {

using Point = TR3SubStruct::Point;

// Control points of the three sub-triangles' cubic nets, by Bernstein index
// (i, j, k) in the slot order of kSlot; (i, j, k) weight the sub-triangle's
// first vertex, second vertex and P9.
constexpr std::array<std::array<int, 3>, 10> kIndex{
    {{3, 0, 0}, {0, 3, 0}, {0, 0, 3}, {2, 1, 0}, {1, 2, 0}, {2, 0, 1}, {1, 0, 2}, {0, 2, 1}, {0, 1, 2}, {1, 1, 1}}};
constexpr std::array<std::array<int, 10>, 3> kNet{{
    {0, 1, 9, 3, 4, 13, 14, 15, 16, 10},   // tri1 (P0, P1, P9)
    {1, 2, 9, 5, 6, 15, 16, 17, 18, 12},   // tri2 (P1, P2, P9)
    {2, 0, 9, 7, 8, 17, 18, 13, 14, 11}}};  // tri3 (P2, P0, P9)
// The degree-two indices whose micro-triangles give the cubic's slope, in the
// order of the blend u^2, 2uv, v^2, 2uw, 2vw, w^2.
constexpr std::array<std::array<int, 3>, 6> kMicro{{{2, 0, 0}, {1, 1, 0}, {0, 2, 0}, {1, 0, 1}, {0, 1, 1}, {0, 0, 2}}};

int NetPoint(int sub, int i, int j, int k) {
  for (std::size_t s = 0; s < kIndex.size(); ++s)
    if (kIndex[s][0] == i && kIndex[s][1] == j && kIndex[s][2] == k) return kNet[static_cast<std::size_t>(sub)][s];
  return -1;
}

double Dot3(const Point& a, const Point& b) {
  double s = 0.0;
  for (int i = 0; i < 3; ++i) s += a[i] * b[i];
  return s;
}

// Barycentric weights (u, v, w) of X for (A, B, C), of X's projection into
// the plane when X lies off it.
std::array<double, 3> Barycentric(const Point& X, const Point& A, const Point& B, const Point& C) {
  const Point e1 = VecSub(B, A), e2 = VecSub(C, A), p = VecSub(X, A);
  const double d00 = Dot3(e1, e1), d01 = Dot3(e1, e2), d11 = Dot3(e2, e2), d20 = Dot3(p, e1), d21 = Dot3(p, e2);
  const double D = d11 * d00 - d01 * d01;
  const double v = (d11 * d20 - d01 * d21) / D, w = (d21 * d00 - d20 * d01) / D;
  return {(1.0 - v) - w, v, w};
}

double Length(const Point& a, const Point& b) { return std::sqrt(Dot2(VecSub(a, b))); }

}  // namespace

// ---- record ----

void TR3SubStruct::Initialize(Points vertices, std::vector<double> slopes) {
  splitPoints.resize(19);
  vertexGradients.resize(3);
  ordinates.resize(19, 0.0);
  charges.resize(19, 0.0);
  auxIndices.resize(3, 0);
  Points& P = splitPoints;
  for (int i = 0; i < 3; ++i) P[i] = vertices[i];
  const double t1 = 0.3333333333333333, t2 = 0.6666666666666666;
  const int edges[3][2] = {{0, 1}, {1, 2}, {2, 0}};
  for (int e = 0; e < 3; ++e) {
    P[3 + 2 * e] = Paramtr(P[edges[e][0]], P[edges[e][1]], t1);
    P[4 + 2 * e] = Paramtr(P[edges[e][0]], P[edges[e][1]], t2);
  }
  P[9] = Incenter({P[0], P[1], P[2]});
  P[10] = Incenter({P[0], P[1], P[9]});
  P[11] = Incenter({P[2], P[0], P[9]});
  P[12] = Incenter({P[1], P[2], P[9]});
  for (int v = 0; v < 3; ++v) {
    P[13 + 2 * v] = Paramtr(P[v], P[9], t1);
    P[14 + 2 * v] = Paramtr(P[v], P[9], t2);
  }
  for (int i = 0; i < 3; ++i) vertexGradients[i] = {slopes[i], slopes[i + 3], 0.0};
  ValuePopulate({w(P[0]), w(P[1]), w(P[2])});
}

void TR3SubStruct::ValuePopulate(std::vector<double> v) {
  const Points& P = splitPoints;
  const Points& G = vertexGradients;
  std::vector<double>& b = ordinates;
  for (int i = 0; i < 3; ++i) b[i] = v[i];
  // From each vertex to the control points next to it on its edges and spoke.
  auto step = [&](int k, int i) { b[k] = ((P[k][0] - P[i][0]) * G[i][0] + b[i]) + (P[k][1] - P[i][1]) * G[i][1]; };
  for (int k : {3, 8, 13}) step(k, 0);
  for (int k : {4, 5, 15}) step(k, 1);
  for (int k : {6, 7, 17}) step(k, 2);
  b[10] = Winterp({P[10], P[0], P[1]}, {b[2], b[0], b[1]}, {G[2], G[0], G[1]});
  b[11] = Winterp({P[11], P[2], P[0]}, {b[1], b[2], b[0]}, {G[1], G[2], G[0]});
  b[12] = Winterp({P[12], P[1], P[2]}, {b[0], b[1], b[2]}, {G[0], G[1], G[2]});
  b[14] = WLCoord({P[14], P[13], P[10], P[11]}, {b[13], b[10], b[11]});
  b[16] = WLCoord({P[16], P[15], P[10], P[12]}, {b[15], b[10], b[12]});
  b[18] = WLCoord({P[18], P[17], P[11], P[12]}, {b[17], b[11], b[12]});
  b[9] = WLCoord({P[9], P[14], P[16], P[18]}, {b[14], b[16], b[18]});
}

// ---- kernels ----

double TR3SubStruct::w(Point p) { return (p[0] * p[0] + 2) * (1 + p[1]); }
double TR3SubStruct::wx(Point p) { return (p[0] + p[0]) * (1 + p[1]); }
double TR3SubStruct::wy(Point p) { return p[0] * p[0] + 2; }

double TR3SubStruct::WNatural(double a1, double a2, double a3, double b1, double b2, double b3) {
  return (a1 * b1 + a2 * b2) + a3 * b3;
}

double TR3SubStruct::AreaFunc(Point A, Point B, Point C) { return FemStepper2D::AreaFunc(A, B, C); }

TR3SubStruct::Point TR3SubStruct::Incenter(Points T) {
  const double a = Length(T[1], T[2]), b = Length(T[0], T[2]), c = Length(T[0], T[1]);
  const double s = (a + b) + c;
  Point r(3);
  for (int i = 0; i < 3; ++i) r[i] = ((T[1][i] * b + T[0][i] * a) + T[2][i] * c) / s;
  return r;
}

double TR3SubStruct::WLCoord(Points Q, std::vector<double> f) {
  const auto [u, v, w] = Barycentric(Q[0], Q[1], Q[2], Q[3]);
  (void)w;
  return (f[0] * u + f[1] * v) + ((1.0 - u) - v) * f[2];
}

double TR3SubStruct::Winterp(Points Q, std::vector<double> f, Points G) {
  const Point gs = VecAdd(G[1], G[2]), gd = VecSub(G[1], G[2]);
  const Point e = VecSub(Q[2], Q[1]), M = VecMult(VecAdd(Q[1], Q[2]), 0.5), d = VecSub(Q[0], M);
  const double c1 = Dot3(e, gs) * 0.5, t = Dot3(d, e) / Dot3(e, e), c3 = Dot3(d, gs) / 3.0, c4 = Dot3(e, gd) / 6.0;
  return (((((f[2] - f[1]) - c1) * t + c3) + (f[2] + f[1]) * 0.5) + c4);
}

double TR3SubStruct::WLGrad(Points Q, std::vector<double> f, std::int32_t flag) {
  const double A2 = 2.0 * FemStepper2D::AreaFunc(Q[1], Q[2], Q[3]);
  const double x1 = Q[1][0], y1 = Q[1][1], x2 = Q[2][0], y2 = Q[2][1], x3 = Q[3][0], y3 = Q[3][1];
  if (flag == 0) return ((y2 - y3) * f[0] + (y3 - y1) * f[1] + (y1 - y2) * f[2]) / A2;
  return (((-(x2 - x3)) * f[0] - (x3 - x1) * f[1]) - (x1 - x2) * f[2]) / A2;
}

// ---- linear scheme ----

double TR3SubStruct::InterpC0(Point x) const {
  const auto [u, v, w] = Barycentric(x, splitPoints[0], splitPoints[1], splitPoints[2]);
  return (u * vertexGradients[0][1] + v * vertexGradients[1][1]) + w * vertexGradients[2][1];
}

double TR3SubStruct::InterpC0Base(Point x) const {
  return WLGrad({x, splitPoints[0], splitPoints[1], splitPoints[2]}, {ordinates[0], ordinates[1], ordinates[2]}, 1);
}

void TR3SubStruct::ScatterC0(Point x) const {
  const auto [u, v, w] = Barycentric(x, splitPoints[0], splitPoints[1], splitPoints[2]);
  std::cout << "durava calculated C0 " << u << " " << v << " " << w << " " << w + (v + u) << std::endl;
}

std::vector<double> TR3SubStruct::LocalScatter(double q, Points T, Point x) {
  const auto [u, v, w] = Barycentric(x, T[0], T[1], T[2]);
  return {u * q, v * q, w * q};
}

// ---- cubic scheme ----

bool TR3SubStruct::Locate(const Point& x, Located& at) const {
  for (int sub : {1, 2, 0}) {
    const auto& net = kNet[static_cast<std::size_t>(sub)];
    const auto [u, v, w] = Barycentric(x, splitPoints[net[0]], splitPoints[net[1]], splitPoints[9]);
    if (u >= 0.0 && v >= 0.0 && v + u <= 1.0) {
      at = {sub, u, v, w};
      return true;
    }
  }
  std::cout << "bad tri mapping" << std::endl;
  return false;
}

double TR3SubStruct::Interped(Point x) const {
  Located at{};
  if (!Locate(x, at)) return std::numeric_limits<double>::quiet_NaN();
  double g[6];
  for (std::size_t m = 0; m < kMicro.size(); ++m) {
    const auto& a = kMicro[m];
    const int p0 = NetPoint(at.sub, a[0] + 1, a[1], a[2]);
    const int p1 = NetPoint(at.sub, a[0], a[1] + 1, a[2]);
    const int p2 = NetPoint(at.sub, a[0], a[1], a[2] + 1);
    g[m] = WLGrad({x, splitPoints[p0], splitPoints[p1], splitPoints[p2]}, {ordinates[p0], ordinates[p1], ordinates[p2]}, 1);
  }
  const double u = at.u, v = at.v, w = at.w;
  return ((g[0] * u + v * g[1]) + w * g[3]) * u + ((g[1] * u + g[2] * v) + w * g[4]) * v +
         ((u * g[3] + v * g[4]) + g[5] * w) * w;
}

void TR3SubStruct::Scatter(Point x) {
  Located at{};
  if (!Locate(x, at)) return;
  const double uvw[3] = {at.u, at.v, at.w};
  const auto& net = kNet[static_cast<std::size_t>(at.sub)];
  for (std::size_t s = 0; s < kIndex.size(); ++s) {
    const auto& idx = kIndex[s];
    double weight = 6.0;  // 3! / (i! j! k!)
    for (int c = 0; c < 3; ++c) {
      for (int p = 2; p <= idx[c]; ++p) weight /= p;
      for (int p = 0; p < idx[c]; ++p) weight *= uvw[c];
    }
    charges[static_cast<std::size_t>(net[s])] += weight;
  }
  for (int k = 0; k < 19; ++k) std::cout << "durava values " << k << " " << charges[k] << std::endl;
  const Points& P = splitPoints;
  const std::vector<double> r = LocalScatter(at.w * at.w * at.w, {P[14], P[16], P[18]}, P[9]);
  const double sum = (r[0] + r[1]) + r[2];
  if (at.sub == 2) {
    std::cout << sum << std::endl;
    const std::vector<double> s14 = LocalScatter(r[0], {P[13], P[10], P[11]}, P[14]);
    const std::vector<double> s16 = LocalScatter(r[1], {P[15], P[10], P[12]}, P[16]);
    std::cout << "tri3 - scatter values " << r[0] << " " << r[1] << " " << r[2];
    for (const auto* s : {&s14, &s16}) std::cout << " " << (*s)[0] << " " << (*s)[1] << " " << (*s)[2];
    std::cout << std::endl;
  } else {
    std::cout << (at.sub == 1 ? "tri2" : "tri1") << " - scatter values " << r[0] << " " << r[1] << " " << r[2]
              << std::endl;
    std::cout << sum << std::endl;
  }
}

void TR3SubStruct::C1Process() const {
  std::cout << "*****************************" << std::endl;
  const Points& P = splitPoints;
  for (int i = 0; i < 100; ++i) {
    double u = (std::rand() % 100 + 1) / 100.0;
    double v = (std::rand() % 100 + 1) / 100.0;
    if (u + v > 1.0) {
      u = 1.0 - u;
      v = 1.0 - v;
    }
    const double w = (1.0 - u) - v;
    std::cout << "initial u v w " << u << " " << v << " " << w << std::endl;
    Point X(3);
    for (int c = 0; c < 3; ++c) X[c] = (u * P[0][c] + v * P[1][c]) + w * P[2][c];
    std::cout << "points random" << i << " " << X[0] << " " << X[1] << " " << X[2] << " "
              << (X[0] * X[0] + 2) * (1 + X[1]) << std::endl;
    std::cout << Interped(X) << std::endl;
  }
}
