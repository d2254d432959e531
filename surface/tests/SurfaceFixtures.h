// Small fixtures of the surface-model tests: materials whose form-1 scale is
// fitted here (not by the program's fit), species records and a quadrature
// member of their own.
#pragma once

#include <cmath>
#include <string>

#include "surface/NumericalIntegrator.h"
#include "core/Property.h"
#include "surface/SurfacePotentials.h"

namespace surfacetest {

// The form-1 shape of the secondary yield, written out from its definition.
inline double Shape(const PROPERTY& m, double E, double alpha) {
  const double R = m.range1 * std::pow(E, m.exponent1) + m.range2 * std::pow(E, m.exponent2);
  const double R1 = m.range1 * m.exponent1 * std::pow(E, m.exponent1 - 1) +
                    m.range2 * m.exponent2 * std::pow(E, m.exponent2 - 1);
  const double R2 = m.range1 * m.exponent1 * (m.exponent1 - 1) * std::pow(E, m.exponent1 - 2) +
                    m.range2 * m.exponent2 * (m.exponent2 - 1) * std::pow(E, m.exponent2 - 2);
  const double e = std::exp(-alpha * R);
  return (1 - e) / (alpha * R1) + R2 * (1 - (1 + alpha * R) * e) / (alpha * alpha * R1 * R1 * R1);
}

// The scale alpha whose shape peaks at eMax: the root of dy/dE there, by
// bisection in ln alpha over a central difference.
inline double FitAlpha(const PROPERTY& m) {
  const double h = 1e-5 * m.eMax;
  const auto slope = [&](double a) { return Shape(m, m.eMax + h, a) - Shape(m, m.eMax - h, a); };
  // Below 1e-5 the shape cancels to noise.
  double lo = std::log(1e-5), hi = std::log(1e4);
  const bool risingAtLow = slope(std::exp(lo)) > 0;
  for (int k = 0; k < 200; ++k) {
    const double mid = 0.5 * (lo + hi);
    ((slope(std::exp(mid)) > 0) == risingAtLow ? lo : hi) = mid;
  }
  return std::exp(0.5 * (lo + hi));
}

// A form-1 material with a two-term range law (Angstrom, keV), fitted.
inline PROPERTY Material(double deltaMax, double eMax, double Z = 13.0) {
  PROPERTY m;
  m.name = "test";
  m.atomicNumber = Z;
  m.deltaMax = deltaMax;
  m.eMax = eMax;
  m.range1 = 20.0;
  m.exponent1 = 0.8;
  m.range2 = 100.0;
  m.exponent2 = 1.7;
  m.protonYield = 0.4;
  m.protonMax = 80.0;
  m.photoemission = 2e-5;
  m.seyScale = FitAlpha(m);
  return m;
}

inline SMAX Species(double n, double T, int code, double kappa = 0.0) {
  SMAX s{n, T, code, kappa};
  s.massMult = 1.0;
  s.duravaMult = 1.0;
  return s;
}

// Yield laws for the averages: constant 1, and a smooth one without a
// material (E in keV).
inline double One(PROPERTY&, double) { return 1.0; }
inline double Smooth(PROPERTY&, double E) { return E / (E + 0.05) * std::exp(-E / 3.0); }

}  // namespace surfacetest
