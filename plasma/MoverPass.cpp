#include "plasma/MoverPass.h"

#include <algorithm>

#include "plasma/ChunkedWalk.h"
#include "plasma/FieldPasses.h"

namespace tarrow {

namespace {

void Zero(std::span<double> a) { std::fill(a.begin(), a.end(), 0.0); }

// The move loop of MovePhase; the wide build is the same source with AVX2's
// three-operand forms (fewer register copies). No FMA in that target, so
// both builds round every operation alike and give the same bits. The
// per-particle kernels are always inlined: only a body inlined into the
// wide function is built for it.
[[gnu::always_inline]] inline void MoveBody(PassView& v, ParticleStore& s, double dt, const Drift* du,
                                            SpeedStats& stats, const ReflectionHook& wall) {
  const PicDomain& d = v.domain;
  const auto move = [&](std::size_t j) __attribute__((always_inline)) {
    AheadOfElement(s, j, [&](int e) { PrefetchFaces(d.faces, e); });
    if (!s.alive[j]) return false;
    MoveParticle(s, j, dt, du, stats);
    return true;
  };
  // Whatever a density surface removes is one off the count: the counts are
  // whole numbers, so the order of these subtractions keeps their bits.
  const auto done = [&](std::size_t j) __attribute__((always_inline)) {
    const int e = s.element[j];
    if (v.densityBound && s.alive[j] && e >= 0) {
      const auto& bound = (*v.densityBound)[static_cast<std::size_t>(s.environment[j])];
      if (static_cast<std::size_t>(e) < bound.size() && bound[static_cast<std::size_t>(e)]) {
        stats.pushCount[static_cast<std::size_t>(s.environment[j])] -= 1.0;
        s.alive[j] = 0;
      }
    }
  };
  MoveAndWalk(d, s, WallMode::kReflect, wall, move, done);
}

void MoveTwo(PassView& v, ParticleStore& s, double dt, const Drift* du, SpeedStats& stats, const ReflectionHook& wall) {
  MoveBody(v, s, dt, du, stats, wall);
}

// The explicit deposit loop and the gather and kick loop, as the move's.
template <bool matrix>
[[gnu::always_inline]] inline void DepositBody(PassView& v, ParticleStore& s, double dt, NodeGroup* deposit) {
  const PicDomain& d = v.domain;
  ForEachDeposited(d, s, v.subTets, [&](std::size_t j, int pos) __attribute__((always_inline)) {
    // The node count only serves the element matrix: no look-up per particle without it.
    const int nodes =
        matrix ? static_cast<int>(d.mesh.volumeElements[static_cast<std::size_t>(s.element[j])].size()) - 1 : 0;
    ScatterGrouped(s, j, v.subTets[static_cast<std::size_t>(pos)], pos, nodes, dt, v.deposit, deposit);
  });
}

template <bool matrix>
void DepositTwo(PassView& v, ParticleStore& s, double dt, NodeGroup* deposit) {
  DepositBody<matrix>(v, s, dt, deposit);
}

// `blend`: NodeGroups::Blend of v.fields (read only when blended).
template <bool blended, bool background>
[[gnu::always_inline]] inline void KickBody(PassView& v, ParticleStore& s, int end, double dt, SpeedStats& stats,
                                            const NodeGroup* blend) {
  Vec3 E{}, B{};
  for (int i = s.firstIndex; i < end; ++i) {
    const auto j = static_cast<std::size_t>(i);
    if (!s.alive[j]) continue;
    if constexpr (blended) GatherBlended(s, j, v.fields, blend, E, B);
    KickParticle<background>(s, j, E, B, dt, stats);
  }
}

template <bool blended, bool background>
void KickTwo(PassView& v, ParticleStore& s, int end, double dt, SpeedStats& stats, const NodeGroup* blend) {
  KickBody<blended, background>(v, s, end, dt, stats, blend);
}

#if defined(__x86_64__) || defined(__i386__)
#define TD_WIDE_PASS 1
[[gnu::target("avx2")]] void MoveFour(PassView& v, ParticleStore& s, double dt, const Drift* du, SpeedStats& stats,
                                      const ReflectionHook& wall) {
  MoveBody(v, s, dt, du, stats, wall);
}

template <bool matrix>
[[gnu::target("avx2")]] void DepositFour(PassView& v, ParticleStore& s, double dt, NodeGroup* deposit) {
  DepositBody<matrix>(v, s, dt, deposit);
}

template <bool blended, bool background>
[[gnu::target("avx2")]] void KickFour(PassView& v, ParticleStore& s, int end, double dt, SpeedStats& stats,
                                      const NodeGroup* blend) {
  KickBody<blended, background>(v, s, end, dt, stats, blend);
}
#endif

template <bool matrix>
void Deposit(PassView& v, ParticleStore& s, double dt, NodeGroup* deposit) {
#ifdef TD_WIDE_PASS
  if (v.wide) return DepositFour<matrix>(v, s, dt, deposit);
#endif
  DepositTwo<matrix>(v, s, dt, deposit);
}

template <bool blended, bool background>
void Kick(PassView& v, ParticleStore& s, int end, double dt, SpeedStats& stats, const NodeGroup* blend) {
#ifdef TD_WIDE_PASS
  if (v.wide) return KickFour<blended, background>(v, s, end, dt, stats, blend);
#endif
  KickTwo<blended, background>(v, s, end, dt, stats, blend);
}

}  // namespace

void MovePhase(PassView& v, ParticleStore& s, double dt, const Drift* du, SpeedStats& stats, const PassHooks& hooks) {
  const PicDomain& d = v.domain;
  const ReflectionHook wall = [&](std::size_t j) {
    v.draws.Begin(SplitKey(s.key[j] ^ (v.passNumber * 0x9E3779B97F4A7C15ull), 0));
    if (hooks.sheath && hooks.sheath(j)) {
      stats.pushCount[static_cast<std::size_t>(s.environment[j])] -= 1.0;
      return;
    }
    const WallFate f = WallEvent(d, s, j, dt, v.walls, v.cosine, v.draws, v.collected);
    bool lost = f == WallFate::kLost;
    if (f == WallFate::kReplace && !(hooks.replace && hooks.replace(j))) {
      s.element[j] = -1;
      s.alive[j] = 0;
      lost = true;
    }
    if (lost) {
      stats.pushCount[static_cast<std::size_t>(s.environment[j])] -= 1.0;
      if (hooks.absorbed) hooks.absorbed(j);
    }
  };
#ifdef TD_WIDE_PASS
  if (v.wide)
    MoveFour(v, s, dt, du, stats, wall);
  else
#endif
    MoveTwo(v, s, dt, du, stats, wall);
  if (hooks.migrate) hooks.migrate();
}

template <bool blended, bool drift, bool background>
void ExplicitPass(PassView& v, ParticleStore& s, double dt, const Drift* u, SpeedStats& stats, const PassHooks& hooks) {
  stats.Reset(stats.pushCount.size());
  MovePhase(v, s, dt, drift ? u : nullptr, stats, hooks);

  Zero(v.deposit.density);
  for (auto& c : v.deposit.current) Zero(c);
  Zero(v.deposit.elementMatrix);
  const int end = s.particleCount;
  NodeGroups own;
  NodeGroups& g = v.groups ? *v.groups : own;
  g.Take(v.deposit);
  if (v.deposit.elementMatrix.empty())
    Deposit<false>(v, s, dt, g.deposit.data());
  else
    Deposit<true>(v, s, dt, g.deposit.data());
  g.Give(v.deposit);
  ChargeToDensity(v.deposit);
  if (hooks.fieldStep) hooks.fieldStep();
  if (blended) g.Blend(v.fields);
  Kick<blended, background>(v, s, end, dt, stats, g.field.data());
}

RunStatus RunPass(const MoverFlags& f, PassView& v, ParticleStore& s, double dt, const Drift* u, SpeedStats& stats,
                  const PassHooks& hooks) {
  if (FamilyOf(f) == PassFamily::kImplicit) return RunImplicitPass(f, v, s, dt, u, stats, hooks);
  if (FamilyOf(f) == PassFamily::kElectromagnetic) return RunElectromagneticPass(f, v, s, dt, u, stats, hooks);
  const int code = 4 * f.blendedGather + 2 * f.drift + f.backgroundKick;
  switch (code) {
    case 0: ExplicitPass<false, false, false>(v, s, dt, u, stats, hooks); break;
    case 1: ExplicitPass<false, false, true>(v, s, dt, u, stats, hooks); break;
    case 2: ExplicitPass<false, true, false>(v, s, dt, u, stats, hooks); break;
    case 3: ExplicitPass<false, true, true>(v, s, dt, u, stats, hooks); break;
    case 4: ExplicitPass<true, false, false>(v, s, dt, u, stats, hooks); break;
    case 5: ExplicitPass<true, false, true>(v, s, dt, u, stats, hooks); break;
    case 6: ExplicitPass<true, true, false>(v, s, dt, u, stats, hooks); break;
    default: ExplicitPass<true, true, true>(v, s, dt, u, stats, hooks); break;
  }
  return {};
}

}  // namespace tarrow
