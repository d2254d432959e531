// The explicit pass's node values four doubles to a node slot: a vertex's
// four deposit adds, or its blended field, become one vector operation on
// one half cache line instead of four scalar ones on four lines. The groups
// live inside the pass; NodeDeposit and NodalFields stay what the field
// step and the other passes read.
#pragma once

#include <cstddef>
#include <vector>

#include "plasma/Deposit.h"

namespace tarrow {

// Two SSE2 operations in the baseline build, one AVX one in the wide build;
// each lane rounds as the scalar operation does, so the bits stay. Aligned
// to a double only: the buffers place the groups, and an allocator that
// ignores an over-aligned type (as some checking tools do) then costs
// nothing but the alignment.
typedef double NodeGroup __attribute__((vector_size(32), aligned(8)));

// Groups from a 32-byte boundary, so that none straddles two cache lines.
class GroupBuffer {
 public:
  // n groups; what they held is lost when n grows.
  NodeGroup* Size(std::size_t n);
  NodeGroup* data() { return groups_; }
  const NodeGroup* data() const { return groups_; }
  std::size_t size() const { return n_; }

 private:
  std::vector<double> raw_;
  NodeGroup* groups_ = nullptr;
  std::size_t n_ = 0;
};

// Kept between passes: no allocation once the slot count is reached.
struct NodeGroups {
  GroupBuffer deposit;  // per slot (charge, current x, y, z)
  GroupBuffer field;    // per slot theta E + (1 - theta) Eold, then 0

  // The deposit's arrays into `deposit`, which the deposit then adds to.
  void Take(const NodeDeposit& out);
  // `deposit` back into the arrays.
  void Give(const NodeDeposit& out) const;
  // The blend the blended gather weighs, once per slot instead of once per
  // particle and vertex (the same operations: the same value).
  void Blend(const NodalFields& f);
};

// ScatterExplicit adding into the groups (`deposit`, slot-indexed as `out`).
[[gnu::always_inline]]
inline bool ScatterGrouped(ParticleStore& s, std::size_t j, std::span<const TE4SubStruct> subs, int pos,
                           int nodeCount, double dt, const NodeDeposit& out, NodeGroup* __restrict deposit) {
  double w[4];
  const TE4SubStruct* r = WeighAtVertices(s, j, subs, w);
  if (!r) return false;
  const double q = s.durava[j];
  const NodeGroup qv = {1.0, s.vx[j], s.vy[j], s.vz[j]};  // w q times 1 is w q: the charge's lane is exact
  const int* __restrict slotOf = out.nodeSlot.data();
#pragma GCC unroll 4
  for (std::size_t k = 0; k < 4; ++k) {
    const auto i = static_cast<std::size_t>(slotOf[static_cast<std::size_t>(r->vertexNodes[k])]);
    deposit[i] += (w[k] * q) * qv;
  }
  if (!out.elementMatrix.empty()) AddElementMatrix(s, j, *r, w, pos, nodeCount, dt, out.elementMatrix);
  return true;
}

// GatherField<true> from the blend of NodeGroups::Blend.
[[gnu::always_inline]]
inline void GatherBlended(const ParticleStore& s, std::size_t j, const NodalFields& f,
                          const NodeGroup* __restrict blend, Vec3& E, Vec3& B) {
  int slot[4];
  double w[4];
  VertexData(s, j, f.nodeSlot, slot, w);
  NodeGroup sum = {0.0, 0.0, 0.0, 0.0};
#pragma GCC unroll 4
  for (std::size_t k = 0; k < 4; ++k) sum += blend[static_cast<std::size_t>(slot[k])] * w[k];
  for (std::size_t c = 0; c < 3; ++c) E[c] = sum[c] + f.backgroundE[c];
  B = f.backgroundB;
}

}  // namespace tarrow
