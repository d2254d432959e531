// The element moments against their definition, particle by particle: every
// table of every owned element, on any rank count, for a store sorted as the
// refresh leaves it and for the same particles shuffled; runs longer than
// the kernel's blocks, dead and lost slots, slow and relativistic particles
// side by side, tables that already hold values or are replaced.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "plasma/ElementMoments.h"
#include "plasma/PicConstants.h"
#include "plasma/tests/RankBox.h"

namespace tarrow {
namespace {

using namespace test;

struct Slot {
  int element, env, alive;
  double v[3], w, f, m, q;
};

// One table of the definition per quantity, [table][global element], and
// beside each the sum of the magnitudes of its terms (the scale rounding
// errors are measured against).
struct Reference {
  std::vector<std::vector<double>> density, px, py, pz, energy, count;
  std::vector<std::vector<double>> densityAbs, pxAbs, pyAbs, pzAbs, energyAbs;
  std::vector<double> charge, chargeAbs;
};

// gamma - 1 without the cancellation of 1 / sqrt(1 - x) - 1.
double GammaMinusOne(double v2) { return std::expm1(-0.5 * std::log1p(-v2 / clightSq)); }

// Step 1 of the definition on `base` (what the tables held before the call):
// the sums of the live slots whose element is owned here.
Reference Define(const std::vector<Slot>& slots, const std::vector<double>& volume, std::size_t tables,
                 const std::vector<int>& ownedPosition) {
  const std::size_t ne = volume.size();
  Reference r;
  for (auto* t : {&r.density, &r.px, &r.py, &r.pz, &r.energy, &r.count, &r.densityAbs, &r.pxAbs, &r.pyAbs, &r.pzAbs,
                  &r.energyAbs})
    t->assign(tables, std::vector<double>(ne, 0.0));
  r.charge.assign(ne, 0.0), r.chargeAbs.assign(ne, 0.0);
  for (const Slot& p : slots) {
    if (!p.alive || p.element < 0 || ownedPosition[static_cast<std::size_t>(p.element)] < 0) continue;
    const auto e = static_cast<std::size_t>(p.element);
    const double V = volume[e], v2 = p.v[0] * p.v[0] + p.v[1] * p.v[1] + p.v[2] * p.v[2];
    const double gm1 = GammaMinusOne(v2), wmf = p.w * p.m * p.f;
    r.charge[e] += p.q / V, r.chargeAbs[e] += std::fabs(p.q / V);
    for (std::size_t t : {std::size_t{0}, static_cast<std::size_t>(p.env) + 1}) {
      const double terms[] = {p.f * p.w / V, (1.0 + gm1) * wmf * p.v[0] / V, (1.0 + gm1) * wmf * p.v[1] / V,
                              (1.0 + gm1) * wmf * p.v[2] / V, gm1 * clightSq * wmf};
      using Table = std::vector<std::vector<double>>;
      const std::array<Table*, 5> sums = {&r.density, &r.px, &r.py, &r.pz, &r.energy};
      const std::array<Table*, 5> abs = {&r.densityAbs, &r.pxAbs, &r.pyAbs, &r.pzAbs, &r.energyAbs};
      for (std::size_t c = 0; c < 5; ++c) (*sums[c])[t][e] += terms[c], (*abs[c])[t][e] += std::fabs(terms[c]);
      r.count[t][e] += p.w;
    }
  }
  return r;
}

std::vector<Slot> Population(const TetBox& b, std::uint64_t seed) {
  std::mt19937_64 g(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<Slot> out;
  const int ne = static_cast<int>(b.elements.size());
  for (int e = -1; e < ne; ++e)
    for (int env = 0; env < 2; ++env) {
      // Element 3 holds a run of species 0 longer than two blocks of the kernel.
      const int n = e == 3 && env == 0 ? 600 : static_cast<int>(u(g) * 14);
      for (int i = 0; i < n; ++i) {
        // Mostly thermal speeds, now and then one just below 0.1 c; in the
        // first elements alone fast ones up to 0.9 c, so that only some
        // blocks of the kernel hold one.
        const double r = u(g);
        const double speed = r < 0.03 && e < 8 ? 0.9 * clight * u(g) : r < 0.06 ? 0.0999 * clight : 1e2 + 3e6 * u(g);
        double dir[3] = {u(g) - 0.5, u(g) - 0.5, u(g) - 0.5};
        const double norm = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
        Slot p{e, env, u(g) < 0.9 ? 1 : 0, {}, 1e3 * (0.5 + u(g)), u(g) < 0.8 ? 1.0 : 0.5 + u(g),
               env == 0 ? keMass : kpMass, 0.0};
        for (int c = 0; c < 3; ++c) p.v[c] = speed * dir[c] / norm;
        p.q = p.w * (env == 0 ? -keDurava : keDurava);
        out.push_back(p);
      }
    }
  return out;
}

void Expect(double got, double want, double scale, const char* what, int e, std::size_t t) {
  EXPECT_NEAR(got, want, 1e-13 * scale + 1e-300) << what << " of element " << e << ", table " << t;
}

// Every table's bits, for comparing two passes.
std::vector<std::vector<std::uint64_t>> Bits(const ElementMoments& m) {
  std::vector<std::vector<std::uint64_t>> out;
  const auto add = [&out](const std::vector<double>& t) {
    out.emplace_back();
    for (double v : t) out.back().push_back(std::bit_cast<std::uint64_t>(v));
  };
  add(m.duravaDensity), add(m.invDebyeSq);
  for (auto* family : {&m.density, &m.momentumX, &m.momentumY, &m.momentumZ, &m.temperature, &m.energy, &m.count})
    for (const auto& t : *family) add(t);
  return out;
}

// Both tables of each case: cleared before the call, holding values a call
// adds to (the first element update's, at the initial loading), or holding
// values a replacing call overwrites with the bits of clearing and adding.
TEST(ElementUpdate, EveryTableEqualsItsDefinitionOnAnyRankCount) {
  enum class Start { kCleared, kHolding, kReplacing };
  const int P = Size(), me = Rank();
  const TetBox b(7, 3, 2, 0.01);
  const std::vector<int> owner = Slabs(b, P);
  std::vector<int> reversed;  // an owned order unlike the element order
  for (int e = static_cast<int>(b.elements.size()) - 1; e >= 0; --e)
    if (owner[static_cast<std::size_t>(e)] == me) reversed.push_back(e);
  const std::vector<Slot> sorted = Population(b, 17);
  std::vector<Slot> shuffled = sorted;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937_64(5));
  const double kBase = 0.25, mm = 1.5;
  const std::array<const std::vector<Slot>*, 2> stores = {&sorted, &shuffled};
  for (const bool reverse : {false, true})
    for (const std::vector<Slot>* slots : stores)
      for (const Start start : {Start::kCleared, Start::kHolding, Start::kReplacing}) {
        const bool cleared = start == Start::kCleared, replacing = start == Start::kReplacing;
        SCOPED_TRACE(testing::Message() << (slots == &sorted ? "sorted" : "shuffled") << (reverse ? ", reversed" : "")
                                        << (cleared ? ", cleared" : replacing ? ", replacing" : ", holding values"));
        const PicDomain d = MakePicDomain(b.Mesh(), owner, me, {}, reverse ? &reversed : nullptr);
        const std::size_t owned = d.ownedElements.size(), tables = 3;
        ParticleStore s;
        const std::size_t first = 5;  // slots below firstIndex count nowhere
        s.SizeFirst(first + slots->size());
        s.firstIndex = static_cast<int>(first);
        for (std::size_t j = 0; j < first; ++j) s.alive[j] = 1, s.element[j] = 0, s.weight[j] = 1e9, s.mass[j] = 1.0;
        for (std::size_t i = 0; i < slots->size(); ++i) {
          const Slot& p = (*slots)[i];
          const std::size_t j = first + i;
          s.element[j] = p.element, s.environment[j] = p.env, s.alive[j] = p.alive;
          s.vx[j] = p.v[0], s.vy[j] = p.v[1], s.vz[j] = p.v[2];
          s.weight[j] = p.w, s.speedFactor[j] = p.f, s.mass[j] = p.m, s.durava[j] = p.q;
        }
        s.particleCount = static_cast<int>(first + slots->size());
        ElementMoments m;
        m.Shape(tables - 1, owned);
        const auto hold = [kBase](ElementMoments& into) {
          for (auto* family : {&into.density, &into.momentumX, &into.momentumY, &into.momentumZ, &into.temperature,
                               &into.energy, &into.count})
            for (auto& t : *family) std::fill(t.begin(), t.end(), kBase);
          std::fill(into.duravaDensity.begin(), into.duravaDensity.end(), kBase);
          std::fill(into.invDebyeSq.begin(), into.invDebyeSq.end(), kBase);
        };
        if (!cleared) hold(m);
        ElementUpdate(d, s, mm, true, m, replacing ? MomentTables::kReplace : MomentTables::kAdd);
        if (replacing)
          for (const bool debye : {true, false}) {
            ElementMoments added, replaced;
            for (ElementMoments* x : {&added, &replaced}) x->Shape(tables - 1, owned);
            hold(added), hold(replaced);
            added.Clear();
            ElementUpdate(d, s, mm, debye, added);
            ElementUpdate(d, s, mm, debye, replaced, MomentTables::kReplace);
            EXPECT_TRUE(Bits(replaced) == Bits(added)) << "debye " << debye;
          }
        const Reference r = Define(*slots, b.volumes, tables, d.ownedPosition);
        const double base = start == Start::kHolding ? kBase : 0.0;
        for (std::size_t k = 0; k < owned; ++k) {
          const int e = d.ownedElements[k];
          const auto g = static_cast<std::size_t>(e);
          Expect(m.duravaDensity[k], base + r.charge[g], base + r.chargeAbs[g], "charge density", e, 0);
          double invDebyeSq = 0.0;
          for (std::size_t t = 0; t < tables; ++t) {
            Expect(m.density[t][k], base + r.density[t][g], base + r.densityAbs[t][g], "density", e, t);
            Expect(m.momentumX[t][k], base + r.px[t][g], base + r.pxAbs[t][g], "momentum x", e, t);
            Expect(m.momentumY[t][k], base + r.py[t][g], base + r.pyAbs[t][g], "momentum y", e, t);
            Expect(m.momentumZ[t][k], base + r.pz[t][g], base + r.pzAbs[t][g], "momentum z", e, t);
            Expect(m.count[t][k], base + r.count[t][g], base + r.count[t][g], "count", e, t);
            const double energy = base + r.energy[t][g];
            Expect(m.energy[t][k], energy, base + r.energyAbs[t][g], "energy", e, t);
            const double kT = energy / (std::max(kWeightFloor, m.count[t][k]) * mm);
            Expect(m.temperature[t][k], kT, kT, "temperature", e, t);
            if (t == 0) continue;
            // lambda_D = 7.43 m sqrt(T[eV] / n[cm^-3]), floored at 1e-6 eV and 1e-6 m^-3.
            const double a = kT <= 1e-6 * keDurava ? 0.00743 : 7.43 * std::sqrt(kT * kEVPerJoule);
            const double n = m.density[t][k], bb = n <= 1e-6 ? 1e-6 : std::sqrt(n * 1e-6);
            invDebyeSq += (bb / a) * (bb / a);
          }
          Expect(m.invDebyeSq[k], invDebyeSq, invDebyeSq, "inverse squared Debye length", e, 0);
        }
      }
}


// The four-lane root and division give the two-lane bits, and both the
// Lorentz factor of their definition, over speeds from rest to 0.999 c, an
// unaligned start and a length that leaves a remainder to either width.
TEST(LorentzWeights, FourLanesGiveTheTwoLaneBitsAndTheDefinition) {
  if (!WideLanes()) GTEST_SKIP() << "this processor has no AVX2";
  std::mt19937_64 g(11);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const std::size_t first = 3, n = 1001;
  ParticleStore s;
  s.SizeFirst(first + n);
  for (std::size_t j = first; j < first + n; ++j) {
    const std::size_t i = j - first;
    const double speed = i == 0 ? 0.0 : i == 1 ? 0.999 * clight : clight * std::pow(u(g), 6.0);
    s.vx[j] = speed * 0.48, s.vy[j] = -speed * 0.6, s.vz[j] = speed * 0.64;
    s.weight[j] = 1e3 * (0.5 + u(g)), s.mass[j] = u(g) < 0.5 ? keMass : kpMass, s.speedFactor[j] = 0.5 + u(g);
  }
  std::vector<double> g2(n), e2(n), g4(n), e4(n);
  LorentzWeights(s, first, n, g2.data(), e2.data(), false);
  LorentzWeights(s, first, n, g4.data(), e4.data(), true);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = first + i;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(g4[i]), std::bit_cast<std::uint64_t>(g2[i])) << "particle " << i;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(e4[i]), std::bit_cast<std::uint64_t>(e2[i])) << "particle " << i;
    const double v2 = s.vx[j] * s.vx[j] + s.vy[j] * s.vy[j] + s.vz[j] * s.vz[j];
    const double wmf = s.weight[j] * s.mass[j] * s.speedFactor[j], gm1 = GammaMinusOne(v2);
    EXPECT_NEAR(g2[i], (1.0 + gm1) * wmf, 1e-14 * (1.0 + gm1) * wmf) << "particle " << i;
    EXPECT_NEAR(e2[i], gm1 * clightSq * wmf, 1e-13 * gm1 * clightSq * wmf) << "particle " << i;
  }
}

}  // namespace
}  // namespace tarrow
