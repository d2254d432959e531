// What the surface chemistry reads of the mesh and the plasma models, as the
// binding hands it over: a mesh view once at set-up, a plasma view per step,
// and the one sum over the field-solver ranks.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarrow {

// Where this rank holds a node's value in a node vector: part `part` (the
// owner's rank in the field-solver group), position `position` in it; a
// part of -1 marks a node this rank does not hold.
struct NodeSlot {
  int part = -1;
  int position = -1;
};

struct KineticsBoundaryElement {
  std::vector<int> nodes;
  int boundary = 0;  // zero-based boundary number
  int parent = 0;    // adjacent volume element
  double area = 0;   // m2
};

struct KineticsMeshView {
  bool inFieldGroup = true;  // ranks outside hold no node or element
  int rank = 0;              // in the field-solver group
  int maxBoundaryNumber = -1;
  std::vector<KineticsBoundaryElement> boundaryElements;  // whole mesh
  std::vector<double> elementVolumes;                     // m3, per volume element
  std::vector<int> elementOwnerRank;                      // per volume element
  std::vector<int> auxElementSlot;  // per volume element: its position in this rank's element part, or -1
  std::vector<std::vector<int>> volumeElementNodes;  // per volume element, without the body number
  std::vector<int> nodeOwnerRank;                    // per mesh node
  std::vector<NodeSlot> nodeSlots;                   // per mesh node
  int ownedNodeCount = 0;
};

// Values of one node vector as this rank holds them: parts[r][position].
using NodeParts = std::vector<std::vector<double>>;

struct KineticsPlasmaView {
  // Per particle-in-cell species, this rank's element part of its density
  // (1/m3) and temperature (J) moments.
  std::vector<const std::vector<double>*> picDensity, picEnergy;
  int picElectronEnv = -1, picIonEnv = -1;
  // Per fluid species, node temperature (K) and mass density, ghosts fresh.
  std::vector<const NodeParts*> fluidTemperature, fluidDensity;
  std::vector<double> fluidSpeciesMass;
  int fluidIonSpecies = -1;
  // The models' sink tables, one node vector per species; the binding adds
  // the ghost entries into their owners after the step.
  std::vector<NodeParts*> picSinks, fluidSinks;
};

// Sums `values` over the field-solver ranks in place, the same on every rank.
using KineticsSum = std::function<void(std::vector<double>& values)>;

// What the set-up checks the electrons and the table against, from the case.
struct KineticsCase {
  // Zero-based boundary number -> model text of its "Kinetic Surface" line.
  std::unordered_map<int, std::string> kineticSurfaces;
  // Zero-based boundary number -> where its line stands ("durava.call line 12").
  std::unordered_map<int, std::string> kineticSurfaceLines;
  bool picModel = false;
  std::vector<int> picSpeciesCodes;  // 1 electrons, 2 ions
  std::vector<double> fluidSpeciesMass, fluidSpeciesCharge;  // kg, elementary charges
  int picSpeciesCount = 0;
  int fluidSpeciesCount = 0;
  int processRank = 0;
  std::string tableFile = "durava.kinetic.bnd";
};

}  // namespace tarrow
