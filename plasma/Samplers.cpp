#include "plasma/Samplers.h"

#include <boost/math/special_functions/lambert_w.hpp>
#include <cmath>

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
