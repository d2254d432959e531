// One kinetic sub-step of the sheath: push, wall and far-side outcomes,
// plasma-side supply, wall emission, the store's rebuild and the deposit.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

#include "linalg/VectorOps.h"
#include "plasma/PicConstants.h"
#include "plasma/Relativistic.h"
#include "plasma/Sheath.h"

namespace tarrow {

namespace {

constexpr std::uint32_t kNoGrid = std::numeric_limits<std::uint32_t>::max();

}  // namespace

double ONEDPIC::EFvalue(double x) const {
  const double dx = GridSpacing;
  const double c = std::floor(x / dx);
  if (!(c >= 0.0 && c <= static_cast<double>(InteriorNodeCount))) return 0.0;
  const auto i = static_cast<std::size_t>(c);
  if (SplineField) {
    const double t = (x - c * dx) / dx;
    return 0.5 * (((CorrectionCubicA[i] * t + CorrectionCubicB[i]) * t + CorrectionCubicC[i]) * t + CorrectionCubicD[i]) -
           0.5 * ((SlopeCubicA[i] * t + SlopeCubicB[i]) * t + SlopeCubicC[i]);
  }
  return (ElectricField[i] * ((c + 1.0) * dx - x) + ElectricField[i + 1] * (x - c * dx)) / dx;
}

void ONEDPIC::Scatter(double x, double /*unused*/, double Q) {
  const std::uint32_t n = InteriorNodeCount;
  const double c = std::floor(x / GridSpacing);
  if (!(c >= 0.0 && c <= static_cast<double>(n))) return;
  const auto i = static_cast<std::size_t>(c);
  const double qv = Q / DepositSpacing;
  if (!SplineField || n < 1) {
    DuravaDensity[i] += 0.5 * qv;
    DuravaDensity[i + 1] += 0.5 * qv;
    return;
  }
  const double t = (x - c * GridSpacing) / GridSpacing, t2 = t * t, t3 = t2 * t;
  if (i == 0) {
    DuravaDensity[0] += qv * 0.5 * (t3 - t2 - 2 * t + 2);
    DuravaDensity[1] += qv * 0.5 * (-2 * t3 + 2 * t2 + 2 * t);
    DuravaDensity[2] += qv * 0.5 * (t3 - t2);
  } else if (i == n) {
    DuravaDensity[n - 1] += qv * 0.5 * (-t3 + 2 * t2 - t);
    DuravaDensity[n] += qv * 0.5 * (2 * t3 - 4 * t2 + 2);
    DuravaDensity[n + 1] += qv * 0.5 * (-t3 + 2 * t2 + t);
  } else {
    DuravaDensity[i - 1] += qv * 0.5 * (-t3 + 2 * t2 - t);
    DuravaDensity[i] += qv * 0.5 * (3 * t3 - 5 * t2 + 2);
    DuravaDensity[i + 1] += qv * 0.5 * (-3 * t3 + 4 * t2 + t);
    DuravaDensity[i + 2] += qv * 0.5 * (t3 - t2);
  }
}

void ONEDPIC::PICSolve(double dt) {
  const std::uint32_t n = InteriorNodeCount;
  const std::size_t S = Species.size();
  const double dx = GridSpacing, L = DomainLength, theta = ThetaWeight;
  Ledger.assign(S, {});
  double u = StepFractionLimit ? dx / dt : 0.0;
  WallMomentum.fill(0.0);
  const double cosT = std::cos(RotationAngle), sinT = std::sin(RotationAngle);
  const std::size_t reserve = ParticleCount + 2 * S * static_cast<std::size_t>(ParticlesPerCell);
  for (auto* v : {&Transfer.Position, &Transfer.VelocityX, &Transfer.OldPosition, &Transfer.OldVelocityX,
                  &Transfer.VelocityY, &Transfer.VelocityZ, &Transfer.Zadizi, &Transfer.Mass, &Transfer.Weight,
                  &Transfer.StepFraction, &Transfer.Species})
    v->reserve(reserve);
  Transfer.Bin.reserve(reserve);
  // The linear field inline (EFvalue's run branch): one multiply per lookup.
  const double invDx = 1.0 / dx, cellsLast = static_cast<double>(n);
  const double* field = ElectricField.data();
  const auto fieldAt = [&](double at) {
    if (SplineField) return EFvalue(at);
    const double c = std::floor(at * invDx);
    if (!(c >= 0.0 && c <= cellsLast)) return 0.0;
    const auto i = static_cast<std::size_t>(c);
    const double t = at * invDx - c;
    return field[i] * (1.0 - t) + field[i + 1] * t;
  };
  double lastMass = -1.0, vcap2 = 0.0;
  for (std::uint32_t j = 0; j < ParticleCount; ++j) {
    double x = ParticlePosition[j], vx = ParticleVelocityX[j], f = ParticleStepFraction[j];
    const double q = ParticleDurava[j], m = ParticleMass[j], w = ParticleWeight[j];
    const std::uint32_t s = ParticleSpecies[j];
    const double E0 = fieldAt(x);
    double delta = f * dt;
    double E = E0;
    if (!SplineField) {
      // The position predicted with the start field, for the field average.
      const double xs = x + delta * (vx + 0.5 * delta * q * E0 / m);
      E = (1.0 - theta) * E0 + theta * fieldAt(xs);
    }
    vx += delta * q * E / m;
    if (std::abs(vx) > u) {
      if (StepFractionLimit) f = u / std::abs(vx);
      else u = std::abs(vx);
    }
    if (m != lastMass) {  // the store runs species by species within a cell
      lastMass = m;
      vcap2 = 2.0 * PotentialCap / (kEVPerJoule * m);
    }
    if (vx * vx > vcap2) vx = std::copysign(std::sqrt(vcap2), vx);
    delta = f * dt;
    // With the step's mean velocity: exact in a uniform field.
    x += SplineField ? delta * vx : delta * (vx - 0.5 * delta * q * E / m);
    const double vy = ParticleVelocityY[j], vz = ParticleVelocityZ[j];
    if (x <= 0.0) {
      std::array<double, 3> v{vx, vy, vz};
      if (RotationAngle != 0.0) v = RotateAbout(v, RotationAxis, cosT, sinT);
      const int base = q <= 0.0 ? 0 : 3;
      for (int k = 0; k < 3; ++k) WallMomentum[base + k] += w * m * v[k] * f / dt;
      if (s < S) Ledger[s].wall += w * f;
      WallHitDurava.push_back(q * w * f);
      WallHitEnergy.push_back(GammaMinusOne((vx * vx + vy * vy + vz * vz) / clightSq) * clightSq * m);
      continue;
    }
    if (!(x < L)) {  // a position that is no number leaves too, so every particle has one outcome
      ExitPosition.push_back(x);
      ExitSpeed.push_back(std::sqrt(vx * vx + vy * vy + vz * vz));
      ExitDurava.push_back(q);
      ExitMass.push_back(m);
      ExitWeight.push_back(w);
      ExitStepFraction.push_back(f);
      ExitSpecies.push_back(static_cast<int>(s));
      if (s < S) Ledger[s].exits += w * f;
      continue;
    }
    const auto c = std::min<std::uint32_t>(static_cast<std::uint32_t>(x * invDx), n);
    // The last cell is the plasma-side reservoir and a density surface's
    // cell 0 is refilled: both are made anew every sub-step.
    if (c == n || (c == 0 && s < S && DensityBoundarySet[s])) {
      if (s < S) Ledger[s].dropped += w * f;
      continue;
    }
    Transfer.Bin.push_back(c * static_cast<std::uint32_t>(S) + s);
    Transfer.Position.push_back(x);
    Transfer.OldPosition.push_back(x);
    Transfer.VelocityX.push_back(vx);
    Transfer.OldVelocityX.push_back(vx);
    Transfer.VelocityY.push_back(vy);
    Transfer.VelocityZ.push_back(vz);
    Transfer.Zadizi.push_back(q);
    Transfer.Mass.push_back(m);
    Transfer.Weight.push_back(w);
    Transfer.StepFraction.push_back(f);
    Transfer.Species.push_back(static_cast<double>(s));
  }
  Injection(u);
  SpecialSurfaces(u);
  OverBudget = Transfer.size() > 2 * static_cast<std::size_t>(ParticleBudget);
  if (AdaptiveStep && u > 0.0) SubStep = dx / u;
  Renormalize();
  SizeVectorsAgain(ParticleCount);
  OverBudget = false;
  Deposit();
  ClearArrivals();
  Transfer.clear();
}

void ONEDPIC::ClearArrivals() {
  for (auto* a : {&ArrivalVelocityX, &ArrivalVelocityY, &ArrivalVelocityZ, &ArrivalDurava, &ArrivalMass,
                  &ArrivalWeight})
    a->clear();
  ArrivalSpecies.clear();
}

void ONEDPIC::AppendCreated(std::uint32_t s, std::uint32_t cell, double x, const std::array<double, 3>& v, double q,
                            double m, double w0, double& u, bool injected) {
  double f = 1.0, w = w0;
  const double ax = std::abs(v[0]);
  if (ax > u) {
    if (StepFractionLimit) {
      f = u / ax;
      w = w0 / f;
    } else {
      u = ax;
    }
  }
  Transfer.Bin.push_back(cell * static_cast<std::uint32_t>(Species.size()) + s);
  Transfer.Position.push_back(x);
  Transfer.OldPosition.push_back(x);
  Transfer.VelocityX.push_back(v[0]);
  Transfer.OldVelocityX.push_back(v[0]);
  Transfer.VelocityY.push_back(v[1]);
  Transfer.VelocityZ.push_back(v[2]);
  Transfer.Zadizi.push_back(q);
  Transfer.Mass.push_back(m);
  Transfer.Weight.push_back(w);
  Transfer.StepFraction.push_back(f);
  Transfer.Species.push_back(static_cast<double>(s));
  (injected ? Ledger[s].injected : Ledger[s].emitted) += f * w;
}

void ONEDPIC::Injection(double& u) {
  const std::uint32_t n = InteriorNodeCount, K = ParticlesPerCell;
  const double V = DepositSpacing;
  for (std::uint32_t s = 0; s < Species.size(); ++s) {
    const SMAX& sp = Species[s];
    const bool electron = sp.species == 1;
    const double m = sp.massMult * (electron ? keMass : kpMass);
    const double q = (electron ? -1.0 : 1.0) * sp.duravaMult * keDurava;
    double ns = std::max(1e6, electron ? ElectronDensity : IonDensity);
    double T = electron ? std::max(ElectronLoadTemperature, ElectronTemperature)
                        : std::max(IonLoadTemperature, IonTemperature);
    if (ExplicitField) {
      ns = std::max(1e6, sp.DensFunc(0.0));
      T = electron ? ElectronLoadTemperature : IonLoadTemperature;
    }
    const double w0 = K == 0 ? 0.0 : ns * V / K;
    (electron ? ElectronWeight : IonWeight) = w0;
    if (n == kNoGrid || K == 0) continue;
    for (std::uint32_t p = 0; p < K; ++p) {
      const double x = FreshPosition(n);
      const double v = SpeedOf(T * RandomMaxwell(), m);
      const std::array<double, 3> d = IsotropicDirection(*Draws);
      AppendCreated(s, n, x, {v * d[0], v * d[1], v * d[2]}, q, m, w0, u, true);
    }
  }
}

void ONEDPIC::SpecialSurfaces(double& u) {
  const std::uint32_t n = InteriorNodeCount, K = ParticlesPerCell;
  const double V = DepositSpacing, dx = GridSpacing;
  enum class Process { kNone, kDensity, kField, kThermionic };
  for (std::uint32_t s = 0; s < Species.size(); ++s) {
    const SMAX& sp = Species[s];
    const double Ts = sp.TempFunc(0.0) / kEVPerJoule;
    Process process = Process::kNone;
    double q = 0.0, m = 0.0, T = 0.0, w0 = 0.0;
    if (sp.species == 1) {
      process = DensityBoundarySet[s] ? Process::kDensity
                : FieldEmissionOn[s]  ? Process::kField
                : ThermionicOn[s]     ? Process::kThermionic
                                      : Process::kNone;
      if (process == Process::kNone) continue;
      ElectronLoadTemperature = T = Ts;
      ElectronMassFactor = sp.massMult;
      q = -keDurava;
      m = ElectronMassFactor * keMass;
    } else if (OwnEnvironments) {
      // The plasma-side cell is one reservoir, refilled by the injection
      // alone; the species' own temperature still sets the ions' floor.
      IonLoadTemperature = Ts;
      continue;
    } else {
      if (!DensityBoundarySet[s]) continue;
      process = Process::kDensity;
      IonLoadTemperature = T = Ts;
      q = sp.duravaMult * keDurava;
      m = sp.massMult * kpMass;
    }
    if (K == 0 || n == kNoGrid) continue;
    w0 = process == Process::kDensity ? BoundaryDensity[s] * V / K
         : process == Process::kField ? FieldEmissionCount / K
                                      : ThermionicCount / K;
    const bool given = process == Process::kDensity && BoundaryVelocityX[s] > -1e10 && BoundaryVelocityY[s] > -1e10 &&
                       BoundaryVelocityZ[s] > -1e10;
    for (std::uint32_t p = 0; p < K; ++p) {
      const double x = Draws->Uniform() * dx;
      std::array<double, 3> v{BoundaryVelocityX[s], BoundaryVelocityY[s], BoundaryVelocityZ[s]};
      if (!given) {
        const double speed = SpeedOf(T * RandomMaxwell(), m);
        const std::array<double, 3> d = IsotropicDirection(*Draws);
        v = {speed * d[0], speed * d[1], speed * d[2]};
        // Emitted electrons leave the wall.
        if (process != Process::kDensity) v[0] = std::abs(v[0]);
      }
      AppendCreated(s, 0, x, v, q, m, w0, u, false);
    }
  }
}

double ONEDPIC::SpeciesMass(std::uint32_t s) const {
  const SMAX& sp = Species[s];
  return sp.massMult * (sp.species == 1 ? keMass : kpMass);
}

// Inline: the rebuild's common case is this copy, once per particle.
[[gnu::always_inline]] inline void ONEDPIC::CopyToStore(std::uint32_t i, std::uint32_t s, double ms) {
  const std::uint32_t k = ParticleCount++;
  ParticleSpecies[k] = s;
  ParticlePosition[k] = OldPosition[k] = Transfer.Position[i];
  ParticleVelocityX[k] = OldVelocityX[k] = Transfer.VelocityX[i];
  ParticleVelocityY[k] = Transfer.VelocityY[i];
  ParticleVelocityZ[k] = Transfer.VelocityZ[i];
  ParticleMass[k] = ms;
  ParticleDurava[k] = Transfer.Zadizi[i];
  ParticleWeight[k] = Transfer.Weight[i];
  ParticleStepFraction[k] = Transfer.StepFraction[i];
}

void ONEDPIC::Renormalize() {
  TotalEnergy = 0.0;
  ParticleCount = 0;
  const std::uint32_t n = InteriorNodeCount;
  if (n == kNoGrid) return;
  const std::uint32_t S = static_cast<std::uint32_t>(Species.size()), K = ParticlesPerCell;
  const std::size_t bins = (static_cast<std::size_t>(n) + 1) * S, T = Transfer.size();
  // Counting sort of the entries by bin, stable, so each bin keeps the order
  // in which its members arrived.
  Transfer.Start.assign(bins + 1, 0);
  for (std::size_t e = 0; e < T; ++e) ++Transfer.Start[Transfer.Bin[e] + 1];
  for (std::size_t b = 0; b < bins; ++b) Transfer.Start[b + 1] += Transfer.Start[b];
  Transfer.Order.resize(T);
  Transfer.Fill.assign(Transfer.Start.begin(), Transfer.Start.end() - 1);
  for (std::size_t e = 0; e < T; ++e) Transfer.Order[Transfer.Fill[Transfer.Bin[e]]++] = static_cast<std::uint32_t>(e);
  Transfer.Removed.assign(T, 0);
  // Room for every entry and every split child before anything is written.
  std::size_t splits = 0;
  if (OverBudget)
    for (std::size_t b = 0; b < bins; ++b) {
      const std::uint32_t k = Transfer.Start[b + 1] - Transfer.Start[b];
      if (k > 0 && k < K) splits += std::min(K - k, k);
    }
  EnsureRoom(T + splits);
  for (std::size_t b = 0; b < bins; ++b) {
    const auto c = static_cast<std::uint32_t>(b / S), s = static_cast<std::uint32_t>(b % S);
    const std::uint32_t* list = Transfer.Order.data() + Transfer.Start[b];
    const std::uint32_t k = Transfer.Start[b + 1] - Transfer.Start[b];
    const double ms = SpeciesMass(s);
    if (OverBudget && k > 2 * K && k >= 3) {
      MergeBin(c, s, ms, list, k);
    } else if (OverBudget && k > 0 && k < K) {
      SplitBin(c, s, ms, list, k);
    } else {
      for (std::uint32_t e = 0; e < k; ++e) CopyToStore(list[e], s, ms);
    }
  }
}

double ONEDPIC::FreshPosition(std::uint32_t c) {
  return c * DomainLength / (static_cast<double>(InteriorNodeCount) + 1.0) + Draws->Uniform() * GridSpacing;
}

void ONEDPIC::ListCandidates(const std::uint32_t* list, std::uint32_t k) {
  Transfer.Candidates.clear();
  for (std::uint32_t e = 0; e < k; ++e) Transfer.Candidates.emplace_back(Transfer.Weight[list[e]], list[e]);
}

void ONEDPIC::MergeBin(std::uint32_t c, std::uint32_t s, double ms, const std::uint32_t* list, std::uint32_t k) {
  ListCandidates(list, k);
  auto& heap = Transfer.Candidates;
  // Lightest first, equal weights by entry.
  const auto heavier = [](const auto& a, const auto& b) { return a > b; };
  std::make_heap(heap.begin(), heap.end(), heavier);
  auto& removed = Transfer.Removed;
  const std::uint32_t merges = k - 2 * ParticlesPerCell;
  for (std::uint32_t r = 0; r < merges; ++r) {
    if (heap.size() < 3) {
      std::cout << "sizing error in particle recombination \n";
      break;
    }
    std::uint32_t idx[3];
    for (auto& i : idx) {
      std::pop_heap(heap.begin(), heap.end(), heavier);
      i = heap.back().second;
      heap.pop_back();
    }
    std::array<double, 3> P{};
    double Kt = 0.0, wsum = 0.0;
    for (const std::uint32_t i : idx) {
      const double v[3] = {Transfer.VelocityX[i], Transfer.VelocityY[i], Transfer.VelocityZ[i]};
      const double beta2 = (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) / clightSq;
      const double gamma = 1.0 / std::sqrt(1.0 - beta2);
      const double wi = Transfer.Weight[i];
      for (int a = 0; a < 3; ++a) P[a] += gamma * ms * wi * v[a];
      Kt += ms * wi * clightSq * GammaMinusOne(beta2);
      wsum += wi;
    }
    const double W = wsum / 2.0, M = ms * W;
    const double Pn = std::sqrt(P[0] * P[0] + P[1] * P[1] + P[2] * P[2]);
    const double Sp = Pn / M, D = 4.0 * Kt / M - Sp * Sp;
    double v1 = Sp / 2.0, v2 = Sp / 2.0;
    if (D > 0.0) {
      v1 = (Sp + std::sqrt(D)) / 2.0;
      v2 = Sp - v1;
    }
    v1 = std::min(v1, kSpeedCap);
    v2 = std::min(v2, kSpeedCap);
    std::array<double, 3> dir{};
    if (Pn > 0.0) dir = {P[0] / Pn, P[1] / Pn, P[2] / Pn};
    const std::uint32_t pair[2] = {idx[0], idx[1]};
    const double speeds[2] = {v1, v2};
    for (int h = 0; h < 2; ++h) {
      const std::uint32_t i = pair[h];
      Transfer.Position[i] = FreshPosition(c);
      Transfer.VelocityX[i] = speeds[h] * dir[0];
      Transfer.VelocityY[i] = speeds[h] * dir[1];
      Transfer.VelocityZ[i] = speeds[h] * dir[2];
      Transfer.Weight[i] = W;
      heap.emplace_back(W, i);
      std::push_heap(heap.begin(), heap.end(), heavier);
    }
    removed[idx[2]] = 1;
    if (s < Ledger.size()) ++Ledger[s].merges;
  }
  for (std::uint32_t e = 0; e < k; ++e)
    if (!removed[list[e]]) CopyToStore(list[e], s, ms);
}

void ONEDPIC::SplitBin(std::uint32_t c, std::uint32_t s, double ms, const std::uint32_t* list, std::uint32_t k) {
  ListCandidates(list, k);
  auto& sorted = Transfer.Candidates;
  std::sort(sorted.begin(), sorted.end());
  const std::uint32_t splits = std::min(ParticlesPerCell - k, k);
  if (s < Ledger.size()) Ledger[s].splits += splits;
  for (std::uint32_t r = 0; r < k; ++r) {
    const std::uint32_t i = sorted[k - 1 - r].second;
    if (r >= splits) {
      CopyToStore(i, s, ms);
      continue;
    }
    for (int h = 0; h < 2; ++h) {
      const std::uint32_t j = ParticleCount++;
      ParticlePosition[j] = OldPosition[j] = FreshPosition(c);
      ParticleVelocityX[j] = OldVelocityX[j] = Transfer.VelocityX[i];
      ParticleVelocityY[j] = Transfer.VelocityY[i];
      ParticleVelocityZ[j] = Transfer.VelocityZ[i];
      ParticleDurava[j] = Transfer.Zadizi[i];
      ParticleStepFraction[j] = Transfer.StepFraction[i];
      ParticleMass[j] = ms;
      ParticleWeight[j] = 0.5 * Transfer.Weight[i];
      ParticleSpecies[j] = s;
    }
  }
}

}  // namespace tarrow
