// The chassis whose current no solver's chassis row balances. With one
// matrix for the surface, the chassis row carries chassis 1 and the chassis
// held at a bias to it; any other chassis takes an implicit step of its own,
// C dV/dt = I(V) linearised at the step's start. With one solver per chassis
// each chassis row balances its own chassis alone, so a chassis held at a
// bias to chassis 1 would never have its current balanced: the group moves
// together by the charge its rows moved, shared in proportion to each row's
// step capacitance, so that it comes to rest where the group's total
// current is zero.
#include <cmath>

#include "surface/SurfControl.h"

namespace tarrow {

namespace {

// C - dt D with a derivative that would grow the step left out.
double StepCapacitance(double C, double D, double dt) { return D < 0.0 ? C - dt * D : C; }

}  // namespace

void SurfControl::FloatChassis(double dt, const std::vector<double>& before) {
  const std::size_t n = network.chassis.size();
  if (before.size() != n) return;
  if (mode == Mode::kShared) {
    const SurfacePotentials& s = wholeSurface;
    if (s.chassisOnRow.size() != n || s.chassisCurrents.size() != n) return;
    for (std::size_t j = 0; j < n; ++j) {
      if (s.chassisOnRow[j]) continue;
      const double C = s.chassisCapacitance.at(j);
      const double a = StepCapacitance(C, s.chassisDerivatives[j], dt);
      if (!(a > 0.0)) continue;
      network.VoltageShiftA(static_cast<int>(j), dt * s.chassisCurrents[j] / a);
    }
    return;
  }
  if (mode != Mode::kPerChassis || network.HasBias(0)) return;
  // The group of chassis 1: itself and every chassis biased to it.
  double charge = 0.0, capacitance = 0.0;
  std::size_t members = 0;
  for (std::size_t j = 0; j < n; ++j) {
    if (j != 0 && !network.HasBias(j)) continue;
    SurfacePotentials& s = chassisSolvers.at(j);
    const double a = s.GuardedChassisDiagonal(dt) * s.meanArea;
    charge += a * (*network.chassis[j].potential - before[j]);
    capacitance += a;
    ++members;
  }
  if (members < 2 || !(capacitance > 0.0)) return;
  const double shift = charge / capacitance;
  for (std::size_t j = 0; j < n; ++j) {
    if (j != 0 && !network.HasBias(j)) continue;
    network.VoltageShiftA(static_cast<int>(j), before[j] + shift - *network.chassis[j].potential);
  }
}

}  // namespace tarrow
