#include "plasma/Eedf.h"

#include <cmath>
#include <iomanip>

#include "plasma/PicConstants.h"

namespace tarrow {

int EedfBin(double energyEv, const EedfRange& r) {
  if (!r.sound() || !(energyEv >= r.low && energyEv <= r.high)) return -1;
  const double at = std::floor((energyEv - r.low) * r.bins / (r.high - r.low));
  // Rounding can carry an energy just below `high` to `bins` as well.
  return at >= r.bins ? r.bins - 1 : static_cast<int>(at);
}

double KineticEnergyEv(double mass, double speedSq) {
  const double beta2 = speedSq / clightSq;
  const double root = std::sqrt(1.0 - beta2);
  // gamma - 1 without the cancellation of 1 / root - 1.
  return mass * speedSq / (root * (1.0 + root)) * kEVPerJoule;
}

void TallyEedf(const EedfParticles& p, const EedfRange& r, std::span<double> h) {
  for (int j = p.first; j < p.count; ++j) {
    const auto s = static_cast<std::size_t>(j);
    if (p.alive[s] == 0 || p.element[s] < 0) continue;
    const double v2 = p.vx[s] * p.vx[s] + p.vy[s] * p.vy[s] + p.vz[s] * p.vz[s];
    const int b = EedfBin(KineticEnergyEv(p.mass[s], v2), r);
    if (b >= 0) h[static_cast<std::size_t>(b)] += p.weight[s] * p.speedFactor[s];
  }
}

void WriteEedfBlock(std::ostream& out, double time, const EedfRange& r, std::span<const double> h) {
  out << "\n******************************\n***** Simulation Update ******\n******************************\n";
  out << "\nCurrent time: " << std::scientific << std::setprecision(11) << time << "\n";
  const double width = (r.high - r.low) / r.bins;
  for (std::size_t b = 0; b < h.size(); ++b) out << r.low + static_cast<double>(b) * width << " " << h[b] << "\n";
  out << "\n";
}

}  // namespace tarrow
