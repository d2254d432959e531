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

  // The row's factors per point first; then two columns k at a time, one per
  // lane, with every sum in registers and still taken in point order.
  void Row(int a, double basis, const ElementRowTerms& out) const {
    static_assert(kNodes % 2 == 0);
    using Pair = double __attribute__((vector_size(16)));
    double wm[kPoints], wg[kPoints], u[kPoints][3];
    for (int g = 0; g < kPoints; ++g) {
      const double Na = N[g * kNodes + a];
      const double* s = sg + (g * kNodes + a) * 3;
      const double* w = weights + g * 3;
      wm[g] = Na * w[0];
      wg[g] = Na * w[1];
      for (int i = 0; i < 3; ++i) u[g][i] = s[i] * w[2];
    }
    *out.basis = basis;
    for (int k = 0; k < kNodes; k += 2) {
      Pair mass{}, grad[3]{}, gg[9]{};
      for (int g = 0; g < kPoints; ++g) {
        const double* Ng = N + g * kNodes;
        const double* s = sg + (g * kNodes + k) * 3;
        const Pair n{Ng[k], Ng[k + 1]};
        const Pair sj[3] = {{s[0], s[3]}, {s[1], s[4]}, {s[2], s[5]}};
        mass += wm[g] * n;
        for (int j = 0; j < 3; ++j) grad[j] += wg[g] * sj[j];
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j) gg[i * 3 + j] += u[g][i] * sj[j];
      }
      for (int l = 0; l < 2; ++l) {
        out.mass[k + l] = mass[l];
        for (int d = 0; d < 3; ++d) out.grad[d][k + l] = grad[d][l];
        for (int ij = 0; ij < 9; ++ij) out.gradGrad[k + l][ij] = gg[ij][l];
      }
    }
  }
};

}  // namespace shape_detail
