#include "plasma/ElementMoments.h"

#include <algorithm>
#include <vector>
#include <cmath>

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

[[gnu::always_inline]] inline void LorentzBody(const ParticleStore& s, std::size_t first, std::size_t n,
                                               double* __restrict g, double* __restrict e) {
  const double* __restrict vxs = s.vx.data() + first;
  const double* __restrict vys = s.vy.data() + first;
  const double* __restrict vzs = s.vz.data() + first;
  const double* __restrict ws = s.weight.data() + first;
  const double* __restrict fs = s.speedFactor.data() + first;
  const double* __restrict ms = s.mass.data() + first;
#pragma omp simd
  for (std::size_t i = 0; i < n; ++i) {
    const double wmf = ws[i] * ms[i] * fs[i];
    const double b2 = (vxs[i] * vxs[i] + vys[i] * vys[i] + vzs[i] * vzs[i]) * kInvC2;
    // With r = sqrt(1 - v^2/c^2): gamma = 1/r and gamma - 1 = (v^2/c^2) / (r (1 + r)),
    // free of the cancellation of 1/r - 1 for slow particles.
    const double root = std::sqrt(1.0 - b2);
    const double inv = wmf / (root * (1.0 + root));
    g[i] = (1.0 + root) * inv;
    e[i] = b2 * clightSq * inv;
  }
}

#if defined(__x86_64__) || defined(__i386__)
#define TD_WIDE_LANES 1
// No FMA in the target: a fused product would round differently from the
// two-lane build.
[[gnu::target("avx2")]] void LorentzFour(const ParticleStore& s, std::size_t first, std::size_t n, double* g,
                                         double* e) {
  LorentzBody(s, first, n, g, e);
}
#endif

void LorentzTwo(const ParticleStore& s, std::size_t first, std::size_t n, double* g, double* e) {
  LorentzBody(s, first, n, g, e);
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

void LorentzWeights(const ParticleStore& s, std::size_t first, std::size_t n, double* g, double* e, bool wide) {
#ifdef TD_WIDE_LANES
  if (wide) return LorentzFour(s, first, n, g, e);
#endif
  (void)wide;
  LorentzTwo(s, first, n, g, e);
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
  const double* __restrict vxs = s.vx.data();
  const double* __restrict vys = s.vy.data();
  const double* __restrict vzs = s.vz.data();
  const double* __restrict ws = s.weight.data();
  const double* __restrict fs = s.speedFactor.data();
  const double* __restrict qs = s.durava.data();
  // The root and the division of each particle's Lorentz factor are taken a
  // block at a time over fixed bounds, where they vectorise and pipeline;
  // the runs of one (element, species), about ten particles each, then only
  // add. A run cut by a block boundary is added in two parts.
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
  const bool wide = WideLanes();
  constexpr std::size_t kBlock = 4096;
  alignas(64) double gwmf[kBlock], ewmf[kBlock];
  for (std::size_t b0 = static_cast<std::size_t>(s.firstIndex); b0 < end; b0 += kBlock) {
    const std::size_t b1 = std::min(end, b0 + kBlock);
    LorentzWeights(s, b0, b1 - b0, gwmf, ewmf, wide);
    std::size_t j = b0;
    while (j < b1) {
      const int e = element[j];
      const int k = alive[j] && e >= 0 ? d.ownedPosition[static_cast<std::size_t>(e)] : -1;
      if (k < 0) {
        ++j;
        continue;
      }
      const int env = environment[j];
      // Taken before the run's sums, so that the division overlaps them.
      const double inv = 1.0 / volume[static_cast<std::size_t>(e)];
      double q = 0.0, n = 0.0, px = 0.0, py = 0.0, pz = 0.0, energy = 0.0, count = 0.0;
      for (; j < b1 && element[j] == e && environment[j] == env && alive[j]; ++j) {
        const double g = gwmf[j - b0], w = ws[j];
        q += qs[j];
        n += fs[j] * w;
        px += g * vxs[j];
        py += g * vys[j];
        pz += g * vzs[j];
        energy += ewmf[j - b0];
        count += w;
      }
      const auto kk = static_cast<std::size_t>(k);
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
          const bool mine = t == 0 || t == static_cast<std::size_t>(env) + 1;
          z.density[kk] = 0.0 + (mine ? n * inv : 0.0);
          z.momentumX[kk] = 0.0 + (mine ? px * inv : 0.0);
          z.momentumY[kk] = 0.0 + (mine ? py * inv : 0.0);
          z.momentumZ[kk] = 0.0 + (mine ? pz * inv : 0.0);
          z.energy[kk] = 0.0 + (mine ? energy : 0.0);
          z.count[kk] = 0.0 + (mine ? count : 0.0);
        }
        fresh = kk + 1;
        continue;
      }
      durava[kk] += q * inv;
      // The tables' addresses as values: read through `of`, every store
      // would make the compiler fetch the next address again.
      for (const std::size_t t : {std::size_t{0}, static_cast<std::size_t>(env) + 1}) {
        const Tables z = of[t];
        z.density[kk] += n * inv;
        z.momentumX[kk] += px * inv;
        z.momentumY[kk] += py * inv;
        z.momentumZ[kk] += pz * inv;
        z.energy[kk] += energy;
        z.count[kk] += count;
      }
    }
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
