// The implicit and electromagnetic passes over a beam that crosses faces and
// reaches the walls: the AVX2 build gives the baseline build's bits, and the
// implicit couplings, which the pass sums per run of an element's
// particles, are bit for bit the per-particle adds in slot order.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <utility>

#include "plasma/FieldPasses.h"
#include "plasma/tests/TetBox.h"

namespace tarrow {
namespace {

constexpr std::size_t kStride = CouplingStride(4);

struct NoDraws final : DrawSource {
  double Uniform() override { return 0.5; }
};

// A 4 x 3 x 3 box (slots reversed, uneven control volumes and fields), nine
// electrons and protons per element, their slots partly shuffled so that
// elements come back further on in the store, as after a move.
struct Beam {
  test::TetBox b{4, 3, 3, 0.01};
  PicDomain d = MakePicDomain(b.Mesh(), std::vector<int>(b.elements.size(), 0), 0, {});
  SubTetTable table;
  std::size_t nn = b.nodes.size();
  std::vector<int> slot;
  std::vector<double> V, E[3], B[3], Bold[3];
  ParticleStore start;
  WallRules walls;
  AngleTable cosine = CosineCDF();
  Beam() {
    FillSubTetTable(b.nodes, b.elements, d.ownedElements, table);
    std::mt19937_64 g(11u);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    slot.resize(nn);
    V.resize(nn);
    for (std::size_t i = 0; i < nn; ++i) {
      slot[i] = static_cast<int>(nn - 1 - i);
      V[i] = 1e-7 * (0.5 + u(g));
    }
    for (std::size_t c = 0; c < 3; ++c) {
      E[c].resize(nn), B[c].resize(nn), Bold[c].resize(nn);
      for (std::size_t i = 0; i < nn; ++i)
        E[c][i] = 2e3 * (u(g) - 0.5), B[c][i] = 4e-3 * (u(g) - 0.3), Bold[c][i] = 3e-3 * (u(g) - 0.6);
    }
    start.withResponse = true;
    start.SizeFirst(9 * b.elements.size());
    for (std::size_t e = 0; e < b.elements.size(); ++e)
      for (int k = 0; k < 9; ++k) {
        // A drawn mean of the element's vertices: inside it.
        const auto& el = b.elements[e];
        double l[4], total = 0.0, p[3];
        for (double& x : l) total += x = 0.05 + u(g);
        for (std::size_t c = 0; c < 3; ++c) {
          double at = 0.0;
          for (std::size_t v = 0; v < 4; ++v) at += l[v] * b.nodes[static_cast<std::size_t>(el[v])][c];
          p[c] = at / total;
        }
        const auto j = static_cast<std::size_t>(start.particleCount++);
        start.x[j] = p[0], start.y[j] = p[1], start.z[j] = p[2];
        // Up to a few cells per pass: most stay, many cross faces, some reach the walls.
        start.vx[j] = 2e5 * (u(g) - 0.5), start.vy[j] = 2e5 * (u(g) - 0.5), start.vz[j] = 2e5 * (u(g) - 0.5);
        start.alive[j] = 1, start.element[j] = static_cast<int>(e), start.environment[j] = 0;
        start.mass[j] = k % 3 ? 9.109e-31 : 1.67e-27, start.weight[j] = 1e3 * (1 + k);
        start.durava[j] = (k % 3 ? -1.6e-16 : 1.6e-16) * (1 + k);
      }
    for (std::size_t j = 0; j + 20 < static_cast<std::size_t>(start.particleCount); j += 9)
      ParticleStore::Zip([&](auto, auto& a) { std::swap(a[j], a[j + 20]); }, start);
    walls.bodyLoss = {{1.0}};
  }
};

struct Outcome {
  ParticleStore s;
  std::vector<double> rho, current[3], couplings, q, q0, flux, injected;
  SpeedStats stats;
};

// `passes` passes of `flags` from the beam's start in the baseline or the AVX2 build.
Outcome Passes(const Beam& x, const MoverFlags& flags, bool wide, double dt, int passes) {
  Outcome r;
  r.s = x.start;
  const std::size_t nn = x.nn;
  for (auto* a : {&r.rho, &r.current[0], &r.current[1], &r.current[2], &r.q, &r.q0, &r.flux, &r.injected})
    a->assign(nn, 0.0);
  r.couplings.assign(kStride * x.d.ownedElements.size(), 0.0);
  std::vector<double> collected(x.b.elements.size());
  NoDraws draws;
  FieldPassView field{{{x.B[0], x.B[1], x.B[2]}, {x.Bold[0], x.Bold[1], x.Bold[2]}},
                      r.couplings,
                      {x.slot, r.q, r.q0, {r.current[0], r.current[1], r.current[2]}, r.flux, r.injected},
                      false,
                      kStride};
  PassView view{x.d,
                x.table,
                {x.slot, x.V, r.rho, {r.current[0], r.current[1], r.current[2]}, {}},
                {x.slot, {x.E[0], x.E[1], x.E[2]}, {x.E[2], x.E[0], x.E[1]}, 0.4, {1e2, -3e2, 5e1}, {1e-4, 2e-4, -3e-4}},
                x.walls,
                x.cosine,
                draws,
                collected};
  view.field = &field;
  view.wide = wide;
  r.stats.Reset(1);
  for (int pass = 0; pass < passes; ++pass) {
    view.passNumber = static_cast<std::uint64_t>(pass);
    EXPECT_TRUE(RunPass(flags, view, r.s, dt, nullptr, r.stats, {}).ok());
  }
  return r;
}

template <class A>
bool SameBits(const A& a, const A& e) {
  if (a.size() != e.size()) return false;
  // An empty array has no storage to compare (memcmp must not see null).
  return a.empty() || std::memcmp(a.data(), e.data(), a.size() * sizeof(a[0])) == 0;
}

TEST(FieldPasses, AvxBuildGivesTheBaselineBits) {
  if (!WideLanes()) GTEST_SKIP() << "this processor has no AVX2";
  const Beam x;
  // Implicit with the blended gather and the background term, implicit with
  // the drift and no gather, electromagnetic.
  const MoverFlags cases[] = {{true, false, true, false, true}, {false, false, true, true, false},
                              {false, true, false, false, false}};
  for (const MoverFlags& flags : cases) {
    const Outcome two = Passes(x, flags, false, 2e-8, 3), four = Passes(x, flags, true, 2e-8, 3);
    int arrays = 0;
    ParticleStore::Zip(
        [&](auto, const auto& a, const auto& e) {
          EXPECT_TRUE(SameBits(a, e)) << "store array " << arrays << " of " << flags.Name();
          ++arrays;
        },
        two.s, four.s);
    for (auto m : {&Outcome::rho, &Outcome::couplings, &Outcome::q, &Outcome::q0, &Outcome::flux, &Outcome::injected})
      EXPECT_TRUE(SameBits(two.*m, four.*m)) << flags.Name();
    for (std::size_t c = 0; c < 3; ++c) EXPECT_TRUE(SameBits(two.current[c], four.current[c])) << flags.Name();
    for (auto m : {&SpeedStats::pushCount, &SpeedStats::maxSpeed, &SpeedStats::minSpeed, &SpeedStats::sumSpeed})
      EXPECT_TRUE(SameBits(two.stats.*m, four.stats.*m)) << flags.Name();
    // The case moved particles across faces and into the walls.
    int moved = 0, lost = 0;
    for (std::size_t j = 0; j < static_cast<std::size_t>(x.start.particleCount); ++j) {
      moved += four.s.element[j] != x.start.element[j];
      lost += !four.s.alive[j];
    }
    EXPECT_GT(moved, 300) << flags.Name();
    EXPECT_GT(lost, 20) << flags.Name();
  }
}

// The couplings of a pass rebuilt from what its deposit left in the store
// (weights, response matrix), one particle at a time in slot order with the
// old loop's products: the pass's sums per run must be these bits.
TEST(FieldPasses, ImplicitCouplingsAreThePerParticleAddsInSlotOrder) {
  const Beam x;
  const double dt = 5e-9;
  for (const bool wide : {false, true}) {
    if (wide && !WideLanes()) continue;
    const Outcome r = Passes(x, {true, false, true, false, true}, wide, dt, 1);
    const ParticleStore& s = r.s;
    std::vector<double> expected(r.couplings.size(), 0.0);
    int runs = 0, last = -1, deposited = 0;
    for (std::size_t j = 0; j < static_cast<std::size_t>(s.particleCount); ++j) {
      const int e = s.element[j];
      if (!s.alive[j] || e < 0) continue;
      const int pos = x.d.ownedPosition[static_cast<std::size_t>(e)];
      runs += pos != last;
      last = pos;
      ++deposited;
      const TE4SubStruct& t = x.table[static_cast<std::size_t>(pos)][0];
      const double q = s.durava[j], alpha = dt * q / (2.0 * s.mass[j] * s.weight[j]), G = alpha * q;
      double* block = expected.data() + kStride * static_cast<std::size_t>(pos);
      for (std::size_t a = 0; a < 4; ++a)
        for (std::size_t b = 0; b < 4; ++b) {
          const double ww = s.nodeWeight[a][0][j] * s.nodeWeight[b][0][j] * G;
          double* entry = block + 9 * static_cast<std::size_t>(4 * t.vertexLocalIndices[a] + t.vertexLocalIndices[b]);
          for (std::size_t rc = 0; rc < 9; ++rc) entry[rc] += s.responseMatrix[rc][j] * ww;
        }
    }
    // Many particles joined an open run, and elements came back after others.
    EXPECT_GT(deposited - runs, 500);
    EXPECT_GT(runs, static_cast<int>(x.b.elements.size()) + 20);
    EXPECT_TRUE(SameBits(r.couplings, expected)) << (wide ? "AVX2" : "baseline");
  }
}

}  // namespace
}  // namespace tarrow
