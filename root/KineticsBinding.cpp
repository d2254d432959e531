#include "root/KineticsBinding.h"

#include <iostream>
#include <string>

#include "core/Globals.h"
#include "plasma/FluidNew.h"
#include "plasma/PIC.h"
#include "fem/FemAll.h"
#include "root/ReadNew.h"
#include "surface/SurfaceKinetics.h"

namespace tarrow {

namespace {

KineticsSum FieldSum(const ReadNew& rn) {
  return [&rn](std::vector<double>& v) { rn.MinimalMerge(v); };
}

}  // namespace

KineticsCase KineticsCaseOf(const ReadNew& rn) {
  KineticsCase c;
  c.kineticSurfaces = rn.kineticSurfaceModels;
  for (const auto& [b, model] : rn.kineticSurfaceModels)
    c.kineticSurfaceLines[b] = "its \"Kinetic Surface\" line in durava.call";
  c.picModel = rn.picEnabled;
  for (const SMAX& s : rn.pic.picSpecies) c.picSpeciesCodes.push_back(s.species);
  c.picSpeciesCount = static_cast<int>(rn.pic.picSpecies.size());
  c.fluidSpeciesMass = rn.fluidParticleMass;
  c.fluidSpeciesCharge = rn.fluidParticleDurava;
  c.fluidSpeciesCount = static_cast<int>(rn.fluidParticleMass.size());
  c.processRank = kMyRank;
  return c;
}

KineticsMeshView KineticsMeshOf(const ReadNew& rn) {
  KineticsMeshView m;
  m.inFieldGroup = kFEMComm != WMPI_COMM_NULL;
  if (!m.inFieldGroup) return m;
  m.rank = Rank();
  m.maxBoundaryNumber = rn.maxBoundaryIndex;
  const std::size_t elements = rn.volumeElements.size();
  m.elementVolumes = rn.elementVolumes;
  m.elementVolumes.resize(elements, 0.0);
  m.elementOwnerRank.assign(elements, -1);
  for (const auto& [e, owner] : rn.elementOwnerRank)
    if (e >= 0 && static_cast<std::size_t>(e) < elements) m.elementOwnerRank[e] = owner;
  m.volumeElementNodes.reserve(elements);
  for (const auto& row : rn.volumeElements) m.volumeElementNodes.emplace_back(row.begin(), row.end() - 1);
  for (std::size_t i = 0; i < rn.boundaryElements.size(); ++i) {
    const auto& row = rn.boundaryElements[i];
    KineticsBoundaryElement b;
    b.nodes.assign(row.begin(), row.end() - 1);
    b.boundary = row.back();
    b.parent = i < rn.boundaryParents.size() ? rn.boundaryParents[i] : -1;
    b.area = i < rn.boundaryAreas.size() ? rn.boundaryAreas[i] : 0.0;
    // A face without a volume element beside it bounds no plasma.
    if (b.parent >= 0) m.boundaryElements.push_back(std::move(b));
  }
  const init_parvector& aux = rn.layouts[static_cast<std::size_t>(rn.auxLayout)];
  m.auxElementSlot.assign(elements, -1);
  for (const auto& [e, position] : aux.ownedPos)
    if (e < elements) m.auxElementSlot[e] = static_cast<int>(position);
  const init_parvector& nodes = rn.layouts[static_cast<std::size_t>(rn.nodeLayout)];
  const std::size_t n = rn.meshNodeCoords.size();
  m.nodeOwnerRank.assign(rn.ownerRank.begin(), rn.ownerRank.end());
  m.nodeOwnerRank.resize(n, -1);
  m.nodeSlots.assign(n, {});
  for (std::size_t node = 0; node < n; ++node) {
    const int owner = m.nodeOwnerRank[node];
    if (owner < 0 || static_cast<std::size_t>(owner) >= nodes.slotMaps.size()) continue;
    const IndexMap& slots = owner == m.rank ? nodes.ownedPos : nodes.slotMaps[owner];
    if (const auto at = slots.find(node); at != slots.end()) m.nodeSlots[node] = {owner, static_cast<int>(at->second)};
  }
  m.ownedNodeCount = static_cast<int>(nodes.ownedPos.size());
  return m;
}

RunStatus KineticsQualityCheck(ReadNew& rn) {
  const KineticsMeshView mesh = KineticsMeshOf(rn);
  SurfaceKinetics& sk = rn.surfaceKinetics;
  if (!sk.GeneralQualityCheck(KineticsCaseOf(rn), mesh, FieldSum(rn), *kGCout))
    return RunStatus::Failed("See the surface kinetics messages above on the log");
  KineticsOutput out;
  out.controlRank = kMyRank == kMPIControl;
  out.minimalFileWriting = rn.minimalFileWriting;
  out.hdf5Serial = rn.hdf5Serial;
  out.hdf5PerRank = rn.hdf5Parallel;
  out.elmer = kElmerOut;
  for (int steps : rn.intervalSteps) out.frames += steps;
  out.deflate = rn.hdf5DeflateLevel;
  out.worldRank = kMyRank;
  out.coords = &rn.meshNodeCoords;
  out.volumeElements = &rn.volumeElements;
  out.boundaryElements = &rn.boundaryElements;
  for (std::size_t n = 0; n < mesh.nodeSlots.size(); ++n)
    if (mesh.nodeSlots[n].part >= 0) out.partitionNodes.push_back(static_cast<int>(n));
  std::string problem;
  if (!sk.KineticsAuxFirst(out, problem)) return RunStatus::Failed(problem);
  return {};
}

void KineticsStep(ReadNew& rn, double dt) {
  SurfaceKinetics& sk = rn.surfaceKinetics;
  if (!sk.active()) return;
  KineticsPlasmaView plasma;
  // The fluid model's node solutions ([component][species]: temperature,
  // mass density) and its kinetic sinks.
  if (rn.fluidEnabled && rn.fluidNew.solutions.size() >= 2) {
    for (std::size_t s = 0; s < rn.fluidNew.solutions[0].size(); ++s) {
      plasma.fluidTemperature.push_back(&rn.fluidNew.solutions[0][s].slots);
      plasma.fluidDensity.push_back(&rn.fluidNew.solutions[1][s].slots);
    }
    plasma.fluidSpeciesMass = rn.fluidParticleMass;
    for (std::size_t s = 0; s < rn.fluidParticleDurava.size(); ++s)
      if (rn.fluidParticleDurava[s] > 0) plasma.fluidIonSpecies = static_cast<int>(s);
    for (auto& v : rn.fluidNew.kineticSinks) plasma.fluidSinks.push_back(&v.slots);
  }
  // Every field rank holds the same maps, so all of them stop here together.
  if (!sk.ManageKinetics(plasma, FieldSum(rn), dt)) {
    WMPI_Stop_job("Surface chemistry: a plasma species named by durava.kinetic.bnd has no values in this run");
    return;
  }
  // Entries at ghost nodes belong to their owners.
  for (auto& v : rn.fluidNew.kineticSinks) rn.SendRecvAdd(v);
  std::string problem;
  if (!sk.WriteStepResults(FieldSum(rn), rn.femAll.time, problem)) {
    rn.writersFailed = true;
    rn.writerFailure = problem;
  }
}

bool KineticsOnLibrary(const ReadNew& rn) { return rn.surfaceKinetics.libraryReactors; }

void KineticsFinish(ReadNew& rn) {
  rn.surfaceKinetics.PyrolanFinish(std::cout, kMyRank == kMPIControl);
}

}  // namespace tarrow
