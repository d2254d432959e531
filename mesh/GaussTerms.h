// The integrals of an element under a Gauss rule, from its per-point tables:
// weight w_g, det J (0 where flat), basis values N[g][n] and det-scaled
// gradients sg[g][n][3]. The single-pair sums and RowTerms use the same
// factors in the same order, so they agree to the last bit.
#pragma once

#include <cmath>

#include "mesh/ShapeTerms.h"

namespace shape_detail {

template <int kNodes, int kPoints>
struct GaussTerms {
  const double* weights;  // [g]
  const double* dets;     // [g]
  const double* N;        // [g][n]
  const double* sg;       // [g][n][3]

  double Mass(int i, int j) const {
    double sum = 0.0;
    for (int g = 0; g < kPoints; ++g) sum += N[g * kNodes + i] * weights[g] * std::fabs(dets[g]) * N[g * kNodes + j];
    return sum;
  }
  double BasisGrad(int a, int b, int k) const {
    double sum = 0.0;
    for (int g = 0; g < kPoints; ++g)
      sum += N[g * kNodes + a] * weights[g] * Orientation(dets[g]) * sg[(g * kNodes + b) * 3 + k];
    return sum;
  }
  double GradGrad(int a, int b, int k, int l) const {
    double sum = 0.0;
    for (int g = 0; g < kPoints; ++g) {
      const double* s = sg + g * kNodes * 3;
      sum += s[a * 3 + k] * (weights[g] * InverseAbsOrZero(dets[g])) * s[b * 3 + l];
    }
    return sum;
  }

  // Per point the row's factors, then every k at once; each entry is still
  // summed in point order.
  void Row(int a, double basis, const ElementRowTerms& out) const {
    double mass[kNodes] = {}, grad[kNodes * 3] = {}, gg[3][kNodes * 3] = {};
    for (int g = 0; g < kPoints; ++g) {
      const double* Ng = N + g * kNodes;
      const double* s = sg + g * kNodes * 3;
      const double wm = Ng[a] * weights[g] * std::fabs(dets[g]);
      const double wg = Ng[a] * weights[g] * Orientation(dets[g]);
      const double r = weights[g] * InverseAbsOrZero(dets[g]);
      const double u[3] = {s[a * 3] * r, s[a * 3 + 1] * r, s[a * 3 + 2] * r};
      for (int k = 0; k < kNodes; ++k) mass[k] += wm * Ng[k];
      for (int m = 0; m < kNodes * 3; ++m) grad[m] += wg * s[m];
      for (int i = 0; i < 3; ++i)
        for (int m = 0; m < kNodes * 3; ++m) gg[i][m] += u[i] * s[m];
    }
    *out.basis = basis;
    for (int k = 0; k < kNodes; ++k) {
      out.mass[k] = mass[k];
      for (int d = 0; d < 3; ++d) out.grad[d][k] = grad[k * 3 + d];
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out.gradGrad[k][i * 3 + j] = gg[i][k * 3 + j];
    }
  }
};

}  // namespace shape_detail
