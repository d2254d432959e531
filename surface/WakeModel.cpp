// Geometric wake behind the vehicle: the fraction of a species' drifting
// Maxwellian whose straight paths to a point are not blocked by the surface,
// integrated over a fixed 7 x 7 x 20 velocity grid whose directions are each
// tested with one ray.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/Globals.h"
#include "surface/NumericalIntegrator.h"
#include "surface/SurfaceConstants.h"

namespace tarrow {

namespace {

constexpr int kAngles = 7, kSpeeds = 20;

// The index of the centre (i + 0.5) width nearest to `angle`, the lower one
// on a tie; an undefined angle counts in cell 0.
int NearestCentre(double angle, double width) {
  int best = 0;
  double distance = std::fabs(angle - 0.5 * width);
  for (int i = 1; i < kAngles; ++i) {
    const double d = std::fabs(angle - (i + 0.5) * width);
    if (d < distance) best = i, distance = d;
  }
  return best;
}

}  // namespace

void SurfacePotentials::EstablishBounds() {
  if (!materialsRef || !nodesRef || !elementsRef) throw std::logic_error("EstablishBounds: the solver's tables are not bound");
  const std::size_t M = materialsRef->size();
  for (std::size_t e = 0; e < M; ++e)
    for (std::size_t k = 0; k < 3; ++k) {
      const std::vector<double>& p = nodesRef->at(static_cast<std::size_t>(elementsRef->at(e).at(k) - 1));
      if (e == 0 && k == 0) {
        boxXMin = boxXMax = p[0];
        boxYMin = boxYMax = p[1];
        boxZMin = boxZMax = p[2];
        continue;
      }
      boxXMin = std::min(boxXMin, p[0]), boxXMax = std::max(boxXMax, p[0]);
      boxYMin = std::min(boxYMin, p[1]), boxYMax = std::max(boxYMax, p[1]);
      boxZMin = std::min(boxZMin, p[2]), boxZMax = std::max(boxZMax, p[2]);
    }
  const double x0 = boxXMin, x1 = boxXMax, y0 = boxYMin, y1 = boxYMax, z0 = boxZMin, z1 = boxZMax;
  boxTriangles = {
      {{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z0}}, {{x0, y1, z1}, {x0, y0, z1}, {x0, y1, z0}},
      {{x1, y0, z0}, {x1, y0, z1}, {x1, y1, z0}}, {{x1, y1, z1}, {x1, y0, z1}, {x1, y1, z0}},
      {{x0, y0, z0}, {x0, y0, z1}, {x1, y0, z0}}, {{x1, y0, z1}, {x0, y0, z1}, {x1, y0, z0}},
      {{x0, y1, z0}, {x0, y1, z1}, {x1, y1, z0}}, {{x1, y1, z1}, {x0, y1, z1}, {x1, y1, z0}},
      {{x0, y0, z0}, {x1, y0, z0}, {x0, y1, z0}}, {{x1, y1, z0}, {x1, y0, z0}, {x0, y1, z0}},
      {{x0, y0, z1}, {x1, y0, z1}, {x0, y1, z1}}, {{x1, y1, z1}, {x1, y0, z1}, {x0, y1, z1}},
  };
  std::vector<std::array<RayTriangles::Point3, 3>> faces(boxTriangles.size());
  for (std::size_t f = 0; f < faces.size(); ++f)
    for (std::size_t k = 0; k < 3; ++k) faces[f][k] = {boxTriangles[f][k][0], boxTriangles[f][k][1], boxTriangles[f][k][2]};
  boxFaces.Build(faces);
  elementTriangles.Build(ElementTriangleList(*nodesRef, *elementsRef, M));
}

double SurfacePotentials::WakeReduceG(const std::vector<double>& P, double dx, double dy, double dz) const {
  if (boxTriangles.empty()) return 1.0;
  const RayTriangles::Point3 O = {P[0], P[1], P[2]};
  const RayTriangles::Point3 B = {P[0] + 10000.0 * dx, P[1] + 10000.0 * dy, P[2] + 10000.0 * dz};
  // A ray that neither starts in the vehicle's box nor crosses it is clear.
  if (!boxFaces.AnyHit(O, B)) return 1.0;
  return elementTriangles.AnyHit(O, B) ? 0.0 : 1.0;
}

double SurfacePotentials::Azimuthal(double x, double y) {
  if (std::fabs(x) < 1e-12) {
    if (std::fabs(y) < 1e-12) return 0.0;
    return y > 0.0 ? 0.5 * std::numbers::pi : 0.5 * (3.0 * std::numbers::pi);
  }
  const double a = std::atan(y / x);
  if (x > 0.0) return y > 0.0 ? a : a + 2.0 * std::numbers::pi;
  return a + std::numbers::pi;
}

double SurfacePotentials::WakeDensity(std::vector<double> P, int j) const {
  const auto k = static_cast<std::size_t>(j);
  if (!wakeOn || j < 0 || k >= wakeFactors.size() || wakeFactors[k] == 0 || k >= environments.size()) return 1.0;
  if (!quadrature) throw std::logic_error("WakeDensity: the solver has no quadrature member");
  const SMAX& s = environments[k];
  const double T = s.TempFunc(quadrature->surfaceTime);
  const double m = s.massMult * (s.species == 1 ? keMass : kpMass);
  // No thermal spread (or no mass): the speed grid collapses and 0 / 0 would
  // follow; such a species is taken as unobstructed.
  if (!(T > 0.0) || !(m > 0.0)) return 1.0;

  const WakeCells& cells = CellsOf(k, T, m);
  double G[kAngles * kAngles];
  const double dphi = 2.0 * std::numbers::pi / kAngles, dtheta = std::numbers::pi / kAngles;
  for (int a = 0; a < kAngles; ++a)
    for (int b = 0; b < kAngles; ++b) {
      const double phi = (a + 0.5) * dphi, theta = (b + 0.5) * dtheta;
      G[a * kAngles + b] = WakeReduceG(P, std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
    }
  double sum = 0.0;
  for (std::size_t c = 0; c < cells.weight.size(); ++c) sum += cells.weight[c] * G[cells.direction[c]];
  return std::min(1.0, sum / cells.norm);
}

const SurfacePotentials::WakeCells& SurfacePotentials::CellsOf(std::size_t species, double T, double m) const {
  if (wakeCells_.size() <= species) wakeCells_.resize(species + 1);
  WakeCells& cells = wakeCells_[species];
  const std::array<double, 3>& W = globalVelocity;
  if (cells.temperature == T && cells.mass == m && cells.drift == W) return cells;
  const double dphi = 2.0 * std::numbers::pi / kAngles, dtheta = std::numbers::pi / kAngles;
  const double kT2 = T * kKelvinPerEV * kBoltzmann * 2.0;
  const double vth2 = kT2 / m, dv = std::sqrt(vth2) * 5.0 / kSpeeds, cell = dv * dphi * dtheta;
  double speed[kSpeeds], weight[kSpeeds];
  for (int i = 0; i < kSpeeds; ++i) {
    speed[i] = (i + 0.5) * dv;
    weight[i] = std::exp(-m * speed[i] * speed[i] / kT2) * cell * speed[i] * speed[i];
  }
  cells.weight.clear();
  cells.direction.clear();
  for (int a = 0; a < kAngles; ++a)
    for (int b = 0; b < kAngles; ++b) {
      const double phi = (a + 0.5) * dphi, theta = (b + 0.5) * dtheta;
      const double d[3] = {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
      for (int i = 0; i < kSpeeds; ++i) {
        // The visibility of the velocity's direction relative to the drift.
        const double ux = speed[i] * d[0] - W[0], uy = speed[i] * d[1] - W[1], uz = speed[i] * d[2] - W[2];
        const double polar = std::acos(uz / std::sqrt(ux * ux + uy * uy + uz * uz));
        const int ap = NearestCentre(Azimuthal(ux, uy), dphi), bp = NearestCentre(polar, dtheta);
        cells.weight.push_back(weight[i] * std::sin(theta));
        cells.direction.push_back(static_cast<std::uint8_t>(ap * kAngles + bp));
      }
    }
  cells.norm = std::pow(std::numbers::pi * vth2, 1.5);
  cells.temperature = T;
  cells.mass = m;
  cells.drift = W;
  return cells;
}

}  // namespace tarrow
