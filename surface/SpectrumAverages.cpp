// Yields averaged over the incident flux of a species at a surface of
// potential x: one fixed 252-node tanh grid in a variable that maps the
// spectrum onto (0, end], the yield law taken at the surface energy of every
// node. The unscaled grid is built once; a call only scales it (and not even
// that when its end is the last one), so nothing is allocated per call.
// SpectrumAverages.md explains the Gaussian core and the power-law sum.
#include <cmath>

#include "core/Globals.h"
#include "surface/NumericalIntegrator.h"

namespace tarrow {

namespace {

constexpr std::size_t kNodes = 252;
constexpr double kLower = 1e-9;

double BackscatterLaw(PROPERTY& m, double E) { return NumericalIntegrator::BackSBaseForm(m, E); }
double ProtonLaw(PROPERTY& m, double E) { return NumericalIntegrator::PEYBaseDeform(m, E); }

}  // namespace

void NumericalIntegrator::BuildGrid(double L, double end) {
  if (baseLower_ != L) {
    baseNodes_.resize(kNodes);
    baseWeights_.resize(kNodes);
    const double half = (0.1 - L) / 2.0, low = std::tanh(-10.0);
    baseNodes_[0] = L;
    for (std::size_t j = 1; j < kNodes; ++j) {
      const double g = L + half * (std::tanh(0.08 * static_cast<double>(j - 1) - 10.0) - low);
      baseNodes_[j] = baseNodes_[j - 1] + g;
      baseWeights_[j - 1] = g;
    }
    baseWeights_[kNodes - 1] = baseNodes_[kNodes - 1] - baseNodes_[kNodes - 2];
    baseLower_ = L;
    scratchLower_ = -1.0;
  }
  gridUpper = 0.1;
  gridLower = L;
  rangeStart = L;
  if (scratchLower_ == L && scratchEnd_ == end && nodes.size() == kNodes) return;
  nodes.resize(kNodes);
  weights.resize(kNodes);
  const double f = end / baseNodes_[kNodes - 1];
  for (std::size_t k = 0; k < kNodes; ++k) {
    nodes[k] = baseNodes_[k] * f;
    weights[k] = baseWeights_[k] * f;
  }
  nodes[kNodes - 1] = end;  // the scaled last node can miss it by a unit in the last place
  scratchLower_ = L;
  scratchEnd_ = end;
}

template <class F>
double NumericalIntegrator::Quadrature(F&& f) const {
  double sum = 0.5 * f(std::size_t{0}) * weights[0] + 0.5 * f(kNodes - 1) * weights[kNodes - 1];
  for (std::size_t k = 1; k + 1 < kNodes; ++k) sum += f(k) * weights[k];
  return sum;
}

template <class Yield>
double NumericalIntegrator::MaxwellianSum(double T, double shift, double d, Yield&& y, PROPERTY& m) {
  BuildGrid(kLower, 1.0);
  if (unitLogNodes_.empty()) {
    unitLogNodes_.resize(kNodes);
    for (std::size_t k = 0; k < kNodes; ++k) unitLogNodes_[k] = std::log(nodes[k]);
  }
  return Quadrature([&](std::size_t k) {
    const double E = -T * unitLogNodes_[k] + shift;
    return d * E * y(m, E / 1000.0);
  });
}

void NumericalIntegrator::KeepGridSized() {
  if (nodes.size() == kNodes && weights.size() == kNodes) return;
  nodes.resize(kNodes);
  weights.resize(kNodes);
  scratchLower_ = -1.0;
}

double NumericalIntegrator::SeyBasicFunc(const SMAX& s, PROPERTY& m, double x, YieldLaw Y) {
  const double T = s.TempFunc(surfaceTime);
  if (s.species != 1 || !(T > 0.0)) {
    KeepGridSized();
    return 0.0;
  }
  return x <= 0.0 ? MaxwellianSum(T, 0.0, 1.0 / T, Y, m) : MaxwellianSum(T, x, std::exp(-x / 2.0) / (T + x), Y, m);
}

double NumericalIntegrator::BsyBasic(const SMAX& s, PROPERTY& m, double x) {
  const double T = s.TempFunc(surfaceTime);
  if (s.species != 1 || !(T > 0.0)) {
    KeepGridSized();
    return 0.0;
  }
  return x <= 0.0 ? MaxwellianSum(T, 0.0, 1.0 / T, BackscatterLaw, m)
                  : MaxwellianSum(T, x, std::exp(-x / 2.0) / (T + x), BackscatterLaw, m);
}

double NumericalIntegrator::PeyBasic(const SMAX& s, PROPERTY& m, double x) {
  const double T = s.TempFunc(surfaceTime);
  if (s.species != 2 || !(T > 0.0)) {
    KeepGridSized();
    return 0.0;
  }
  // Protons are retarded by a positive potential, accelerated by a negative one.
  return x >= 0.0 ? -MaxwellianSum(T, 0.0, std::exp(-x / 2.0) / T, ProtonLaw, m)
                  : -MaxwellianSum(T, -x, 1.0 / (T - x), ProtonLaw, m);
}

template <class Yield>
double NumericalIntegrator::KappaAverage(const SMAX& s, PROPERTY& m, double x, bool protons, Yield&& y) {
  const double t = surfaceTime;
  if (s.species != (protons ? 2 : 1) || !InSpectrumDomain(s, SpectrumKind::kKappa, t)) {
    KeepGridSized();
    return 0.0;
  }
  const double T = s.TempFunc(t), kappa = s.KappaFunc(t);
  const double theta = kappa * T, F = theta / (1.0 - kappa);
  // A proton sees the potential with the other sign; both averages count
  // only particles that reach the surface (the grids end at surface energy 0).
  const double xs = protons ? -x : x;
  const double H = (theta - xs) / kappa;
  double o = 1.0, mEnd = 1.0, N, Fw = F, Hw = H;
  if (xs <= 0.0) {
    const double sr = 1.0 - xs / theta;
    o = std::pow(sr, -(kappa - 1.0));
    mEnd = std::pow(sr, -kappa);
    N = F * o + H * mEnd;
  } else {
    N = F + H;
  }
  // e^(-x/2) for a positive surface: the accelerating case for electrons,
  // the retarding one for protons (x = 0 included).
  if (protons ? x >= 0.0 : x > 0.0) {
    const double r = std::exp(-x / 2.0);
    Fw = F * r;
    Hw = H * r;
  }
  BuildGrid(kLower, o);
  const double e1 = -1.0 / (kappa - 1.0);
  const double K = Quadrature([&](std::size_t k) {
    return Fw * y(m, ((std::pow(nodes[k], e1) - 1.0) * theta + xs) / 1000.0);
  });
  BuildGrid(kLower, mEnd);
  const double e2 = -1.0 / kappa;
  const double S = Quadrature([&](std::size_t k) {
    return Hw * y(m, ((std::pow(nodes[k], e2) - 1.0) * theta + xs) / 1000.0);
  });
  return protons ? -(K + S) / N : (K + S) / N;
}

double NumericalIntegrator::SeyBasicKappa(const SMAX& s, PROPERTY& m, double x, YieldLaw Y) {
  return KappaAverage(s, m, x, false, Y);
}
double NumericalIntegrator::BsyBasicKappa(const SMAX& s, PROPERTY& m, double x) {
  return KappaAverage(s, m, x, false, BackscatterLaw);
}
double NumericalIntegrator::PeyBasicKappa(const SMAX& s, PROPERTY& m, double x) {
  return KappaAverage(s, m, x, true, ProtonLaw);
}

template <class Yield>
double NumericalIntegrator::GaussAverage(const SMAX& s, PROPERTY& m, double x, Yield&& y) {
  const double t = surfaceTime;
  if (s.species != 1 || !InSpectrumDomain(s, SpectrumKind::kGaussian, t)) {
    KeepGridSized();
    return 0.0;
  }
  const double E0 = s.EzeroFunc(t), W = s.WidthFunc(t);
  // s = (E - E0) / W from where both E and the surface energy E + x are >= 0.
  const double a = std::max((-x - E0) / W, -E0 / W);
  // The tail sum covers s >= start, a closed-form core a <= s < start. In
  // r = e^(-s^2) the tail has an integrable 1/s at its end node, which the
  // end weight turns into an error of about 0.0023/start of the mean: the
  // core therefore reaches at least to s = 0.5 (not only to |a + 0.001|,
  // which is 0 for a = -0.001).
  const double start = a > 0.0 ? a : std::max(std::fabs(a + 0.001), 0.5);
  const double c = x <= 0.0 ? W / 2.0 : (W / 2.0) * std::exp(-x / 2.0);
  const double u = x + E0, rootPi = std::sqrt(std::numbers::pi);
  const double v = 0.5 * W * W * std::exp(-a * a) + (W / 2.0) * rootPi * std::erfc(a) * u;
  BuildGrid(kLower, std::exp(-start * start));
  const double tail = Quadrature([&](std::size_t k) {
    const double sk = std::sqrt(-std::log(nodes[k]));
    return c * (u / sk + W) * y(m, (sk * W + u) / 1000.0);
  });
  double core = 0.0;
  if (a <= 0.0)
    core = 2.0 * c * y(m, u / 1000.0) *
           ((W / 2.0) * (std::exp(-a * a) - std::exp(-start * start)) + u * (rootPi / 2.0) * (std::erf(start) - std::erf(a)));
  return (core + tail) / v;
}

double NumericalIntegrator::SeyBasicGauss(const SMAX& s, PROPERTY& m, double x, YieldLaw Y) {
  return GaussAverage(s, m, x, Y);
}
double NumericalIntegrator::BsyGauss(const SMAX& s, PROPERTY& m, double x) {
  return GaussAverage(s, m, x, BackscatterLaw);
}

template <class Yield>
double NumericalIntegrator::PowerAverage(const SMAX& s, PROPERTY& m, double x, Yield&& y) {
  const double t = surfaceTime;
  if (!InSpectrumDomain(s, SpectrumKind::kPowerLaw, t)) {
    KeepGridSized();
    return 0.0;
  }
  const double p = s.AlphaFunc(t), A = s.EUpperFunc(t), B = s.ELowerFunc(t);
  const double Ap = std::max(A, A - x), Bp = std::max(B, -x);
  const double N = (std::pow(Ap, 1.0 - p) - std::pow(Bp, 1.0 - p)) / (1.0 - p) +
                   x * (std::pow(Bp, -p) - std::pow(Ap, -p)) / p;
  // E = B' (A'/B')^r: dE = E ln(A'/B') dr, so the flux weight (E + x) E^(-p-1) dE
  // becomes (E + x) E^-p ln(A'/B') dr.
  const double span = std::log(Ap / Bp), logB = std::log(Bp);
  BuildGrid(kLower, 1.0);
  const double sum = Quadrature([&](std::size_t k) {
    const double ln = logB + nodes[k] * span;
    const double E = std::exp(ln);
    return (E + x) * std::exp(-p * ln) * span * y(m, (E + x) / 1000.0);
  });
  return sum / N;
}

double NumericalIntegrator::SeyBasicPower(const SMAX& s, PROPERTY& m, double x, YieldLaw Y) {
  return PowerAverage(s, m, x, Y);
}
double NumericalIntegrator::BsyPower(const SMAX& s, PROPERTY& m, double x) {
  return PowerAverage(s, m, x, BackscatterLaw);
}

double NumericalIntegrator::WeightedlnInt(double x) {
  BuildGrid(kLower, 1.0);
  return -x * Quadrature([&](std::size_t k) { return std::log(nodes[k]); });
}

}  // namespace tarrow
