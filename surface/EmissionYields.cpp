// Yield laws of a surface material: electrons leaving the surface per incident
// electron (secondary, forms 1 to 3; backscatter) or proton, at an incident
// energy in keV. Pure functions of the material; outside a law's domain 0.
#include <atomic>
#include <cmath>
#include <fstream>
#include <ostream>

#include "core/Globals.h"
#include "surface/NumericalIntegrator.h"
#include "surface/SurfaceConstants.h"

namespace tarrow {

namespace {

// Shape of the form-1 yield over the range law R(E) = b1 E^q1 + b2 E^q2 and
// its escape scale alpha (E > 0). The derivatives reuse the two powers.
double FormOneShape(const PROPERTY& m, double E) {
  const double b1 = m.range1, q1 = m.exponent1, b2 = m.range2, q2 = m.exponent2, a = m.seyScale;
  const double p1 = std::pow(E, q1), p2 = std::pow(E, q2);
  const double R = b1 * p1 + b2 * p2;
  const double R1 = (b1 * q1 * p1 + b2 * q2 * p2) / E;
  const double R2 = (b1 * q1 * (q1 - 1.0) * p1 + b2 * q2 * (q2 - 1.0) * p2) / (E * E);
  const double x = a * R;
  const double escaped = -std::expm1(-x);  // 1 - e^-x without its cancellation
  return escaped / (a * R1) + R2 * (escaped - x * std::exp(-x)) / (a * a * R1 * R1 * R1);
}

}  // namespace

double NumericalIntegrator::SEYBaseDeform(PROPERTY& m, double E) {
  // A material whose scale was never fitted (alpha 0) emits nothing rather
  // than dividing by zero.
  if (m.deltaMax == 0.0 || !(E > 0.0) || m.seyScale == 0.0 || !(m.eMax > 0.0)) return 0.0;
  const double C = m.deltaMax / FormOneShape(m, m.eMax);
  const double y = C * FormOneShape(m, E);
  return E < 1.4 ? y : 2.0 * y;
}

double NumericalIntegrator::SEYBaseForm2(PROPERTY& m, double E) {
  if (!(E > 0.0) || !(m.eMax > 0.0)) return 0.0;
  const double c1 = m.form2Coefficient1, n = m.form2Exponent, c2 = m.form2Coefficient2, k = m.form2ExponentShift;
  const double Em = m.eMax, x = E / Em;
  const double S = c1 * std::pow(Em, n) * std::pow(x, n) + c2 * std::pow(Em, n - k) * std::pow(x, n - k);
  const double S0 = c1 * std::pow(Em, n) + c2 * std::pow(Em, n - k);
  if (S0 == 0.0) return 0.0;
  return m.deltaMax * std::pow(x, 1.0 - n) * std::expm1(-S) / std::expm1(-S0);
}

double NumericalIntegrator::SEYBaseForm3(PROPERTY&, double) {
  // Once per process: the law is called for every node of every average.
  static std::atomic<bool> logged{false};
  if (!logged.exchange(true)) *kGCout << "You are in SEY_base_form3" << std::endl;
  return 0.0;
}

double NumericalIntegrator::BackSBaseForm(PROPERTY& m, double E) {
  if (E <= 0.05) return 0.0;
  const double ramp = E < 1.0 ? std::log(E / 0.05) / 2.995732273553991 : 1.0;
  const double eta = ramp * (0.1 * std::exp(-E / 5.0) + 1.0 - std::pow(2.0 / ke, 0.0375 * m.atomicNumber));
  if (eta <= 0.0) return 0.0;
  const double l = std::log(eta);
  // eta = 1 is the limit 1 of the mean of eta^cos(theta), not 0 / 0.
  const double y = l == 0.0 ? 1.0 : 2.0 * (1.0 - eta * (1.0 - l)) / (l * l);
  return E < 80.0 ? y : 2.0 * y;
}

double NumericalIntegrator::PEYBaseDeform(PROPERTY& m, double E) {
  const double Ep = m.protonMax;
  if (m.protonYield == 0.0 || E < 0.0 || !(Ep > 0.0)) return 0.0;
  const double C = m.protonYield * (1.0 + 1.0 / Ep) / 1.8660659830736148;  // 2^0.9
  double k;
  if (E < 0.476)
    k = 0.5;
  else if (E < 10.0)
    k = 2.0 * std::pow(2.0, 1.0 / E - 0.1);
  else if (E < 40.0)
    k = 2.0;
  else
    k = 4.0;
  return k * C * std::sqrt(E) / (1.0 + E / Ep);
}

double NumericalIntegrator::HS(double x) { return x < 0.0 ? 0.0 : 1.0; }

double NumericalIntegrator::Gamma(double x) {
  // Through the logarithms where both arguments are positive, so that a large
  // kappa does not overflow both gamma functions into inf / inf.
  if (x > 1.0) return std::exp(std::lgamma(x - 1.0) - std::lgamma(x - 0.5));
  return std::tgamma(x - 1.0) / std::tgamma(x - 0.5);
}

double NumericalIntegrator::AbVV(double x) { return std::fabs(x); }

void SurfaceUtilities::SeyCurveGenerate(PROPERTY& material) {
  std::ofstream out("temp_plot_data.dat");
  for (int j = 0; j < 14910 && out; ++j) {
    const double E = j * 0.001 + 0.09;
    out << E << ' ' << NumericalIntegrator::SEYBaseDeform(material, E) << '\n' << std::flush;
  }
}

}  // namespace tarrow
