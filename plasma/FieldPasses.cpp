/*
 * Runs one particle step in an implicit or an electromagnetic form. Both move the particles, clear
 * the deposit arrays, deposit, let the caller's hook advance the fields, and then gather the
 * fields and update the velocities. The order matters, because the kick uses data the deposit left
 * with the particles and fields the hook has just computed. The two Run functions check that a
 * field view is present, turn the mover flags into template or pointer choices, and share their
 * state through PassView and ParticleStore.
 */
#include "plasma/FieldPasses.h"

#include <algorithm>

#include "plasma/ImplicitDeposit.h"

namespace tarrow {

namespace {

void Zero(std::span<double> a) { std::fill(a.begin(), a.end(), 0.0); }

// The implicit gather and update over the store; `blend`: NodeGroups::Blend
// of v.fields (read only when blended).
template <bool blended>
[[gnu::always_inline]] inline void ImplicitKickBody(const PassView& v, ParticleStore& s, int end, double dt,
                                                    SpeedStats& stats, const NodeGroup* blend) {
  // UpdateVel takes only E; B is here because the gathers take both.
  Vec3 E{}, B{};
  for (int i = s.firstIndex; i < end; ++i) {
    const auto j = static_cast<std::size_t>(i);
    // Comes before the alive test, so dead slots also keep the look-ahead going for the particles
    // behind them.
    PrefetchKickSlots(s, j);
    if (!s.alive[j]) continue;
    if constexpr (blended)
      GatherBlended(s, j, v.fields, blend, E, B);
    else
      GatherField<false>(s, j, v.fields, E, B);
    // Must stay ahead of UpdateVel, while RecordSpeed has to follow it to see the updated
    // particle.
    SaveKickStart(s, j, E);
    UpdateVel(s, j, E, dt);
    RecordSpeed(s, j, stats);
  }
}

template <bool blended>
void ImplicitKickTwo(const PassView& v, ParticleStore& s, int end, double dt, SpeedStats& stats,
                     const NodeGroup* blend) {
  // The body is force-inlined, so the same source is compiled here for the baseline target and
  // below for AVX2.
  ImplicitKickBody<blended>(v, s, end, dt, stats, blend);
}

#if defined(__x86_64__) || defined(__i386__)
// Set on x86 alone; on other processors the AVX2 functions do not exist and the dispatchers go
// straight to the baseline build.
#define TD_WIDE_IMPLICIT 1
// No FMA in the target: the same bits as the baseline build.
template <bool blended>
[[gnu::target("avx2")]] void ImplicitKickFour(const PassView& v, ParticleStore& s, int end, double dt,
                                              SpeedStats& stats, const NodeGroup* blend) {
  ImplicitKickBody<blended>(v, s, end, dt, stats, blend);
}
#endif

template <bool blended>
void ImplicitKick(const PassView& v, ParticleStore& s, int end, double dt, SpeedStats& stats, const NodeGroup* blend) {
#ifdef TD_WIDE_IMPLICIT
  // A run-time choice. A processor without AVX2 cannot execute the wide build, so v.wide may be
  // true only where AVX2 is available.
  if (v.wide) return ImplicitKickFour<blended>(v, s, end, dt, stats, blend);
#endif
  ImplicitKickTwo<blended>(v, s, end, dt, stats, blend);
}

// The implicit deposit over the store, its per-particle body inlined into
// the loop's build; a tetrahedron's couplings take the upper pairs per
// particle and the lower ones once per run.
template <bool four>
[[gnu::always_inline]] inline void ImplicitDepositBody(const PassView& v, ParticleStore& s, double dt,
                                                       NodeGroup* grouped) {
  const PicDomain& d = v.domain;
  const FieldPassView& f = *v.field;
  // Carries state from one particle to the next, so the loop must call Next for a particle before
  // its deposit, and Close after the last one.
  implicit_detail::TetRuns runs{f.couplings, f.couplingStride};
  ForEachDeposited(d, s, v.subTets, [&](std::size_t j, int pos) __attribute__((always_inline)) {
    PrefetchDepositSlots(s, j);
    // After the move: the look-ahead also sees the elements particles moved into.
    AheadOfElement(s, j, [&](int e) {
      // The cast turns a negative element into a huge number, so this one test keeps both ends out
      // of ownedPosition.
      if (static_cast<std::size_t>(e) < d.ownedPosition.size())
        PrefetchCouplings(f.couplings, f.couplingStride, d.ownedPosition[static_cast<std::size_t>(e)]);
    });
    // The last entry of the element row is its body number and not a node.
    const int nodes = static_cast<int>(d.mesh.volumeElements[static_cast<std::size_t>(s.element[j])].size()) - 1;
    runs.Next(pos, nodes);
    implicit_detail::ImplicitBody<four, true>(s, j, v.subTets[static_cast<std::size_t>(pos)], pos, nodes, dt,
                                              v.fields.backgroundB, f.magnetic, v.deposit, f.couplings,
                                              f.couplingStride, grouped);
  });
  // Finishes the last run, which no later particle closes; without it the lower couplings of that
  // tetrahedron would be missing.
  runs.Close();
}

void ImplicitDepositTwo(const PassView& v, ParticleStore& s, double dt, NodeGroup* grouped) {
  ImplicitDepositBody<false>(v, s, dt, grouped);
}

#ifdef TD_WIDE_IMPLICIT
// No FMA in the target: the same bits as the baseline build.
[[gnu::target("avx2")]] void ImplicitDepositFour(const PassView& v, ParticleStore& s, double dt,
                                                 NodeGroup* grouped) {
  ImplicitDepositBody<true>(v, s, dt, grouped);
}
#endif

void ImplicitDeposit(const PassView& v, ParticleStore& s, double dt, NodeGroup* grouped) {
#ifdef TD_WIDE_IMPLICIT
  // Follows the same rule as the kick: the flag picks the build, and the arguments are the same
  // for both.
  if (v.wide) return ImplicitDepositFour(v, s, dt, grouped);
#endif
  ImplicitDepositTwo(v, s, dt, grouped);
}

template <bool blended>
void ImplicitPass(PassView& v, ParticleStore& s, double dt, const Drift* du, SpeedStats& stats,
                  const PassHooks& hooks) {
  FieldPassView& f = *v.field;
  // Clears the statistics while keeping their present number of entries.
  stats.Reset(stats.pushCount.size());
  MovePhase(v, s, dt, du, stats, hooks);

  // The deposit adds to these arrays, so whatever the last step left in them must be gone before
  // it starts.
  Zero(v.deposit.density);
  for (auto& c : v.deposit.current) Zero(c);
  Zero(f.couplings);
  // Read after the move, so that a particle count changed during MovePhase is the one the kick
  // loop uses.
  const int end = s.particleCount;
  NodeGroups own;
  // Without groups from the caller, a local set serves this one pass.
  NodeGroups& g = v.groups ? *v.groups : own;
  g.Take(v.deposit);
  ImplicitDeposit(v, s, dt, g.deposit.data());
  // The deposit worked on the grouped copy, so it has to be handed back before ChargeToDensity
  // reads v.deposit.
  g.Give(v.deposit);
  ChargeToDensity(v.deposit);
  // Sits between deposit and kick, so the hook sees the finished deposit and the kick sees the
  // fields the hook leaves.
  if (hooks.fieldStep) hooks.fieldStep();
  f.fieldsReady = true;
  // Has to follow the field step, or the gather would use a blend of the old fields. In the
  // unblended form the pointer is passed along but not read.
  if (blended) g.Blend(v.fields);
  const NodeGroup* const blend = g.field.data();

  // A particle the deposit skipped keeps its last matrix and vertex data.
  ImplicitKick<blended>(v, s, end, dt, stats, blend);
}

void LeapfrogDepositPhase(const PassView& v, ParticleStore& s, double dt) {
  // The deposit arrays are not cleared here. Callers do that when they need fresh sums, which lets
  // the same loop serve the first-time recording as well.
  ForEachDeposited(v.domain, s, v.subTets, [&](std::size_t j, int pos) {
    PrefetchLeapfrogSlots(s, j);
    ScatterLeapfrog(s, j, v.subTets[static_cast<std::size_t>(pos)], dt, v.field->leapfrog);
  });
}

void ElectromagneticPass(PassView& v, ParticleStore& s, double dt, const Drift* du, SpeedStats& stats,
                         const PassHooks& hooks) {
  FieldPassView& f = *v.field;
  LeapfrogDeposit& out = f.leapfrog;
  stats.Reset(stats.pushCount.size());
  // No deposit has recorded vertex data yet: the first one does, before the move.
  if (!f.fieldsReady) LeapfrogDepositPhase(v, s, dt);
  MovePhase(v, s, dt, du, stats, hooks);

  // On a first pass this also wipes what the extra deposit before the move added to the arrays,
  // leaving the data it recorded with the particles.
  Zero(out.charge);
  Zero(out.chargeOld);
  for (auto& c : out.current) Zero(c);
  Zero(out.fluxDivergence);
  Zero(out.injected);
  LeapfrogDepositPhase(v, s, dt);
  if (hooks.fieldStep) hooks.fieldStep();
  // From here on later passes skip the extra deposit, since the particles now carry vertex data
  // from this one.
  f.fieldsReady = true;
  // Runs after the field step and before the gather, so the kick below works with what both hooks
  // have left.
  if (hooks.faraday) hooks.faraday();

  Vec3 E{}, B{};
  const int end = s.particleCount;
  for (int i = s.firstIndex; i < end; ++i) {
    const auto j = static_cast<std::size_t>(i);
    PrefetchKickSlots(s, j);
    if (!s.alive[j]) continue;
    GatherTwoLevel(s, j, v.fields, f.magnetic, E, B);
    RotationKick(s, j, E, B, dt, stats);
  }
}

RunStatus NeedsFieldView(const MoverFlags& f, const PassView& v) {
  // The passes dereference v.field without a test of their own, so both Run functions must call
  // this first and return its failure before any particle moves.
  if (v.field) return {};
  return RunStatus::Failed("PIC: the mover pass " + f.Name() + " was given no magnetic field or deposit to work on");
}

}  // namespace

RunStatus RunImplicitPass(const MoverFlags& f, PassView& v, ParticleStore& s, double dt, const Drift* u,
                          SpeedStats& stats, const PassHooks& hooks) {
  if (RunStatus st = NeedsFieldView(f, v); !st.ok()) return st;
  // With the drift flag off the move gets a null pointer, even if the caller supplied a drift.
  const Drift* du = f.drift ? u : nullptr;
  // The flag becomes a template argument here, so the inner loop carries no test for the kind of
  // gather.
  if (f.blendedGather)
    ImplicitPass<true>(v, s, dt, du, stats, hooks);
  else
    ImplicitPass<false>(v, s, dt, du, stats, hooks);
  return {};
}

RunStatus RunElectromagneticPass(const MoverFlags& f, PassView& v, ParticleStore& s, double dt, const Drift* u,
                                 SpeedStats& stats, const PassHooks& hooks) {
  if (RunStatus st = NeedsFieldView(f, v); !st.ok()) return st;
  ElectromagneticPass(v, s, dt, f.drift ? u : nullptr, stats, hooks);
  return {};
}

}  // namespace tarrow
