#include "plasma/ElementMoments.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "plasma/PicConstants.h"

namespace tarrow {

void ElementMoments::Shape(std::size_t species, std::size_t owned) {
  duravaDensity.assign(owned, 0.0);
  for (auto* t : {&density, &momentumX, &momentumY, &momentumZ, &temperature, &energy, &count})
    t->assign(species + 1, std::vector<double>(owned, 0.0));
  invDebyeSq.assign(owned, 0.0);
}

// Zeroes in place: the moments are cleared every step, and fresh tables
// would cost an allocation and the page faults of first touch each time.
void ElementMoments::Clear() {
  std::fill(duravaDensity.begin(), duravaDensity.end(), 0.0);
  std::fill(invDebyeSq.begin(), invDebyeSq.end(), 0.0);
  for (auto* t : {&density, &momentumX, &momentumY, &momentumZ, &temperature, &energy, &count})
    for (auto& table : *t) std::fill(table.begin(), table.end(), 0.0);
}

namespace {

constexpr double kInvC2 = 1.0 / clightSq;

// With r = sqrt(1 - v^2/c^2): gamma = 1/r and gamma - 1 = (v^2/c^2) / (r (1 + r)),
// free of the cancellation of 1/r - 1 for slow particles. The four-lane
// build below takes the same operations in the same order.
[[gnu::always_inline]] inline void TermsOne(const ParticleStore& s, std::size_t j, MomentTerm& t) {
  const double vx = s.vx[j], vy = s.vy[j], vz = s.vz[j], w = s.weight[j], f = s.speedFactor[j];
  const double wmf = w * s.mass[j] * f;
  const double b2 = (vx * vx + vy * vy + vz * vz) * kInvC2;
  const double root = std::sqrt(1.0 - b2);
  const double inv = wmf / (root * (1.0 + root));
  const double g = (1.0 + root) * inv;
  t = {g * vx, g * vy, g * vz, b2 * clightSq * inv, s.durava[j], f * w, w, 0.0};
}

void TermsTwo(const ParticleStore& s, std::size_t first, std::size_t n, MomentTerm* out) {
  for (std::size_t i = 0; i < n; ++i) TermsOne(s, first + i, out[i]);
}

#if defined(__x86_64__) || defined(__i386__)
#define TD_WIDE_LANES 1
// No FMA in the target: a fused product would round differently from the
// two-lane build.
#define TD_AVX2 [[gnu::target("avx2")]]

// Four particles' lanes a, b, c, d, one vector per quantity, written as the
// first or second half of their four terms.
TD_AVX2 inline void StoreFour(__m256d a, __m256d b, __m256d c, __m256d d, double* out) {
  const __m256d ab0 = _mm256_unpacklo_pd(a, b), ab1 = _mm256_unpackhi_pd(a, b);
  const __m256d cd0 = _mm256_unpacklo_pd(c, d), cd1 = _mm256_unpackhi_pd(c, d);
  constexpr std::size_t kStride = sizeof(MomentTerm) / sizeof(double);
  _mm256_store_pd(out, _mm256_permute2f128_pd(ab0, cd0, 0x20));
  _mm256_store_pd(out + kStride, _mm256_permute2f128_pd(ab1, cd1, 0x20));
  _mm256_store_pd(out + 2 * kStride, _mm256_permute2f128_pd(ab0, cd0, 0x31));
  _mm256_store_pd(out + 3 * kStride, _mm256_permute2f128_pd(ab1, cd1, 0x31));
}

TD_AVX2 void TermsFour(const ParticleStore& s, std::size_t first, std::size_t n, MomentTerm* out) {
  const double* vxs = s.vx.data() + first;
  const double* vys = s.vy.data() + first;
  const double* vzs = s.vz.data() + first;
  const double* ws = s.weight.data() + first;
  const double* fs = s.speedFactor.data() + first;
  const double* ms = s.mass.data() + first;
  const double* qs = s.durava.data() + first;
  const __m256d one = _mm256_set1_pd(1.0), invC2 = _mm256_set1_pd(kInvC2), c2 = _mm256_set1_pd(clightSq);
  const __m256d zero = _mm256_setzero_pd();
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256d vx = _mm256_loadu_pd(vxs + i), vy = _mm256_loadu_pd(vys + i), vz = _mm256_loadu_pd(vzs + i);
    const __m256d w = _mm256_loadu_pd(ws + i), f = _mm256_loadu_pd(fs + i);
    const __m256d wmf = _mm256_mul_pd(_mm256_mul_pd(w, _mm256_loadu_pd(ms + i)), f);
    const __m256d v2 = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(vx, vx), _mm256_mul_pd(vy, vy)), _mm256_mul_pd(vz, vz));
    const __m256d b2 = _mm256_mul_pd(v2, invC2);
    const __m256d root = _mm256_sqrt_pd(_mm256_sub_pd(one, b2));
    const __m256d onePlus = _mm256_add_pd(one, root);
    const __m256d inv = _mm256_div_pd(wmf, _mm256_mul_pd(root, onePlus));
    const __m256d g = _mm256_mul_pd(onePlus, inv);
    const __m256d energy = _mm256_mul_pd(_mm256_mul_pd(b2, c2), inv);
    double* const at = &out[i].px;
    StoreFour(_mm256_mul_pd(g, vx), _mm256_mul_pd(g, vy), _mm256_mul_pd(g, vz), energy, at);
    StoreFour(_mm256_loadu_pd(qs + i), _mm256_mul_pd(f, w), w, zero, at + 4);
  }
  for (; i < n; ++i) TermsOne(s, first + i, out[i]);
}
#endif

// A run is the particles of one (element, species) in a row.
struct RunIds {
  const int *element, *species, *alive;
};

// The sums of a run, in the terms' lanes, and 1 / V of its element
// (element -1 for none).
struct RunSums {
  double sums[8];
  double inv;
  int element, species, position;
};

using Four = double __attribute__((vector_size(32)));

// Adds terms[0, n) run by run from `open` (a run of the chunk before, or
// none), writing each run that ends inside the chunk to `closed`; the run
// still open at the end is left in `open`. Each run's lanes are summed in
// order from 0, as the scalar sums were.
[[gnu::always_inline]] inline std::size_t SumRunsBody(const MomentTerm* __restrict terms, RunIds ids, std::size_t n,
                                                      const int* __restrict ownedPosition,
                                                      const double* __restrict volume, RunSums& open,
                                                      RunSums* __restrict closed) {
  const int* __restrict element = ids.element;
  const int* __restrict species = ids.species;
  const int* __restrict alive = ids.alive;
  std::size_t i = 0, runs = 0;
  int e = open.element, env = open.species, position = open.position;
  double inv = open.inv;
  Four lo, hi;
  std::memcpy(&lo, open.sums, sizeof lo);
  std::memcpy(&hi, open.sums + 4, sizeof hi);
  for (;;) {
    if (e >= 0) {
      for (; i < n && element[i] == e && species[i] == env && alive[i]; ++i) {
        Four a, b;
        std::memcpy(&a, &terms[i].px, sizeof a);
        std::memcpy(&b, &terms[i].durava, sizeof b);
        lo += a, hi += b;
      }
      if (i == n) break;
      RunSums& r = closed[runs++];
      std::memcpy(r.sums, &lo, sizeof lo);
      std::memcpy(r.sums + 4, &hi, sizeof hi);
      r.element = e, r.species = env, r.position = position, r.inv = inv;
      e = -1;
    }
    for (; i < n; ++i)
      if (alive[i] && element[i] >= 0 && (position = ownedPosition[element[i]]) >= 0) break;
    if (i == n) break;
    e = element[i], env = species[i];
    // Taken before the run's sums, so that the division overlaps them.
    inv = 1.0 / volume[e];
    lo = Four{}, hi = Four{};
  }
  std::memcpy(open.sums, &lo, sizeof lo);
  std::memcpy(open.sums + 4, &hi, sizeof hi);
  open.element = e, open.species = env, open.position = position, open.inv = inv;
  return runs;
}

#ifdef TD_WIDE_LANES
TD_AVX2 std::size_t SumRunsFour(const MomentTerm* terms, RunIds ids, std::size_t n, const int* ownedPosition,
                                const double* volume, RunSums& open, RunSums* closed) {
  return SumRunsBody(terms, ids, n, ownedPosition, volume, open, closed);
}
#endif

std::size_t SumRunsTwo(const MomentTerm* terms, RunIds ids, std::size_t n, const int* ownedPosition,
                       const double* volume, RunSums& open, RunSums* closed) {
  return SumRunsBody(terms, ids, n, ownedPosition, volume, open, closed);
}

}  // namespace

bool WideLanes() {
#ifdef TD_WIDE_LANES
  static const bool wide = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return wide;
#else
  return false;
#endif
}

void MomentTerms(const ParticleStore& s, std::size_t first, std::size_t n, MomentTerm* out, bool wide) {
#ifdef TD_WIDE_LANES
  if (wide) return TermsFour(s, first, n, out);
#endif
  (void)wide;
  TermsTwo(s, first, n, out);
}

void ElementUpdate(const PicDomain& d, const ParticleStore& s, double maxwellMean, bool debye, ElementMoments& m,
                   MomentTables start) {
  const std::size_t end = static_cast<std::size_t>(s.particleCount);
  const auto& volume = d.mesh.elementVolumes;
  // The refresh leaves the store sorted by element and species: each run of
  // one (element, species) is summed in registers and added to its tables once.
  const int* __restrict element = s.element.data();
  const int* __restrict environment = s.environment.data();
  const int* __restrict alive = s.alive.data();
  struct Tables {
    double *density, *momentumX, *momentumY, *momentumZ, *energy, *count;
  };
  const auto tablesOf = [&m](std::size_t t) {
    return Tables{m.density[t].data(),   m.momentumX[t].data(),   m.momentumY[t].data(),
                  m.momentumZ[t].data(), m.temperature[t].data(), m.count[t].data()};
  };
  const std::size_t tables = m.temperature.size(), owned = m.duravaDensity.size();
  std::vector<Tables> of;  // [0] all species, [s + 1] species s
  for (std::size_t t = 0; t < tables; ++t) of.push_back(tablesOf(t));
  // Replacing, the pass writes an element's values when it first reaches
  // it (every position below `fresh` has been) as 0 + the run's sum: the
  // bits of Clear() and adding, without loads that wait for the lines.
  // Later runs of the element add to lines now in cache. The energy tables
  // are written whole by the closing sweep.
  const bool replace = start == MomentTables::kReplace;
  double* const durava = m.duravaDensity.data();
  std::size_t fresh = 0;
  constexpr std::size_t kAhead = 64;
  const auto zeroBelow = [&](std::size_t k) {
    for (; fresh < k; ++fresh) {
      durava[fresh] = 0.0;
      for (const Tables& z : of) {
        z.density[fresh] = z.momentumX[fresh] = z.momentumY[fresh] = z.momentumZ[fresh] = 0.0;
        z.energy[fresh] = z.count[fresh] = 0.0;
      }
    }
  };
  const auto addRun = [&](const RunSums& r) __attribute__((always_inline)) {
    const double q = r.sums[4], n = r.sums[5], px = r.sums[0], py = r.sums[1], pz = r.sums[2];
    const double energy = r.sums[3], count = r.sums[6];
    const auto env = static_cast<std::size_t>(r.species);
    const double inv = r.inv;
    const auto kk = static_cast<std::size_t>(r.position);
    if (replace && kk >= fresh) {
      zeroBelow(kk);
      // Every eighth element (a line of each table) asks for the lines
      // kAhead elements on, to be written: the tables are streams too.
      if ((kk & 7) == 0 && kk + kAhead < owned) {
        __builtin_prefetch(durava + kk + kAhead, 1);
        for (const Tables& z : of)
          for (double* a : {z.density, z.momentumX, z.momentumY, z.momentumZ, z.energy, z.count})
            __builtin_prefetch(a + kk + kAhead, 1);
      }
      durava[kk] = 0.0 + q * inv;
      for (std::size_t t = 0; t < tables; ++t) {
        const Tables z = of[t];
        const bool mine = t == 0 || t == env + 1;
        z.density[kk] = 0.0 + (mine ? n * inv : 0.0);
        z.momentumX[kk] = 0.0 + (mine ? px * inv : 0.0);
        z.momentumY[kk] = 0.0 + (mine ? py * inv : 0.0);
        z.momentumZ[kk] = 0.0 + (mine ? pz * inv : 0.0);
        z.energy[kk] = 0.0 + (mine ? energy : 0.0);
        z.count[kk] = 0.0 + (mine ? count : 0.0);
      }
      fresh = kk + 1;
      return;
    }
    durava[kk] += q * inv;
    // The tables' addresses as values: read through `of`, every store
    // would make the compiler fetch the next address again.
    for (const std::size_t t : {std::size_t{0}, env + 1}) {
      const Tables z = of[t];
      z.density[kk] += n * inv;
      z.momentumX[kk] += px * inv;
      z.momentumY[kk] += py * inv;
      z.momentumZ[kk] += pz * inv;
      z.energy[kk] += energy;
      z.count[kk] += count;
    }
  };
  // The root and the division of each particle's Lorentz factor are taken a
  // chunk at a time over fixed bounds, where they vectorise and pipeline,
  // into terms the runs (about ten particles each) then only add, four
  // lanes at a time. A run is cut where a block of kBlock particles ends,
  // as the pass always has (the split sums' bits); the chunks within a
  // block only bound the terms kept in cache.
  const bool wide = WideLanes();
  constexpr std::size_t kBlock = 4096, kChunk = 1024;
  alignas(64) MomentTerm terms[kChunk];
  RunSums closed[kChunk];
#ifdef TD_WIDE_LANES
  const auto sumRuns = wide ? SumRunsFour : SumRunsTwo;
#else
  const auto sumRuns = SumRunsTwo;
#endif
  for (std::size_t b0 = static_cast<std::size_t>(s.firstIndex); b0 < end; b0 += kBlock) {
    const std::size_t b1 = std::min(end, b0 + kBlock);
    RunSums open{{}, 0.0, -1, 0, -1};
    for (std::size_t c0 = b0; c0 < b1; c0 += kChunk) {
      const std::size_t n = std::min(b1, c0 + kChunk) - c0;
      MomentTerms(s, c0, n, terms, wide);
      const RunIds ids{element + c0, environment + c0, alive + c0};
      const std::size_t runs = sumRuns(terms, ids, n, d.ownedPosition.data(), volume.data(), open, closed);
      for (std::size_t r = 0; r < runs; ++r) addRun(closed[r]);
    }
    if (open.element >= 0) addRun(open);
  }
  if (replace) zeroBelow(owned);
  // The closing sweeps divide once per element and table: over plain
  // arrays they vectorise. They go a slice of elements at a time, every
  // table of the slice while its lines are in cache.
  constexpr double kTemperatureFloor = 1e-6 * keDurava;  // 1e-6 eV in J
  // 1 / lambda_D^2 = (n[cm^-3]) / (7.43^2 T[eV]) m^-2: no root needed.
  constexpr double kA2 = 7.43 * 7.43;
  const bool withDebye = debye && tables >= 2;
  double* __restrict invDebyeSq = m.invDebyeSq.data();
  if (replace && !withDebye) std::fill(invDebyeSq, invDebyeSq + owned, 0.0);
  constexpr std::size_t kSlice = 512;
  for (std::size_t k0 = 0; k0 < owned; k0 += kSlice) {
    const std::size_t k1 = std::min(owned, k0 + kSlice);
    for (std::size_t t = 0; t < tables; ++t) {
      double* __restrict temperature = m.temperature[t].data();
      double* __restrict energySum = m.energy[t].data();
      const double* __restrict count = m.count[t].data();
#pragma omp simd
      for (std::size_t k = k0; k < k1; ++k) {
        const double sum = temperature[k];
        energySum[k] = sum;
        temperature[k] = sum / (std::max(kWeightFloor, count[k]) * maxwellMean);
      }
    }
    if (!withDebye) continue;
    // Species by species into each element's sum: the same additions in the
    // same order as element by element.
    std::fill(invDebyeSq + k0, invDebyeSq + k1, 0.0);
    for (std::size_t t = 1; t < tables; ++t) {
      const double* __restrict temperature = m.temperature[t].data();
      const double* __restrict density = m.density[t].data();
#pragma omp simd
      for (std::size_t k = k0; k < k1; ++k) {
        const double kT = temperature[k], n = density[k];
        const double a2 = kA2 * (kT <= kTemperatureFloor ? 1e-6 : kT * kEVPerJoule);
        const double b2 = (n <= 1e-6 ? 1e-6 : n) * 1e-6;
        invDebyeSq[k] += b2 / a2;
      }
    }
  }
}

void NodeDebyeLengths(std::span<const std::pair<int, int>> pairs, std::span<const double> invDebyeSq,
                      std::span<double> nodeDebye) {
  std::vector<int> counts(nodeDebye.size(), 0);
  std::fill(nodeDebye.begin(), nodeDebye.end(), 0.0);
  for (const auto& [a, e] : pairs) {
    const auto k = static_cast<std::size_t>(a);
    nodeDebye[k] += 1.0 / std::sqrt(invDebyeSq[static_cast<std::size_t>(e)]);
    ++counts[k];
  }
  for (std::size_t k = 0; k < nodeDebye.size(); ++k)
    if (counts[k] > 0) nodeDebye[k] /= counts[k];
}

}  // namespace tarrow
