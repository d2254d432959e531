// Step regulation: the change of a potential over one step is bounded by
// limits that depend on its value at the start of the step, on the change of
// the step before and on the step size; and the increments of the approximate
// steps, whose denominators never come within 1 % of zero.
#include <cmath>

#include "surface/SurfacePotentials.h"

namespace tarrow {

namespace {

struct Limits {
  double upper, lower;
};

// The limits of a change from start potential u; `low` is the lower limit of
// negative start potentials.
Limits LimitsFrom(double u, double low) {
  if (u < -10.0) return {-u, low};
  if (!(u > -10.0)) return {20.0, low};  // -10 exactly, or not a number
  if (u < 0.0) return {5.0, low};
  if (u < 5.0) return {5.0, -50.0};
  return {1.0, -50.0};
}

// Above 1 s a change may be at most ten times the change of the step before.
double RateLimited(double w, double u, double before, double dt) {
  if (!(dt > 1.0)) return w;
  const double most = 10.0 * std::fabs(u - before);
  return std::fabs(w) > most ? std::copysign(most, w) : w;
}

// x kept below 0.99 of y (same sign).
double OneSided(double x, double y) { return x / y >= 0.99 ? 0.99 * std::fabs(y) * x / std::fabs(x) : x; }

// x kept out of [0.99, 1.01] times y.
double TwoSided(double x, double y) {
  const double r = x / y;
  if (!(r >= 0.99 && r <= 1.01)) return x;
  return std::fabs(y) * (r <= 1.0 ? 0.99 : 1.01) * x / std::fabs(x);
}

}  // namespace

bool SurfacePotentials::Regulate(double& dt, int k) {
  if (kStableLevel == 3) return true;
  const int N = DielectricCount();
  const double low = kStableLevel == 2 ? -20000.0 : (dt > 1.0 ? -2000.0 * dt : -2000.0);
  bool met = false;
  // The chassis first, then every dielectric element.
  for (int step = 0; step <= N; ++step) {
    const auto j = static_cast<std::size_t>(step == 0 ? N : step - 1);
    const double u = potentialsOld.at(j);
    const double proposed = potentials.at(j) - u;
    const double w = RateLimited(proposed, u, potentialsOld2.at(j), dt);
    if (w != proposed) potentials[j] = u + w;
    const Limits lim = LimitsFrom(u, low);
    if (std::isnan(w)) {
      potentials[j] = u;
    } else if (w >= lim.upper || w <= lim.lower) {
      if (k <= 1) return false;
      met = true;
      potentials[j] = std::isinf(w) ? u : u + (w >= lim.upper ? lim.upper : lim.lower);
    }
  }
  return !met;
}

double SurfacePotentials::RegulateG(double g, double& dt) {
  if (kStableLevel == 3) return g;
  const int N = DielectricCount();
  const auto c = static_cast<std::size_t>(N);
  const double u = potentialsOld.at(c);
  g = RateLimited(g, u, potentialsOld2.at(c), dt);
  const Limits lim = LimitsFrom(u, kStableLevel == 2 ? -20000.0 : -2000.0);
  if (g >= lim.upper) return lim.upper;
  if (g <= lim.lower) return lim.lower;
  if (std::isnan(g)) return 0.0;
  return g;
}

namespace {

// J(j, N) and J(N, j) of the run's form.
struct ChassisCouplings {
  const SurfacePotentials& s;
  int N;
  double ToChassis(int j) const {
    return s.run.sparseCoupling ? s.jacobianCSR.EXT(j, N, 0)
                                : s.jacobian[static_cast<std::size_t>(j)][static_cast<std::size_t>(N)];
  }
  double FromChassis(int j) const {
    return s.run.sparseCoupling ? s.jacobianCSR.EXT(N, j, 0)
                                : s.jacobian[static_cast<std::size_t>(N)][static_cast<std::size_t>(j)];
  }
};

}  // namespace

double SurfacePotentials::GuardedChassisDiagonal(double dt) const {
  const auto c = static_cast<std::size_t>(DielectricCount());
  return capDiagonal[c] - OneSided(dt * diagonalDerivative[c], capDiagonal[c]);
}

double SurfacePotentials::DeltaPhiC(double& dt) {
  const int N = DielectricCount();
  const ChassisCouplings J{*this, N};
  const auto c = static_cast<std::size_t>(N);
  const double Dc = GuardedChassisDiagonal(dt);
  double S = 0.0, T = 0.0;
  for (int j = 0; j < N; ++j) {
    const auto k = static_cast<std::size_t>(j);
    const double l = capFromChassis[k] - J.FromChassis(j) * dt;
    const double g = capDiagonal[k] - diagonalDerivative[k] * dt;
    S += (capToChassis[k] - J.ToChassis(j) * dt) * l / g;
    T += -l * currents[k] * dt / g;
  }
  double f = N > 0 ? S / Dc : 0.0;
  if (f >= 0.99) f = 0.99 * std::fabs(Dc) * S / std::fabs(S) / Dc;
  return (dt * currents[c] + T) / Dc / (1.0 - f);
}

double SurfacePotentials::DeltaPhiC2(double& dt, const std::vector<double>& b) {
  const int N = DielectricCount();
  const ChassisCouplings J{*this, N};
  const double Dc = GuardedChassisDiagonal(dt);
  double S = 0.0, T = 0.0;
  for (int j = 0; j < N; ++j) {
    const auto k = static_cast<std::size_t>(j);
    const double den = capDiagonal[k] - TwoSided(diagonalDerivative[k] * dt, capDiagonal[k]);
    const double from = capFromChassis[k] - J.FromChassis(j) * dt;
    S += -from * b[k] / den;
    T += (capToChassis[k] - J.ToChassis(j) * dt) * from / den;
  }
  double f = N > 0 ? T / Dc : 0.0;
  if (f >= 0.99) f = 0.99 * std::fabs(Dc) * T / std::fabs(T) / Dc;
  return (S + b[static_cast<std::size_t>(N)]) / Dc / (1.0 - f);
}

double SurfacePotentials::DeltaPhiI2(double g, double& dt, int i, const std::vector<double>& b) {
  const int N = DielectricCount();
  const ChassisCouplings J{*this, N};
  const auto k = static_cast<std::size_t>(i);
  const double h = TwoSided(dt * diagonalDerivative[k], capDiagonal[k]);
  return (b[k] - (capToChassis[k] - J.ToChassis(i) * dt) * g) / (capDiagonal[k] - h);
}

}  // namespace tarrow
