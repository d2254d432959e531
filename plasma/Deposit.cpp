#include "plasma/Deposit.h"

namespace tarrow {

void AddElementMatrix(const ParticleStore& s, std::size_t j, const TE4SubStruct& r, const double w[4], int pos,
                      int nodeCount, double dt, std::span<double> elementMatrix) {
  const double G = dt * s.durava[j] * s.durava[j] / (2.0 * s.mass[j] * s.weight[j]);
  double* m = elementMatrix.data() + kElementMatrixBlock * static_cast<std::size_t>(pos);
  for (std::size_t a = 0; a < 4; ++a)
    for (std::size_t b = 0; b < 4; ++b)
      m[r.vertexLocalIndices[a] * nodeCount + r.vertexLocalIndices[b]] += w[a] * w[b] * G;
}

void ChargeToDensity(const NodeDeposit& out) {
  double* __restrict rho = out.density.data();
  const double* __restrict volume = out.controlVolume.data();
  const std::size_t n = out.density.size();
  for (std::size_t i = 0; i < n; ++i)
    if (rho[i] != 0.0) rho[i] /= volume[i];
}

}  // namespace tarrow
