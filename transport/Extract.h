// Transport input data, a member of the root object: the transport's copy of
// the mesh with face planes, volumes and materials, the domain box, the
// per-element tallies the transport steps fill, the energy bins, the source
// scales and the spectrum and run bookkeeping of the source macros.
//
// `ExtractFirst` is the binding: it reads the root object into the views
// below and runs the extraction, which reads "xyar9138.dat", "xyar9139.dat",
// "durava.call", "geo_tarrow_int.in" and the spectrum files of the working
// directory and writes the source macros there (control rank only).
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/RunStatus.h"

class BaseTree;
class OctTree;
class ReadNew;

// The processes that run the extraction together.
struct ExtractProcesses {
  int rank = 0;
  int size = 1;
  int control = 0;
  std::function<void()> barrier = [] {};
  // True on every process when `ok` holds on every process.
  std::function<bool(bool ok)> allTrue = [](bool ok) { return ok; };
};

// What the mesh mapping reads of the case (all tables are read-only).
struct MeshMappingView {
  const std::vector<std::array<double, 3>>* nodes = nullptr;  // x, y, z per mesh node
  const std::vector<std::vector<int>>* elements = nullptr;    // 0-based nodes, body index last
  const std::vector<std::vector<int>>* bodies = nullptr;      // per body: [source, 1-based material, ...]
  const std::vector<std::array<double, 8>>* materials = nullptr;
  const std::vector<double>* fluxBins = nullptr;
  std::array<const std::vector<double>*, 3> areas{};  // projected areas along x, y, z per element
  int tetNodes = 4, wedgeNodes = 6, hexNodes = 8;
  bool evaluateFlux = false;
  bool minVolume = false;
  double minVolumeValue = 1e-15;
  bool meshMotion = false;
  bool dischargeModel = false;
  bool trackInfo = false;
};

// What the source-macro writer reads besides its files.
struct SourceMacroSettings {
  bool spectrumInterp = false;
  // The plume source runs: a run may then go without a traditional spectrum.
  bool plume = false;
};

struct ExtractInputs {
  MeshMappingView mesh;
  SourceMacroSettings macros;
  // The particle-in-cell model alone uses the tree: only the mesh mapping runs.
  bool picTreeOnly = false;
  ExtractProcesses processes;
};

class Extract {
 public:
  // The root object this member belongs to, bound by the root object.
  ReadNew* root = nullptr;

  std::vector<std::vector<std::vector<double>>> elementFlux;  // [charge class][bin][element]
  std::vector<double> sourceIntensity;                        // per source
  std::vector<double> elementAreaX, elementAreaY, elementAreaZ;
  std::vector<double> energyBinEdges;
  std::vector<double> elementVolume;
  std::vector<std::array<double, 4>> elementMaterial;  // material values 3, 1, 1, 2
  std::vector<std::vector<int>> nodeElements;          // per node, its elements
  std::vector<double> elementDurava;
  std::vector<double> elementEnergy;
  std::vector<double> elementIonDose, elementNonIonDose, elementLET;
  std::vector<std::map<std::string, int>> elementTrackCounts;
  std::array<double, 6> domainBox{};  // xmin, xmax, ymin, ymax, zmin, zmax
  std::array<double, 3> gridStep{};
  std::vector<double> nodeX, nodeY, nodeZ;
  double sourceScale = 0.0;           // sources of spectrum section 0
  std::vector<double> sectionScales;  // sections 1, 2, ...
  std::int32_t nodeCount = 0;
  std::int32_t elementCount = 0;
  bool ricEnabled = true;
  // ---- spectrum and run bookkeeping of the source macros ----
  std::vector<int> spectrumSteps;        // runs per section
  std::vector<int> spectrumEnergyCount;  // per section
  std::vector<int> spectrumSourceCount;  // per section
  std::uint64_t eventEstimate = 0;
  std::uint64_t eventsPerReport = 0;
  std::vector<std::vector<double>> spectrumFlux;                 // [section][run]
  std::vector<std::vector<double>> spectrumEnergy;               // [section][energy], MeV
  std::vector<std::vector<std::vector<double>>> spectrumWeight;  // [section][run][energy]
  std::uint64_t particlesPerRun = 0;                             // per process
  int runCount = 0;                                              // blocks of the master macro
  double particlesPerRunValue = 0.0;
  std::vector<std::vector<int>> elementNodes;  // 1-based node numbers
  std::vector<std::int32_t> timestepControlsA;
  std::vector<double> timestepControlsB;
  std::unordered_map<int, int> sourceSection;  // source -> spectrum section
  std::unordered_set<int> smallElements;
  std::ofstream trackFile;

  // Why the extraction cannot go on (naming the file and line), ok while it
  // can. The caller stops every process on it.
  tarrow::RunStatus status;

  // ---- set-up ----
  void ExtractFirst();
  void GeoBuild(const ExtractInputs& in, OctTree& tree);
  bool ExtractFunc(const ExtractInputs& in, OctTree& tree);  // the mesh mapping
  bool ExtractFunc1(const ExtractInputs& in);                // the source macros
  // The tree against a scan of every element at random points of the domain.
  double GridCheck1(bool full, const BaseTree& tree);

  // ---- element volumes over the node lists (0-based node indices) ----
  double VolTet(int a, int b, int c, int d) const;
  double VolHe8(int i0, int i1, int i2, int i3, int i4, int i5, int i6, int i7) const;

  // ---- helpers ----
  static std::vector<double> CrossProd(double ax, double ay, double az, double bx, double by, double bz);
  static std::vector<double> VecSub(std::vector<double> a, std::vector<double> b);
  static std::vector<double> CrossVec(std::vector<double> a, std::vector<double> b);
  static std::vector<double> VecAdd(std::vector<double> a, std::vector<double> b);
  static std::vector<double> VecMult(std::vector<double> a, double s);
  static void VecAddMult(std::vector<double>& a, std::vector<double> b, double s);
  static double VecDot(std::vector<double> a, std::vector<double> b);
  static double Dot2(std::vector<double> a);
  static double VecDist(std::vector<double> a, std::vector<double> b);
  static double ScaleOff(double a, double b);
  static int WhichEnergyBin(double e, const std::vector<double>& edges);

 private:
  // Stops the extraction with `message` unless a failure is already held.
  bool Fail(const std::string& message);
};
