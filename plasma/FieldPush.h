// The per-particle arithmetic of the implicit and the electromagnetic mover:
// the implicit deposit with its 3 x 3 velocity response and element
// couplings, the charge-conserving deposit, the two-level gather, the
// time-centred Lorentz update both models share, and the Faraday sweep.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <vector>

#include "mesh/SubTetrahedra.h"
#include "plasma/Deposit.h"
#include "plasma/NodeGroups.h"
#include "plasma/ParticleStore.h"
#include "plasma/Push.h"

namespace tarrow {

// Per owned element the couplings of its pairs a w + b (w nodes), 9 values
// each (rc = 3 r + c) at 9 (a w + b) + rc: a block of 9 W^2 values for
// elements of at most W nodes (a mesh of tetrahedra needs 144 of the 576).
inline constexpr std::size_t kCouplingBlock = 9 * 64;
inline constexpr std::size_t CouplingStride(std::size_t maxNodes) { return 9 * maxNodes * maxNodes; }

// The nodal magnetic field by node slot, two levels.
struct NodalMagnetic {
  std::array<std::span<const double>, 3> B, Bold;
};

// M = (I + alpha [v -> v x B] + alpha^2 B B^T) / (1 + alpha^2 |B|^2), row
// major, with alpha = qdt / twoMassWeight: M v solves u = v + alpha (u x B).
// The factor is taken as m'^2 / (m'^2 + (q dt)^2 |B|^2), m' = twoMassWeight,
// so that neither division waits on the other (B = 0 still gives 1).
inline void ResponseMatrix(double qdt, double twoMassWeight, const Vec3& B, double* M) {
  const double alpha = qdt / twoMassWeight;
  const double m2 = twoMassWeight * twoMassWeight;
  const double d = m2 / (m2 + (qdt * qdt) * ((B[0] * B[0] + B[1] * B[1]) + B[2] * B[2]));
  const double a2 = alpha * alpha;
  M[0] = (1.0 + a2 * B[0] * B[0]) * d;
  M[1] = (a2 * B[0] * B[1] + alpha * B[2]) * d;
  M[2] = (a2 * B[0] * B[2] - alpha * B[1]) * d;
  M[3] = (a2 * B[1] * B[0] - alpha * B[2]) * d;
  M[4] = (1.0 + a2 * B[1] * B[1]) * d;
  M[5] = (a2 * B[1] * B[2] + alpha * B[0]) * d;
  M[6] = (a2 * B[2] * B[0] + alpha * B[1]) * d;
  M[7] = (a2 * B[2] * B[1] - alpha * B[0]) * d;
  M[8] = (1.0 + a2 * B[2] * B[2]) * d;
}

namespace detail {
[[gnu::always_inline]] inline void PrefetchLineForWrite(const char* at) {
#if defined(__x86_64__)
  // Volatile: a loop of bare prefetch builtins is dropped as doing nothing.
  asm volatile("prefetchw %0" : : "m"(*at));
#else
  __builtin_prefetch(at, 1);
#endif
}

// Slot a's line of v, for writing; nothing past v's end (or of an empty
// array: the store keeps some arrays only for some models).
template <class T>
[[gnu::always_inline]] inline void PrefetchForWrite(const SlotArray<T>& v, std::size_t a) {
  if (a < v.size()) PrefetchLineForWrite(reinterpret_cast<const char*>(v.data() + a));
}
}  // namespace detail

// Asks for the couplings of owned position `pos` to be brought into the
// cache for writing. A deposit that walks the store in order calls it a few
// slots ahead (AheadOfElement): each element's block is 18 lines that the
// first particle of the element, or one that moved in, would otherwise wait
// on.
inline void PrefetchCouplings(std::span<const double> couplings, std::size_t stride, int pos) {
  const std::size_t from = stride * static_cast<std::size_t>(pos);
  if (pos < 0 || from + stride > couplings.size()) return;
  const char* first = reinterpret_cast<const char*>(couplings.data() + from);
  const char* last = reinterpret_cast<const char*>(couplings.data() + from + stride);
  for (const char* at = first; at < last; at += 64) detail::PrefetchLineForWrite(at);
}

// How far ahead the implicit sweeps ask for their store lines.
inline constexpr std::size_t kSlotsAhead = 256;

// The implicit deposit writes 9 store streams that it never reads (the
// response rows, the level-0 vertices and weights): beside those the move
// reads, more than the hardware prefetcher follows, so each new line waited
// on memory. Called for every slot in order, it asks for the line kSlotsAhead
// on once per line (8 doubles, 16 ints, 8 rows in 9 lines).
[[gnu::always_inline]] inline void PrefetchDepositSlots(const ParticleStore& s, std::size_t j) {
  const std::size_t a = j + kSlotsAhead;
  if ((j & 7) != 0 || a >= static_cast<std::size_t>(s.particleCount)) return;
  // Rows a .. a + 7 are 9 lines: lines one apart from the first cover them,
  // the next call's first line following this call's last.
  if (a + 8 <= s.responseMatrix.rows.size()) {
    const char* row = reinterpret_cast<const char*>(s.responseMatrix.rows.data() + a);
#pragma GCC unroll 9
    for (std::size_t l = 0; l < 9; ++l) detail::PrefetchLineForWrite(row + 64 * l);
  }
  for (std::size_t k = 0; k < 4; ++k) {
    detail::PrefetchForWrite(s.nodeWeight[k][0], a);
    if ((j & 15) == 0) detail::PrefetchForWrite(s.nodeIndex[k][0], a);
  }
}

// The same for the six arrays the implicit and the electromagnetic kick
// write and never read (the kick's start: velocity and field).
[[gnu::always_inline]] inline void PrefetchKickSlots(const ParticleStore& s, std::size_t j) {
  const std::size_t a = j + kSlotsAhead;
  if ((j & 7) != 0 || a >= static_cast<std::size_t>(s.particleCount)) return;
  for (const auto* m : {&s.oldVx, &s.oldVy, &s.oldVz, &s.particleField[0], &s.particleField[1], &s.particleField[2]})
    detail::PrefetchForWrite(*m, a);
}

// The same for the 16 the charge-conserving deposit writes: the vertex data
// of both levels.
[[gnu::always_inline]] inline void PrefetchLeapfrogSlots(const ParticleStore& s, std::size_t j) {
  const std::size_t a = j + kSlotsAhead;
  if ((j & 7) != 0 || a >= static_cast<std::size_t>(s.particleCount)) return;
  for (std::size_t k = 0; k < 4; ++k)
    for (std::size_t l = 0; l < 2; ++l) {
      detail::PrefetchForWrite(s.nodeWeight[k][l], a);
      if ((j & 15) == 0) detail::PrefetchForWrite(s.nodeIndex[k][l], a);
    }
}

// The implicit deposit of slot j (owned position `pos`): vertices and
// weights (level 0), the response matrix from the background B plus the
// weighed nodal B, w q / V_n to the density, w q (M v) to the current, and
// M_rc w_a w_b dt q^2 / (2 m weight) to the element's couplings (`stride`
// per owned position). With `grouped` (slot-indexed as `out`) the charge
// w q and the current go there instead, as the explicit deposit's: one
// vector add on one half line per vertex, and ChargeToDensity divides once
// per node after the pass. `wide` takes the AVX2 build (the same bits; only
// where WideLanes()). False when the element has no sub-tetrahedron.
bool ScatterImplicit(ParticleStore& s, std::size_t j, std::span<const TE4SubStruct> subs, int pos, int nodeCount,
                     double dt, const Vec3& backgroundB, const NodalMagnetic& field, const NodeDeposit& out,
                     std::span<double> couplings, std::size_t stride = kCouplingBlock,
                     NodeGroup* __restrict grouped = nullptr, bool wide = false);

// The velocity update of the implicit model, time-centred: v' = 2 M (v + alpha
// E) - v with M the stored response, alpha = q dt / (2 m weight) (one
// division per particle, as the explicit kick). Writes only the velocity of j.
inline void UpdateVel(ParticleStore& s, std::size_t j, const Vec3& E, double dt) {
  const double v0[3] = {s.vx[j], s.vy[j], s.vz[j]};
  const double alpha = 0.5 * KickFactor(s, j, dt);
  double v[3];
#pragma GCC unroll 3
  for (std::size_t c = 0; c < 3; ++c) v[c] = E[c] * alpha + v0[c];
  const double* M = s.responseMatrix.rows[j].m;
  double u[3];
#pragma GCC unroll 3
  for (std::size_t r = 0; r < 3; ++r) u[r] = (M[3 * r] * v[0] + M[3 * r + 1] * v[1]) + M[3 * r + 2] * v[2];
  s.vx[j] = 2.0 * u[0] - v0[0];
  s.vy[j] = 2.0 * u[1] - v0[1];
  s.vz[j] = 2.0 * u[2] - v0[2];
}

// d (v - a (v x b) + a^2 (b . v) b): with d = 1 / (1 + a^2 |b|^2) the y of
// y + a (y x b) = v.
inline Vec3 RotateVector(const Vec3& v, const Vec3& b, double a, double d) {
  const double cx = v[1] * b[2] - v[2] * b[1], cy = v[2] * b[0] - v[0] * b[2], cz = v[0] * b[1] - v[1] * b[0];
  const double bv = (b[0] * v[0] + b[1] * v[1]) + b[2] * v[2];
  const double a2 = a * a;
  return {((v[0] - a * cx) + (b[0] * a2) * bv) * d, ((v[1] - a * cy) + (b[1] * a2) * bv) * d,
          ((v[2] - a * cz) + (b[2] * a2) * bv) * d};
}

// The electromagnetic kick of slot j by the gathered E and B: the same
// time-centred update as the implicit model, v_mid = v + a (E + v_mid x B)
// with a = q dt / (2 m weight) solved by one rotation, v' = 2 v_mid - v (a
// pure B turns v by 2 atan(a |B|) towards v x B for q > 0 and keeps |v|).
// Old velocity and partField saved; the cap and the statistics follow.
// Always inlined, as the gather below: since the speed cap and the kick
// factor are forced inline, GCC declined these two in the leapfrog loop.
[[gnu::always_inline]] inline void RotationKick(ParticleStore& s, std::size_t j, const Vec3& E, const Vec3& B,
                                                double dt, SpeedStats& stats) {
  const Vec3 v{s.vx[j], s.vy[j], s.vz[j]};
  SaveKickStart(s, j, E);
  const double a = 0.5 * KickFactor(s, j, dt);
  const double d = 1.0 / (((B[0] * B[0] + B[1] * B[1]) + B[2] * B[2]) * (a * a) + 1.0);
  const Vec3 mid = RotateVector({v[0] + a * E[0], v[1] + a * E[1], v[2] + a * E[2]}, B, -a, d);
  StoreCapped(s, j, 2.0 * mid[0] - v[0], 2.0 * mid[1] - v[1], 2.0 * mid[2] - v[2], stats);
}

// The cap and the statistics of the implicit update, on the new velocity.
inline void RecordSpeed(ParticleStore& s, std::size_t j, SpeedStats& stats) {
  StoreCapped(s, j, s.vx[j], s.vy[j], s.vz[j], stats);
}

// Two-level gather of the electromagnetic passes: E = 0.5 (sum w E + bgE +
// sum w Eold + bgE), B likewise from the two magnetic levels.
[[gnu::always_inline]] inline void GatherTwoLevel(const ParticleStore& s, std::size_t j, const NodalFields& f,
                                                  const NodalMagnetic& m, Vec3& E, Vec3& B) {
  int slot[4];
  double w[4];
  VertexData(s, j, f.nodeSlot, slot, w);
  // Written at the end: E and B may alias f's and m's members for the compiler.
  Vec3 e, b;
#pragma GCC unroll 3
  for (std::size_t c = 0; c < 3; ++c) {
    double P = 0.0, Q = 0.0, R = 0.0, S = 0.0;
#pragma GCC unroll 4
    for (std::size_t k = 0; k < 4; ++k) {
      const auto i = static_cast<std::size_t>(slot[k]);
      P += w[k] * f.E[c][i];
      Q += w[k] * f.Eold[c][i];
      R += w[k] * m.B[c][i];
      S += w[k] * m.Bold[c][i];
    }
    e[c] = 0.5 * ((P + f.backgroundE[c]) + (Q + f.backgroundE[c]));
    b[c] = 0.5 * ((R + f.backgroundB[c]) + (S + f.backgroundB[c]));
  }
  E = e;
  B = b;
}

// Where the charge-conserving deposit writes, by node slot: charges (no
// volume factor) at the new and at the start-of-move positions, the current
// as the mean of w q v over the two, and q (g_k . v) with g_k the gradient
// of vertex k's weight, negated. `injected` (may be empty) takes the
// charges of the particles that entered in the sub-step.
struct LeapfrogDeposit {
  std::span<const int> nodeSlot;
  std::span<double> charge, chargeOld;
  std::array<std::span<double>, 3> current;
  std::span<double> fluxDivergence;
  std::span<double> injected = {};
};

// Whether a move that missed v speedFactor dt by sqrt(miss2) still counts
// as straight (1e-12 m), without the square root: miss2 up to the largest
// double whose root is at most 1e-12. The same answer for any miss2.
bool StraightMove(double miss2);

// The charge-conserving deposit of slot j in the sub-tetrahedra of its
// element: the new position picks the sub-tetrahedron, the start-of-move
// position is weighed in the same one (weights may leave [0, 1]); levels 0
// and 1 of the vertex data take them. A particle whose move was not the
// straight v speedFactor dt (a wall) counts half its current and flux. A
// particle that moves but did not travel (its start is its position: a
// wall's replacement put it there) entered in the sub-step: its charge goes
// to `charge` and `injected` only, with no start charge, current or flux.
bool ScatterLeapfrog(ParticleStore& s, std::size_t j, std::span<const TE4SubStruct> subs, double dt,
                     const LeapfrogDeposit& out);

// What the implicit and electromagnetic passes read and write beside the
// explicit pass's view.
struct FieldPassView {
  NodalMagnetic magnetic;        // by node slot; the implicit deposit reads B
  std::span<double> couplings;   // implicit: couplingStride per owned position, zeroed by the pass
  LeapfrogDeposit leapfrog;      // electromagnetic: zeroed by the pass before it deposits
  bool fieldsReady = false;      // set by the first deposit phase of the run
  std::size_t couplingStride = kCouplingBlock;  // CouplingExchange::stride for the mesh
};

// B -= dt curl on the first n slots (this rank's owned nodes), component
// by component per node.
void FaradayUpdate(std::size_t n, double dt, const std::array<std::span<const double>, 3>& curl,
                   const std::array<std::span<double>, 3>& B);

// The Ampere half of the leapfrog on the first n slots (owned nodes), with
// V = meanVolume count / 4 the node's control volume: E += dt (c^2 curl B -
// J / (eps0 V)), J the summed w q v, and divE -= dt flux / (eps0 V).
struct AmpereInputs {
  std::span<const double> meanVolume, count;
  std::array<std::span<const double>, 3> curlB, current;
  std::span<const double> flux;
};
void AmpereUpdate(std::size_t n, double dt, const AmpereInputs& in, const std::array<std::span<double>, 3>& E,
                  std::span<double> divE);

}  // namespace tarrow
