// The sheath's reference formulas and helpers: cubic interpolation of the
// nodal potential and its check on a linear test problem, closed-form sheath
// residuals with a bisection over any of them, the discrete Green's function,
// geometric factors and the speed-limited velocity integral.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "plasma/PicConstants.h"
#include "plasma/Sheath.h"

namespace tarrow {

namespace {

struct Hermite {
  double A, B, m0, p0;
  double value(double t) const { return ((A * t + B) * t + m0) * t + p0; }
  double slope(double t, double dx) const { return (3.0 * A * t * t + 2.0 * B * t + m0) / dx; }
};

Hermite CubicOf(double p0, double p1, double m0, double m1) {
  return {2.0 * p0 + m0 - 2.0 * p1 + m1, -3.0 * p0 + 3.0 * p1 - 2.0 * m0 - m1, m0, p0};
}

// Tangents of cell c (of 0 .. N) from nodal values P; the end cells take the
// full one-sided difference, so a linear profile is reproduced everywhere.
Hermite CellCubic(const std::vector<double>& P, std::size_t c, std::size_t N) {
  double m0, m1;
  if (c == 0) {
    m0 = P[1] - P[0];
    m1 = 0.5 * (P[2] - P[0]);
  } else if (c == N) {
    m0 = 0.5 * (P[N + 1] - P[N - 1]);
    m1 = P[N + 1] - P[N];
  } else {
    m0 = 0.5 * (P[c + 1] - P[c - 1]);
    m1 = 0.5 * (P[c + 2] - P[c]);
  }
  return CubicOf(P[c], P[c + 1], m0, m1);
}

}  // namespace

void ONEDPIC::PotentialSolveTest() {
  constexpr std::size_t N = 49, kUnknowns = 49, kNodes = 51;
  constexpr double kSource = 4e-6, kSlope = 0.004, dx = 0.002;
  std::ostream& out = *Print;
  InteriorNodeCount = N;
  out << N << " " << N + 1 << "\n";
  std::vector<double> phi(kNodes, 0.0), delta(kUnknowns, 0.0), S(kUnknowns, 0.0), J(kUnknowns, LaplaceDiagonal);
  phi[0] = 10.0;
  double err = 1e6;
  for (int pass = 0; pass < 10 && err > 1e-6; ++pass) {
    std::fill(J.begin(), J.end(), LaplaceDiagonal);
    J[kUnknowns - 1] = 1.0;
    S[0] = 10.0 - kSource * phi[1];
    for (std::size_t i = 1; i + 1 < kUnknowns; ++i) S[i] = -kSource * phi[i + 1];
    S[kUnknowns - 1] = kSlope - kSource * phi[kUnknowns];
    delta[0] = J[0] * phi[1] - phi[2] - S[0];
    for (std::size_t i = 1; i + 1 < kUnknowns; ++i) delta[i] = J[i] * phi[i + 1] - phi[i] - phi[i + 2] - S[i];
    delta[kUnknowns - 1] = J[kUnknowns - 1] * phi[kUnknowns] - phi[kUnknowns - 1] - S[kUnknowns - 1];
    for (double& j : J) j += kSource;
    TriDiagonal2(J, delta);
    err = 0.0;
    for (std::size_t i = 0; i < kUnknowns; ++i) {
      phi[i + 1] -= delta[i];
      err += delta[i] * delta[i];
    }
    out << "err " << err << "\n";
  }
  phi[kNodes - 1] = phi[kNodes - 2] + kSlope;
  for (std::size_t k = 0; k < kNodes; ++k) out << "nonlinear " << static_cast<double>(k) * dx << " " << phi[k] << "\n";

  // Written beside the final name and moved there whole, so a failed run
  // leaves no half-written file.
  const std::filesystem::path target = std::filesystem::path(ResultFolder) / "plot_1d.dat";
  std::filesystem::path partial = target;
  partial += ".partial";
  std::ofstream file(partial, std::ios::trunc);
  if (!file) out << "cannot open " << partial.string() << " for writing; samples printed only\n";
  for (int i = 0; i < 200; ++i) {
    const double x = 0.1 * i / 200.0;
    const auto c = static_cast<std::size_t>(std::floor(x / dx));
    const double t = (x - dx * static_cast<double>(c)) / dx;
    const double t2 = t * t, t3 = t2 * t;
    double w[4];
    const char* label;
    if (c == 0) {
      label = "scatter terms prime 1 ";
      w[0] = 0.0, w[1] = (t3 - t2 + 2.0 - 2.0 * t) / 2.0, w[2] = (-2.0 * t3 + 2.0 * t2 + 2.0 * t) / 2.0,
      w[3] = (t3 - t2) / 2.0;
    } else if (c < N) {
      label = "scatter terms ";
      w[0] = (2.0 * t2 - t3 - t) / 2.0, w[1] = (3.0 * t3 - 5.0 * t2 + 2.0) / 2.0,
      w[2] = (4.0 * t2 - 3.0 * t3 + t) / 2.0, w[3] = (t3 - t2) / 2.0;
    } else {
      label = "scatter terms prime 2 ";
      w[0] = (2.0 * t2 - t3 - t) / 2.0, w[1] = (2.0 * t3 - 4.0 * t2 + 2.0) / 2.0,
      w[2] = (2.0 * t2 - t3 + t) / 2.0, w[3] = 0.0;
    }
    out << label << w[0] << " " << w[1] << " " << w[2] << " " << w[3] << " " << w[0] + w[1] + w[2] + w[3] << "\n";
    const double sigma = c <= N ? CellCubic(phi, c, N).slope(t, dx) : 0.0;
    const double chord = (phi[c + 1] - phi[c]) / dx;
    out << x << " " << chord << " " << sigma << "\n";
    if (file) file << x << " " << chord << " " << sigma << "\n";
  }
  if (!file) return;
  file.close();
  std::error_code ec;
  if (file.fail()) {
    out << "cannot write " << partial.string() << "; samples printed only\n";
  } else {
    std::filesystem::rename(partial, target, ec);
    if (ec) out << "cannot move " << partial.string() << " to " << target.string() << ": " << ec.message() << "\n";
  }
  if (file.fail() || ec) std::filesystem::remove(partial, ec);
}

// The cell and local coordinate of x on an object's grid, or false when x
// is outside it or the grid too small for the cubic (N < 1).
static bool Locate(const ONEDPIC& o, double x, std::size_t& c, double& t) {
  const std::size_t N = o.InteriorNodeCount;
  const double dx = o.GridSpacing;
  if (N < 1 || o.Potential.size() < N + 2 || !(dx > 0.0) || !(x >= 0.0)) return false;
  const double cell = std::floor(x / dx);
  if (!(cell <= static_cast<double>(N))) return false;
  c = static_cast<std::size_t>(cell);
  t = x / dx - cell;
  return true;
}

double ONEDPIC::Pvalue(double x) {
  std::size_t c;
  double t;
  if (!Locate(*this, x, c, t)) return 1.0;
  return CellCubic(Potential, c, InteriorNodeCount).value(t);
}

double ONEDPIC::PDvalue(double x) {
  std::size_t c;
  double t;
  if (!Locate(*this, x, c, t)) return 1.0;
  const std::size_t N = InteriorNodeCount;
  const double dx = GridSpacing;
  const Hermite h = CellCubic(Potential, c, N);
  if (c > 0 && c < N && c < SlopeCubicA.size() && c < SlopeCubicB.size() && c < SlopeCubicC.size()) {
    std::ostream& out = *Print;
    out << "one and " << SlopeCubicA[c] * dx * t * t << " " << 3.0 * h.A * t * t << "\n";
    out << "two and " << SlopeCubicB[c] * dx * t << " " << 2.0 * h.B * t << "\n";
    out << "three and " << SlopeCubicC[c] * dx << " " << h.m0 << "\n";
  }
  return h.slope(t, dx);
}

double ONEDPIC::Analytic1(double x) {
  const double Te = ElectronTemperature, TeV = Te * kEVPerJoule;
  const double magnitude = TeV * std::abs(TotalDurava / kVacPerm) / std::sqrt(ElectronDensity * Te / kVacPerm) /
                           std::sqrt(1.0 - 0.25 * IonResponse);
  return x < 0.0 ? -magnitude : magnitude;
}

double ONEDPIC::Analytic2(double) { return 1.0; }

double ONEDPIC::FTEST(double phi) {
  const double Te = ElectronTemperature, TeV = Te * kEVPerJoule, Q = TotalDurava, s = IonResponse;
  const double E = IonEnergyTerm, EV = E * kEVPerJoule;
  return (2.0 * AnalyticParameter + Q / kVacPerm) * Q / (2.0 * kVacPerm) -
         E * IonDensity * (std::sqrt(1.0 - 2.0 * s * phi / EV) - 1.0) / (s * kVacPerm) -
         Te * ElectronDensity * (std::exp(phi / TeV) - 1.0) / kVacPerm;
}

double ONEDPIC::FTEST2(double phi, double) {
  const double TeV = ElectronTemperature * kEVPerJoule, s = IonResponse;
  const double E = IonEnergyTerm, EV = E * kEVPerJoule;
  return FarBoundaryValue - E * IonDensity * (std::sqrt(1.0 - 2.0 * s * phi / EV) - 1.0) / (s * kVacPerm) -
         ElectronDensity * keDurava * std::exp(phi / TeV) / kVacPerm;
}

double ONEDPIC::BisectionSolve(double (ONEDPIC::*f)(double)) {
  double lo = BracketLow, hi = BracketHigh, mid = 0.5 * (lo + hi);
  for (int pass = 0; pass < 100; ++pass) {
    mid = 0.5 * (lo + hi);
    const double fm = (this->*f)(mid);
    if (std::abs(fm) < 1e-4 || 0.5 * (hi - lo) < 1e-4) return mid;
    const double fl = (this->*f)(lo);
    if ((fm > 0.0 && fl > 0.0) || (fm < 0.0 && fl < 0.0))
      lo = mid;
    else
      hi = mid;
  }
  return mid;
}

double ONEDPIC::LaplaceIJ(int i, int j) const {
  const double n1 = static_cast<double>(InteriorNodeCount) + 1.0;
  return -static_cast<double>(std::min(i, j)) * (n1 - static_cast<double>(std::max(i, j))) / n1;
}

double ONEDPIC::av(double c, double d, double e) const {
  if (d > 2.0 * c) return 0.5;
  return std::sqrt(4.0 * c * c - d * d) / (2.0 * std::sqrt(c * c * (1.0 - e * e)));
}

double ONEDPIC::bv(double c, double d, double e) const {
  if (d > 2.0 * c || d <= 0.0) return 0.5;
  const double r = d / c;
  const double f = r > 2.0 ? 0.5 : std::sqrt(4.0 - r * r) / (2.0 * std::sqrt(1.0 - e * e));
  return (2.0 * e * c * f + d) / (2.0 * d);
}

double ONEDPIC::SpecialBeta(double v) { return v > CellCrossingSpeed ? CellCrossingSpeed / v : 1.0; }

double ONEDPIC::SpecialSolve(double dt, std::uint32_t k, double a) {
  if (k >= ParticleStepFraction.size() || k >= ParticleVelocityX.size()) {
    *Print << "SpecialSolve: no particle " << k << " in the sheath store; effective time 0\n";
    return 0.0;
  }
  if (a == 0.0 || std::isnan(a)) return dt * ParticleStepFraction[k];
  const double tau = dt / 25.0, u0 = ParticleVelocityX[k];
  auto g = [this](double u) { return std::abs(u) > CellCrossingSpeed ? CellCrossingSpeed / std::abs(u) : 1.0; };
  // Leapfrog over 25 sub-intervals, started by one Euler step.
  double previous = u0, current = u0 + tau * a * g(u0);
  for (int i = 1; i <= 24; ++i) {
    const double next = previous + 2.0 * tau * a * g(current);
    previous = current;
    current = next;
  }
  return (current - u0) / a;
}

double ONEDPIC::Fractions(double&, double, double, double) { return 0.0; }

}  // namespace tarrow
