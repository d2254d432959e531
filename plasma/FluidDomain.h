// What the fluid kernels read of the mesh, the partition and the case: the
// field solver's view of the owned rows (element tables, owners, slots,
// layouts), the per-node tables built once per mesh set-up, and the fluid
// settings parsed once. Filled by the fluid binding (plasma/FluidBinding.cpp)
// or by a test; the kernels see neither the root object nor the mesh record.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/RunStatus.h"
#include "fem/FieldDomain.h"

namespace tarrow {

using FluidTable = std::vector<std::array<double, 2>>;  // rows (time, value)

// Piecewise-linear in time, held at the first and last rows; 0 without rows
// (the case check refuses such tables before a step).
inline double TableValue(const FluidTable& table, double t) {
  if (table.empty()) return 0.0;
  if (t <= table.front()[0]) return table.front()[1];
  for (std::size_t k = 1; k < table.size(); ++k)
    if (t <= table[k][0]) {
      const double span = table[k][0] - table[k - 1][0];
      if (span <= 0.0) return table[k][1];
      const double w = (t - table[k - 1][0]) / span;
      return table[k - 1][1] + w * (table[k][1] - table[k - 1][1]);
    }
  return table.back()[1];
}

// One (component, species) pair's fixed nodes: global numbers, owned
// positions and constant values; entries on time-table boundaries carry the
// table and a weight of 1.
struct FluidDirichlet {
  std::vector<int> global;
  std::vector<int> local;
  std::vector<double> values;
  std::vector<double> tableWeights;  // empty when no entry is on a time-table boundary
  std::vector<const FluidTable*> tables;
  // Density entries on "Pressure_In"/"Pressure_Out" boundaries: their value is
  // a pressure, turned into a mass density m p / (k_B T) at the node's T.
  std::vector<std::uint8_t> pressureEntry;
  bool Timed() const { return !tableWeights.empty(); }
};

// A case's time-table source: the components it feeds and its table.
struct FluidSourceTable {
  std::array<bool, 5> feeds{};
  FluidTable table;
};

// The case's fluid settings, parsed once.
struct FluidCase {
  int speciesCount = 0;
  std::vector<double> mass;    // kg per species
  std::vector<double> charge;  // elementary charges per species
  // Per species and body: (viscosity, diffusivity) of the body's fluid material.
  std::vector<std::vector<std::array<double, 2>>> bodyMaterials;
  std::vector<bool> bodyCarriesFluid;  // per body: no "Fluid_Null" source
  std::vector<int> intervalSteps;
  std::vector<double> intervalDt;
  int nonlinearIterations = 10;
  double nonlinearTolerance = 1e-6;
  double moderatedTimeStep = 0.0;
  bool pressureGrad = false;
  bool compressible = false;
  bool kineticSurface = false;
  bool coupledCycles = false;
  bool importRates = false;
  bool fieldsOff = false;
  bool normalVelocityBoundary = false;
  bool lumped = false;  // gradients projected with the lumped mass
  // The wake reduction's scale ("RF_Nonlinear"), and the case's "Fluid_Source"
  // and "PIC_Source" lines: the Debye term is formed only when they ask.
  double reductionScale = 0.0;
  bool fluidSources = false;
  bool picSources = false;
  bool minimalFileWriting = false;
  // Results: per fluid interval a frame every this many steps ("FluidOut");
  // the ElmerPost layout or the plain one; the mesh's boundary elements for
  // the ElmerPost element lines (null: none).
  std::vector<int> writeEvery;
  bool writeResults = false;  // result and plot files (the program's runs; kernel tests go without)
  // The driver opens them (OpenResultFiles) once every set-up check of the
  // run has passed; else the model's own set-up does.
  bool deferResultFiles = false;
  bool elmerOut = false;
  bool averagedCycles = false;  // "Fluid Cycles = True"
  bool hdf5 = false;            // "HDF5 =" or "HDF5Parallel ="
  bool hdf5Parallel = false;    // "HDF5Parallel =": one file per field rank
  int deflate = 0;              // the deflate level of the HDF5 line
  std::string hdf5File = "DURAVA_results.h5", hdf5RankFile;
  // The distinct nodes of this rank's volume elements, the per-rank columns;
  // filled by the set-up after the fluid's own.
  const std::vector<int>* partitionNodes = nullptr;
  const std::vector<std::vector<int>>* boundaryElements = nullptr;
  // [species][boundary index]: 1 "Pressure_In", -1 "Pressure_Out", 0 neither.
  std::vector<std::vector<int>> pressureFlags;
  // [component][species]; empty lists where nothing is fixed.
  std::array<std::vector<FluidDirichlet>, 5> dirichlet;
  // [component][species]: the constant volume source of each element (global
  // element number); empty where the species has none.
  std::array<std::vector<std::vector<double>>, 5> volumeSources;
  // [component][species]: per element the source table feeding it (-1 none).
  std::array<std::vector<std::vector<int>>, 5> tableSourceIndex;
  std::vector<FluidSourceTable> sourceTables;
  // Initial values per species and body: temperature, density, vx, vy, vz.
  std::vector<std::vector<std::array<double, 5>>> bodyInitial;
  bool elmerLayout = false;  // initial-value files in the result-frame column order
  std::string initialDirectory = ".";
  std::string caseFile = "durava.call";
  // RF cycles: "Fluid Cycle Time", "Fluid_Max_Iterations", "Strict Cycles =
  // True", "Fluid File Write = Iterations"; in coupled mode the main
  // interval's steps and step make one RF cycle.
  double cycleTime = 0.0;
  int maxCycles = 0;
  bool strictCycles = false;
  bool writeIterations = false;
  int cycleSteps = 0;
  double cycleDt = 0.0;
  // The case line of each keyword the refusals name (keyword -> line number).
  std::map<std::string, int> keywordLines;
};

// "\"durava.call\" line N" of the keyword's first line, or the file alone.
std::string CaseLine(const FluidCase& fc, const std::string& keyword);

// Problems of the settings that would make a step divide by zero, read past a
// list or run forever: the case file and what to change.
RunStatus CheckFluidCase(const FluidCase& fc);
// The result settings: a write interval of 1 or more for every fluid interval.
RunStatus CheckFluidResults(const FluidCase& fc);
// The RF-cycle settings: a window above 0 for averaging, at least one cycle
// before a jump in coupled mode (a cycle that never settles would never end).
RunStatus CheckFluidCycles(const FluidCase& fc);

// A boundary face as the pressure switch reads it: its boundary index, its
// unit normal into the mesh, its nodes and where this rank holds their values.
struct FluidFace {
  int boundary = 0;
  std::array<double, 3> normal{};
  std::vector<int> nodes;
  std::vector<std::uint32_t> owners, slots;
};

// The mesh and partition as the fluid kernels read them; built once per mesh
// set-up.
struct FluidDomain {
  FluidDomain(FemMatrix& part, const FieldDomain& field, const FluidCase& fc, int velocityLayout = 2);

  FemMatrix& part;  // the solves and exchanges
  FieldDomain field;
  int velocityLayout;
  std::size_t nodeCount;  // mesh nodes
  // Per owned node: the shortest distance to a node sharing an element, 1e20
  // where none; its volume share (sum of the basis integrals).
  std::vector<double> nodeMinEdgeLength;
  std::vector<double> nodeVolume;
  std::vector<std::uint8_t> pairCarriesFluid;  // per (row, element) pair
  // The boundary faces with a node this rank owns (AddFace).
  std::vector<FluidFace> faces;
  // The volume elements this rank owns, in the partition's order, and where
  // this rank holds the values of their nodes (ownedElementStart[k] ..
  // ownedElementStart[k + 1]).
  std::vector<int> ownedElements;
  std::vector<std::uint32_t> ownedElementStart, ownedElementOwners, ownedElementSlots;

  // Keeps the face when this rank owns one of its nodes; every node of such
  // a face is held here (owned or as a ghost of its parent element).
  void AddFace(int boundary, const std::array<double, 3>& normal, const std::vector<int>& nodes);

  const init_parvector& Nodes() const { return part.layouts.at(static_cast<std::size_t>(part.nodeLayout)); }
  const init_parvector& Elements() const { return part.layouts.at(static_cast<std::size_t>(part.auxLayout)); }
  std::size_t Owned() const { return field.owned.size(); }
};

}  // namespace tarrow
