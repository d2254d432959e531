// The mover's per-particle work over 10^6 particles in a box of 10^5
// tetrahedra (26^3 cubes, six each): move with the walk, deposit, gather and
// kick, as particles times steps per second. Every round starts from the
// same beam, spread evenly and sorted by element as the program's refresh
// leaves the store. One process; bind it to a core (taskset -c N, or mpirun
// --bind-to core -np 1).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "bench/Triad.h"
#include "core/Globals.h"
#include "mesh/SubTetrahedra.h"
#include "plasma/ChunkedWalk.h"
#include "plasma/Deposit.h"
#include "plasma/ElementMoments.h"
#include "plasma/FieldPush.h"
#include "plasma/ImplicitDeposit.h"
#include "plasma/MoverPass.h"
#include "plasma/ElementWalk.h"
#include "plasma/NodeGroups.h"
#include "plasma/Push.h"
#include "plasma/Refresh.h"
#include "plasma/Samplers.h"
#include "plasma/tests/TetBox.h"

namespace {

using namespace tarrow;

struct Beam {
  test::TetBox box{26, 26, 26, 1.0 / 26};
  PicDomain d = MakePicDomain(box.Mesh(), std::vector<int>(box.elements.size(), 0), 0, {});
  SubTetTable table;
  ParticleStore s;
  std::vector<int> slot;
  std::vector<double> V, rho, cx, cy, cz, E;
  // How the velocities are drawn: uniform in a cube; from a Maxwellian of the
  // same mean energy; or as the program loads and replaces its particles
  // (RandomMaxwell at the default width, kT that of a Maxwellian of the same
  // mean energy: energies up to 4.9 kT, so the fastest particle is only
  // 1.9 times the mean speed).
  enum class Draw { kCube = 0, kMaxwellian = 1, kLoaded = 2 };
  explicit Beam(Draw kind) {
    FillSubTetTable(box.nodes, box.elements, d.ownedElements, table);
    const std::size_t nn = box.nodes.size(), ne = box.elements.size();
    slot.resize(nn);
    for (std::size_t i = 0; i < nn; ++i) slot[i] = static_cast<int>(i);
    V.assign(nn, 0.0);
    for (std::size_t e = 0; e < ne; ++e)
      for (int k = 0; k < 4; ++k) V[static_cast<std::size_t>(box.elements[e][k])] += box.volumes[e] / 4;
    rho.assign(nn, 0.0), cx = cy = cz = rho;
    E.assign(nn, 1.0);
    std::mt19937_64 g(5u);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::normal_distribution<double> thermal(0.0, 1e5 / std::sqrt(3.0));
    std::mt19937_64 loading(11u);
    EngineDraws loaded(loading);
    // Three times the particles, as the program sizes a rank's store: the
    // arrays' placement in memory is then the program's too.
    s.SizeFirst(3 * ne * 10);
    for (std::size_t e = 0; e < ne; ++e)
      for (int k = 0; k < 10; ++k) {  // 1.05e6 particles
        double l[4] = {u(g), u(g), u(g), u(g)}, sum = l[0] + l[1] + l[2] + l[3];
        const auto j = static_cast<std::size_t>(s.particleCount++);
        double p[3] = {0, 0, 0};
        for (int v = 0; v < 4; ++v)
          for (int c = 0; c < 3; ++c) p[c] += l[v] / sum * box.nodes[static_cast<std::size_t>(box.elements[e][v])][c];
        s.x[j] = p[0], s.y[j] = p[1], s.z[j] = p[2];
        if (kind == Draw::kMaxwellian) {
          s.vx[j] = thermal(g), s.vy[j] = thermal(g), s.vz[j] = thermal(g);
        } else if (kind == Draw::kLoaded) {
          const double speed = EnergySpeed(keMass, RandomMaxwell(PopulationModel{}.temperatureWidth, loaded) * 0.5 * keMass * 1e10 / 1.5);
          const auto dir = IsotropicDirection(loaded);
          s.vx[j] = speed * dir[0], s.vy[j] = speed * dir[1], s.vz[j] = speed * dir[2];
        } else {
          s.vx[j] = 1e5 * (2 * u(g) - 1), s.vy[j] = 1e5 * (2 * u(g) - 1), s.vz[j] = 1e5 * (2 * u(g) - 1);
        }
        s.element[j] = static_cast<int>(e);
        s.alive[j] = 1;
        s.mass[j] = keMass, s.weight[j] = 1e3, s.durava[j] = -keDurava * 1e3;
      }
    initial = s;
  }
  ParticleStore initial;
  // Back to the beam as built. A round's moves, walls and kicks change the
  // beam: rounds that went on from the last one's would time a beam that
  // differs from round to round (particles held at the box's faces, or sped
  // up by a field that keeps its sign), and a row's figure would depend on
  // how many rounds it ran and on the rows before it.
  void Restore() {
    s.particleCount = initial.particleCount;
    const auto n = static_cast<std::size_t>(s.particleCount);
    ParticleStore::Zip(
        [n](auto, auto& now, const auto& built) {
          if (now.size() >= n && built.size() >= n) std::copy_n(built.begin(), n, now.begin());
        },
        s, initial);
  }
};

// One beam of each kind for every benchmark: they are large, and each is
// built only for the rows that ask for it.
Beam& Shared(Beam::Draw kind = Beam::Draw::kCube) {
  if (kind == Beam::Draw::kMaxwellian) {
    static Beam thermal(kind);
    return thermal;
  }
  if (kind == Beam::Draw::kLoaded) {
    static Beam loaded(kind);
    return loaded;
  }
  static Beam b(kind);
  return b;
}

// The move and the walk of slot j; a particle leaving the box goes back to
// the start of the step. Returns its owned position. The pass builds its wall
// hook once, not per particle.
[[gnu::always_inline]] inline void BackInBox(ParticleStore& s, std::size_t j) {
  if (s.element[j] < 0) {
    s.element[j] = s.previousElement[j];
    s.x[j] = s.oldX[j], s.y[j] = s.oldY[j], s.z[j] = s.oldZ[j];
  }
}

const ReflectionHook& NoWall() {
  static const ReflectionHook none;
  return none;
}

// The passes' move phase over slots [c, end): the moves, then the chunk's
// walks; a particle that reaches a face of the box comes back in. Always
// inlined, as the pass's: only code inlined into the AVX2 function is built
// for it.
[[gnu::always_inline]] inline void MoveBeamChunk(Beam& b, int c, int end, double dt, SpeedStats& st) {
  ParticleStore& s = b.s;
  const auto move = [&](std::size_t j) __attribute__((always_inline)) {
    AheadOfElement(s, j, [&](int e) { PrefetchFaces(b.d.faces, e); });
    MoveParticle(s, j, dt, nullptr, st);
    return true;
  };
  const auto done = [&](std::size_t j) __attribute__((always_inline)) { BackInBox(s, j); };
  MoveChunk(b.d, s, c, end, WallMode::kLose, NoWall(), move, done);
}

// The explicit kernels over every particle, in the build the pass picks:
// the baseline one, or the AVX2 one where the pass's WideLanes() holds. The
// deposit and field views by value, as the pass's locals: through a
// reference every store would reload them. The deposit adds into the
// pass's node groups and the gather reads its blended field, as the pass.
// The move and the walks run as the pass's move phase does, chunk by chunk;
// the deposit, gather and kick follow per chunk while its slots are in the
// cache, where the pass, with the migration and the field step between
// them, runs each over the whole store.
[[gnu::always_inline]] inline void ExplicitBody(Beam& b, const NodeDeposit out, const NodalFields f, double dt,
                                                SpeedStats& st, NodeGroup* deposit, const NodeGroup* blend) {
  ParticleStore& s = b.s;
  const int n = s.particleCount;
  for (int c = 0; c < n; c += kMoveChunk) {
    const int end = std::min(c + kMoveChunk, n);
    MoveBeamChunk(b, c, end, dt, st);
    for (int i = c; i < end; ++i) {
      const auto j = static_cast<std::size_t>(i);
      AheadOfElement(s, j, [&](int e) {
        b.table.Prefetch(static_cast<std::size_t>(b.d.ownedPosition[static_cast<std::size_t>(e)]));
      });
      const int pos = b.d.ownedPosition[static_cast<std::size_t>(s.element[j])];
      Vec3 E{}, B{};
      ScatterGrouped(s, j, b.table[static_cast<std::size_t>(pos)], pos, 4, dt, out, deposit);
      GatherBlended(s, j, f, blend, E, B);
      KickParticle<false>(s, j, E, B, dt, st);
    }
  }
}

void ExplicitTwo(Beam& b, const NodeDeposit& out, const NodalFields& f, double dt, SpeedStats& st,
                 NodeGroup* deposit, const NodeGroup* blend) {
  ExplicitBody(b, out, f, dt, st, deposit, blend);
}

#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2")]] void ExplicitFour(Beam& b, const NodeDeposit& out, const NodalFields& f, double dt,
                                          SpeedStats& st, NodeGroup* deposit, const NodeGroup* blend) {
  ExplicitBody(b, out, f, dt, st, deposit, blend);
}
#else
void ExplicitFour(Beam& b, const NodeDeposit& out, const NodalFields& f, double dt, SpeedStats& st,
                  NodeGroup* deposit, const NodeGroup* blend) {
  ExplicitBody(b, out, f, dt, st, deposit, blend);
}
#endif

// The implicit row's chunk: the move phase, then the deposit, gather and
// update of its slots, the deposit inlined as the pass's deposit loop
// inlines it, with its runs (`four`: its AVX2 build).
template <bool four>
[[gnu::always_inline]] inline void ImplicitChunk(Beam& b, int c, int end, double dt, SpeedStats& st,
                                                 const NodalMagnetic& mag, const NodeDeposit& out,
                                                 const NodalFields& f, std::span<double> couplings, std::size_t stride,
                                                 NodeGroup* deposit, const NodeGroup* blend, double sign) {
  ParticleStore& s = b.s;
  MoveBeamChunk(b, c, end, dt, st);
  implicit_detail::TetRuns runs{couplings, stride};
  for (int i = c; i < end; ++i) {
    const auto j = static_cast<std::size_t>(i);
    AheadOfElement(s, j, [&](int e) {
      const int at = b.d.ownedPosition[static_cast<std::size_t>(e)];
      b.table.Prefetch(static_cast<std::size_t>(at));
      PrefetchCouplings(couplings, stride, at);
    });
    PrefetchDepositSlots(s, j);
    PrefetchKickSlots(s, j);
    const int pos = b.d.ownedPosition[static_cast<std::size_t>(s.element[j])];
    Vec3 E{}, B{};
    runs.Next(pos, 4);
    implicit_detail::ImplicitBody<four, true>(s, j, b.table[static_cast<std::size_t>(pos)], pos, 4, dt, {}, mag, out,
                                              couplings, stride, deposit);
    GatherBlended(s, j, f, blend, E, B);
    for (double& v : E) v *= sign;
    SaveKickStart(s, j, E);  // as the pass does before the update
    UpdateVel(s, j, E, dt);
    RecordSpeed(s, j, st);
  }
  runs.Close();  // a run that goes on in the next chunk is mirrored again there
}

void ImplicitTwo(Beam& b, int c, int end, double dt, SpeedStats& st, const NodalMagnetic& mag,
                 const NodeDeposit& out, const NodalFields& f, std::span<double> couplings, std::size_t stride,
                 NodeGroup* deposit, const NodeGroup* blend, double sign) {
  ImplicitChunk<false>(b, c, end, dt, st, mag, out, f, couplings, stride, deposit, blend, sign);
}

#if defined(__x86_64__) || defined(__i386__)
[[gnu::target("avx2")]] void ImplicitFour(Beam& b, int c, int end, double dt, SpeedStats& st,
                                          const NodalMagnetic& mag, const NodeDeposit& out, const NodalFields& f,
                                          std::span<double> couplings, std::size_t stride, NodeGroup* deposit,
                                          const NodeGroup* blend, double sign) {
  ImplicitChunk<true>(b, c, end, dt, st, mag, out, f, couplings, stride, deposit, blend, sign);
}
#else
void ImplicitFour(Beam& b, int c, int end, double dt, SpeedStats& st, const NodalMagnetic& mag,
                  const NodeDeposit& out, const NodalFields& f, std::span<double> couplings, std::size_t stride,
                  NodeGroup* deposit, const NodeGroup* blend, double sign) {
  ImplicitChunk<false>(b, c, end, dt, st, mag, out, f, couplings, stride, deposit, blend, sign);
}
#endif

// One sub-step of every particle: 1/10 of an element length along its
// velocity, the walk, the deposit, the gather and the kick (a weak field
// that turns the beam round over many steps, so positions stay in the box).
// The explicit kernels (10000); the implicit model's (10101): the deposit
// with the response matrix and the 144 coupling adds into the node groups,
// the blended gather from them and the time-centred update; the
// electromagnetic ones (01000): the charge-conserving deposit, the
// two-level gather and the rotation kick; both with the passes' look-ahead
// on the store lines they write.
// kExplicitTwo, kImplicitTwo: the kernels in the baseline build even where
// the pass would take the AVX2 one (for the implicit model: its deposit).
enum class Kernels { kExplicit, kExplicitTwo, kImplicit, kImplicitTwo, kLeapfrog };

template <Kernels kind>
void BM_PushDeposit(benchmark::State& state) {
  constexpr bool implicit = kind == Kernels::kImplicit || kind == Kernels::kImplicitTwo;
  constexpr bool exp = kind == Kernels::kExplicit || kind == Kernels::kExplicitTwo;
  const bool wide = (kind == Kernels::kExplicit || kind == Kernels::kImplicit) && WideLanes();
  Beam& b = Shared();
  ParticleStore& s = b.s;
  if (implicit && !s.withResponse) {
    s.withResponse = true;
    s.responseMatrix.Assign(s.x.size());
  }
  const std::size_t n = static_cast<std::size_t>(s.particleCount), nn = b.V.size();
  const double dt = 0.1 * (1.0 / 26) / 1e5;
  const NodeDeposit out{b.slot, b.V, b.rho, {b.cx, b.cy, b.cz}, {}};
  constexpr std::size_t stride = CouplingStride(4);  // a mesh of tetrahedra
  static std::vector<double> couplings(implicit ? stride * b.d.ownedElements.size() : 0);
  static std::vector<double> Bn(nn, 1e-4), q(nn), q0(nn), flux(nn);
  const NodalMagnetic mag{{Bn, Bn, Bn}, {Bn, Bn, Bn}};
  const LeapfrogDeposit leap{b.slot, q, q0, {b.cx, b.cy, b.cz}, flux};
  const NodalFields f{b.slot, {b.E, b.E, b.E}, {b.E, b.E, b.E}, 0.5, {}, {}};
  SpeedStats st;
  st.Reset(1);
  NodeGroups groups;
  double sign = 1.0;
  for (auto _ : state) {
    state.PauseTiming();
    b.Restore();
    state.ResumeTiming();
    if constexpr (exp) {
      // The explicit deposit holds charge until the division after the pass.
      // The groups' packing and unpacking count, as the pass does them.
      std::fill(b.rho.begin(), b.rho.end(), 0.0);
      // The round's field sign goes into the packed field: the pass's loop
      // has no per-particle sign (negation is exact either way).
      groups.Take(out);
      groups.Blend(f);
      NodeGroup* field = groups.field.data();
      if (sign < 0)
        for (std::size_t i = 0; i < groups.field.size(); ++i) field[i] = -field[i];
      if (wide)
        ExplicitFour(b, out, f, dt, st, groups.deposit.data(), field);
      else
        ExplicitTwo(b, out, f, dt, st, groups.deposit.data(), field);
      groups.Give(out);
      ChargeToDensity(out);
    }
    // The implicit pass's node groups too: charge and current packed per
    // slot, its blend once per slot.
    if constexpr (implicit) {
      std::fill(b.rho.begin(), b.rho.end(), 0.0);
      groups.Take(out);
      groups.Blend(f);
    }
    if constexpr (implicit) {
      // The move phase as the passes run it, chunk by chunk; the deposit,
      // gather and update per chunk, as the explicit rows do.
      const int count = s.particleCount;
      for (int c = 0; c < count; c += kMoveChunk) {
        const int end = std::min(c + kMoveChunk, count);
        if (wide)
          ImplicitFour(b, c, end, dt, st, mag, out, f, couplings, stride, groups.deposit.data(), groups.field.data(),
                       sign);
        else
          ImplicitTwo(b, c, end, dt, st, mag, out, f, couplings, stride, groups.deposit.data(), groups.field.data(),
                      sign);
      }
    }
    if constexpr (kind == Kernels::kLeapfrog) {
      const int count = s.particleCount;
      for (int c = 0; c < count; c += kMoveChunk) {
        const int end = std::min(c + kMoveChunk, count);
        MoveBeamChunk(b, c, end, dt, st);
        for (int i = c; i < end; ++i) {
          const auto j = static_cast<std::size_t>(i);
          AheadOfElement(s, j, [&](int e) {
            b.table.Prefetch(static_cast<std::size_t>(b.d.ownedPosition[static_cast<std::size_t>(e)]));
          });
          PrefetchLeapfrogSlots(s, j);
          PrefetchKickSlots(s, j);
          const int pos = b.d.ownedPosition[static_cast<std::size_t>(s.element[j])];
          Vec3 E{}, B{};
          ScatterLeapfrog(s, j, b.table[static_cast<std::size_t>(pos)], dt, leap);
          GatherTwoLevel(s, j, f, mag, E, B);
          for (double& v : E) v *= sign;
          RotationKick(s, j, E, B, dt, st);
        }
      }
    }
    if constexpr (implicit) {
      groups.Give(out);
      ChargeToDensity(out);
    }
    sign = -sign;
    benchmark::DoNotOptimize(b.rho.data());
    benchmark::DoNotOptimize(couplings.data());
  }
  state.counters["particle_steps_per_s"] =
      benchmark::Counter(static_cast<double>(n) * state.iterations(), benchmark::Counter::kIsRate);
}

// The store bytes the explicit pass moves per particle, counted as the triad
// counts its arrays (each array read or written once per sweep that touches
// it): the move reads alive, species, element, position, velocity and speed
// factor (65) and writes the old position and velocity, the previous element
// and the position (76); the deposit reads alive, element, position, charge
// and velocity (61) and writes the vertex numbers and weights (48); the kick
// reads alive, species, vertex numbers and weights, velocity, charge, mass
// and weight (101) and writes the old velocity, the particle's field and the
// velocity (72). Left out: the node and element tables.
constexpr double kExplicitPassBytesPerParticle = 141 + 109 + 173;

// The program's explicit pass itself (RunPass: the move phase, then the
// deposit, then the blended gather and kick, each over the whole store; no
// migration or field step between them here), the box's faces reflecting.
// BM_PushDeposit runs the same kernels with the deposit, gather and kick per
// chunk of the move, while its slots are in the cache.
// Argument 0: the rows' step, a tenth of an element length at 1e5 m/s.
// Argument 1: the sub-step the program's rule takes for the beam from a
// step of 1 us: its fastest particle crosses about one shortest edge, so
// the fewer times the mean speed the fastest is (the rows report it as
// fastest_per_mean), the more particles walk past their first neighbour.
// Second argument, the beam: 0 the cube's (the fastest 1.8 times the mean),
// 1 a Maxwellian of 10^6 particles (3.7 times), 2 the program's loading
// (1.9 times; as in the cube's, about half the particles walk every
// sub-step: BM_Walks reports the share).
struct Speeds {
  double fastest = 0.0, mean = 0.0;
};

Speeds SpeedsOf(const Beam& b) {
  const ParticleStore& s = b.initial;
  Speeds v;
  for (std::size_t j = 0; j < static_cast<std::size_t>(s.particleCount); ++j) {
    const double speed = std::sqrt(s.vx[j] * s.vx[j] + s.vy[j] * s.vy[j] + s.vz[j] * s.vz[j]);
    v.fastest = std::max(v.fastest, speed);
    v.mean += speed;
  }
  v.mean /= s.particleCount;
  return v;
}

double PassStep(const Beam& b, bool rule) {
  if (!rule) return 0.1 * (1.0 / 26) / 1e5;
  SubStepRule r;
  r.minEdgeLength = 1.0 / 26;  // the cubes' edges
  return CountSubSteps(1e-6, SpeedsOf(b).fastest, r).dt;
}

void BM_ExplicitPass(benchmark::State& state) {
  Beam& b = Shared(static_cast<Beam::Draw>(state.range(1)));
  ParticleStore& s = b.s;
  const double dt = PassStep(b, state.range(0) != 0);
  WallRules walls;
  walls.bodyLoss = {{0.0}};
  const AngleTable cosine = CosineCDF();
  std::mt19937_64 engine(9u);
  EngineDraws draws(engine);
  std::vector<double> collected(b.box.elements.size());
  PassView v{b.d,   b.table, {b.slot, b.V, b.rho, {b.cx, b.cy, b.cz}, {}},
             {b.slot, {b.E, b.E, b.E}, {b.E, b.E, b.E}, 0.5, {}, {}},
             walls, cosine, draws, collected};
  NodeGroups groups;  // kept between passes, as the program keeps them
  v.groups = &groups;
  SpeedStats st;
  st.Reset(1);  // the pass keeps the species count
  const MoverFlags flags{true, false, false, false, false};
  for (auto _ : state) {
    state.PauseTiming();
    b.Restore();
    state.ResumeTiming();
    if (!RunPass(flags, v, s, dt, nullptr, st, {}).ok()) state.SkipWithError("the explicit pass failed");
    benchmark::DoNotOptimize(b.rho.data());
  }
  const double steps = static_cast<double>(s.particleCount) * static_cast<double>(state.iterations());
  state.counters["particle_steps_per_s"] = benchmark::Counter(steps, benchmark::Counter::kIsRate);
  const Speeds speeds = SpeedsOf(b);
  state.counters["fastest_per_mean"] = speeds.fastest / speeds.mean;
  state.counters["store_GB/s"] = benchmark::Counter(steps * kExplicitPassBytesPerParticle, benchmark::Counter::kIsRate);
}

// The walks alone, the hot loop the rule's sub-step adds: a beam's particles
// that leave their element at that sub-step and are not in the neighbour
// across the plane they left by, each walked from its element to its end
// (Walk), in store order. Arguments: how many of those walks, 0 for all; the
// beam, as BM_ExplicitPass's. A few thousand, walked again every round, keep
// every table they read in the cache and let the branch predictor learn
// them: a floor under what the walk's own arithmetic costs, not a figure of
// the pass.
void BM_Walks(benchmark::State& state) {
  Beam& b = Shared(static_cast<Beam::Draw>(state.range(1)));
  const ParticleStore& s = b.initial;
  const double dt = PassStep(b, true);
  struct Leg {
    int start;
    double from[3], to[3];
  };
  std::vector<Leg> legs;
  for (std::size_t j = 0; j < static_cast<std::size_t>(s.particleCount); ++j) {
    Leg l{s.element[j], {s.x[j], s.y[j], s.z[j]}, {s.x[j] + dt * s.vx[j], s.y[j] + dt * s.vy[j], s.z[j] + dt * s.vz[j]}};
    const int k = PlaneOutside(b.d.faces, l.start, l.to);
    if (k < 0) continue;
    const int n = b.d.faces.FacesOf(l.start)[static_cast<std::size_t>(k)].neighbour;
    if (n >= 0 && InsideElement(b.d.faces, n, l.to)) continue;
    legs.push_back(l);
  }
  state.counters["walked_share"] = static_cast<double>(legs.size()) / s.particleCount;
  if (const auto few = static_cast<std::size_t>(state.range(0)); few > 0 && few < legs.size()) legs.resize(few);
  long sum = 0;
  for (auto _ : state)
    for (const Leg& l : legs) sum += Walk(b.d, l.start, l.from, l.to).element;
  benchmark::DoNotOptimize(sum);
  state.counters["walks_per_s"] = benchmark::Counter(
      static_cast<double>(legs.size()) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(tarrow::bench::BM_Triad)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_PushDeposit, Kernels::kExplicit)->Name("BM_PushDeposit")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_PushDeposit, Kernels::kExplicitTwo)
    ->Name("BM_PushDepositTwoLanes")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_PushDeposit, Kernels::kImplicit)->Name("BM_PushDepositImplicit")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_PushDeposit, Kernels::kLeapfrog)->Name("BM_PushDepositLeapfrog")->Unit(benchmark::kMillisecond);
// After the rows above, so that their figures stay comparable with earlier runs.
BENCHMARK_TEMPLATE(BM_PushDeposit, Kernels::kImplicitTwo)
    ->Name("BM_PushDepositImplicitTwoLanes")
    ->Unit(benchmark::kMillisecond);
// Last, as in earlier runs' tables (every round restores the beam, so the
// order no longer changes a row's figure).
BENCHMARK(BM_ExplicitPass)
    ->ArgNames({"rule_step", "beam"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Walks)
    ->ArgNames({"walks", "beam"})
    ->Args({0, 1})
    ->Args({2000, 1})
    ->Args({0, 2})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
