// The sheath's reservoir variant: a fixed grid whose last cell is a plasma
// reservoir, loaded there only, and a step that empties and refills that cell
// and keeps each cell's macro-particles near their target by merging three
// light ones into two and splitting heavy ones, along x alone.
#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

#include "plasma/PicConstants.h"
#include "plasma/Relativistic.h"
#include "plasma/Sheath.h"

namespace tarrow {

namespace {

constexpr std::uint32_t kNoGrid = std::numeric_limits<std::uint32_t>::max();
constexpr double kReservoirCell = 4e-4;  // m
constexpr double kReservoirStep = 3e-8;  // s

// The particles one reservoir step keeps and adds, before the rebuild.
struct ReservoirEntries {
  std::vector<double> x, vx, vy, vz, q, w, f;
  std::vector<std::uint32_t> bin;  // cell x species count + species

  std::size_t size() const { return x.size(); }
  void Add(std::uint32_t b, double x0, double vx0, double vy0, double vz0, double q0, double w0, double f0) {
    bin.push_back(b);
    x.push_back(x0);
    vx.push_back(vx0);
    vy.push_back(vy0);
    vz.push_back(vz0);
    q.push_back(q0);
    w.push_back(w0);
    f.push_back(f0);
  }
};

// The refill puts ions in species 1 and electrons in species 0.
bool ReservoirSpecies(const std::vector<SMAX>& s) { return s.size() >= 2 && s[0].species == 1 && s[1].species != 1; }

}  // namespace

void ONEDPIC::FirstPICBeta() {
  const std::uint32_t n = InteriorNodeCount;
  if (!ReservoirSpecies(Species) || n == kNoGrid || Draws == nullptr) {
    *Print << "FirstPICBeta: the reservoir needs electrons as species 0, ions as species 1, a grid and draws; "
              "nothing changed\n";
    return;
  }
  if (3 * static_cast<std::uint64_t>(ParticleCount) > kMostSheathStore) {
    *Print << "FirstPICBeta: a store of three times " << ParticleCount << " particles exceeds 2^31; nothing changed\n";
    return;
  }
  const std::size_t S = Species.size(), cells = static_cast<std::size_t>(n) + 1;
  double Te = 0.0, ni = 0.0;
  for (const SMAX& sp : Species) {
    if (sp.species == 1) Te = sp.TempFunc(0.0);
    else ni = sp.DensFunc(0.0);
  }
  DebyeLength = std::max(1e-8, std::sqrt(Te * kVacPerm / (ni * keDurava)));
  CellSize = FieldSpacing = GridSpacing = DepositSpacing = kReservoirCell;
  DomainLength = static_cast<double>(cells) * kReservoirCell;
  ParticleBudget = ParticleCount;
  const std::uint32_t K = ParticlesPerCell = static_cast<std::uint32_t>(ParticleCount / (cells * S));
  for (auto* v : {&ParticlePosition, &OldPosition, &OldVelocityX, &ParticleVelocityX, &ParticleVelocityY,
                  &ParticleVelocityZ, &ParticleDurava, &ParticleMass, &ParticleWeight, &ParticleStepFraction})
    v->clear();
  ParticleSpecies.clear();
  EnsureRoom(3 * static_cast<std::size_t>(ParticleCount));
  // The deposit below needs the node arrays.
  for (auto* v : {&Potential, &DuravaDensity, &ElectricField}) v->assign(cells + 1, 0.0);
  for (auto* v : {&SlopeCubicA, &SlopeCubicB, &SlopeCubicC}) v->assign(cells, 0.0);
  NodeElectronEnergy.assign(cells, 0.0);
  Ledger.assign(S, {});
  IonWeight = ElectronWeight = 0.0;
  SubStep = kReservoirStep;
  const double vlim = GridSpacing / kReservoirStep, L = DomainLength, dx = GridSpacing;
  std::uint32_t j = 0;
  for (std::uint32_t s = 0; s < S; ++s) {
    const SMAX& sp = Species[s];
    const double T = sp.TempFunc(0.0) / kEVPerJoule, density = sp.DensFunc(0.0);
    double q = 0.0, m = 0.0, weight = 0.0;
    if (sp.species == 1) {
      ElectronLoadTemperature = T;
      ElectronMassFactor = sp.massMult;
      NodeElectronDensity.assign(cells, density);
      weight = ElectronWeight = K == 0 ? 0.0 : density * DepositSpacing / K;
      q = -keDurava;
      m = ElectronMassFactor * keMass;
    } else {
      IonLoadTemperature = T;
      NodeIonDensity.assign(cells, density);
      weight = IonWeight = K == 0 ? 0.0 : density * DepositSpacing / K;
      q = sp.duravaMult * keDurava;
      m = sp.massMult * kpMass;
    }
    for (std::uint32_t p = 0; p < K; ++p, ++j) {
      const double x = static_cast<double>(n) * L / static_cast<double>(cells) + Draws->Uniform() * dx;
      const double E = T * RandomMaxwell();
      const double vx = (1.0 - 2.0 * Draws->Uniform()) * std::sqrt(2.0 * E / m);
      ParticlePosition[j] = OldPosition[j] = x;
      ParticleVelocityX[j] = OldVelocityX[j] = vx;
      ParticleSpecies[j] = s;
      ParticleDurava[j] = q;
      ParticleMass[j] = m;
      ParticleStepFraction[j] = 1.0;
      if (std::abs(vx) > vlim) ParticleStepFraction[j] = vlim / std::abs(vx);
      ParticleWeight[j] = weight / ParticleStepFraction[j];
      Scatter(x, 0.0, q * weight);
    }
  }
  // The count is the particles placed: the store's other entries are no
  // particles (no mass, no weight) and would give no number in a push.
  ParticleCount = j;
}

void ONEDPIC::PICSolveBeta() {
  const std::uint32_t n = InteriorNodeCount;
  if (!ReservoirSpecies(Species) || n == kNoGrid || Draws == nullptr || !(GridSpacing > 0.0)) {
    *Print << "PICSolveBeta: the reservoir needs electrons as species 0, ions as species 1, a grid and draws; "
              "nothing changed\n";
    return;
  }
  std::ostream& out = *Print;
  const std::uint32_t S = static_cast<std::uint32_t>(Species.size()), K = ParticlesPerCell;
  const std::size_t cells = static_cast<std::size_t>(n) + 1, bins = cells * S;
  const double dx = GridSpacing, L = DomainLength, V = DepositSpacing;
  DuravaDensity.assign(cells + 1, 0.0);
  NodeElectronDensity.assign(cells, 0.0);
  NodeIonDensity.assign(cells, 0.0);
  NodeElectronEnergy.assign(cells, 0.0);
  Ledger.assign(S, {});
  const double vlim = dx / StepInterval;
  const auto cellOf = [&](double x) {
    return static_cast<std::uint32_t>(std::clamp(std::floor(x / dx), 0.0, static_cast<double>(n)));
  };

  ReservoirEntries e;
  for (std::uint32_t k = 0; k < ParticleCount; ++k) {
    const double x = ParticlePosition[k];
    const std::uint32_t s = ParticleSpecies[k];
    const double c = std::floor(x / dx);
    if (x >= L || c == static_cast<double>(n)) {
      ExitPosition.push_back(x);
      ExitSpeed.push_back(ParticleVelocityX[k]);
      ExitDurava.push_back(ParticleDurava[k]);
      ExitMass.push_back(ParticleMass[k]);
      ExitWeight.push_back(ParticleWeight[k]);
      ExitStepFraction.push_back(ParticleStepFraction[k]);
      ExitSpecies.push_back(static_cast<int>(s));
      if (s < S) Ledger[s].exits += ParticleWeight[k] * ParticleStepFraction[k];
    } else if (x > 0.0 && s < S) {
      e.Add(cellOf(x) * S + s, x, ParticleVelocityX[k], ParticleVelocityY[k], ParticleVelocityZ[k],
            ParticleDurava[k], ParticleWeight[k], ParticleStepFraction[k]);
    } else if (s < S) {
      Ledger[s].wall += ParticleWeight[k] * ParticleStepFraction[k];
    }
  }

  if (K > 0) {
    // Ions and electrons take their species' mass and charge, so each
    // particle carries the energy it was drawn with.
    const SMAX& ion = Species[1];
    const double mIon = SpeciesMass(1), mElectron = ElectronMassFactor * keMass;
    const double qIon = ion.duravaMult * keDurava;
    for (int pass = 0; pass < 2; ++pass) {
      const bool ions = pass == 0;
      const std::uint32_t s = ions ? 1 : 0;
      const double T = ions ? IonLoadTemperature : ElectronLoadTemperature, m = ions ? mIon : mElectron;
      const double q = ions ? qIon : -keDurava, W = ions ? IonWeight : ElectronWeight;
      for (std::uint32_t p = 0; p < K; ++p) {
        const double x = FreshPosition(n);
        const double E = T * RandomMaxwell();
        const double vx = (1.0 - 2.0 * Draws->Uniform()) * std::sqrt(2.0 * E / m);
        double f = 1.0, w = W;
        if (std::abs(vx) > vlim) {
          f = vlim / std::abs(vx);
          w = W / f;
        }
        e.Add(cellOf(x) * S + s, x, vx, 0.0, 0.0, q, w, f);
        Ledger[s].injected += w * f;
      }
    }
  }
  OverBudget = 2 * static_cast<std::size_t>(ParticleBudget) < e.size();
  SubStep = dx / vlim;
  ParticleCount = 0;

  // Members of each bin, in the order they were kept or added.
  std::vector<std::uint32_t> start(bins + 1, 0), order(e.size());
  for (const std::uint32_t b : e.bin) ++start[b + 1];
  for (std::size_t b = 0; b < bins; ++b) start[b + 1] += start[b];
  {
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    for (std::uint32_t i = 0; i < e.size(); ++i) order[fill[e.bin[i]]++] = i;
  }
  std::size_t splits = 0;
  if (OverBudget)
    for (std::size_t b = 0; b < bins; ++b) {
      const std::uint32_t k = start[b + 1] - start[b];
      if (k > 0 && k < K) splits += std::min(K - k, k);
    }
  EnsureRoom(e.size() + splits);

  const auto append = [&](double x, double vx, double vy, double vz, double q, double w, double f, double m,
                          std::uint32_t s) {
    const std::uint32_t k = ParticleCount++;
    ParticlePosition[k] = OldPosition[k] = x;
    ParticleVelocityX[k] = OldVelocityX[k] = vx;
    ParticleVelocityY[k] = vy;
    ParticleVelocityZ[k] = vz;
    ParticleDurava[k] = q;
    ParticleWeight[k] = w;
    ParticleStepFraction[k] = f;
    ParticleMass[k] = m;
    ParticleSpecies[k] = s;
  };
  const auto copy = [&](std::uint32_t i, double m, std::uint32_t s) {
    append(e.x[i], e.vx[i], e.vy[i], e.vz[i], e.q[i], e.w[i], e.f[i], m, s);
  };
  std::vector<std::pair<double, std::uint32_t>> sorted;
  std::vector<char> removed(e.size(), 0);
  for (std::size_t b = 0; b < bins; ++b) {
    const auto c = static_cast<std::uint32_t>(b / S), s = static_cast<std::uint32_t>(b % S);
    const std::uint32_t* list = order.data() + start[b];
    const std::uint32_t k = start[b + 1] - start[b];
    const double ms = SpeciesMass(s);
    sorted.clear();
    for (std::uint32_t i = 0; i < k; ++i) sorted.emplace_back(e.w[list[i]], list[i]);
    if (OverBudget && k > 2 * K && k > 2) {
      // Lightest first, equal weights by index: a min-heap over (weight, index).
      const auto heavier = [](const auto& a, const auto& z) { return a > z; };
      std::make_heap(sorted.begin(), sorted.end(), heavier);
      for (std::uint32_t r = 0; r < k - 2 * K; ++r) {
        if (sorted.size() < 3) {
          out << "sizing error in particle recombination " << std::endl;
          break;
        }
        std::uint32_t idx[3];
        for (auto& i : idx) {
          std::pop_heap(sorted.begin(), sorted.end(), heavier);
          i = sorted.back().second;
          sorted.pop_back();
        }
        double P = 0.0, Kt = 0.0, wsum = 0.0;
        for (const std::uint32_t i : idx) {
          const double beta2 = e.vx[i] * e.vx[i] / clightSq;
          P += ms * e.w[i] * e.vx[i] / std::sqrt(1.0 - beta2);
          Kt += ms * e.w[i] * clightSq * GammaMinusOne(beta2);
          wsum += e.w[i];
        }
        const double W = wsum / 2.0, M = ms * W;
        const double Sp = std::abs(P) / M, D = 4.0 * Kt / M - Sp * Sp;
        double u1 = Sp / 2.0, u2 = Sp / 2.0;
        if (D > 0.0) {
          u1 = (Sp + std::sqrt(D)) / 2.0;
          u2 = Sp - u1;
        }
        const double sigma = P > 0.0 ? 1.0 : P < 0.0 ? -1.0 : 0.0;
        const double speeds[2] = {std::min(u1, kSpeedCap), std::min(u2, kSpeedCap)};
        for (int h = 0; h < 2; ++h) {
          const std::uint32_t i = idx[h];
          e.x[i] = FreshPosition(c);
          e.vx[i] = sigma * speeds[h];
          e.vy[i] = e.vz[i] = 0.0;  // the merge keeps x motion only
          e.w[i] = W;
          sorted.emplace_back(W, i);
          std::push_heap(sorted.begin(), sorted.end(), heavier);
        }
        removed[idx[2]] = 1;
        ++Ledger[s].merges;
      }
      for (std::uint32_t i = 0; i < k; ++i)
        if (!removed[list[i]]) copy(list[i], ms, s);
    } else if (OverBudget && k > 0 && k < K) {
      std::sort(sorted.begin(), sorted.end());
      const std::uint32_t split = std::min(K - k, k);
      Ledger[s].splits += split;
      for (std::uint32_t r = 0; r < k; ++r) {
        const std::uint32_t i = sorted[k - 1 - r].second;
        if (r >= split) {
          copy(i, ms, s);
          continue;
        }
        for (int h = 0; h < 2; ++h)
          append(FreshPosition(c), e.vx[i], e.vy[i], e.vz[i], e.q[i], 0.5 * e.w[i], e.f[i], ms, s);
      }
    } else {
      for (std::uint32_t i = 0; i < k; ++i) copy(list[i], ms, s);
    }
  }
  SizeVectorsAgain(ParticleCount);
  OverBudget = false;

  for (std::uint32_t k = 0; k < ParticleCount; ++k) {
    const double x = ParticlePosition[k], f = ParticleStepFraction[k], w = ParticleWeight[k];
    const double q = ParticleDurava[k];
    const std::uint32_t c = cellOf(x);
    out << "bin and " << c << " " << c << " " << DuravaDensity.size() << " " << NodeIonDensity.size() << " " << x
        << std::endl;
    DuravaDensity[c] += w * f * q / V;
    if (q > 0.0) {
      NodeIonDensity[c] += w * f / V;
    } else {
      NodeElectronDensity[c] += w * f / V;
      const double vx = ParticleVelocityX[k];
      NodeElectronEnergy[c] += 0.5 * ParticleMass[k] * vx * vx * f * w / V;
    }
  }
  // All seven lists, so that they stay parallel.
  ClearArrivals();
}

}  // namespace tarrow
