// The integrals of an element under a Gauss rule, from its per-point tables:
// the weights (per point g: w |det J|, w sign(det J), w / |det J|, each 0
// where the point is flat), basis values N[g][n] and det-scaled gradients
// sg[g][n][3]. The single-pair sums and Row use the same factors in the same
// order, so they agree to the last bit.
#pragma once

#include <cmath>

#include "mesh/ShapeTerms.h"

namespace shape_detail {

// The three weights of one point.
inline void PointWeights(double weight, double det, double* out) {
  out[0] = weight * std::fabs(det);
  out[1] = weight * Orientation(det);
  out[2] = weight * InverseAbsOrZero(det);
}

template <int kNodes, int kPoints>
struct GaussTerms {
  const double* weights;  // [g][3]
  const double* N;        // [g][n]
  const double* sg;       // [g][n][3]

  double Mass(int i, int j) const {
    double sum = 0.0;
    for (int g = 0; g < kPoints; ++g) sum += N[g * kNodes + i] * weights[g * 3] * N[g * kNodes + j];
    return sum;
  }
  double BasisGrad(int a, int b, int k) const {
    double sum = 0.0;
    for (int g = 0; g < kPoints; ++g) sum += N[g * kNodes + a] * weights[g * 3 + 1] * sg[(g * kNodes + b) * 3 + k];
    return sum;
  }
  double GradGrad(int a, int b, int k, int l) const {
    double sum = 0.0;
    for (int g = 0; g < kPoints; ++g) {
      const double* s = sg + g * kNodes * 3;
      sum += s[a * 3 + k] * weights[g * 3 + 2] * s[b * 3 + l];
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
      const double* w = weights + g * 3;
      const double wm = Ng[a] * w[0], wg = Ng[a] * w[1];
      const double u[3] = {s[a * 3] * w[2], s[a * 3 + 1] * w[2], s[a * 3 + 2] * w[2]};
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
