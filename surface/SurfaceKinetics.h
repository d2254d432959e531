// Surface-chemistry member of the root object (ReadNew::SurfaceKinetics):
// the reactor table, the reactors and the maps from kinetic surfaces to
// this rank's nodes and elements.
#pragma once

#include <array>
#include <fstream>
#include <iosfwd>
#include <memory>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "surface/KineticsResults.h"
#include "surface/KineticsTextRows.h"
#include "surface/KineticsViews.h"
#include "surface/PyrReactor.h"

namespace tarrow {

namespace results {
class H5File;
}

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
  std::vector<NodeSlot> nodes;  // of the volume element, for the fluid node means
};

struct EtchTarget {
  int surfaceSpecies = 0;
  int nodeSlot = 0;
  int bulkSpecies = 0;
};

struct SinkTarget {
  int species = 0;  // PIC environment or fluid species
  NodeSlot node;    // owned or ghost
  int bulkSpecies = 0;
  double weight = 0;
};

class SurfaceKinetics {
 public:
  std::vector<PyrReactor> reactors;
  std::vector<KineticElement> surfaceElements;
  // This rank's part of each surface species' accumulated thickness (m),
  // one value per node slot; +0 but at the nodes of the kinetic surfaces'
  // elements, the only ones the writers read.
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
  // The one-time set-up on every rank: electrons, table, and the maps of
  // the kinetic surfaces onto this rank's nodes and elements.
  bool GeneralQualityCheck(const KineticsCase& kase, const KineticsMeshView& mesh, const KineticsSum& sum,
                           std::ostream& log);
  // One step of `stepLength` seconds: the plasma next to every surface, its
  // reactor's solve, the etched thickness and the models' sinks.
  // False, with nothing done, when `plasma` lacks a species the surfaces
  // read or feed.
  bool ManageKinetics(const KineticsPlasmaView& plasma, const KineticsSum& sum, double stepLength);
  bool Covers(const KineticsPlasmaView& plasma) const;
  void UpdateSurfaces(const KineticsPlasmaView& plasma, const KineticsSum& sum);
  void UpdatePyrSurfaces(const KineticsPlasmaView& plasma, const KineticsSum& sum, double stepLength);
  // Kept for the co-simulation's own updates; nothing calls them.
  void UpdatePIC() {}
  void UpdateFluid() {}
  // Closes the library and lists its messages on `out` (control rank).
  void PyrolanFinish(std::ostream& out, bool controlRank);
  void GetErrorMessages(std::ostream& out);
  // The co-simulation's output buffers: per entry k (k + 1 particle species
  // k), one value per mesh node. PlasmaForPyrolan fills the first n of each
  // from the gathered particle node density and temperature (J) of the same
  // entry; a buffer or gathered entry shorter than n is filled as far as both
  // reach. Nothing in the run calls it.
  std::vector<std::vector<double>> densityOutBuffers, temperatureOutBuffers;
  void PlasmaForPyrolan(const std::vector<std::vector<double>>& nodeDensity,
                        const std::vector<std::vector<double>>& nodeTemperature, std::size_t n);

  // The result files: set-up once after GeneralQualityCheck (the text
  // file truncated, its ElmerPost header), then one write per step. False
  // with `problem` when a file cannot be written.
  bool KineticsAuxFirst(const KineticsOutput& out, std::string& problem);
  bool WriteStepResults(const KineticsSum& sum, double time, std::string& problem);
  // Every species' node values of the whole mesh, on every field rank.
  std::vector<std::vector<double>> FlushforKinetics(const KineticsSum& sum) const;
  // The same at the nodes a thickness can reach alone: species k of the
  // i-th of them at k * (their count) + i.
  std::vector<double> ReachedValues(const KineticsSum& sum) const;

  // This rank takes part in the chemistry: a field-solver rank.
  bool active() const { return active_; }

 private:
  bool WriteSurfaceResults(const std::vector<double>& reached, double time, std::string& problem);
  void WriteSurfaceResultsHDF5(const std::vector<std::vector<double>>& values);
  void WriteSurfaceResultsHDF5Parallel(const std::vector<std::vector<double>>& values);
  // The shared HDF5 layer's flag and row series, at this object's deflate
  // level, in the shared file (SK) or the rank's own (SK2).
  void IndexFlagSetSK(results::H5File& file, int value, const std::string& path) const;
  void HDF5InitWriteSK(results::H5File& file, const std::string& path, int width,
                       const std::vector<double>& values) const;
  void HDF5StepWriteSK(results::H5File& file, const std::string& path, int width,
                       const std::vector<double>& values) const;
  void HDF5InitWriteSK2(results::H5File& file, const std::string& path, int width,
                        const std::vector<double>& values) const;
  void HDF5StepWriteSK2(results::H5File& file, const std::string& path, int width,
                        const std::vector<double>& values) const;

  bool active_ = false;
  int nodeCount_ = 0;              // mesh nodes
  // The nodes of the kinetic surfaces' elements, ascending, the same on
  // every rank, and the owned position of each here (-1: another owner's).
  std::vector<int> reachedNodes_, reachedSlots_;
  KineticsOutput output_;
  std::unique_ptr<std::ofstream> textOut_;  // flushed after every header and step
  int frame_ = 0;                  // ElmerPost frames written
  // The text file's rows of the last step (built again only when the mesh
  // has moved).
  KineticsTextRows textRows_;
  bool firstSerialWrite_ = true, firstRankWrite_ = true;
};

}  // namespace tarrow
