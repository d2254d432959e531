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

// The explicit deposit of slot j in the sub-tetrahedra of its element
// (owned position `pos`): records the vertices and weights (level 0), adds
// w q / V_n to the density and w q v to the current at each vertex, and with
// an element matrix w_a w_b dt q^2 / (2 m weight). False when the element has
// no sub-tetrahedron (nothing deposited).
bool ScatterExplicit(ParticleStore& s, std::size_t j, std::span<const TE4SubStruct> subs, int pos, int nodeCount,
                     double dt, const NodeDeposit& out);

// The nodal fields the gather reads, by node slot as in NodeDeposit.
struct NodalFields {
  std::span<const int> nodeSlot;
  std::array<std::span<const double>, 3> E, Eold;
  double theta = 0.5;
  Vec3 backgroundE{}, backgroundB{};
};

// The node slots and weights of slot j's last deposit (level 0).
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
