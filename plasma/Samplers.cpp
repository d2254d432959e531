#include "plasma/Samplers.h"

#include <boost/math/special_functions/lambert_w.hpp>
#include <cmath>
#include <limits>
#include <numbers>

#include "plasma/ElementWalk.h"
#include "plasma/PicConstants.h"
#include "surface/SurfaceConstants.h"

namespace tarrow {

double RandomMaxwell(double width, DrawSource& draws) {
  const double z = -width / ke;
  const double a = boost::math::lambert_w0(z), b = boost::math::lambert_wm1(z);
  const double low = (-a) * std::exp(a);
  const double level = low + draws.Uniform() * (0.3642006467597279 - low);
  double x = 0.0;
  for (int trial = 0; trial < 101; ++trial) {
    x = -a + draws.Uniform() * (a - b);
    if (x * std::exp(-x) >= level) return x;
  }
  return x;
}

namespace {

// A standard normal (Box-Muller, two draws; the second variate is dropped
// so that every call draws the same amount).
double Normal(DrawSource& draws) {
  const double u1 = 1.0 - draws.Uniform(), u2 = draws.Uniform();
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

// Gamma(a) for a >= 1 (Marsaglia-Tsang squeeze), at most 101 trials; the
// mode d is returned when all fail (acceptance is above 95 %, so a failure
// of 101 has probability below 1e-130).
double Gamma(double a, DrawSource& draws) {
  const double d = a - 1.0 / 3.0, c = 1.0 / std::sqrt(9.0 * d);
  for (int trial = 0; trial < 101; ++trial) {
    const double z = Normal(draws), t = 1.0 + c * z;
    if (t <= 0.0) continue;
    const double v = t * t * t, u = 1.0 - draws.Uniform();
    if (std::log(u) < 0.5 * z * z + d - d * v + d * std::log(v)) return d * v;
  }
  return d;
}

}  // namespace

double RandomKappa(double kappa, DrawSource& draws) {
  if (!(kappa > 1.5) || !std::isfinite(kappa)) return std::numeric_limits<double>::quiet_NaN();
  // Gamma(3/2) = (z1^2 + z2^2 + z3^2) / 2; Gamma(kappa - 1/2) for kappa - 1/2 < 1
  // through Gamma(b + 1) u^(1/b).
  double x = 0.0;
  for (int i = 0; i < 3; ++i) {
    const double z = Normal(draws);
    x += 0.5 * z * z;
  }
  const double b = kappa - 0.5;
  double y = 0.0;
  if (b >= 1.0) {
    y = Gamma(b, draws);
  } else {
    y = Gamma(b + 1.0, draws) * std::pow(1.0 - draws.Uniform(), 1.0 / b);
  }
  return (kappa - 1.5) * x / y;
}

double RandomGauss(double width, double centre, DrawSource& draws) {
  const auto y = [&](double E) { return E * std::exp(-((centre - E) / width) * ((centre - E) / width)); };
  const double low = y(centre - width);
  const double level = low + draws.Uniform() * (0.99 * centre - low);
  double E = centre;
  for (int trial = 0; trial < 101; ++trial) {
    E = (centre - width) + 2.0 * width * draws.Uniform();
    if (y(E) >= level) return E;
  }
  return E;
}

double RandomPowerLaw(double lower, double upper, double alpha, DrawSource& draws) {
  const double level = std::pow(upper, alpha) + draws.Uniform() * (std::pow(lower, alpha) - std::pow(upper, alpha));
  double E = lower;
  for (int trial = 0; trial < 101; ++trial) {
    E = lower + draws.Uniform() * (upper - lower);
    if (std::pow(E, alpha) >= level) return E;
  }
  return E;
}

double EnergySpeed(double mass, double energy) {
  if (energy <= 0.0) return kZeroEnergySpeed;
  const double s = clight * std::sqrt((2.0 * clightSq * mass + energy) * energy) / (clightSq * mass + energy);
  return s >= kSpeedCap ? kSpeedCap : s;
}

std::array<double, 3> ElementCentre(const PicDomain& d, int e) {
  const auto& el = d.mesh.volumeElements[static_cast<std::size_t>(e)];
  std::array<double, 3> c{0, 0, 0};
  const double n = static_cast<double>(el.size() - 1);
  for (std::size_t k = 0; k + 1 < el.size(); ++k)
    for (std::size_t a = 0; a < 3; ++a) c[a] += d.mesh.meshNodeCoords[static_cast<std::size_t>(el[k])][a] / n;
  return c;
}

namespace {

double NiEight(int k, double xi, double eta, double zeta) {
  static constexpr int kSign[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                      {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
  const int* s = kSign[k];
  return (1 + s[0] * xi) * (1 + s[1] * eta) * (1 + s[2] * zeta) / 8.0;
}

}  // namespace

std::array<double, 3> ElementRandom(const PicDomain& d, int e, DrawSource& draws) {
  const auto& el = d.mesh.volumeElements[static_cast<std::size_t>(e)];
  const std::size_t n = el.size() - 1;
  const auto P = [&](std::size_t k) { return d.mesh.meshNodeCoords[static_cast<std::size_t>(el[k])]; };
  std::array<double, 3> q{0, 0, 0};
  const auto add = [&](std::size_t k, double w) {
    const auto p = P(k);
    for (std::size_t a = 0; a < 3; ++a) q[a] += w * p[a];
  };
  if (n == 4) {
    double s = draws.Uniform(), t = draws.Uniform(), u = draws.Uniform();
    if (s + t > 1.0) {
      s = 1.0 - s;
      t = 1.0 - t;
    }
    const double u0 = u;
    if (t + u > 1.0) {
      u = 1.0 - s - t;
      t = 1.0 - u0;
    } else if (s + t + u > 1.0) {
      u = s + t + u0 - 1.0;
      s = 1.0 - t - u0;
    }
    add(0, 1.0 - s - t - u);
    add(1, s);
    add(2, t);
    add(3, u);
  } else if (n == 8) {
    const double xi = 2 * draws.Uniform() - 1, eta = 2 * draws.Uniform() - 1, zeta = 2 * draws.Uniform() - 1;
    for (int k = 0; k < 8; ++k) add(static_cast<std::size_t>(k), NiEight(k, xi, eta, zeta));
  } else if (n == 6) {
    const double ev = 0.2 + 0.6000000000000001 * draws.Uniform(), zeta = 2 * draws.Uniform() - 1;
    const double m = (1.0 - ev) / 2.0;
    const double w[6] = {m * (1 - zeta) / 2, m * (1 - zeta) / 2, ev * (1 - zeta) / 2,
                         m * (1 + zeta) / 2, m * (1 + zeta) / 2, ev * (1 + zeta) / 2};
    for (std::size_t k = 0; k < 6; ++k) add(k, w[k]);
  } else {
    return ElementCentre(d, e);
  }
  return InsideElement(d.faces, e, q.data()) ? q : ElementCentre(d, e);
}

}  // namespace tarrow
