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
  for (std::size_t k = 0; k < 4; ++k) {
    const int n = r.vertexNodes[k];
    s.nodeIndex[k][0][j] = n;
    s.nodeWeight[k][0][j] = w[k];
    const auto i = static_cast<std::size_t>(out.nodeSlot[static_cast<std::size_t>(n)]);
    out.density[i] += w[k] * q / out.controlVolume[i];
    for (std::size_t c = 0; c < 3; ++c) out.current[c][i] += w[k] * q * v[c];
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
