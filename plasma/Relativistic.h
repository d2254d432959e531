// Kinetic energy per unit rest energy of a moving particle.
#pragma once

#include <cmath>

namespace tarrow {

// gamma - 1 for beta^2 = v^2/c^2, as beta^2 / (r (1 + r)) with r = sqrt(1 - beta^2):
// 1/r - 1 loses every digit of a slow particle's energy to cancellation.
inline double GammaMinusOne(double beta2) {
  const double r = std::sqrt(1.0 - beta2);
  return beta2 / (r * (1.0 + r));
}

}  // namespace tarrow
