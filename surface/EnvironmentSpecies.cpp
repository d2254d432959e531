// Parameters of an environment species at a time, the densities implied by
// prescribed currents, and the spectrum a species has.
#include <cmath>
#include <sstream>
#include <string>

#include "core/Globals.h"
#include "surface/SurfaceConstants.h"
#include "surface/SurfacePotentials.h"

namespace {

bool Carries(const SMAX& s, ZetaKind kind) { return s.zetaKind == ZetaKind::kNone || s.zetaKind == kind; }

}  // namespace

double SMAX::GenericFunc(bool fromTable, double constant, const ParameterTable& table, double t) {
  if (!fromTable || table.empty()) return constant;
  if (table.size() == 1 || t <= table.front()[0]) return table.front()[1];
  if (t >= table.back()[0]) return table.back()[1];
  for (std::size_t j = 0; j + 1 < table.size(); ++j) {
    const std::vector<double>& a = table[j];
    const std::vector<double>& b = table[j + 1];
    if (a[0] <= t && t < b[0]) return a[1] + (t - a[0]) * (b[1] - a[1]) / (b[0] - a[0]);
  }
  return constant;
}

double SMAX::ZetaMaxFunc(double t) const {
  if (!Carries(*this, ZetaKind::kMaxwellian)) return 0.0;
  const double z = GenericFunc(zetaFromTable, zetaMax, zetaTable, t);
  if (std::fabs(z) < 1e-16) return 0.0;
  const double T = TempFunc(t);
  if (!(T > 0.0)) return 0.0;
  const double q = duravaMult * keDurava, m = massMult * keMass;
  return z / (q * std::sqrt(q / (T * 2.0 * std::numbers::pi * m)) * T);
}

double SMAX::ZetaGaussFunc(double t) const {
  if (!Carries(*this, ZetaKind::kGaussian)) return 0.0;
  const double z = GenericFunc(zetaFromTable, zetaGauss, zetaTable, t);
  if (std::fabs(z) < 1e-16) return 0.0;
  const double E0 = EzeroFunc(t), w = WidthFunc(t);
  if (!(w > 0.0)) return 0.0;
  const double x = -E0 / w, q = duravaMult * keDurava;
  return z / ((w * 0.5 * std::sqrt(std::numbers::pi) * std::erfc(x) * E0 + w * w * 0.5 * std::exp(-x * x)) * q * std::numbers::pi);
}

double SMAX::ZetaPowerFunc(double t) const {
  if (!Carries(*this, ZetaKind::kPowerLaw)) return 0.0;
  const double z = GenericFunc(zetaFromTable, zetaPower, zetaTable, t);
  if (std::fabs(z) < 1e-16) return 0.0;
  if (!InSpectrumDomain(*this, SpectrumKind::kPowerLaw, t)) return 0.0;
  const double Eu = EUpperFunc(t), El = ELowerFunc(t), b = 1.0 - AlphaFunc(t);
  return z / (duravaMult * keDurava * std::numbers::pi * (std::pow(Eu, b) / b - std::pow(El, b) / b));
}

double SMAX::DensFunc(double t) const {
  using tarrow::kThresh;
  const double nG = ZetaGaussFunc(t);
  if (nG > kThresh) return nG;
  const double nP = ZetaPowerFunc(t);
  if (nP > kThresh) return nP;
  const double nM = ZetaMaxFunc(t);
  if (nM > kThresh) return nM;
  return DensityAt(t);
}

SpectrumKind KindAt(const SMAX& s, double t) {
  switch (s.zetaKind) {
    case ZetaKind::kMaxwellian: return SpectrumKind::kMaxwellian;
    case ZetaKind::kGaussian: return SpectrumKind::kGaussian;
    case ZetaKind::kPowerLaw: return SpectrumKind::kPowerLaw;
    case ZetaKind::kNone: break;
  }
  if (s.KappaFunc(t) >= 1.0) return SpectrumKind::kKappa;
  if (s.ZetaGaussFunc(t) > 1e-12) return SpectrumKind::kGaussian;
  if (s.ZetaPowerFunc(t) > 1e-12) return SpectrumKind::kPowerLaw;
  return SpectrumKind::kMaxwellian;
}

bool InSpectrumDomain(const SMAX& s, SpectrumKind kind, double t, std::string* why) {
  // The first value outside the domain; its message is made only then.
  const char* name = nullptr;
  double value = 0.0, lower = 0.0;
  switch (kind) {
    case SpectrumKind::kMaxwellian:
    case SpectrumKind::kKappa:
      if (value = s.TempFunc(t); !(value > 0.0))
        name = "temperature (eV)";
      else if (kind == SpectrumKind::kKappa && !((value = s.KappaFunc(t)) > 1.0))
        name = "kappa";
      break;
    case SpectrumKind::kGaussian:
      if (value = s.WidthFunc(t); !(value > 0.0)) name = "Gaussian width (eV)";
      break;
    case SpectrumKind::kPowerLaw:
      if (value = s.AlphaFunc(t); value == 0.0 || value == 1.0 || !std::isfinite(value))
        name = "power-law exponent";
      else if (value = lower = s.ELowerFunc(t); !(lower > 0.0))
        name = "lower energy (eV)";
      else if (value = s.EUpperFunc(t); !(value > lower))
        name = "upper energy (eV), not above the lower energy,";
      break;
  }
  if (!name) return true;
  if (why) {
    std::ostringstream text;
    text << name << ' ' << value;
    *why = text.str();
  }
  return false;
}
