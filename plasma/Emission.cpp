/*
 * Turns a surface field, a temperature or a gap voltage into the number of electrons given off in
 * one time step. The three count functions do not depend on one another and no state is kept
 * between calls. SclElectrons goes through ChildLangmuirCurrent, which takes its relativistic
 * correction from ChildLangmuirFactor. A count that comes out as not-a-number is turned into 0 by
 * the comparisons at the end of the count functions.
 */
#include "plasma/Emission.h"

#include <boost/math/special_functions/gamma.hpp>
#include <boost/math/special_functions/hypergeometric_pFq.hpp>
#include <cmath>
#include <numbers>

#include "plasma/PicConstants.h"

namespace tarrow {

namespace {

constexpr double kRichardson = 1.2e6;  // A m^-2 K^-2
constexpr double kFowlerA = 1.541434e-6, kFowlerB = 6.83089, kFowlerY = 1.439964;
constexpr double kFieldCap = 10.0;  // V/nm
constexpr double kCountFloor = 1e-6;

double Series(double a, double b, double c, double z) {
  return boost::math::hypergeometric_pFq({a, b}, {c}, z);
}

}  // namespace

double SchottkyLowering(double fieldMagnitude) {
  return std::sqrt(keDurava * keDurava * keDurava * fieldMagnitude / (4.0 * std::numbers::pi * kVacPerm)) *
         kEVPerJoule;
}

double ThermionicElectrons(double W, double T, double fieldMagnitude, double area, double dt, double cap) {
  if (T <= 0.0) return 0.0;
  const double lowered = W - SchottkyLowering(fieldMagnitude);
  // A field strong enough to lower the barrier below zero leaves it at zero, so the exponential
  // cannot exceed 1.
  const double x = lowered >= 0.0 ? lowered : 0.0;
  const double TK = T * kKelvinPerEV;
  // T stays in eV inside the exponent, so no Boltzmann constant appears there, while the square
  // needs kelvin to match kRichardson. Dividing by keDurava turns charge into a count.
  double n = TK * TK * (area * dt * kRichardson) * std::exp(-x / T) / keDurava;
  if (n > cap) n = cap;
  else if (n < kCountFloor) return 0.0;
  // Catches a cap of zero or less, which the line above the floor test has just copied into n.
  return n > 0.0 ? n : 0.0;
}

double FieldEmissionElectrons(double phi, double fieldMagnitude, double area, double dt) {
  double F = fieldMagnitude * 1e-9;
  double S = 0.0;
  if (F > kFieldCap) {
    F = kFieldCap;
    // Equals (1e9 * 10)^2, the value the last branch would give at the cap, so the count does not
    // jump there.
    S = 1e20;
  } else if (F <= kCountFloor) {
    return 0.0;
  } else {
    S = (1e9 * F) * (1e9 * F);
  }
  const double y = kFowlerY * F / (phi * phi);
  // F is above 1e-6 here, so y is positive and the logarithm is finite. For phi = 4.5 and F = 5, y
  // is about 0.356 and v about 0.583.
  const double v = 1.0 - y + y * std::log(y) / 6.0;
  double n = kFowlerA * (area * dt) * std::exp(-kFowlerB * v * std::pow(phi, 1.5) / F) * S / phi / keDurava;
  if (n > 1000.0) n = 1000.0;
  else if (!(n > 0.0) || n < kCountFloor) return 0.0;
  return n;
}

double ChildLangmuirFactor(double z) {
  constexpr double a = 0.25, b = 0.75, c = 1.75;
  if (z >= -0.5) return Series(a, b, c, z);
  // Pfaff: 2F1(a,b;c;z) = (1-z)^-a 2F1(a, c-b; c; w), w = z / (z - 1) in (1/3, 1).
  const double w = z / (z - 1.0);
  // For z = -3, w is 0.75 and pre is 4^-0.25, about 0.707; a z below -3 goes on to the connection
  // formula.
  const double pre = std::pow(1.0 - z, -a);
  if (w <= 0.75) return pre * Series(a, c - b, c, w);
  // Near w = 1 the series converges slowly; the connection to 1 - w
  // (c - a - (c - b) = 1/2, not an integer) converges as fast as at small z.
  using boost::math::tgamma;
  const double bb = c - b, s = c - a - bb;
  const double g1 = tgamma(c) * tgamma(s) / (tgamma(c - a) * tgamma(c - bb));
  const double g2 = tgamma(c) * tgamma(-s) / (tgamma(a) * tgamma(bb));
  const double u = 1.0 - w;
  return pre * (g1 * Series(a, bb, 1.0 - s, u) + std::pow(u, s) * g2 * Series(c - a, c - bb, 1.0 + s, u));
}

double ChildLangmuirCurrent(double V, double d) {
  if (!(V > 0.0) || !(d > 0.0)) return 0.0;
  // The electron's energy over twice its rest energy, negated: about -0.5 at 511 kV, so lower
  // voltages use the direct series.
  const double z = -V * keDurava / (2.0 * keMass * clightSq);
  const double F = ChildLangmuirFactor(z);
  return 4.0 * kVacPerm / (9.0 * d * d) * std::sqrt(2.0 * keDurava / keMass) * std::pow(V, 1.5) * F * F;
}

double SclElectrons(double V0, double En, double d, double Jmax, double area, double dt) {
  // The energy left after the normal field's drop over the gap. With V0 = 1000, En = 1e5 and d =
  // 0.004, 400 V are dropped and 600 eV remain.
  const double U = V0 * keDurava - En * keDurava * d;  // J
  if (!(U > 0.0)) return 0.0;
  const double J = ChildLangmuirCurrent(U / keDurava, d);
  const double n = (Jmax < J ? Jmax : J) * dt * area / keDurava;
  return n > 0.0 && n >= kCountFloor ? n : 0.0;
}

}  // namespace tarrow
