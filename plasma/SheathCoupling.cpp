#include "plasma/SheathCoupling.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/Globals.h"
#include "core/RunStatus.h"
#include "plasma/Creation.h"
#include "plasma/Directions.h"
#include "plasma/ElementLocate.h"
#include "plasma/Samplers.h"

namespace tarrow {

namespace {

constexpr double kEVPerJ = 1.0 / keDurava;
// 4 pi eps0 as the emission formulas form it.
constexpr double kFourPiEps0 = 4.0 * 3.14159265 * kVacPerm;
constexpr double kRichardson = 1.2e6;  // A m^-2 K^-2
constexpr double kMostEmitted = 1000.0, kLeastEmitted = 1e-6;

}  // namespace

void AppendArrival(ONEDPIC& m, const ParticleStore& s, std::size_t j) {
  m.ArrivalDurava.push_back(s.durava[j]);
  m.ArrivalMass.push_back(s.mass[j]);
  m.ArrivalWeight.push_back(s.weight[j]);
  m.ArrivalSpecies.push_back(s.environment[j]);
  m.ArrivalVelocityX.push_back(s.vx[j]);
  m.ArrivalVelocityY.push_back(s.vy[j]);
  m.ArrivalVelocityZ.push_back(s.vz[j]);
}

bool SteadyFaceEvent(const ParticleStore& s, std::size_t j, bool electron, double P, double U, double sheathPotential,
                     const std::array<double, 3>& normal, std::array<double, 6>& wallMomentum) {
  const double m = s.mass[j];
  const double ox = s.oldVx[j], oy = s.oldVy[j], oz = s.oldVz[j];
  const double w = std::sqrt(ox * ox + oy * oy + oz * oz);
  const double q = s.durava[j];
  const double sign = q > 0.0 ? 1.0 : (q < 0.0 ? -1.0 : 0.0);
  // The energy left after crossing the sheath, J.
  const double E = (0.5 * w * w * m * kEVPerJ - sheathPotential * sign) / kEVPerJ;
  const double c = std::sqrt((E < 1e-30 ? 2e-30 : 2.0 * E) / m);
  const bool returned = P < U;
  std::size_t first = 3;
  if (returned || electron) {
    const double vn = s.vx[j] * normal[0] + s.vy[j] * normal[1] + s.vz[j] * normal[2];
    if (0.5 * vn * vn * m * kEVPerJ < -sheathPotential || returned) return true;
    if (electron) first = 0;
  }
  if (w > 0.0) {
    const double f = m * s.weight[j] * c / w;
    wallMomentum[first] += ox * f;
    wallMomentum[first + 1] += oy * f;
    wallMomentum[first + 2] += oz * f;
  }
  return false;
}

double ThermionicEmissionCount(double W, double T, double wallField, double area, double dt) {
  const double E = std::abs(wallField);
  const double dW = std::sqrt(E * keDurava * keDurava * keDurava / kFourPiEps0) * kEVPerJ;
  const double x = W - dW;
  const double TK = T * kKelvinPerEV;
  return TK * TK * area * dt * kRichardson * std::exp(-std::max(x, 0.0) / T) / keDurava;
}

double FieldEmissionCount(double phi, double wallField, double area, double dt) {
  double F = std::abs(wallField) * 1e-9;  // V/nm
  if (F > 10.0) F = 10.0;
  else if (F <= 1e-6) return -1.0;
  const double y = 1.439964 * F / (phi * phi);
  const double v = 1.0 - y + y * std::log(y) / 6.0;
  const double F2 = (F * 1e9) * (F * 1e9);
  return area * dt * 1.541434e-6 * std::exp(-6.83089 * std::pow(phi, 1.5) * v / F) * F2 / phi / keDurava;
}

void StoreEmission(double N, std::vector<bool>& on, std::size_t k, double& count) {
  if (on.size() <= k) on.resize(k + 1, false);
  if (N > kMostEmitted) {
    count = kMostEmitted;
    on[k] = true;
  } else if (N >= kLeastEmitted) {
    count = N;
    on[k] = true;
  } else {
    on[k] = false;
  }
}

void SumCrossings(const ONEDPIC& m, double volume, int electronEnv, std::size_t environments,
                  std::vector<double>& N, std::vector<double>& P) {
  N.assign(environments, 0.0);
  P.assign(environments, 0.0);
  const std::size_t n = m.ExitPosition.size();
  for (std::size_t r = 0; r < n; ++r) {
    const int k = m.ExitDurava[r] > 0.0 ? m.ExitSpecies[r] : electronEnv;
    if (k < 0 || static_cast<std::size_t>(k) >= environments)
      BrokenInvariant("SumCrossings", "a crossing record of species " + std::to_string(k) + " beyond the " +
                                          std::to_string(environments) + " environments");
    const double g = m.ExitWeight[r] * m.ExitStepFraction[r] / volume;
    N[static_cast<std::size_t>(k)] += g;
    P[static_cast<std::size_t>(k)] += g * m.ExitSpeed[r];
  }
  // The model's weights are particles per square metre of wall.
  for (std::size_t k = 0; k < environments; ++k) {
    N[k] *= m.SurfaceArea;
    P[k] *= m.SurfaceArea;
  }
}

void ClearCrossings(ONEDPIC& m) {
  for (auto* v : {&m.ExitPosition, &m.ExitSpeed, &m.ExitDurava, &m.ExitMass, &m.ExitWeight, &m.ExitStepFraction})
    v->clear();
  m.ExitSpecies.clear();
}

int HandOverCount(double N, double V, double density, std::size_t have) {
  if (!(N * V > 1.0)) return 0;
  const double r = N / (density + 1e-12);
  if (!(r > 1e-6)) return 0;
  const double c = static_cast<double>(have);
  const double n = std::trunc(c * r);
  if (n > c && n > 10.0) return 10;
  return std::max(2, static_cast<int>(n));
}

void AddHandedOver(const PicDomain& d, ParticleStore& s, DrawSource& draws, int element, int env, int n,
                   const std::array<double, 3>& u, double m, double q, double w, std::int64_t step,
                   std::int64_t serial) {
  for (int i = 0; i < n; ++i) {
    if (static_cast<int>(s.capacity() / 2) < s.particleCount) s.SizeAgain(static_cast<std::size_t>(s.particleCount));
    const auto j = static_cast<std::size_t>(s.particleCount);
    ResetSlot(s, j);
    s.key[j] = CreationKey(element, env, step, serial + i);
    draws.Begin(s.key[j]);
    const std::array<double, 3> pos = ElementRandom(d, element, draws);
    s.environment[j] = env;
    s.x[j] = pos[0], s.y[j] = pos[1], s.z[j] = pos[2];
    s.vx[j] = u[0], s.vy[j] = u[1], s.vz[j] = u[2];
    s.element[j] = element;
    s.mass[j] = m;
    s.durava[j] = q * w;
    s.weight[j] = w;
    LocateParticle(d, s, j);
    ++s.particleCount;
  }
}

std::vector<std::size_t> CountByModel(const ParticleStore& s, std::span<const int> modelOfElement, std::size_t models,
                                      std::size_t environments) {
  std::vector<std::size_t> count(models * environments, 0);
  if (models == 0) return count;
  for (int i = s.firstIndex; i < s.particleCount; ++i) {
    const auto j = static_cast<std::size_t>(i);
    const int e = s.element[j];
    if (!s.alive[j] || e < 0 || static_cast<std::size_t>(e) >= modelOfElement.size()) continue;
    const int k = modelOfElement[static_cast<std::size_t>(e)];
    if (k >= 0) ++count[static_cast<std::size_t>(k) * environments + static_cast<std::size_t>(s.environment[j])];
  }
  return count;
}

int ReturnCrossings(const PicDomain& d, ParticleStore& s, DrawSource& draws, ONEDPIC& m, const CrossingTarget& t,
                    std::span<const double> density, std::span<const std::size_t> have,
                    std::span<const SpeciesParticle> species, int electronEnv, std::int64_t step,
                    std::int64_t& serial) {
  const std::size_t E = species.size();
  int made = 0;
  if (!m.ExitPosition.empty()) {
    std::vector<double> N, P;
    SumCrossings(m, t.volume, electronEnv, E, N, P);
    for (std::size_t k = 0; k < E; ++k) {
      const int n = HandOverCount(N[k], t.volume, density[k], have[k]);
      if (n == 0) continue;
      const double speed = P[k] / N[k];
      const std::array<double, 3> u{m.SurfaceNormal[0] * speed, m.SurfaceNormal[1] * speed,
                                    m.SurfaceNormal[2] * speed};
      const double w = N[k] * t.volume / n;
      AddHandedOver(d, s, draws, t.element, static_cast<int>(k), n, u, species[k].mass, species[k].charge, w, step,
                    serial);
      serial += n;
      made += n;
    }
  }
  ClearCrossings(m);
  return made;
}

void SheathNodeTables::Shape(std::size_t owned) {
  for (std::size_t k = 0; k < 5; ++k) t[k].resize(owned, 0.0);
  for (std::size_t k = 5; k < kTables; ++k) t[k].assign(owned, 0.0);
}

void SheathNodeMerge::Reset(std::size_t sheathNodes) {
  nodes_ = sheathNodes;
  sums_.assign(kRows * nodes_, 0.0);
}

void SheathNodeMerge::Add(std::span<const int> faceNodes, const std::array<double, SheathNodeTables::kTables>& values,
                          bool steady) {
  constexpr std::size_t K = SheathNodeTables::kTables;
  for (int n : faceNodes) {
    const auto i = static_cast<std::size_t>(n);
    for (std::size_t t = 0; t < K; ++t)
      if (steady || t == 0 || t >= 5) sums_[t * nodes_ + i] += values[t];
    sums_[K * nodes_ + i] += 1.0;
    if (steady) sums_[(K + 1) * nodes_ + i] += 1.0;
  }
}

void SheathNodeMerge::Merge(WMPI_Handle comm, std::span<const std::pair<int, int>> owned, SheathNodeTables& tables) {
  constexpr std::size_t K = SheathNodeTables::kTables;
  if (!sums_.empty())
    WMPI_Allreduce(sums_.data(), sums_.data(), WMPI_Count(sums_.size(), "SheathNodeMerge"), WMPI_DOUBLE, WMPI_SUM,
                   comm);
  for (const auto& [n, pos] : owned) {
    const auto i = static_cast<std::size_t>(n), p = static_cast<std::size_t>(pos);
    const double faces = sums_[K * nodes_ + i], steady = sums_[(K + 1) * nodes_ + i];
    for (std::size_t t = 0; t < K; ++t) {
      const double c = (t == 0 || t >= 5) ? faces : steady;
      if (c > 0.0) tables.t[t][p] = sums_[t * nodes_ + i] / c;
    }
  }
}

std::array<std::vector<double>, SheathNodeTables::kTables> FlushSheathTables(const SheathNodeTables& tables,
                                                                             std::span<const int> ownedNodes,
                                                                             std::size_t meshNodes, WMPI_Handle comm,
                                                                             int root) {
  constexpr std::size_t K = SheathNodeTables::kTables;
  std::vector<double> buffer(K * meshNodes, 0.0);
  for (std::size_t k = 0; k < K; ++k) {
    const std::vector<double>& own = tables.t[k];
    for (std::size_t p = 0; p < ownedNodes.size() && p < own.size(); ++p) {
      const auto g = static_cast<std::size_t>(ownedNodes[p]);
      if (g >= meshNodes) BrokenInvariant("FlushSheathTables", "an owned node beyond the mesh");
      buffer[k * meshNodes + g] = own[p];
    }
  }
  int rank = 0;
  WMPI_Comm_rank(comm, &rank);
  std::vector<double> all(rank == root ? buffer.size() : 0);
  WMPI_Reduce(buffer.data(), rank == root ? all.data() : nullptr, WMPI_Count(buffer.size(), "FlushSheathTables"),
              WMPI_DOUBLE, WMPI_SUM, root, comm);
  std::array<std::vector<double>, K> out;
  if (rank == root)
    for (std::size_t k = 0; k < K; ++k)
      out[k].assign(all.begin() + static_cast<std::ptrdiff_t>(k * meshNodes),
                    all.begin() + static_cast<std::ptrdiff_t>((k + 1) * meshNodes));
  return out;
}

void BulkSums::Merge(WMPI_Handle comm) {
  if (rows.empty()) return;
  WMPI_Allreduce(rows.data(), rows.data(), WMPI_Count(6 * rows.size(), "BulkSums"), WMPI_DOUBLE, WMPI_SUM, comm);
}

}  // namespace tarrow
