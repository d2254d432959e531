/*
 * Sums the plasma's conserved quantities in two independent ways, from element moments and from
 * particles, and formats them for logs and tracking files. The summing functions cover this rank
 * only and keep no state. The two tracking structs do keep state: their first Line call fixes the
 * reference for later percentages, so one object has to live through the whole run.
 */
#include "plasma/Conservation.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "core/Globals.h"
#include "plasma/PicConstants.h"
#include "plasma/Relativistic.h"

namespace tarrow {

PlasmaTotals TotalsByElements(const PicDomain& d, const ElementMoments& m) {
  PlasmaTotals t;
  for (std::size_t j = 0; j < d.ownedElements.size(); ++j) {
    // The moments are indexed by the position j in the owned list, the mesh volumes by the element
    // number stored there.
    const double V = d.mesh.elementVolumes[static_cast<std::size_t>(d.ownedElements[j])];
    // Species s sits in table s + 1, so table 0 is passed over.
    for (std::size_t k = 1; k < m.density.size(); ++k) {
      t.energy += m.energy[k][j];
      t.momentumX += m.momentumX[k][j] * V;
      t.momentumY += m.momentumY[k][j] * V;
      t.momentumZ += m.momentumZ[k][j] * V;
      t.number += m.density[k][j] * V;
    }
    t.charge += m.duravaDensity[j] * V;
  }
  return t;
}

PlasmaTotals TotalsByParticles(const ParticleStore& s) {
  PlasmaTotals t;
  const double c2 = clightSq;
  for (int i = s.firstIndex; i < s.particleCount; ++i) {
    const auto j = static_cast<std::size_t>(i);
    if (s.element[j] < 0 || !s.alive[j]) continue;
    const double M = s.mass[j] * s.weight[j], L = s.speedFactor[j];
    const double v2 = (s.vx[j] * s.vx[j] + s.vy[j] * s.vy[j]) + s.vz[j] * s.vz[j];
    // Relativistic kinetic energy, (gamma - 1) M c^2, which tends to M v^2 / 2 at low speed;
    // ParticleEnergy uses that low-speed form throughout.
    t.energy += GammaMinusOne(v2 / c2) * c2 * M * L;
    t.momentumX += s.vx[j] * M * L;
    t.momentumY += s.vy[j] * M * L;
    t.momentumZ += s.vz[j] * M * L;
    t.charge += s.durava[j] * L;
    t.number += s.weight[j] * L;
  }
  return t;
}

namespace {

std::string Row(const char* head, const PlasmaTotals& t) {
  std::ostringstream os;
  os << head;
  os.setf(std::ios::scientific);
  // Four digits after the point: 1234.5 is written as 1.2345e+03.
  os.precision(4);
  const auto v = t.Values();
  for (std::size_t i = 0; i < v.size(); ++i) os << (i ? " " : "") << v[i];
  return os.str();
}

}  // namespace

std::string ConservationLog(const PlasmaTotals& elements, const PlasmaTotals& particles) {
  const char* rule = "*************************************";
  return std::string("\n") + rule + "\nConservation: Energy, Momentum (x,y,z), Number, Zadizi\n" +
         Row("By Elements: ", elements) + "\n" + Row("By Particles: ", particles) + "\n\n";
}

// Unlike TotalsByParticles, this counts a live particle whose element is negative, and speedFactor
// scales the kinetic energy but not charge or mass. The field member stays 0 here; the caller has
// to fill it before EnergyTracking::Line adds it to the total.
EnergyBalance ParticleEnergy(const ParticleStore& s) {
  EnergyBalance b;
  for (int i = s.firstIndex; i < s.particleCount; ++i) {
    const auto j = static_cast<std::size_t>(i);
    if (!s.alive[j]) continue;
    const double M = s.mass[j] * s.weight[j];
    const double v2 = (s.vx[j] * s.vx[j] + s.vy[j] * s.vy[j]) + s.vz[j] * s.vz[j];
    b.charge += s.durava[j];
    b.mass += M;
    b.kinetic += 0.5 * s.speedFactor[j] * M * v2;
  }
  return b;
}

// The control volumes set the loop's length, so each component of E needs at least as many values.
double FieldEnergy(const std::array<std::span<const double>, 3>& E, std::span<const double> controlVolume) {
  double sum = 0.0;
  for (std::size_t n = 0; n < controlVolume.size(); ++n)
    sum += (E[0][n] * E[0][n] + E[1][n] * E[1][n] + E[2][n] * E[2][n]) * (kVacPerm / 2.0) * controlVolume[n];
  return sum;
}

std::string EnergyTracking::Line(double time, const EnergyBalance& b) {
  const double total = b.kinetic + b.field;
  if (first) reference = total;
  first = false;
  std::ostringstream os;
  // Time goes out before the format changes, so it keeps the default notation while the energies
  // are scientific.
  os << time;
  os.setf(std::ios::scientific, std::ios::floatfield);
  os.precision(6);
  os << ' ' << total * kEVPerJoule << ' ' << b.field * kEVPerJoule << ' ' << b.kinetic * kEVPerJoule << ' '
     << (total - reference) * 100.0 / reference << '\n';
  return os.str();
}

ChargeSums LeapfrogChargeSums(const ChargeInputs& in, double dt, std::ostream& bad) {
  ChargeSums out;
  for (std::size_t i = 0; i < in.charge.size(); ++i) {
    // Wall charge is taken out because no deposited flux accounts for it. With Q = 5, Q_old = 3
    // and S = 0.5, dq is 1.5; at dt = 0.5 a flux of -3 then makes the continuity residual c zero.
    const double dq = (in.charge[i] - in.chargeOld[i]) - (in.injected.empty() ? 0.0 : in.injected[i]);
    const double c = dq / dt + in.flux[i];
    const double a = dq / kVacPerm, b = (in.divergence[i] - in.divergenceOld[i]) * in.volume[i];
    const double d = a - b;
    // The limit is absolute, not relative to a or b, and a reported node still enters the sums
    // below.
    if (std::abs(d) > 1e-6) bad << "bad check " << a << ' ' << b << '\n';
    out.grid += in.charge[i];
    out.continuity += c * c;
    out.gauss += d * d;
  }
  // The divisor for the means, to be summed over the ranks like the residuals.
  out.nodes = static_cast<double>(in.charge.size());
  return out;
}

std::string ChargeTracking::Line(double time, double particles, double grid, double continuity, double gauss) {
  if (first) reference = particles;
  first = false;
  std::ostringstream os;
  os << time;
  os.setf(std::ios::scientific, std::ios::floatfield);
  os.precision(6);
  // The particle charge, not the grid charge, is compared with the reference: 2.1 against 2 gives
  // 5 per cent.
  os << ' ' << reference << ' ' << grid << ' ' << continuity << ' ' << gauss << ' ' << particles << ' '
     << (particles - reference) * 100.0 / reference << '\n';
  return os.str();
}

}  // namespace tarrow
