// Small dense vector, 3-vector and matrix helpers on plain lists of doubles.
// They read no state, so the element geometry calls them directly and
// FemMatrix offers the same names as members that forward here.
// Sizes are not checked: operands passed together must be at least as long as
// the first one, 3-vector helpers read entries 0..2 only.
#pragma once

#include <array>
#include <cmath>
#include <vector>

using DenseMatrix = std::vector<std::vector<double>>;

std::vector<double> VecAdd(const std::vector<double>& a, const std::vector<double>& b);  // a + b
std::vector<double> VecSub(const std::vector<double>& a, const std::vector<double>& b);  // a - b
std::vector<double> VecMult(const std::vector<double>& a, double s);                     // s a
void VecAddMult(std::vector<double>& a, const std::vector<double>& b, double s);         // a += s b
double VecDot(const std::vector<double>& a, const std::vector<double>& b);  // over a's length
double Dot2(const std::vector<double>& a);                                  // squared length

double VecDist(const std::vector<double>& a, const std::vector<double>& b);
double PointSep(const std::vector<double>& a, const std::vector<double>& b);
std::vector<double> MidPoint(const std::vector<double>& a, const std::vector<double>& b);
// Point at parameter t on the line from a (t = 0) to b (t = 1).
std::vector<double> Paramtr(const std::vector<double>& a, const std::vector<double>& b, double t);
std::vector<double> CrossVec(const std::vector<double>& a, const std::vector<double>& b);
double AbV(double x);
// Unit normal of the triangle P[0], P[1], P[2] (right-hand rule).
std::vector<double> Norm(const DenseMatrix& P);
// Parameter t' at which the line X + t'(Y - X) meets the plane of the triangle
// P0 P1 P2; true (and t = t') only for a finite t' > 0, else t is left alone.
// For any point type indexed 0..2: lists of doubles and the mesh's arrays.
template <class Point>
bool Intersect(const Point& P0, const Point& P1, const Point& P2, const Point& X, const Point& Y, double& t) {
  const double a[3] = {P1[0] - P0[0], P1[1] - P0[1], P1[2] - P0[2]};
  const double b[3] = {P2[0] - P0[0], P2[1] - P0[1], P2[2] - P0[2]};
  const double n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  const double num = n[0] * (X[0] - P0[0]) + n[1] * (X[1] - P0[1]) + n[2] * (X[2] - P0[2]);
  const double den = n[0] * (X[0] - Y[0]) + n[1] * (X[1] - Y[1]) + n[2] * (X[2] - Y[2]);
  const double tp = num / den;
  if (std::isfinite(tp) && tp > 0.0) {
    t = tp;
    return true;
  }
  return false;
}
// The same for lists of doubles, also written in place as {x, y, z}.
inline bool Intersect(const std::vector<double>& P0, const std::vector<double>& P1, const std::vector<double>& P2,
                      const std::vector<double>& X, const std::vector<double>& Y, double& t) {
  return Intersect<std::vector<double>>(P0, P1, P2, X, Y, t);
}
// Centroid of the triangle T[0], T[1], T[2], as long as T[0]; scaled by the
// double nearest 1/3 rather than divided by 3.
std::vector<double> MidT(const DenseMatrix& T);
// v rotated right-handedly by theta (radians) about the axis k, which must
// have unit length (it is not normalised); three entries, as RotateAbout.
std::vector<double> Rodrigues(const std::vector<double>& v, const std::vector<double>& k, double theta);
// The same rotation for any 3-vectors indexed 0..2, by the angle whose cosine
// and sine are given (loops over particles take them once), without
// allocation: v cos + (k x v) sin + k (k . v)(1 - cos).
template <class V, class K>
std::array<double, 3> RotateAbout(const V& v, const K& k, double cosT, double sinT) {
  const double along = (((0.0 + k[0] * v[0]) + k[1] * v[1]) + k[2] * v[2]) * (1.0 - cosT);
  const double kxv[3] = {k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2], k[0] * v[1] - k[1] * v[0]};
  return {(cosT * v[0] + sinT * kxv[0]) + along * k[0], (cosT * v[1] + sinT * kxv[1]) + along * k[1],
          (cosT * v[2] + sinT * kxv[2]) + along * k[2]};
}
// Whether the segment P -> Q crosses the triangle T (edges and corners count);
// crossings within 1e-10 of P, at Q or beyond do not. On a hit X becomes the
// crossing point; otherwise X is left alone.
bool TestApproach(const std::vector<double>& P, const std::vector<double>& Q, const DenseMatrix& T,
                  std::vector<double>& X);
// The segment's part of the test below, for a walk that tests one segment
// against many triangles: its direction and length once, not per triangle
// (a square root and a division each). The same operations: the same bits.
struct ApproachRay {
  double P[3], dir[3], length;
};
template <class Point>
ApproachRay RayOf(const Point& P, const Point& Q) {
  const double D[3] = {Q[0] - P[0], Q[1] - P[1], Q[2] - P[2]};
  const double dd = ((0.0 + D[0] * D[0]) + D[1] * D[1]) + D[2] * D[2];
  const double f = std::sqrt(1.0 / dd);
  return {{P[0], P[1], P[2]}, {f * D[0], f * D[1], f * D[2]}, std::sqrt(dd)};
}
template <class Corner, class Out>
bool TestApproach(const ApproachRay& r, const Corner& A, const Corner& B, const Corner& C, Out& X) {
  const double e1[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
  const double e2[3] = {C[0] - A[0], C[1] - A[1], C[2] - A[2]};
  const double* dir = r.dir;
  const double p[3] = {dir[1] * e2[2] - dir[2] * e2[1], dir[2] * e2[0] - dir[0] * e2[2], dir[0] * e2[1] - dir[1] * e2[0]};
  const double det = ((0.0 + e1[0] * p[0]) + e1[1] * p[1]) + e1[2] * p[2];
  if (det > -1e-10 && det < 1e-10) return false;  // parallel, or a degenerate triangle
  const double inv = 1.0 / det;
  const double s[3] = {r.P[0] - A[0], r.P[1] - A[1], r.P[2] - A[2]};
  const double u = (((0.0 + p[0] * s[0]) + p[1] * s[1]) + p[2] * s[2]) * inv;
  if (u < 0.0 || u > 1.0) return false;
  const double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
  const double v = (((0.0 + q[0] * dir[0]) + q[1] * dir[1]) + q[2] * dir[2]) * inv;
  if (v < 0.0 || u + v > 1.0) return false;
  const double tau = (((0.0 + q[0] * e2[0]) + q[1] * e2[1]) + q[2] * e2[2]) * inv;
  if (!(tau > 1e-10 && tau < r.length)) return false;
  for (int i = 0; i < 3; ++i) X[i] = r.P[i] + dir[i] * tau;
  return true;
}
// The same test for any point type indexed 0..2 (corners A, B, C), without
// allocation, for the loops over particles; X receives x, y, z on a hit.
template <class Point, class Corner, class Out>
bool TestApproach(const Point& P, const Point& Q, const Corner& A, const Corner& B, const Corner& C, Out& X) {
  return TestApproach(RayOf(P, Q), A, B, C, X);
}

// y_i = sum over k below the row count of M[i][k] x_k.
std::vector<double> MatrixMult(const DenseMatrix& M, const std::vector<double>& x);
DenseMatrix MatrixAdd(const DenseMatrix& A, const DenseMatrix& B);  // n x n, n = rows of A
DenseMatrix MatrixScalar(const DenseMatrix& A, double s);           // n x n
