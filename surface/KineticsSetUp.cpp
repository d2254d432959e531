// The surface chemistry's one-time set-up: the electron source, the reactor
// table, and the maps of every kinetic surface onto this rank's nodes and
// elements.
#include <cmath>
#include <cstddef>
#include <ostream>
#include <set>

#include "core/Globals.h"
#include "surface/SurfaceKinetics.h"

namespace tarrow {

bool SurfaceKinetics::GeneralQualityCheck(const KineticsCase& kase, const KineticsMeshView& mesh,
                                          const KineticsSum& sum, std::ostream& log) {
  if (kVERBOSITY > 0) log << "SurfaceKinetics Test G101\n";
  // Ranks outside the field-solver group hold no node or element: they
  // define no reactor and take part in no sum.
  active_ = mesh.inFieldGroup;
  if (!active_) return true;

  if (kase.picModel) {
    for (std::size_t k = 0; k < kase.picSpeciesCodes.size(); ++k) {
      if (kase.picSpeciesCodes[k] != 1) continue;
      electronsFromPic = true;
      log << "SurfaceKinetics: Treating electron as PIC, component " << k + 1 << '\n';
    }
  }
  if (!electronsFromPic) {
    for (std::size_t j = 0; j < kase.fluidSpeciesMass.size() && j < kase.fluidSpeciesCharge.size(); ++j) {
      if (std::abs(kase.fluidSpeciesMass[j] - keMass) / keMass < 0.1 &&
          std::abs(kase.fluidSpeciesCharge[j] + 1) < 1e-12) {
        electronsFromFluid = true;
        fluidElectronSpecies = static_cast<int>(j);
        log << "SurfaceKinetics: Treating electron as fluid, component " << j + 1 << '\n';
      }
    }
  }
  if (!electronsFromPic && !electronsFromFluid) {
    log << "SurfaceKinetics Error: No Electrons in System\n";
    return false;
  }
  if (!ReadReactorMats(kase, log)) {
    log << "SurfaceKinetics Error: durava.kinetic.bnd\n";
    return false;
  }

  const auto& elements = mesh.boundaryElements;
  surfaceGeometry.clear();
  for (const auto& b : elements) surfaceGeometry[b.boundary] = {0.0, 0.0};
  double meanVolume = 0;
  for (const auto& b : elements) meanVolume += mesh.elementVolumes[b.parent];
  if (!elements.empty()) meanVolume /= static_cast<double>(elements.size());

  surfaceElements.clear();
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const auto& b = elements[i];
    if (surfaceQuantities.count(b.boundary) && mesh.elementOwnerRank[b.parent] == mesh.rank)
      surfaceElements.push_back({b.area, b.parent, static_cast<int>(i)});
  }
  nodeCount_ = static_cast<int>(mesh.nodeSlots.size());
  // Every rank lists the same nodes from the whole mesh's elements, so the
  // results' sums pair up; only their owners' etch targets add to them.
  std::vector<char> reached(static_cast<std::size_t>(nodeCount_), 0);
  for (const auto& b : elements)
    if (surfaceReactor.count(b.boundary))
      for (int n : b.nodes)
        if (n >= 0 && n < nodeCount_) reached[static_cast<std::size_t>(n)] = 1;
  reachedNodes_.clear();
  reachedSlots_.clear();
  for (int n = 0; n < nodeCount_; ++n) {
    if (!reached[static_cast<std::size_t>(n)]) continue;
    reachedNodes_.push_back(n);
    reachedSlots_.push_back(mesh.nodeOwnerRank[n] == mesh.rank ? mesh.nodeSlots[n].position : -1);
  }
  surfaceSpeciesSinks.assign(static_cast<std::size_t>(surfaceSpeciesCount),
                             std::vector<double>(static_cast<std::size_t>(mesh.ownedNodeCount), 0.0));

  ownedBoundaryElements.clear();
  for (const auto& b : elements) {
    const int slot = mesh.auxElementSlot[b.parent];
    if (slot < 0) continue;
    OwnedBoundaryElement owned{b.boundary, b.parent, slot, {}};
    for (int n : mesh.volumeElementNodes[b.parent]) owned.nodes.push_back(mesh.nodeSlots[n]);
    ownedBoundaryElements.push_back(std::move(owned));
  }

  etchTargets.clear();
  picSinkTargets.clear();
  fluidSinkTargets.clear();
  for (const auto& [s, reactorIndex] : surfaceReactor) {
    const PyrReactor& R = reactors[reactorIndex];
    // Each surface node once, on its owner, whichever rank holds its elements.
    std::set<int> owned;
    for (const auto& b : elements)
      if (b.boundary == s)
        for (int n : b.nodes)
          if (mesh.nodeOwnerRank[n] == mesh.rank) owned.insert(n);
    auto& etch = etchTargets[s];
    for (int n : owned)
      for (int k = 0; k < R.bulkSpeciesTotal; ++k)
        etch.push_back({R.bulkToSurfaceSpecies[k], mesh.nodeSlots[n].position, k});
    // One sink entry per element and held node (owned or ghost); the ghosts
    // reach their owners through the models' ghost-to-owner sum.
    auto& pic = picSinkTargets[s];
    auto& fluid = fluidSinkTargets[s];
    for (const KineticElement& e : surfaceElements) {
      const auto& b = elements[e.boundaryElement];
      if (b.boundary != s) continue;
      const double w = e.area * std::pow(mesh.elementVolumes[e.volumeElement] / meanVolume, 0.6);
      for (int n : b.nodes) {
        const NodeSlot slot = mesh.nodeSlots[n];
        if (slot.part < 0) continue;
        for (int k = 0; k < R.bulkSpeciesTotal; ++k) {
          const int p = R.bulkToSurfaceSpecies[k];
          if (surfaceFluidEnv[p] != -1) fluid.push_back({surfaceFluidEnv[p], slot, k, w});
          else if (surfacePicEnv[p] != -1) pic.push_back({surfacePicEnv[p], slot, k, w});
        }
      }
    }
  }
  for (const KineticElement& e : surfaceElements) {
    auto& g = surfaceGeometry[elements[e.boundaryElement].boundary];
    g.first += mesh.elementVolumes[e.volumeElement];
    g.second += e.area;
  }

  // Geometry and element counts in one sum, in the same order on every rank.
  const std::size_t counts = static_cast<std::size_t>(mesh.maxBoundaryNumber + 1);
  std::vector<double> merged;
  merged.reserve(2 * surfaceGeometry.size() + counts);
  for (const auto& [b, g] : surfaceGeometry) {
    merged.push_back(g.first);
    merged.push_back(g.second);
  }
  surfaceElementCounts.assign(counts, 0.0);
  for (const auto& o : ownedBoundaryElements) surfaceElementCounts[o.boundary] += 1;
  merged.insert(merged.end(), surfaceElementCounts.begin(), surfaceElementCounts.end());
  sum(merged);
  std::size_t at = 0;
  for (auto& [b, g] : surfaceGeometry) {
    g.first = merged[at++];
    g.second = merged[at++];
  }
  for (double& c : surfaceElementCounts) c = merged[at++];

  // A surface without elements would divide its sums by zero every step.
  for (const auto& [s, q] : surfaceQuantities) {
    if (s >= 0 && s < static_cast<int>(counts) && surfaceElementCounts[s] > 0) continue;
    const auto line = kase.kineticSurfaceLines.find(s);
    log << "SurfaceKinetics Error: Kinetic Surface " << s + 1 << " has no boundary elements in the mesh ("
        << (line == kase.kineticSurfaceLines.end() ? std::string("durava.call") : line->second) << ")\n";
    return false;
  }
  return true;
}

}  // namespace tarrow
