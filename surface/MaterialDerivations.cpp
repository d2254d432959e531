// Values a material derives from its own parameters when it is loaded: the
// absorption scale of the form-1 secondary yield, fitted so that the yield
// peaks at the stated energy, and the energy of the largest backscatter.
#include <cmath>
#include <ostream>

#include "core/Globals.h"
#include "surface/MeshInitialize.h"

namespace tarrow {

namespace {

// Slope function of the form-1 yield; its zero in E is the peak energy.
double PeakSlope(const PROPERTY& m, double E, double alpha) {
  const double b1 = m.range1, q1 = m.exponent1, b2 = m.range2, q2 = m.exponent2;
  const double p1 = std::pow(E, q1), p2 = std::pow(E, q2);
  const double R = b1 * p1 + b2 * p2;
  const double R1 = (b1 * q1 * p1 + b2 * q2 * p2) / E;
  const double R2 = (b1 * q1 * (q1 - 1.0) * p1 + b2 * q2 * (q2 - 1.0) * p2) / (E * E);
  const double decay = std::exp(-alpha * R);
  return (alpha * R1 * R1 * decay + R2 * (decay - 1.0)) / (R1 * R1);
}

constexpr int kMaxAdjustments = 10000;
// The search halves a bracket of width 1e18 down to 1e-10, about 93 halvings;
// a search still open after this many repeats one midpoint for ever.
constexpr int kMaxHalvings = 200;

}  // namespace

void MeshInitialize::AlphaSet(PROPERTY& m) {
  if (kSEYForm == 1) FitYieldScale(m);
}

void MeshInitialize::FitYieldScale(PROPERTY& m) {
  std::ostream& log = *kGCout;
  if (!PrepareYieldFit(m, log)) return;
  double alpha = 1.0, lower = 1e-18, upper = 1e18;
  double peak = 1e-18;
  double K = PeakSlope(m, 1e-18, 1.0);
  int n = 0;
  bool failed = false;
  while (peak > m.eMax + 1e-10 || peak < m.eMax - 1e-10) {
    if (n == kMaxAdjustments) {
      failed = true;
      break;
    }
    ++n;
    double lo = 1e-18, hi = 1e18;
    int halvings = 0;
    do {
      if (++halvings > kMaxHalvings) {
        failed = true;
        break;
      }
      peak = 0.5 * (lo + hi);
      const double g = PeakSlope(m, peak, alpha);
      if ((K < 0.0 || K > g) && g > 0.0)
        lo = peak;
      else if ((K > 0.0 || g >= K) && g < 0.0)
        hi = peak;
      K = g;
    } while (hi > lo + 1e-10);
    if (failed) break;
    if (peak > m.eMax) lower = alpha;
    if (peak < m.eMax) upper = alpha;
    alpha = 0.5 * (lower + upper);
  }
  m.seyScale = alpha;
  if (failed) {
    log << "Bad SEY Fit for Material " << m.name << '\n';
    materialsValid = false;
    if (problem.empty()) problem = "materials_defined.dat: the secondary-yield scale of material \"" + m.name +
                                   "\" cannot be fitted to its peak energy";
  }
}

void MeshInitialize::BSDSet(PROPERTY& m) {
  double best = -1.0, at = 0.1;
  const double base = std::pow(2.0 / 2.71828, 0.037 * m.atomicNumber);
  for (int j = 0; j < 10000; ++j) {
    const double E = 0.1 * j + 0.1;
    // Below 0.05 keV the ramp is left 0: no energy of the scan reaches there.
    const double f = E >= 1.0 ? 1.0 : (E > 0.05 ? std::log(E / 0.05) / 2.995732273553991 : 0.0);
    const double eta = (0.1 * std::exp(-E / 5.0) + 1.0 - base) * f;
    double B = 0.0;
    if (eta > 0.0) {
      const double l = std::log(eta);
      B = std::fabs(2.0 * (1.0 - (1.0 - l) * eta) / (l * l));
    }
    if (B > best) {
      best = B;
      at = E;
    }
  }
  m.backscatterPeakEnergy = at;
}

void MeshInitialize::UpdateProperty(PROPERTY& target, PROPERTY source) {
  target = std::move(source);
  AlphaSet(target);
  BSDSet(target);
}

}  // namespace tarrow
