/*
 * Turns an ion velocity into the angles and cone that a point source needs. PlumeDirectionOf finds
 * trial angles by arctangent and corrects them by comparing signs with the velocity, then brings
 * them into standard ranges; PlumeConeOf opens a window around the result.
 */
#include "transport/PlumeAngles.h"

#include <cmath>

#include "core/Globals.h"

namespace {

constexpr double kLight = 3e8;  // m/s

// False when either value is zero, so a vanishing component never triggers a half-turn.
bool SameSign(double a, double b) { return (a < 0 && b < 0) || (a > 0 && b > 0); }

}  // namespace

std::optional<PlumeDirection> PlumeDirectionOf(const std::array<double, 3>& v) {
  const double vx = v[0], vy = v[1], vz = v[2];
  const double speed = std::sqrt(vx * vx + vy * vy + vz * vz);
  // The negated comparison also rejects NaN, which a plain speed <= 0 would let through.
  if (!(speed > 0.0) || speed >= kLight) return std::nullopt;
  const double rho = std::sqrt(vx * vx + vy * vy);
  double theta0 = 0.0, phi0 = 0.0;
  if (rho == 0.0) {
    theta0 = std::acos(-vz / std::abs(vz));
  } else {
    phi0 = vx != 0.0 && vy != 0.0 ? std::atan(vy / vx) : vy == 0.0 ? std::acos(-vx / rho) : std::asin(-vy / rho);
    theta0 = std::atan(-rho / vz);
  }
  // A component with the velocity's own sign points forwards, so half a turn is added to reverse
  // it. For v = (1, 0, 1), theta0 = -pi/4 has a positive cosine like vz and becomes 3 pi/4; phi0 =
  // pi already gives a negative x and stays.
  double theta = SameSign(std::cos(theta0), vz) ? theta0 + std::numbers::pi : theta0;
  const double phi1 = SameSign(std::sin(theta) * std::cos(phi0), vx) ? phi0 + std::numbers::pi : phi0;
  double phi = SameSign(std::sin(theta) * std::sin(phi1), vy) ? phi1 + std::numbers::pi : phi1;
  // vz = 0 leaves theta at -pi/2: the same direction with theta in [0, pi].
  if (theta < 0.0) {
    theta = -theta;
    phi += std::numbers::pi;
  } else if (theta > std::numbers::pi) {
    theta = 2 * std::numbers::pi - theta;
    phi += std::numbers::pi;
  }
  // fmod keeps the sign of its argument, hence the shift for negative results.
  phi = std::fmod(phi, 2 * std::numbers::pi);
  if (phi < 0.0) phi += 2 * std::numbers::pi;
  return PlumeDirection{theta, phi, speed / kLight};
}

PlumeCone PlumeConeOf(const PlumeDirection& d) {
  const double w = std::numbers::pi / 10;
  if (d.theta - w < 0.0) return {0.0, d.theta + w, 0.0, 2 * std::numbers::pi};
  if (d.theta + w > std::numbers::pi) return {d.theta - w, std::numbers::pi, 0.0, 2 * std::numbers::pi};
  // The azimuth limits are not wrapped: phi = 0.1 gives about -0.21 to 0.41, which keeps minimum
  // below maximum.
  return {d.theta - w, d.theta + w, d.phi - w, d.phi + w};
}
