// The charge deposit of the electrostatic mover and the field gather that
// reads its vertex data: a particle is weighed in one sub-tetrahedron of its
// element, its charge spread over the four vertices by those weights, and
// later the nodal field interpolated with the same weights.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "mesh/SubTetrahedra.h"
#include "plasma/ElementLocate.h"
#include "plasma/ParticleStore.h"
#include "plasma/Push.h"

namespace tarrow {

// Values per owned element of the explicit deposit's element matrix: 8 x 8.
inline constexpr std::size_t kElementMatrixBlock = 64;

// Where the deposit writes. Node arrays are indexed by a node's slot
// (nodeSlot[global node]; every node of this rank's elements has one).
struct NodeDeposit {
  std::span<const int> nodeSlot;
  std::span<const double> controlVolume;  // per slot, V_n in m^3
  std::span<double> density;              // C/m^3
  std::array<std::span<double>, 3> current;  // sum of w q v, not divided by a volume
  // Per owned element kElementMatrixBlock entries (row a col b at a w + b) of the
  // implicit electrostatic term; empty: not deposited.
  std::span<double> elementMatrix;
};

// w_a w_b dt q^2 / (2 m weight) of slot j, weighed w in sub-tetrahedron r,
// into the implicit electrostatic term of owned position `pos`.
void AddElementMatrix(const ParticleStore& s, std::size_t j, const TE4SubStruct& r, const double w[4], int pos,
                      int nodeCount, double dt, std::span<double> elementMatrix);

// Slot j weighed in the sub-tetrahedra of its element: its sub-tetrahedron,
// with the vertices and weights recorded (level 0) and the weights in `w`;
// null when the element has none.
[[gnu::always_inline]]
inline const TE4SubStruct* WeighAtVertices(ParticleStore& s, std::size_t j, std::span<const TE4SubStruct> subs,
                                           double w[4]) {
  const double p[3] = {s.x[j], s.y[j], s.z[j]};
  const int t = LocateInSubTets(subs, p, w);
  if (t < 0) return nullptr;
  const TE4SubStruct& r = subs[static_cast<std::size_t>(t)];
#pragma GCC unroll 4
  for (std::size_t k = 0; k < 4; ++k) {
    s.nodeIndex[k][0][j] = r.vertexNodes[k];
    s.nodeWeight[k][0][j] = w[k];
  }
  return &r;
}

// The explicit deposit of slot j in the sub-tetrahedra of its element
// (owned position `pos`): records the vertices and weights (level 0), adds
// the charge w q to `density` (ChargeToDensity divides each node by V_n once
// the pass has deposited) and w q v to the current at each vertex, and with
// an element matrix w_a w_b dt q^2 / (2 m weight). False when the element has
// no sub-tetrahedron (nothing deposited). Inline: the pass calls it per
// particle.
[[gnu::always_inline]]
inline bool ScatterExplicit(ParticleStore& s, std::size_t j, std::span<const TE4SubStruct> subs, int pos,
                            int nodeCount, double dt, const NodeDeposit& out) {
  double w[4];
  const TE4SubStruct* r = WeighAtVertices(s, j, subs, w);
  if (!r) return false;
  const double q = s.durava[j];
  const double v[3] = {s.vx[j], s.vy[j], s.vz[j]};
  // Distinct arrays: without the promise every store reloads the weights,
  // the charge and the velocity.
  const int* __restrict slotOf = out.nodeSlot.data();
  double* __restrict charge = out.density.data();
  double* __restrict current[3] = {out.current[0].data(), out.current[1].data(), out.current[2].data()};
  // Unrolled: the loop overhead was a third of the deposit's instructions.
#pragma GCC unroll 4
  for (std::size_t k = 0; k < 4; ++k) {
    const auto i = static_cast<std::size_t>(slotOf[static_cast<std::size_t>(r->vertexNodes[k])]);
    const double wq = w[k] * q;
    charge[i] += wq;
    current[0][i] += wq * v[0];
    current[1][i] += wq * v[1];
    current[2][i] += wq * v[2];
  }
  if (!out.elementMatrix.empty()) AddElementMatrix(s, j, *r, w, pos, nodeCount, dt, out.elementMatrix);
  return true;
}

// The charge ScatterExplicit left in `density` divided by V_n, once per
// node: a division per node instead of four per particle. A node without
// charge keeps its 0 whatever its volume.
void ChargeToDensity(const NodeDeposit& out);

// The nodal fields the gather reads, by node slot as in NodeDeposit.
struct NodalFields {
  std::span<const int> nodeSlot;
  std::array<std::span<const double>, 3> E, Eold;
  double theta = 0.5;
  Vec3 backgroundE{}, backgroundB{};
};

// The node slots and weights of slot j's last deposit (level 0).
[[gnu::always_inline]]
inline void VertexData(const ParticleStore& s, std::size_t j, std::span<const int> nodeSlot, int slot[4], double w[4]) {
#pragma GCC unroll 4
  for (std::size_t k = 0; k < 4; ++k) {
    slot[k] = nodeSlot[static_cast<std::size_t>(s.nodeIndex[k][0][j])];
    w[k] = s.nodeWeight[k][0][j];
  }
}

// The field at slot j from its last deposit's vertices. `blended`: E =
// sum w (theta E + (1 - theta) Eold) + the background, B = the background;
// otherwise E and B are left as they are.
template <bool blended>
[[gnu::always_inline]]
inline void GatherField(const ParticleStore& s, std::size_t j, const NodalFields& f, Vec3& E, Vec3& B) {
  if constexpr (blended) {
    int slot[4];
    double w[4];
    VertexData(s, j, f.nodeSlot, slot, w);
    // Sums kept local until the end: E may alias f's members, so writing it
    // early would make every term reload theta.
    const double theta = f.theta, rest = 1.0 - f.theta;
    double sum[3];
#pragma GCC unroll 3
    for (std::size_t c = 0; c < 3; ++c) {
      const double* now = f.E[c].data();
      const double* old = f.Eold[c].data();
      sum[c] = 0.0;
#pragma GCC unroll 4
      for (std::size_t k = 0; k < 4; ++k) {
        const auto i = static_cast<std::size_t>(slot[k]);
        sum[c] += (theta * now[i] + rest * old[i]) * w[k];
      }
    }
    for (std::size_t c = 0; c < 3; ++c) E[c] = sum[c] + f.backgroundE[c];
    B = f.backgroundB;
  }
}

}  // namespace tarrow
