#include "plasma/ElementLocate.h"

#include <algorithm>
#include <array>

namespace tarrow {

namespace {

using V3 = std::array<double, 3>;

double Det(const V3& x, const V3& y, const V3& z) {
  return x[0] * (y[1] * z[2] - y[2] * z[1]) - x[1] * (y[0] * z[2] - y[2] * z[0]) + x[2] * (y[0] * z[1] - y[1] * z[0]);
}

bool TetrahedronWeights(const PicDomain& d, int e, const double* p, int* nodes, double* w) {
  const auto& el = d.mesh.volumeElements[static_cast<std::size_t>(e)];
  if (el.size() != 5) return false;
  const auto& X = d.mesh.meshNodeCoords;
  const auto P = [&](std::size_t k) { return X[static_cast<std::size_t>(el[k])]; };
  const V3 p0 = P(0);
  const V3 a = {P(1)[0] - p0[0], P(1)[1] - p0[1], P(1)[2] - p0[2]};
  const V3 b = {P(2)[0] - p0[0], P(2)[1] - p0[1], P(2)[2] - p0[2]};
  const V3 c = {P(3)[0] - p0[0], P(3)[1] - p0[1], P(3)[2] - p0[2]};
  const V3 q = {p[0] - p0[0], p[1] - p0[1], p[2] - p0[2]};
  const double D = Det(a, b, c);
  if (D == 0.0) return false;
  const double w1 = Det(q, b, c) / D, w2 = Det(a, q, c) / D, w3 = Det(a, b, q) / D;
  const double all[4] = {1.0 - w1 - w2 - w3, w1, w2, w3};
  for (std::size_t k = 0; k < 4; ++k) {
    nodes[k] = el[k];
    w[k] = all[k];
  }
  return true;
}

}  // namespace

int LocateAmongSubTets(std::span<const TE4SubStruct> subs, const double* p, double w[4]) {
  if (subs.empty()) return -1;
  int best = -1;
  double bestLow = -1e300, bestW[4] = {0, 0, 0, 0};
  for (std::size_t t = 0; t < subs.size(); ++t) {
    double c[4];
    subs[t].Weights(p, c);
    if (c[0] >= 0.0 && c[0] <= 1.0 && c[1] >= 0.0 && c[1] <= 1.0 && c[2] >= 0.0 && c[2] <= 1.0 && c[3] >= 0.0) {
      std::copy(c, c + 4, w);
      return static_cast<int>(t);
    }
    const double low = std::min({c[0], c[1], c[2], c[3]});
    if (low > bestLow) {
      bestLow = low;
      best = static_cast<int>(t);
      std::copy(c, c + 4, bestW);
    }
  }
  std::copy(bestW, bestW + 4, w);
  return best;
}

bool ElementWeights(const PicDomain& d, int e, const double* p, int* nodes, double* w) {
  const int k = d.ownedPosition[static_cast<std::size_t>(e)];
  if (d.subTets && k >= 0 && static_cast<std::size_t>(k) < d.subTets->size()) {
    const auto& records = (*d.subTets)[static_cast<std::size_t>(k)];
    const int r = LocateInSubTets(records, p, w);
    if (r >= 0) {
      for (int v = 0; v < 4; ++v) nodes[v] = records[static_cast<std::size_t>(r)].vertexNodes[static_cast<std::size_t>(v)];
      return true;
    }
  }
  return TetrahedronWeights(d, e, p, nodes, w);
}

void LocateParticle(const PicDomain& d, ParticleStore& s, std::size_t j) {
  int nodes[4] = {-1, -1, -1, -1};
  double w[4] = {0.0, 0.0, 0.0, 0.0};
  const int e = s.element[j];
  const double p[3] = {s.x[j], s.y[j], s.z[j]};
  if (e < 0 || !ElementWeights(d, e, p, nodes, w)) {
    std::fill(nodes, nodes + 4, -1);
    std::fill(w, w + 4, 0.0);
  }
  for (std::size_t k = 0; k < 4; ++k) {
    s.nodeIndex[k][0][j] = nodes[k];
    s.nodeWeight[k][0][j] = w[k];
  }
}

}  // namespace tarrow
