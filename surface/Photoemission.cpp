// Photoelectrons of a sunlit element, with the space-charge barrier that the
// emitted electrons build in front of it when the barrier limit is on.
#include <algorithm>
#include <cmath>

#include "core/Globals.h"
#include "surface/NumericalIntegrator.h"

namespace tarrow {

double NumericalIntegrator::PresentIntensity() const {
  return illumIndex >= 0 && static_cast<std::size_t>(illumIndex) < illumIntensity.size()
             ? illumIntensity[static_cast<std::size_t>(illumIndex)]
             : 0.0;
}

double NumericalIntegrator::PhotoSpectrum(double x) {
  return 53.0 * std::exp(-x / 1.6) + 21.0 * std::exp(-x / 3.0) + 4.0 * std::exp(-x / 8.9);
}

double NumericalIntegrator::PhotoFraction(double x) {
  if (x <= 0.0) return 1.0;
  // The spectrum's integral above x over its integral from 0.
  return (84.8 * std::exp(-x / 1.6) + 63.0 * std::exp(-x / 3.0) + 35.6 * std::exp(-x / 8.9)) / 183.4;
}

double NumericalIntegrator::PhotoBarrier1(double J, const std::array<double, 5>& state) {
  const double ne = state[1], R = state[2];
  if (0.02 * ne > 7e6 * J / 7.8e-5) return 0.0;
  return (13.755 * R + 24.772 - 7.6419 * R * R) * std::pow(J, 0.4291 - 0.1542 * R);
}

double NumericalIntegrator::PhotoBarrier2(double J, const std::array<double, 5>& state) {
  const double x = J * 1.436e-5 / (state[1] * keDurava);
  const double c = (61.3 - x) * 37.64;
  if (c > 1576.09) return 0.0;
  const double d = std::sqrt(1576.09 - c);
  const double r1 = std::max((d + 39.7) / 18.82, 0.0), r2 = (39.7 - d) / 18.82;
  const double y = 9.71 - x;
  const double b1 = Newton(0.378, 2.04, 0.199, y, r2), b2 = Newton(0.378, 2.04, 0.199, y, r1);
  return b1 > 0.0 && b2 > 0.0 ? std::min(b1, b2) : b2;
}

double NumericalIntegrator::Newton(double a, double b, double c, double d, double x0) {
  double x = x0;
  const auto f = [&](double v) { return a * std::pow(v, 3) + b * v * v + c * v + d; };
  const auto slope = [&](double v) { return 3.0 * a * v * v + 2.0 * b * v + c; };
  for (int steps = 0; std::fabs(f(x)) > 1e-8 && steps < 1000; ++steps) x -= f(x) / slope(x);
  return x;
}

double NumericalIntegrator::PhotoElectric(PROPERTY& material, LPROPERTY& element, double phi,
                                          std::array<double, 5>& state, int noBarrier) const {
  const double d = phi >= 0.0 ? std::exp(-phi / 2.0) : 1.0;
  const double iota = element.illumination, S = PresentIntensity();
  if (iota > 0.0 || S < 1e-6) {  // dark, shadowed, or no sun in this period
    state[0] = 1.0;
    return 0.0;
  }
  if (noBarrier > 0) {
    state[0] = 1.0;
    return material.photoemission * S * (-iota) * d;
  }
  const double J = S * (-iota) * material.photoemission, ne = state[1];
  double m = std::min(PhotoBarrier2(J, state), PhotoBarrier1(J, state));
  if (phi > 0.0 && phi > m && m > 0.0) {
    state[0] = PhotoFraction(phi);
    state[4] = phi;
    return PhotoFraction(phi) * J * d;
  }
  // Lower the barrier while the space-charge-limited current could carry
  // what escapes over it.
  const auto escaping = [&](double v) { return v <= 0.0 ? J : PhotoFraction(v) * J; };
  const auto limiting = [&](double v) {
    return v > phi ? keDurava * ne * std::sqrt(2.0 * keDurava * (v - phi) / keMass) : 0.0;
  };
  while (m >= 0.0 && limiting(m) >= escaping(m)) m -= 0.02;
  state[4] = m;
  if (m <= 0.0) {
    state[0] = 1.0;
    return J * d;
  }
  state[0] = PhotoFraction(m);
  return PhotoFraction(m) * J * d;
}

}  // namespace tarrow
