#include "plasma/RateCoefficients.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <ostream>

#include "core/Globals.h"
#include "plasma/RateTexts.h"

namespace tarrow {

namespace {

const double kSqrt8OverPi = std::sqrt(8.0 / std::numbers::pi);

template <class T>
const T* At(const std::vector<std::vector<T>>& v, int s, int k) {
  if (s < 0 || static_cast<std::size_t>(s) >= v.size()) return nullptr;
  const auto& row = v[static_cast<std::size_t>(s)];
  if (k < 0 || static_cast<std::size_t>(k) >= row.size()) return nullptr;
  return &row[static_cast<std::size_t>(k)];
}

constexpr std::array<double, 40> kInverse = [] {
  std::array<double, 40> a{};
  for (std::size_t k = 1; k < a.size(); ++k) a[k] = 1.0 / static_cast<double>(k);
  return a;
}();

// t_n = 1 - e (1 + y + ... + y^(n-1) / (n-1)!) for n = 1, 2, 3, with
// e = exp(-y), y >= 0: the tails of the exponential series times e, summed
// where the closed forms cancel.
std::array<double, 3> SeriesTails(double y, double e) {
  if (y >= 1.0) {
    const double t1 = 1.0 - e, t2 = t1 - e * y;
    return {t1, t2, t2 - 0.5 * e * y * y};
  }
  double term = y * y * y / 6.0, sum = 0.0;
  for (std::size_t k = 4; k < kInverse.size() && term > 1e-17 * sum; ++k) {
    sum += term;
    term *= y * kInverse[k];
  }
  const double t3 = e * sum, t2 = t3 + 0.5 * e * y * y;
  return {t2 + e * y, t2, t3};
}

// sqrt(8/pi) x^-3/2 * integral of sigma(E) E exp(-E/x) dE over the table,
// sigma linear between its rows as the particles' lookup reads it: each
// interval's integral in closed form, so that a table coarse against kT (a
// constant cross-section given at 0 and 100 eV) keeps its rate; a row pair
// at one energy (a step) adds nothing.
double Maxwellian(const std::vector<double>* sigma, const std::vector<double>* E, double temperatureK) {
  if (!sigma || !E || sigma->empty()) return 0.0;
  const double x = temperatureK * kBoltzmann;
  if (!(x > 0.0)) return 0.0;
  const double c = std::pow(1.0 / x, 1.5) * kSqrt8OverPi;
  // A Coulomb marker stays the marker, also on a row at energy 0.
  if (sigma->size() == 1 && (*sigma)[0] < 0.0) return (*sigma)[0];
  if (sigma->size() == 1)
    return E->empty() ? 0.0 : c * (*E)[0] * (*E)[0] * (*sigma)[0] * std::exp(-(*E)[0] / x);
  const std::size_t n = std::min(sigma->size(), E->size());
  if (n < 2) return 0.0;
  double S = 0.0;
  // exp(-E0 / x) at each interval's start, carried on by the intervals'
  // own factors (an ascending table).
  double w = std::exp(-(*E)[0] / x);
  for (std::size_t j = 1; j < n && w > 0.0; ++j) {
    const double E0 = (*E)[j - 1], h = (*E)[j] - E0;
    if (!(h > 0.0)) continue;
    // With u = E - E0: sigma = s0 + b u and E = E0 + u, against exp(-u / x).
    const double s0 = (*sigma)[j - 1], b = ((*sigma)[j] - s0) / h, y = h / x, e = std::exp(-y);
    const std::array<double, 3> t = SeriesTails(y, e);
    const double m0 = x * t[0], m1 = x * x * t[1], m2 = 2.0 * x * x * x * t[2];
    S += w * (s0 * E0 * m0 + (s0 + b * E0) * m1 + b * m2);
    w *= e;
  }
  return c * S;
}

// The bracket of T on the uniform grid from its origin and spacing.
template <class Value, class Lerp>
Value OnGrid(const std::vector<Value>& t, const std::vector<double>& G, double T, Lerp lerp, Value scaledFirst) {
  if (t.size() == 1 || G.size() < 2) return t.front();
  if (T <= G.front()) return scaledFirst;
  if (T >= G.back() || t.size() < G.size()) return t[std::min(t.size(), G.size()) - 1];
  const double f = (T - G.front()) / (G[1] - G[0]);
  auto l = static_cast<std::size_t>(std::floor(f));
  l = std::min(l, G.size() - 2);
  if (f == static_cast<double>(l)) return t[l];
  return lerp(t[l], t[l + 1], (T - G[l]) / (G[l + 1] - G[l]));
}

double PreProcessed(const std::vector<double>* t, const std::vector<double>& G, double T) {
  if (!t || t->empty() || G.empty()) return 0.0;
  return OnGrid<double>(*t, G, T, [](double a, double b, double w) { return a + w * (b - a); },
                        t->front() / G.front() * T);
}

const std::vector<std::vector<double>>* Coulomb(const std::vector<std::unordered_map<int, std::vector<std::vector<double>>>>& m,
                                                int s, int k) {
  if (s < 0 || static_cast<std::size_t>(s) >= m.size()) return nullptr;
  const auto it = m[static_cast<std::size_t>(s)].find(k);
  return it == m[static_cast<std::size_t>(s)].end() ? nullptr : &it->second;
}

}  // namespace

double ScatterInterp(const Rates& r, int s, int k, double energyEV) {
  const auto* sigma = At(r.picRateValues, s, k);
  const auto* E = At(r.picRateEnergies, s, k);
  if (!sigma || sigma->empty()) return 0.0;
  const double e = energyEV * keDurava;
  const std::size_t n = E ? std::min(sigma->size(), E->size()) : 0;
  if (n <= 1 || e <= (*E)[0]) return (*sigma)[0];
  if (e >= (*E)[n - 1]) return (*sigma)[n - 1];
  // The first j with E_j <= e < E_j+1 of an ascending table.
  const auto j = static_cast<std::size_t>(std::upper_bound(E->begin(), E->begin() + static_cast<long>(n), e) - E->begin()) - 1;
  return (*sigma)[j] + (e - (*E)[j]) * ((*sigma)[j + 1] - (*sigma)[j]) / ((*E)[j + 1] - (*E)[j]);
}

void BoundCrossSections(Rates& r) {
  r.picRateBounds.assign(r.picRateValues.size(), {});
  for (std::size_t s = 0; s < r.picRateValues.size(); ++s)
    for (const auto& sigma : r.picRateValues[s]) {
      // An interpolated value lies within a few roundings of its bracket's
      // ends; 1e-12 of the largest magnitude covers them many times over.
      double most = sigma.empty() ? 0.0 : sigma[0], size = 0.0;
      for (double x : sigma) most = std::max(most, x), size = std::max(size, std::abs(x));
      r.picRateBounds[s].push_back(most + 1e-12 * size);
    }
}

double ScatterInterpNewP(const Rates& r, int s, int k, double temperatureK) {
  return Maxwellian(At(r.picRateValues, s, k), At(r.picRateEnergies, s, k), temperatureK);
}

double ScatterInterpNewF(const Rates& r, int s, int k, double temperatureK) {
  return Maxwellian(At(r.fluidRateValues, s, k), At(r.fluidRateEnergies, s, k), temperatureK);
}

double ScatterInterpPreProcessP(const Rates& r, int s, int k, double T) {
  return PreProcessed(At(r.picRateTables, s, k), r.picTableGrid, T);
}

double ScatterInterpPreProcessF(const Rates& r, int s, int k, double T) {
  return PreProcessed(At(r.fluidRateTables, s, k), r.fluidTableGrid, T);
}

std::array<double, 2> RutherfordInterpP(const Rates& r, int s, int k, double temperatureEV) {
  const auto* h = Coulomb(r.coulombTables, s, k);
  const auto& G = r.coulombGrid;
  const double d = temperatureEV * keDurava;
  if (!h || G.size() < 2 || !(d > 0.0)) return {0.0, 0.0};
  const double c = kSqrt8OverPi * std::pow(d, -1.5);
  const std::size_t n = std::min(G.size(), h->size());
  std::array<double, 2> S{0.0, 0.0};
  for (std::size_t j = 1; j < n; ++j) {
    const double E0 = keDurava * G[j - 1], E1 = keDurava * G[j], mid = 0.5 * (E0 + E1);
    const double w = mid * (E1 - E0) * std::exp(-mid / d);
    for (std::size_t i = 0; i < 2; ++i) S[i] += 0.5 * ((*h)[j - 1][i] + (*h)[j][i]) * w;
  }
  return {c * S[0], c * S[1]};
}

std::array<double, 2> RutherfordInterpPreProcessP(const Rates& r, int s, int k, double T) {
  const auto* t = Coulomb(r.coulombPreTables, s, k);
  const auto& G = r.picTableGrid;
  if (!t || t->empty() || G.empty()) return {0.0, 0.0};
  using Pair = std::vector<double>;
  const Pair& first = t->front();
  const Pair p = OnGrid<Pair>(
      *t, G, T,
      [](const Pair& a, const Pair& b, double w) { return Pair{a[0] + w * (b[0] - a[0]), a[1] + w * (b[1] - a[1])}; },
      Pair{first[0] / G.front() * T, first[1] / G.front() * T});
  return {p[0], p[1]};
}

void RatePreProcess(Rates& r, std::size_t F, int N, std::ostream& log) {
  namespace rt = ratetext;
  const std::size_t P = r.picInelasticEnergy.size();
  r.picRateTables.assign(P, {});
  r.coulombPreTables.assign(P, {});
  r.picTableGrid.clear();
  const double w = N > 1 ? 99.99 / (N - 1) : 0.0;
  for (int j = 0; j < N; ++j) r.picTableGrid.push_back(j * w + 0.01);
  const auto logBlock = [&](const char* who, std::size_t s, std::size_t k) {
    log << rt::kRule << '\n' << rt::kProcessedFor << '\n' << who << s + 1 << rt::kRateInfix << k + 1 << '\n' << rt::kRule << "\n\n";
  };
  const auto table = [&](auto interp, int s, int k) {
    std::vector<double> t;
    t.reserve(r.picTableGrid.size());
    for (double G : r.picTableGrid) t.push_back(interp(r, s, k, G * kKelvinPerEV));
    return t;
  };
  if (r.scatteringOn)
    for (std::size_t s = 0; s < P; ++s)
      for (std::size_t k = 0; k < r.picInelasticEnergy[s].size(); ++k) {
        const auto& values = r.picRateValues[s][k];
        const int si = static_cast<int>(s), ki = static_cast<int>(k);
        if (values.size() == 1 && values[0] < 0.0) {
          r.picRateTables[s].push_back(values);
          std::vector<std::vector<double>> pairs;
          for (double G : r.picTableGrid) {
            const auto a = RutherfordInterpP(r, si, ki, G);
            pairs.push_back({a[0], a[1]});
          }
          r.coulombPreTables[s][ki] = std::move(pairs);
        } else {
          r.picRateTables[s].push_back(table(ScatterInterpNewP, si, ki));
        }
        logBlock(rt::kPicSpecies, s, k);
      }
  if (!r.fluidScattering) return;
  r.fluidRateTables.assign(F, {});
  r.fluidTableGrid = r.picTableGrid;
  for (std::size_t f = 0; f < F && f < r.fluidInelasticEnergy.size(); ++f)
    for (std::size_t k = 0; k < r.fluidInelasticEnergy[f].size(); ++k) {
      const auto& values = r.fluidRateValues[f][k];
      if (values.size() == 1 && values[0] < 0.0)
        r.fluidRateTables[f].push_back(values);
      else
        r.fluidRateTables[f].push_back(table(ScatterInterpNewF, static_cast<int>(f), static_cast<int>(k)));
      logBlock(rt::kFluidSpecies, f, k);
    }
}

}  // namespace tarrow
