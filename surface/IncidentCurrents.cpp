// Incident current densities of the four spectrum kinds at a surface of
// potential phi (positive charge arriving counts positive). A zeta species at
// zero potential gives minus its prescribed current: the zeta densities are
// the inverses of these forms there.
#include <algorithm>
#include <cmath>

#include "core/Globals.h"
#include "surface/NumericalIntegrator.h"

namespace tarrow {

namespace {

double Mass(const SMAX& s) { return s.massMult * (s.species == 1 ? keMass : kpMass); }

}  // namespace

double NumericalIntegrator::AnalyticalMaxw(double phi, const SMAX& s) const {
  const double t = surfaceTime;
  if (!InSpectrumDomain(s, SpectrumKind::kMaxwellian, t)) return 0.0;
  const double T = s.TempFunc(t), c = s.duravaMult, q = c * keDurava;
  const double nM = s.ZetaMaxFunc(t);
  // The kappa and Maxwellian forms take the first zeta density above 1e-12
  // (DensFunc); for electrons the Maxwellian one comes first.
  const double n = s.species == 1 && nM > 1e-12 ? nM : s.DensFunc(t);
  const double J0 = q * n * std::sqrt(q * T / (2.0 * std::numbers::pi * Mass(s)));
  if (s.species == 1) return phi > 0.0 ? -J0 * (1.0 + c * phi / T) : -J0 * std::exp(-std::fabs(c * phi) / T);
  return phi < 0.0 ? J0 * (1.0 - c * phi / T) : J0 * std::exp(-std::fabs(c * phi) / T);
}

double NumericalIntegrator::AnalyticalKappa(double phi, const SMAX& s) const {
  const double t = surfaceTime;
  if (!InSpectrumDomain(s, SpectrumKind::kKappa, t)) return 0.0;
  const double T = s.TempFunc(t), kappa = s.KappaFunc(t), c = s.duravaMult, q = c * keDurava;
  const double G = Gamma(kappa);
  const double J0 = q * s.DensFunc(t) * std::sqrt(kappa * q * T / (2.0 * std::numbers::pi * Mass(s)));
  const double kT = kappa * T;
  if (s.species == 1)
    return phi <= 0.0 ? -G * J0 * std::pow(1.0 - c * phi / kT, 1.0 - kappa)
                      : -G * J0 * (1.0 + c * phi * (kappa - 1.0) / kT);
  return phi < 0.0 ? G * J0 * (1.0 - c * phi * (kappa - 1.0) / kT) : G * J0 * std::pow(1.0 + c * phi / kT, 1.0 - kappa);
}

double NumericalIntegrator::AnalyticalGauss(double phi, const SMAX& s) const {
  const double t = surfaceTime;
  if (!InSpectrumDomain(s, SpectrumKind::kGaussian, t)) return 0.0;
  const double n = s.ZetaGaussFunc(t), E0 = s.EzeroFunc(t), w = s.WidthFunc(t), q = s.duravaMult * keDurava;
  const double x = std::max((-phi - E0) / w, -E0 / w);
  return -q * std::numbers::pi * n * (w * 0.5 * std::sqrt(std::numbers::pi) * std::erfc(x) * (phi + E0) + w * w * 0.5 * std::exp(-x * x));
}

double NumericalIntegrator::AnalyticalPower(double phi, const SMAX& s) const {
  const double t = surfaceTime;
  if (!InSpectrumDomain(s, SpectrumKind::kPowerLaw, t)) return 0.0;
  const double n = s.ZetaPowerFunc(t), q = s.duravaMult * keDurava;
  const double Eu = std::max(s.EUpperFunc(t), s.EUpperFunc(t) - phi), El = std::max(s.ELowerFunc(t), -phi);
  const double a = s.AlphaFunc(t), b = 1.0 - a;
  return -q * std::numbers::pi * n *
         (std::pow(Eu, b) / b - std::pow(El, b) / b - phi * std::pow(Eu, -a) / a + phi * std::pow(El, -a) / a);
}

}  // namespace tarrow
