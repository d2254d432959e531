#include "surface/CouplingKernel.h"

#include <cmath>

namespace tarrow {

// Built for AVX2 beside the baseline, chosen when the process starts: the
// line loop runs four lines a vector instead of two. No FMA is enabled, so
// both forms round alike and give the same bits.
__attribute__((target_clones("avx2", "default"))) void PairCoefficients(const FemMatrix::TriangleArg& a, double& C,
                                                                          double& F) {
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
  // The 11 lines t = k / 10 side by side (a loop the compiler vectorises,
  // square roots and divisions included), then their logarithms. Simpson's
  // weights of step 0.1.
  constexpr int kLines = 11;
  static constexpr double kWeight[kLines] = {
      1.0 / 3.0 * 0.1, 4.0 / 3.0 * 0.1, 2.0 / 3.0 * 0.1, 4.0 / 3.0 * 0.1, 2.0 / 3.0 * 0.1, 4.0 / 3.0 * 0.1,
      2.0 / 3.0 * 0.1, 4.0 / 3.0 * 0.1, 2.0 / 3.0 * 0.1, 4.0 / 3.0 * 0.1, 1.0 / 3.0 * 0.1};
  double quotient[kLines], field[kLines], potential[kLines];
#pragma omp simd
  for (int k = 0; k < kLines; ++k) {
    const double t = k * 0.1;
    const double q0 = rr + 2.0 * t * ar + t * t * aa, q1 = 2.0 * rb + 2.0 * t * ab;
    const double s = 1.0 - t;
    const double rootQ = std::sqrt(q0 + q1 * s + q2 * s * s), root0 = std::sqrt(q0);
    // Potential: ln(g / h) of the inner integral of 1 / r (its 1 / sqrt(q2)
    // taken out of the sum); both vanish for P on the line beyond its end.
    const double g = 2.0 * rootQ2 * rootQ + q1 + 2.0 * q2 * s;
    const double h = 2.0 * rootQ2 * root0 + q1;
    const bool vanishes = (h < 1e-10) & (g < 1e-10);
    potential[k] = vanishes ? 0.0 : kWeight[k];
    quotient[k] = vanishes ? 1.0 : g / h;
    // Field: the inner integral of (m0 + m1 u) / Q^1.5,
    // (L / sqrt(Q) + M / sqrt(q0)) / (q1^2 - 4 q0 q2) over one division.
    const double m0 = nr + t * na;
    const double L = (4.0 * q0 + 2.0 * q1 * s) * m1 - 2.0 * (q1 + 2.0 * q2 * s) * m0;
    const double M = 2.0 * q1 * m0 - 4.0 * q0 * m1;
    const double value = kWeight[k] * (L * root0 + M * rootQ) / (rootQ * root0 * (q1 * q1 - 4.0 * q0 * q2));
    field[k] = (std::fabs(L) < 1e-10) & (std::fabs(M) < 1e-10) ? 0.0 : value;
  }
  double sumC = 0.0, sumF = 0.0;
  for (int k = 0; k < kLines; ++k) {
    sumC += potential[k] * std::log(quotient[k]);
    sumF += field[k];
  }
  C = jacobian * sumC / rootQ2;
  F = jacobian * sumF;
}

}  // namespace tarrow
