#include "plasma/Deposit.h"

#include <algorithm>

namespace tarrow {

bool ScatterExplicit(ParticleStore& s, std::size_t j, std::span<const TE4SubStruct> subs, int pos, int nodeCount,
                     double dt, const NodeDeposit& out) {
  const double p[3] = {s.x[j], s.y[j], s.z[j]};
  double w[4];
  const int t = LocateInSubTets(subs, p, w);
  if (t < 0) return false;
  const TE4SubStruct& r = subs[static_cast<std::size_t>(t)];
  const double q = s.durava[j];
  const double v[3] = {s.vx[j], s.vy[j], s.vz[j]};
  // Distinct arrays: without the promise every store reloads the weights,
  // the charge and the velocity.
  const int* __restrict slotOf = out.nodeSlot.data();
  const double* __restrict volume = out.controlVolume.data();
  double* __restrict density = out.density.data();
  double* __restrict current[3] = {out.current[0].data(), out.current[1].data(), out.current[2].data()};
  // Unrolled: the loop overhead was a third of the deposit's instructions.
#pragma GCC unroll 4
  for (std::size_t k = 0; k < 4; ++k) {
    const int n = r.vertexNodes[k];
    s.nodeIndex[k][0][j] = n;
    s.nodeWeight[k][0][j] = w[k];
    const auto i = static_cast<std::size_t>(slotOf[static_cast<std::size_t>(n)]);
    const double wq = w[k] * q;
    density[i] += wq / volume[i];
    current[0][i] += wq * v[0];
    current[1][i] += wq * v[1];
    current[2][i] += wq * v[2];
  }
  if (!out.elementMatrix.empty()) {
    const double G = dt * q * q / (2.0 * s.mass[j] * s.weight[j]);
    double* m = out.elementMatrix.data() + kElementMatrixBlock * static_cast<std::size_t>(pos);
    for (std::size_t a = 0; a < 4; ++a)
      for (std::size_t b = 0; b < 4; ++b)
        m[r.vertexLocalIndices[a] * nodeCount + r.vertexLocalIndices[b]] += w[a] * w[b] * G;
  }
  return true;
}

}  // namespace tarrow
