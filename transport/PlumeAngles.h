// The emission angles of a plume source: the polar angle and azimuth of the
// reversed ion velocity (the General Particle Source's isotropic angles emit
// against the direction they describe), and the cone of directions around it.
#pragma once

#include <array>
#include <optional>

struct PlumeDirection {
  double theta = 0;  // [0, pi]
  double phi = 0;    // [0, 2 pi)
  double beta = 0;   // |v| / 3e8
};

// None for a zero velocity or one at or above the speed of light.
std::optional<PlumeDirection> PlumeDirectionOf(const std::array<double, 3>& v);

// Minimum and maximum polar angle and azimuth of the isotropic sampling: a
// pi/10 window around the direction, or, where that window would reach past a
// pole, the whole cap from that pole over all azimuths.
struct PlumeCone {
  double minTheta, maxTheta, minPhi, maxPhi;
};
PlumeCone PlumeConeOf(const PlumeDirection& d);
