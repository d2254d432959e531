#include "plasma/WallTallies.h"

#include <cmath>

#include "plasma/PicConstants.h"
#include "plasma/Relativistic.h"

namespace tarrow {

void WallTallies::Size(std::size_t species, std::size_t nodes, std::size_t boundaryElements,
                       std::size_t surfaceElements) {
  fluxTally.assign(species + 1, std::vector<double>(nodes, 0.0));
  seyImpactEnergy.assign(boundaryElements, {});
  seyImpactWeight.assign(boundaryElements, {});
  surfaceHitCharge.assign(surfaceElements, {});
  surfaceHitEnergy.assign(surfaceElements, {});
}

namespace {

template <class T>
bool Flagged(std::span<const T> table, int k) {
  return k >= 0 && static_cast<std::size_t>(k) < table.size() && table[static_cast<std::size_t>(k)];
}

}  // namespace

int WallBoundaryElement(const PicDomain& d, int e, int f, const WallTallyModel& model) {
  int k = -1;
  if (e >= 0 && f >= 0) {
    const auto faces = d.faces.FacesOf(e);
    if (static_cast<std::size_t>(f) < faces.size()) k = faces[static_cast<std::size_t>(f)].boundaryElement;
    const auto record = static_cast<std::size_t>(d.faces.faceStart[static_cast<std::size_t>(e)] + f);
    if (k < 0 && record < model.barredFaceBoundary.size()) k = model.barredFaceBoundary[record];
  }
  return k;
}

int WallSurfaceSlot(const PicDomain& d, int k, const WallTallyModel& model, std::size_t slots) {
  if (!model.surfaceChargingOn || k < 0 || static_cast<std::size_t>(k) >= d.mesh.boundaryElements.size()) return -1;
  const auto kk = static_cast<std::size_t>(k);
  const std::vector<int>& nodes = d.mesh.boundaryElements[kk];
  if (nodes.empty() || !Flagged(model.chargingBoundary, nodes.back())) return -1;
  const int slot = kk < model.surfaceSlot.size() ? model.surfaceSlot[kk] : -1;
  return slot >= 0 && static_cast<std::size_t>(slot) < slots ? slot : -1;
}

std::vector<char> SurfaceTakenFaces(const PicDomain& d, const WallTallyModel& model, std::size_t slots) {
  std::vector<char> taken(d.faces.faces.size(), 0);
  const int elements = static_cast<int>(d.faces.faceStart.size()) - 1;
  for (int e = 0; e < elements; ++e) {
    const int records = static_cast<int>(d.faces.FacesOf(e).size());
    for (int f = 0; f < records; ++f)
      taken[static_cast<std::size_t>(d.faces.faceStart[static_cast<std::size_t>(e)] + f)] =
          WallSurfaceSlot(d, WallBoundaryElement(d, e, f, model), model, slots) >= 0;
  }
  return taken;
}

WallOutcome FluxEval(const PicDomain& d, const ParticleStore& s, std::size_t j, double dt, std::int64_t picStep,
                     const WallTallyModel& model, WallTallies& t) {
  const int k = WallBoundaryElement(d, s.hitElement[j], s.hitFace[j], model);
  if (k < 0) return WallOutcome::kNone;
  const auto kk = static_cast<std::size_t>(k);

  if (model.seyOn && Flagged(model.seyElement, k) && kk < t.seyImpactEnergy.size()) {
    const double v2 = s.vx[j] * s.vx[j] + s.vy[j] * s.vy[j] + s.vz[j] * s.vz[j];
    const double T = GammaMinusOne(v2 / clightSq) * clightSq * s.mass[j] * kEVPerJoule;
    t.seyImpactEnergy[kk].push_back(s.durava[j] > 0.0 ? T : -T);
    t.seyImpactWeight[kk].push_back(s.weight[j]);
  }

  const std::vector<int>& nodes = d.mesh.boundaryElements[kk];
  const auto species = static_cast<std::size_t>(s.environment[j]) + 1;
  if (model.fluxOn && model.fluxDragEvery >= 1 && picStep % model.fluxDragEvery == 0 && nodes.size() >= 2 &&
      species < t.fluxTally.size()) {
    // Each node of the boundary element receives an equal share of the
    // charge current density.
    const std::size_t n = nodes.size() - 1;
    const double area = kk < model.boundaryAreas.size() ? model.boundaryAreas[kk] : 0.0;
    if (area > 0.0 && dt > 0.0) {
      const double share = s.durava[j] / (area * static_cast<double>(n) * dt);
      auto& ofSpecies = t.fluxTally[species];
      for (std::size_t a = 0; a < n; ++a) {
        const auto node = static_cast<std::size_t>(nodes[a]);
        t.fluxTally[0][node] += share;
        ofSpecies[node] += share;
      }
    }
  }

  const int slot = WallSurfaceSlot(d, k, model, t.surfaceHitCharge.size());
  if (slot < 0) return WallOutcome::kNone;
  const double v2 = s.vx[j] * s.vx[j] + s.vy[j] * s.vy[j] + s.vz[j] * s.vz[j];
  t.surfaceHitCharge[static_cast<std::size_t>(slot)].push_back(s.durava[j]);
  t.surfaceHitEnergy[static_cast<std::size_t>(slot)].push_back(GammaMinusOne(v2 / clightSq) * clightSq * s.mass[j]);
  return WallOutcome::kSurfaceHit;
}

}  // namespace tarrow
