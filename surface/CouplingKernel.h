// The potential and field coefficients of one element pair in one pass: the
// expressions of FemMatrix::ElemCij and FemMatrix::ElemFij, operation for
// operation, sharing the square roots and the line set-up that both need.
#pragma once

#include <cmath>

#include "linalg/FemMatrix.h"

namespace tarrow {

// Both coefficients of the triangle argument [P, V1, V2, V3, n]: C equals
// ElemCij(a), F equals ElemFij(a), bit for bit.
inline void PairCoefficients(const FemMatrix::TriangleArg& a, double& C, double& F) {
  using P3 = FemMatrix::Point3;
  const auto sub = [](const P3& x, const P3& y) { return P3{x[0] - y[0], x[1] - y[1], x[2] - y[2]}; };
  const auto dot = [](const P3& x, const P3& y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
  const P3 R = sub(a[0], a[1]), A = sub(a[1], a[2]), B = sub(a[1], a[3]);
  const P3 e1 = sub(a[2], a[1]), e2 = sub(a[3], a[1]);
  const P3 c = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  const double jacobian = std::sqrt(dot(c, c));
  const double rr = dot(R, R), aa = dot(A, A), bb = dot(B, B), ar = dot(A, R), rb = dot(R, B), ab = dot(A, B);
  const P3& n = a[4];
  const double m1 = dot(n, B), nr = dot(n, R), na = dot(n, A);
  const double q2 = bb, rootQ2 = std::sqrt(q2);
  double sumC = 0.0, sumF = 0.0;
  for (int k = 0; k <= 10; ++k) {
    const double t = k * 0.1;
    const double weight = ((k == 0 || k == 10) ? 1.0 / 3.0 : (k % 2 == 1 ? 4.0 / 3.0 : 2.0 / 3.0)) * 0.1;
    const double q0 = rr + 2.0 * t * ar + t * t * aa, q1 = 2.0 * rb + 2.0 * t * ab;
    const double s = 1.0 - t;
    const double rootQ = std::sqrt(q0 + q1 * s + q2 * s * s), root0 = std::sqrt(q0);
    // Potential: the logarithm pair of the inner integral of 1 / r.
    const double g = 2.0 * rootQ2 * rootQ + q1 + 2.0 * q2 * s;
    const double h = 2.0 * rootQ2 * root0 + q1;
    sumC += weight * ((h < 1e-10 && g < 1e-10) ? 0.0 : (std::log(g) - std::log(h)) / rootQ2);
    // Field: the inner integral of (m0 + m1 u) / Q^1.5.
    const double m0 = nr + t * na;
    const double L = (4.0 * q0 + 2.0 * q1 * s) * m1 - 2.0 * (q1 + 2.0 * q2 * s) * m0;
    const double M = 2.0 * q1 * m0 - 4.0 * q0 * m1;
    sumF += weight * ((std::fabs(L) < 1e-10 && std::fabs(M) < 1e-10)
                          ? 0.0
                          : (L / rootQ + M / root0) / (q1 * q1 - 4.0 * q0 * q2));
  }
  C = jacobian * sumC;
  F = jacobian * sumF;
}

}  // namespace tarrow
