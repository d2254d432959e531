// One step of the surface chemistry: the plasma next to every kinetic
// surface, its reactor's solve, the etched thickness and the models' sinks.
#include <algorithm>
#include <cstddef>

#include "surface/KineticsConstants.h"
#include "surface/SurfaceKinetics.h"

namespace tarrow {

namespace {

constexpr double kDensityFloor = 1e6;    // 1/m3
constexpr double kGasTemperatureFloor = 30;  // K

struct NodeMeans {
  double temperature = 0;  // K
  double density = 0;      // mass density
};

// The means over an element's nodes of one fluid species, as this rank holds them.
NodeMeans Means(const OwnedBoundaryElement& e, const NodeParts& temperature, const NodeParts& density) {
  NodeMeans m;
  if (e.nodes.empty()) return m;
  for (const NodeSlot& n : e.nodes) {
    m.temperature += temperature[n.part][n.position];
    m.density += density[n.part][n.position];
  }
  m.temperature /= static_cast<double>(e.nodes.size());
  m.density /= static_cast<double>(e.nodes.size());
  return m;
}

}  // namespace

bool SurfaceKinetics::Covers(const KineticsPlasmaView& plasma) const {
  const int pic = static_cast<int>(std::min(plasma.picDensity.size(), plasma.picEnergy.size()));
  const int fluid = static_cast<int>(std::min({plasma.fluidTemperature.size(), plasma.fluidDensity.size(),
                                               plasma.fluidSpeciesMass.size()}));
  auto within = [](int i, int n) { return i == -1 || (i >= 0 && i < n); };
  if (electronsFromPic && (plasma.picElectronEnv < 0 || plasma.picElectronEnv >= pic)) return false;
  if (electronsFromFluid && !within(fluidElectronSpecies, fluid)) return false;
  if (!within(plasma.picIonEnv, pic) || !within(plasma.fluidIonSpecies, fluid)) return false;
  for (std::size_t k = 0; k < bulkPicEnv.size(); ++k)
    if (!within(bulkPicEnv[k], pic) || !within(bulkFluidEnv[k], fluid)) return false;
  for (const auto& [s, targets] : picSinkTargets)
    for (const SinkTarget& t : targets)
      if (t.species >= static_cast<int>(plasma.picSinks.size())) return false;
  for (const auto& [s, targets] : fluidSinkTargets)
    for (const SinkTarget& t : targets)
      if (t.species >= static_cast<int>(plasma.fluidSinks.size())) return false;
  return true;
}

bool SurfaceKinetics::ManageKinetics(const KineticsPlasmaView& plasma, const KineticsSum& sum, double stepLength) {
  if (!active_) return true;
  if (!Covers(plasma)) return false;
  UpdateSurfaces(plasma, sum);
  UpdatePyrSurfaces(plasma, sum, stepLength);
  return true;
}

void SurfaceKinetics::UpdateSurfaces(const KineticsPlasmaView& plasma, const KineticsSum& sum) {
  const std::size_t B = surfaceElementCounts.size();
  // Per boundary number: electron energy (J), ion density, electron density, ion energy (J).
  std::vector<double> sums(4 * B, 0.0);
  const bool picIons = plasma.picIonEnv != -1;
  const bool fluidIons = plasma.fluidIonSpecies != -1;
  for (const OwnedBoundaryElement& e : ownedBoundaryElements) {
    double* s = &sums[4 * static_cast<std::size_t>(e.boundary)];
    if (electronsFromPic) {
      s[0] += (*plasma.picEnergy[plasma.picElectronEnv])[e.slot];
      s[2] += (*plasma.picDensity[plasma.picElectronEnv])[e.slot];
    }
    if (electronsFromFluid) {
      const int c = fluidElectronSpecies;
      const NodeMeans m = Means(e, *plasma.fluidTemperature[c], *plasma.fluidDensity[c]);
      s[0] += m.temperature / kKineticsKelvinPerJoule;
      s[2] += m.density / plasma.fluidSpeciesMass[c];
    }
    double ni = 0, kTi = 0;
    if (picIons) {
      ni = (*plasma.picDensity[plasma.picIonEnv])[e.slot];
      kTi = (*plasma.picEnergy[plasma.picIonEnv])[e.slot];
    }
    if (fluidIons) {
      const int f = plasma.fluidIonSpecies;
      const NodeMeans m = Means(e, *plasma.fluidTemperature[f], *plasma.fluidDensity[f]);
      const double nf = m.density / plasma.fluidSpeciesMass[f], kTf = m.temperature / kKineticsKelvinPerJoule;
      // Two ion populations: their density-weighted mean temperature, not
      // the sum of both.
      if (picIons) kTi = ni + nf > 0 ? (ni * kTi + nf * kTf) / (ni + nf) : 0.5 * (kTi + kTf);
      else kTi = kTf;
      ni += nf;
    }
    s[1] += ni;
    s[3] += kTi;
  }
  sum(sums);
  for (auto& [s, q] : surfaceQuantities) {
    const double w = surfaceElementCounts[s];
    const double* v = &sums[4 * static_cast<std::size_t>(s)];
    q.electronTemp = v[0] / w * kKineticsKelvinPerJoule;
    q.ionTemp = v[3] / w * kKineticsKelvinPerJoule;
    q.electronDensity = std::max(v[2] / w, kDensityFloor);
    q.ionDensity = std::max(v[1] / w, kDensityFloor);
    q.ionTempEv = v[3] / w * kKineticsEVPerJoule;
  }
}

void SurfaceKinetics::UpdatePyrSurfaces(const KineticsPlasmaView& plasma, const KineticsSum& sum,
                                        double stepLength) {
  std::vector<double> gas;
  for (const auto& [s, q] : surfaceQuantities) {
    PyrReactor& R = reactors[surfaceReactor.at(s)];
    R.electronDensity = q.electronDensity;
    R.ionDensity = q.ionDensity;
    R.electronTemp = std::max(R.electronTempFloor, q.electronTemp);
    R.ionTemp = std::max(R.ionTempFloor, q.ionTemp);
    const auto& geometry = surfaceGeometry.at(s);
    R.reactorVolume = 1e6 * geometry.first;
    R.reactorArea = 1e4 * geometry.second;

    const std::size_t n = static_cast<std::size_t>(R.gasSpeciesCount());
    R.gasTemperatures.assign(n, 0.0);
    R.gasDensities.assign(n, 0.0);
    if (n > 0) {
      // Density and temperature of each gas species, all in one sum.
      gas.assign(2 * n, 0.0);
      for (std::size_t i = 0; i < n; ++i) {
        const int k = R.gasToBulkSpecies[i];
        const int g = bulkBackgroundEnv[k], x = bulkFluidEnv[k], p = bulkPicEnv[k];
        for (const OwnedBoundaryElement& e : ownedBoundaryElements) {
          if (e.boundary != s) continue;
          if (g != -1) {
            gas[2 * i] += backgroundEnvs[g].second;
            gas[2 * i + 1] += backgroundEnvs[g].first / kKineticsKelvinPerJoule;
          } else if (x != -1) {
            const NodeMeans m = Means(e, *plasma.fluidTemperature[x], *plasma.fluidDensity[x]);
            gas[2 * i] += m.density / plasma.fluidSpeciesMass[x];
            gas[2 * i + 1] += m.temperature / kKineticsKelvinPerJoule;
          } else if (p != -1) {
            gas[2 * i] += (*plasma.picDensity[p])[e.slot];
            gas[2 * i + 1] += (*plasma.picEnergy[p])[e.slot];
          }
        }
      }
      sum(gas);
      const double c = surfaceElementCounts[s];
      for (std::size_t i = 0; i < n; ++i) {
        R.gasDensities[i] = std::max(gas[2 * i] / c, kDensityFloor);
        R.gasTemperatures[i] = std::max(gas[2 * i + 1] * kKineticsKelvinPerJoule / c, kGasTemperatureFloor);
      }
    }

    R.Solve(stepLength);

    const auto& d = R.depositionThickness;
    for (const EtchTarget& t : etchTargets[s])
      surfaceSpeciesSinks[t.surfaceSpecies][t.nodeSlot] += d[t.bulkSpecies] / 100;
    for (const SinkTarget& t : picSinkTargets[s])
      (*plasma.picSinks[t.species])[t.node.part][t.node.position] -=
          d[t.bulkSpecies] / 100 * t.weight * R.surfaceDensity;
    // A rate over the driver's step, as the fluid model reads its sources.
    for (const SinkTarget& t : fluidSinkTargets[s])
      (*plasma.fluidSinks[t.species])[t.node.part][t.node.position] -=
          d[t.bulkSpecies] / 100 * t.weight * R.surfaceDensity / stepLength;
  }
}

}  // namespace tarrow
