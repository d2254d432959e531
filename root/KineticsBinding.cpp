#include "root/KineticsBinding.h"

#include <iomanip>
#include <iostream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "plasma/FluidNew.h"
#include "plasma/PIC.h"
#include "plasma/PICMomentBinding.h"
#include "plasma/PICSourceBinding.h"
#include "fem/FemAll.h"
#include "root/ReadNew.h"
#include "surface/SurfaceKinetics.h"

namespace tarrow {

namespace {

KineticsSum FieldSum(const ReadNew& rn) {
  return [&rn](std::vector<double>& v) { rn.MinimalMerge(v); };
}

// One log line per step: the etched thickness of each surface species
// summed over the mesh nodes and the sinks of each model species summed over
// their owners, so that a run can be checked against another partition.
void LogTotals(ReadNew& rn, const SurfaceKinetics& sk) {
  const auto me = static_cast<std::size_t>(kMyRank);
  std::vector<double> totals;
  for (const auto& v : sk.surfaceSpeciesSinks) totals.push_back(std::accumulate(v.begin(), v.end(), 0.0));
  const std::size_t etched = totals.size(), pic = rn.pic.surfaceChemistrySource.size();
  for (const auto& v : rn.pic.surfaceChemistrySource)
    totals.push_back(v.slots.size() > me ? std::accumulate(v.slots[me].begin(), v.slots[me].end(), 0.0) : 0.0);
  for (const auto& v : rn.fluidNew.kineticSinks)
    totals.push_back(v.slots.size() > me ? std::accumulate(v.slots[me].begin(), v.slots[me].end(), 0.0) : 0.0);
  FieldSum(rn)(totals);
  if (kMyRank != kMPIControl) return;
  std::ostringstream line;
  line << std::setprecision(16) << "Surface chemistry totals: etched (m)";
  for (std::size_t i = 0; i < totals.size(); ++i) {
    if (i == etched) line << " | particle sinks";
    if (i == etched + pic) line << " | fluid sinks";
    line << ' ' << totals[i];
  }
  *kGCout << line.str() << '\n';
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
  // The rows of the rank's own file run over the nodes of its other series.
  out.partitionNodes = &rn.localNodes;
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
  // The particle model's element moments (this rank's part of the element
  // layout, entry s + 1 species s) and its node sources.
  if (rn.picEnabled && rn.pic.domain) {
    PIC& pic = rn.pic;
    const std::size_t ns = pic.model.species.size();
    // Before the first particle step only the loaded particles' moments exist.
    if (rn.particleDensities.size() != ns + 1 || pic.elementEnergy.size() != ns + 1) PicMomentsToField(rn);
    PicChemistryShape(rn);
    const auto me = static_cast<std::size_t>(kMyRank);
    for (std::size_t s = 0; s < ns; ++s) {
      plasma.picDensity.push_back(&rn.particleDensities[s + 1].slots[me]);
      plasma.picEnergy.push_back(&pic.elementEnergy[s + 1].slots[me]);
      const int code = pic.model.species[s].species;
      if (code == 1 && plasma.picElectronEnv < 0) plasma.picElectronEnv = static_cast<int>(s);
      if (code == 2 && plasma.picIonEnv < 0) plasma.picIonEnv = static_cast<int>(s);
    }
    for (auto& v : pic.surfaceChemistrySource) plasma.picSinks.push_back(&v.slots);
  }
  // Every field rank holds the same maps, so all of them stop here together.
  if (!sk.ManageKinetics(plasma, FieldSum(rn), dt)) {
    WMPI_Stop_job("Surface chemistry: a plasma species named by durava.kinetic.bnd has no values in this run");
    return;
  }
  // Entries at ghost nodes belong to their owners.
  for (auto& v : rn.fluidNew.kineticSinks) rn.SendRecvAdd(v);
  for (auto& v : rn.pic.surfaceChemistrySource) rn.SendRecvAdd(v);
  LogTotals(rn, sk);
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
