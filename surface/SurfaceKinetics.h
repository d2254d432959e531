// Surface-chemistry member of the root object (ReadNew::SurfaceKinetics):
// the reactor table, the reactors and the maps from kinetic surfaces to
// this rank's nodes and elements.
#pragma once

#include <array>
#include <iosfwd>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "surface/PyrReactor.h"

namespace tarrow {

// The plasma next to one kinetic surface.
struct SurfQuantities {
  double electronTemp = 1.0;  // K
  double ionTemp = 0;         // K
  double electronDensity = 0;
  double ionDensity = 0;
  double ionTempEv = 0;  // eV
};

struct KineticElement {
  double area = 0;         // m2
  int volumeElement = 0;   // adjacent volume element
  int boundaryElement = 0; // index in the boundary element list
};

struct OwnedBoundaryElement {
  int boundary = 0;
  int volumeElement = 0;
  int slot = 0;  // of the volume element in this rank's part of the element layout
};

struct EtchTarget {
  int surfaceSpecies = 0;
  int nodeSlot = 0;
  int bulkSpecies = 0;
};

struct SinkTarget {
  int species = 0;  // PIC environment or fluid species
  int nodeSlot = 0;
  int bulkSpecies = 0;
  double weight = 0;
};

// What the reactor table is checked against, from the case.
struct KineticsCase {
  // Zero-based boundary number -> model text of its "Kinetic Surface" line.
  std::unordered_map<int, std::string> kineticSurfaces;
  int picSpeciesCount = 0;
  int fluidSpeciesCount = 0;
  int processRank = 0;
  std::string tableFile = "durava.kinetic.bnd";
};

class SurfaceKinetics {
 public:
  std::vector<PyrReactor> reactors;
  std::vector<KineticElement> surfaceElements;
  // This rank's part of each surface species' accumulated thickness (m),
  // one value per node slot.
  std::vector<std::vector<double>> surfaceSpeciesSinks;
  std::vector<OwnedBoundaryElement> ownedBoundaryElements;
  std::map<int, std::vector<EtchTarget>> etchTargets;
  std::map<int, std::vector<SinkTarget>> picSinkTargets;
  std::map<int, std::vector<SinkTarget>> fluidSinkTargets;
  std::map<int, std::pair<double, double>> surfaceGeometry;  // boundary -> (volume m3, area m2)
  std::vector<double> surfaceElementCounts;
  // Ordered maps: every rank walks the surfaces in ascending boundary number,
  // so the merges of all ranks pair up.
  std::map<int, int> surfaceReactor;
  std::map<int, SurfQuantities> surfaceQuantities;
  std::vector<int> surfacePicEnv, surfaceFluidEnv;
  std::vector<int> bulkPicEnv, bulkFluidEnv, bulkBackgroundEnv;
  int surfaceSpeciesCount = 0;
  int bulkSpeciesCount = 0;
  int backgroundCount = 0;
  int reactorCount = 0;
  std::vector<std::string> reactorFiles;
  std::vector<std::pair<double, double>> backgroundEnvs;  // (temperature, density)
  bool electronsFromPic = false;
  bool electronsFromFluid = false;
  bool libraryReactors = false;
  int fluidElectronSpecies = 0;

  void SurfKinFirst() {}

  // Reads the reactor table, creates and defines its reactors and checks
  // the species counts; false after a message on `log`.
  bool ReadReactorMats(const KineticsCase& kase, std::ostream& log);
};

}  // namespace tarrow
