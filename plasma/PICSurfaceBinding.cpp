/*
 * Turns the root object's mesh, partition and wall settings into the tables the particle model
 * reads. PicSurfaces builds the deposit view first, because the sheath inputs take the vertex
 * owners and shortest edges from it, then seeds the sheath, then builds the tables that depend on
 * whether the sheath came out on. The sums go over the field communicator, so its ranks have to
 * reach them together.
 */
#include "plasma/PICSurfaceBinding.h"

#include <ostream>
#include <string>

#include "core/CaseLine.h"
#include "core/Globals.h"
#include "plasma/PIC.h"
#include "plasma/PICSheathBinding.h"
#include "root/ReadNew.h"
#include "surface/MeshInitialize.h"

namespace tarrow {

namespace {

bool Shared() { return kFEMComm != WMPI_COMM_NULL && kLocalFEMRank > 1; }

// Replaces v by its element-wise sum over the field communicator, so v needs the same length on
// each rank. When Shared() is false the local values already stand as the result.
void SumOverFieldRanks(std::vector<double>& v) {
  if (!Shared() || v.empty()) return;
  std::vector<double> all(v.size());
  WMPI_Allreduce(v.data(), all.data(), WMPI_Count(v.size(), "PicSurfaces"), WMPI_DOUBLE, WMPI_SUM, kFEMComm);
  v.swap(all);
}

// Per mesh node its owning rank, -1 where the partition names none.
std::vector<int> NodeOwners(const ReadNew& rn) {
  std::vector<int> owner(rn.meshNodeCoords.size(), -1);
  for (std::size_t n = 0; n < owner.size() && n < rn.ownerRank.size(); ++n) owner[n] = rn.ownerRank[n];
  return owner;
}

std::vector<char> Barriers(const ReadNew& rn) { return {rn.picBodyHasSpecial.begin(), rn.picBodyHasSpecial.end()}; }

}  // namespace

void PicDepositView(ReadNew& rn) {
  PIC& pic = rn.pic;
  PicDomain& d = *pic.domain;
  FillSubTetLists(d.ownedElements, rn);
  // The domain keeps a pointer into the root object, so the lists must stay in place as long as
  // the domain is used.
  d.subTets = &rn.subTetLists;
  d.vertexOwner = NodeOwners(rn);
  d.vertexSlot.assign(rn.meshNodeCoords.size(), -1);
  // A vertex's slot is its position in its rank's node list: a list {7, 3} gives node 7 slot 0 and
  // node 3 slot 1. Nodes in no list keep -1, and a node in two lists takes its position in the
  // later one.
  for (const std::vector<int>& nodes : rn.rankNodes)
    for (std::size_t i = 0; i < nodes.size(); ++i)
      if (nodes[i] >= 0 && static_cast<std::size_t>(nodes[i]) < d.vertexSlot.size())
        d.vertexSlot[static_cast<std::size_t>(nodes[i])] = static_cast<int>(i);

  pic.nodeMinEdges = NodeMinEdges(d.mesh);
  pic.minEdgeLength = MinEdgeLength(pic.nodeMinEdges);
}

void PicSurfaces(ReadNew& rn) {
  PIC& pic = rn.pic;
  PicDomain& d = *pic.domain;
  const std::size_t ns = pic.model.species.size();
  const std::size_t nb = rn.boundaryElements.size();
  std::ostream& log = *kGCout;

  // The deposit's view: the owned elements' sub-tetrahedra and where each
  // vertex's entry lives.
  PicDepositView(rn);

  // The sheath's checks and seeds.
  rn.EnsureBoundaryConditions();
  std::size_t boundaries = pic.boundaryLists.parents.size();
  std::vector<SheathSurface> surfaces(boundaries);
  for (const auto& [s, cellsAndMode] : rn.sheathModelSurfaces)
    if (s < boundaries) surfaces[s] = {true, static_cast<int>(cellsAndMode.second), static_cast<int>(cellsAndMode.first)};
  const SheathInputs in{rn.picSheathModel, rn.bulkSheathModel, rn.electronEnvironment, rn.ionEnvironment,
                        PicSheathFluidIons(rn), surfaces, rn.boundaryAreas, rn.boundaryNormals, d.vertexOwner, pic.nodeMinEdges};
  // The per-element tables must cover all boundary elements before the sheath reads them. On
  // failure the tables further down are not built, so the caller has to look at the status.
  if ((in.sheathOn || in.bulkSheath) && (rn.boundaryAreas.size() < nb || rn.boundaryNormals.size() < nb)) {
    pic.status.Fail("PIC: the sheath surfaces need the area and normal of every boundary element; the mesh set-up gave " +
                    std::to_string(rn.boundaryAreas.size()) + " areas and " + std::to_string(rn.boundaryNormals.size()) +
                    " normals for " + std::to_string(nb) + " boundary elements");
    return;
  }
  PicSheathChecks(rn);
  // Emptied before the seeding, so that the counts logged below leave out models from an earlier
  // call.
  pic.sheathModels.clear();
  pic.sheathLinks = {};
  pic.sheathHandOvers.clear();
  const auto maker = PicSheathMaker(rn);
  pic.sheath = SheathSeeds(d, in, [] { return CaseFileKind("environmentsS.dat") == FileOpen::kRead; }, SumOverFieldRanks, *maker);
  for (const std::string& line : pic.sheath.log) log << line << "\n";
  if (pic.sheath.on) {
    PicSheathCollisions(rn);  // the rate files are read before the surfaces
    // Three counts share one reduction: models, kinetic ones, colliding ones. They are doubles
    // because the sum helper takes doubles.
    std::vector<double> made{static_cast<double>(pic.sheathModels.size()), 0.0, 0.0};
    for (const ONEDPIC& o : pic.sheathModels) {
      made[1] += o.Kinetic ? 1.0 : 0.0;
      made[2] += o.Collisions ? 1.0 : 0.0;
    }
    SumOverFieldRanks(made);
    log << "Sheath models: " << made[0] << " (" << made[1] << " kinetic)\n";
    if (rn.importFluidRates) log << "Sheath models colliding by the scattering file: " << made[2] << "\n";
  }
  rn.sheathNodeSet.clear();
  rn.sheathNodeSet.insert(pic.sheath.sheathNodes.begin(), pic.sheath.sheathNodes.end());

  // Open surfaces take their elements out of the sheath's hand-over, so they
  // count only with the sheath on.
  pic.openSurfaceElements = OpenSurfaceElements(pic.boundaryLists, d.mesh, rn.openSurfaceFractions, ns,
                                                rn.openSurfaces && pic.sheath.on && ns > 0);

  // Without emission the table still has one zero per boundary element, so its length does not
  // depend on the switch.
  pic.seyElements = rn.seySurfacesOn ? SeyElements(pic.boundaryLists, nb, rn.seySurfaces) : std::vector<char>(nb, 0);
  pic.drag = rn.picDrag ? BuildDragFaces(d, rn.picRankElements, Barriers(rn), ns) : DragFaces{};

  pic.chargingBoundaries.assign(boundaries, 0);
  for (std::size_t s = 0; s < boundaries && s < rn.boundaryConditions.size(); ++s)
    pic.chargingBoundaries[s] = rn.boundaryConditions[s].type == BoundaryType::kSurfIDurava;
  pic.surfaceSlots = DenseSurfaceSlots(pic.surfaceSlot, nb);
  const std::size_t surfaceElements = rn.surfaceChargingOn ? MeshInitialize::kMeshElems.size() : 0;
  pic.tallies.Size(rn.picFlux ? ns : 0, rn.picFlux ? rn.meshNodeCoords.size() : 0, nb, surfaceElements);
  // Comes last because it takes the emission, charging and slot tables set just above.
  pic.wallModel = {rn.seySurfacesOn, rn.picFlux, rn.surfaceChargingOn, rn.picDragInterval, rn.boundaryAreas,
                   pic.seyElements, pic.chargingBoundaries, pic.surfaceSlots, {}};
}

}  // namespace tarrow
