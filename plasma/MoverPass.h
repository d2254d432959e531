// One sub-step of the explicit mover over this rank's particles: the move
// with tracking and the walls, migration, the deposit, the field step and
// the kick. The phases this file does not own (reactions, refresh, sheath,
// moments, the field solve and the halo sums) come in as hooks, so that the
// binding and a test can run the same pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "core/RunStatus.h"
#include "mesh/SubTetrahedra.h"
#include "plasma/Deposit.h"
#include "plasma/ElementMoments.h"
#include "plasma/ElementWalk.h"
#include "plasma/FieldPush.h"
#include "plasma/NodeGroups.h"
#include "plasma/Push.h"
#include "plasma/SubSteps.h"
#include "plasma/Walls.h"

namespace tarrow {

struct PassView {
  const PicDomain& domain;
  const SubTetTable& subTets;  // list i: the owned element at position i
  NodeDeposit deposit;         // zeroed by the pass before it deposits
  NodalFields fields;          // read by the kick after the field step
  const WallRules& walls;
  const AngleTable& cosine;
  DrawSource& draws;
  std::span<double> collected;  // "ParticlePIC" charge per element
  // Keyed draws start each wall event's stream at (particle key, pass): the
  // same draws on any rank count. The engine's draws ignore it.
  std::uint64_t passNumber = 0;
  // [species][element]: the elements beside the species' density surfaces,
  // where a particle ending its move is removed (empty: none).
  const std::vector<std::vector<char>>* densityBound = nullptr;
  // The implicit and the electromagnetic passes' own fields and deposits
  // (null: those passes cannot run).
  FieldPassView* field = nullptr;
  // The explicit loops' AVX2 build (same bits; where the processor has it).
  bool wide = WideLanes();
  // The explicit and implicit passes' node groups, kept between passes
  // (null: the pass makes its own).
  NodeGroups* groups = nullptr;
};

struct PassHooks {
  std::function<void()> migrate;      // after the move (collective)
  std::function<void()> fieldStep;    // after the deposit: halo sums, solve (collective)
  std::function<bool(std::size_t)> replace;  // a replacing wall: false when the particle cannot re-enter
  std::function<void(std::size_t)> absorbed;  // a particle the wall took (flux tallies)
  // A wall hit at a sheath face: true when the face's model took the
  // particle (reflected, then held dead until the sheath step decides).
  std::function<bool(std::size_t)> sheath;
  // Electromagnetic passes, after the field step: the curl of E into the
  // node curl, B -= dt curl on owned nodes, the B ghosts refreshed (collective).
  std::function<void()> faraday;
};

// The move phase every pass shares: the move with tracking and the walls,
// the density-surface removal, then the migration hook.
void MovePhase(PassView& v, ParticleStore& s, double dt, const Drift* du, SpeedStats& stats, const PassHooks& hooks);

// The explicit pass with the blended gather (or none), the drift addition
// and the background v x B term as compile-time choices.
template <bool blended, bool drift, bool background>
void ExplicitPass(PassView& v, ParticleStore& s, double dt, const Drift* u, SpeedStats& stats, const PassHooks& hooks);

// f(j, pos) for every live slot of [firstIndex, particleCount) whose element
// is owned here (position pos), in slot order; one the migration left with
// an element elsewhere has nothing to be weighed in. The sub-tetrahedra of
// `subs` (list pos per owned position) are asked for ahead of their slots.
// Always inlined: a deposit loop's AVX2 build then runs its own copy.
template <class F>
[[gnu::always_inline]] inline void ForEachDeposited(const PicDomain& d, const ParticleStore& s, const SubTetTable& subs,
                                                    F&& f) {
  const int end = s.particleCount;
  for (int i = s.firstIndex; i < end; ++i) {
    const auto j = static_cast<std::size_t>(i);
    AheadOfElement(s, j, [&](int a) {
      if (static_cast<std::size_t>(a) >= d.ownedPosition.size()) return;
      const int pos = d.ownedPosition[static_cast<std::size_t>(a)];
      if (pos >= 0 && static_cast<std::size_t>(pos) < subs.size()) subs.Prefetch(static_cast<std::size_t>(pos));
    });
    const int e = s.element[j];
    if (!s.alive[j] || e < 0) continue;
    const int pos = d.ownedPosition[static_cast<std::size_t>(e)];
    if (pos >= 0) f(j, pos);
  }
}

// The pass `flags` selects; an implicit or electromagnetic pass without its
// field view fails without touching the store.
RunStatus RunPass(const MoverFlags& flags, PassView& v, ParticleStore& s, double dt, const Drift* u, SpeedStats& stats,
                  const PassHooks& hooks);

}  // namespace tarrow
