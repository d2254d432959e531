// Members of the root object that the "durava.call" keyword reader fills.
// Plain data with the defaults a case gets when its file says nothing; the
// root object derives from this record.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/MaterialRecord.h"
#include "core/RunDefaults.h"

// Rows [time, value] in file order; looked up by interpolation.
using TimeTable = std::vector<std::array<double, 2>>;
// One kind word with its number (the map always holds exactly one key).
using BoundaryKind = std::map<std::string, double>;

// Number of fluid equations with boundary lists: temperature, density, vx, vy, vz.
inline constexpr int kFluidEquationCount = 5;
// Lists of `initialValueLists` (five are read, one is spare).
inline constexpr int kInitialValueListCount = 6;
// Largest counts a case may give: each sizes per-species tables over the whole
// mesh, so a mistyped count would otherwise exhaust memory before any check.
inline constexpr int kMaxFluidComponents = 256;  // "FluidComps"
inline constexpr int kMaxEnvironments = 256;     // line 2 of "environmentsP.dat"

// The kind of a field boundary line, resolved once from its kind word.
enum class BoundaryType : std::uint8_t {
  kOther,  // a word no rule names: fixed, potential 0
  kRegular,
  kBoundFile,
  kConductive,
  kSurfDurava,
  kSurfIDurava,
  kOpenCurrent,
  kNull,
  kCircuit,
  kNgSpiceType,
};

// A field boundary line's condition as the set-up and the solves read it:
// {kind, value, table}, resolved from the kind word at set-up, so that no loop
// over nodes looks a word up.
struct BoundaryCondition {
  BoundaryType type = BoundaryType::kOther;
  double value = 0.0;  // the kind word's number ("Regular": the potential)
  int table = -1;      // "BoundFile": position of its table in the family's tables, -1 for none
  // Its value follows a time table or the circuit at every step.
  bool Timed() const { return type == BoundaryType::kBoundFile || type == BoundaryType::kCircuit; }
};

// A case line, 1-based (0: none), with its text.
struct CaseLineRef {
  int number = 0;
  std::string text;
};

struct CaseInputRecord {
  // ---- the first case lines that asked for these models, named when a run
  // stops on a model that is not built ----
  CaseLineRef sweepsLine, standaloneTransportLine, transportLine, hdf5Line, fieldImportLine, circuitLine;
  CaseLineRef fullWaveLine;
  // The first line each keyword of the reader's tables handled.
  std::map<std::string, CaseLineRef> keywordLines;
  CaseLineRef adaptMeshLine;  // named when the remeshing refuses its values
  CaseLineRef ecsimSmoothingLine;  // "Smoothing" on the ECSim line

  // ---- reader frame ----
  bool callFileError = kRunDefaults.callFileError;  // any input error of the case
  std::string firstCaseError;  // the first error block, which the console repeats
  // Marks the case as failed; the first block given is the one the console shows.
  void CaseError(const std::string& block) {
    callFileError = true;
    if (firstCaseError.empty()) firstCaseError = block;
  }
  int fluidComponentCount = kRunDefaults.fluidComponentCount;  // set by the first pass; zeroed with the fluid model off
  std::unordered_set<int> nodalConductors;  // "durava_nodal.conductor"
  double fluidThermalAverage = 0.0;
  double fluidKinematicAverage = 0.0;

  // ---- particle-in-cell surfaces (chain head) ----
  bool picEmissionSurfaces = kRunDefaults.picEmissionSurfaces;
  std::unordered_map<int, std::array<double, 3>> thermionicSurfaces;  // (W, T eV, E)
  std::unordered_map<int, TimeTable> thermionicTables;                // T in eV
  double thermionicThreshold = 1000.0;
  std::unordered_map<int, std::array<double, 2>> fieldEmissionSurfaces;  // (W, E)
  bool picDensitySurfaces = kRunDefaults.picDensitySurfaces;
  std::unordered_map<int, std::vector<TimeTable>> densitySurfaceTables;
  std::unordered_map<int, std::vector<std::array<double, 3>>> densitySurfaceParams;
  std::unordered_map<int, std::unordered_map<int, int>> densitySurfaceIndex;
  std::unordered_map<int, std::unordered_map<int, bool>> densitySurfaceKind;
  std::unordered_map<int, bool> densitySurfaceSpecies;
  bool openSurfaces = false;
  std::vector<std::unordered_map<int, double>> openSurfaceFractions;  // per environment

  // ---- schedules and co-simulation switches ----
  std::vector<int> intervalSteps;
  std::vector<double> intervalDt;
  std::vector<int> intervalWriteEvery;
  bool surfaceSync = false;
  std::vector<int> fluidIntervalSteps;
  std::vector<double> fluidIntervalDt;
  std::vector<int> fluidIntervalWriteEvery;
  bool quilletOverride = false;
  double overrideEndTime = 1e6;
  double picCoupleEndTime = -1.0;

  // ---- fluid model settings ----
  bool fluidTrackConserved = false;
  bool fluidCycles = false;
  bool fluidCyclesCoupled = false;
  bool strictCycles = false;
  double fluidCycleTime = 0.0;
  int fluidMaxIterations = 0;
  double fluidModeratedDt = kRunDefaults.fluidModeratedDt;
  bool pressureGradient = false;
  bool compressibleFluid = false;
  int nonlinearIterations = kRunDefaults.nonlinearIterations;
  double nonlinearTolerance = kRunDefaults.nonlinearTolerance;
  bool importFluidRates = kRunDefaults.importFluidRates;
  bool ratePreprocess = kRunDefaults.ratePreprocess;
  int ratePreprocessCount = kRunDefaults.ratePreprocessCount;

  // ---- solver, adaptation, conductive scaling ----
  bool lumpedMatrices = false;
  bool minVolume = false;
  double minVolumeValue = 1e-15;
  bool adaptiveMesh = false;
  bool adaptiveStackUp = false;
  double adaptiveLayerLength = 1e-4;
  int adaptiveLayerCount = 4;
  std::unordered_map<int, int> adaptiveBoundaries;  // boundary index -> position on the line
  double adaptiveLimit = 0.0;
  bool conductiveScaling = false;
  int conductiveSteps = 0;

  // ---- sources ----
  bool transportCoupled = kRunDefaults.transportCoupled;
  std::vector<BoundaryKind> sourceKinds;
  std::vector<TimeTable> sourceTables;
  std::vector<std::unordered_set<int>> sourceBodies;
  std::vector<int> averagedCoupledSources;
  std::map<int, std::string> coupledSourceNames;
  std::map<int, TimeTable> coupledSourceTables;
  std::unordered_map<int, std::string> sourceTextFiles;  // source index -> ".txt" name
  bool hasTextSource = false;
  bool hasTextCurrentSource = false;
  std::unordered_map<int, int> currentSourceAxis;  // source number -> axis
  bool nodeBasedSource = kRunDefaults.nodeBasedSource;
  bool nodeBasedConstant = kRunDefaults.nodeBasedConstant;
  bool nodeBasedFromFile = kRunDefaults.nodeBasedFromFile;
  bool particlePIC = kRunDefaults.particlePIC;
  bool picSource = kRunDefaults.picSource;
  bool picConductivity = kRunDefaults.picConductivity;
  bool fluidSource = kRunDefaults.fluidSource;
  bool fluidConductivity = kRunDefaults.fluidConductivity;
  bool picNonlinear = kRunDefaults.picNonlinear;
  bool picBarometric = kRunDefaults.picBarometric;
  double reductionScale = kRunDefaults.reductionScale;
  bool emWaveSource = kRunDefaults.emWaveSource;
  int emWaveComponent = kRunDefaults.emWaveComponent;
  int emWaveDirection = kRunDefaults.emWaveDirection;
  double emWaveAmplitude = kRunDefaults.emWaveAmplitude;
  double emWaveFrequency = kRunDefaults.emWaveFrequency;
  int emWaveBoundary = kRunDefaults.emWaveBoundary;

  // ---- bodies and fluid species ----
  std::vector<std::vector<int>> bodySources;  // [first source, material, more sources...]
  std::vector<CaseLineRef> bodySourceLines;   // the line of each row, for messages
  std::unordered_map<int, int> bodyCurrentAxis;
  std::vector<int> picBodyModes;
  std::vector<std::vector<double>> picBodyValues;
  std::vector<std::vector<int>> picBodySpecies;
  std::vector<std::vector<int>> picBodySpecialMask;
  std::vector<int> picBodyHasSpecial;
  bool picBodySpecialAny = false;
  std::vector<std::vector<std::array<int, 6>>> fluidBodies;  // per component, per body
  std::vector<std::vector<double>> initialValueLists;
  std::vector<double> fluidParticleMass;    // kg, per component
  std::vector<double> fluidParticleDurava;  // e, per component

  // ---- flux scoring, history weights ----
  bool evaluateFlux = false;
  std::array<double, 3> nonlinearWeights = kRunDefaults.nonlinearWeights;
  bool sharedSurfaceMatrix = true;
  bool sharedSurfaceMatrixInit = true;
  std::vector<double> fluxEnergyBins;

  // ---- background fields ----
  bool backgroundField = false;
  std::array<double, 6> backgroundFieldValues{};  // Ex Ey Ez Bx By Bz
  std::array<TimeTable, 6> backgroundFieldTables;
  bool mappedBFields = false;
  std::vector<std::array<double, 3>> mappedBFieldRows;

  // ---- sheath, emitting and loss surfaces ----
  std::unordered_map<int, std::array<double, 3>> sheathThermionicSurfaces;
  std::unordered_map<int, std::array<double, 2>> sheathFieldEmissionSurfaces;
  std::unordered_map<int, std::vector<TimeTable>> sheathDensityTables;
  std::unordered_map<int, std::vector<std::array<double, 3>>> sheathDensityParams;
  std::unordered_map<int, std::unordered_map<int, int>> sheathDensityIndex;
  bool bulkSheathModel = false;
  bool lossSurfacesOn = kRunDefaults.lossSurfacesOn;
  std::vector<std::unordered_map<int, double>> lossSurfaces;  // per species: index -> fraction
  bool picSheathModel = false;
  std::unordered_map<unsigned, std::pair<unsigned, unsigned>> sheathModelSurfaces;  // (cells, input)
  bool seySurfacesOn = false;
  std::unordered_map<int, int> seySurfaces;
  std::unordered_map<int, CaseLineRef> seySurfaceLines;  // the line of each, for messages
  struct SclSurface {
    int first = 0;
    int second = 0;
    double firstValue = 1000.0;
    double secondValue = 4.0;
  };
  std::unordered_map<int, SclSurface> sclSurfaces;
  std::unordered_map<int, TimeTable> sclFirstTables;
  std::unordered_map<int, TimeTable> sclSecondTables;
  bool roughSurfacesOn = false;
  bool roughSecondOn = false;
  std::vector<int> roughSurfaceIndices;
  std::vector<double> roughSurfaceValues;
  std::vector<double> roughSecondValues;
  std::vector<int> roughSecondIndices;  // the surface of each second value

  // ---- particle-in-cell model options ----
  int picMaxIterations = kRunDefaults.picMaxIterations;
  // Where a cap below 1 was read; refused after the last line unless a
  // fixed sub-step replaces the cap.
  std::string picMaxIterationsBelowOne;
  int picInjectionNumber = kRunDefaults.picInjectionNumber;
  int picRecombination = kRunDefaults.picRecombination;
  bool quadraticBasis = false;
  bool picParticleScatter = kRunDefaults.picParticleScatter;
  bool picDriftVelocity = kRunDefaults.picDriftVelocity;
  bool vuzUvorizTracking = false;
  double picIsotropy = kRunDefaults.picIsotropy;
  bool picFixedDt = kRunDefaults.picFixedDt;
  double picFixedDtValue = kRunDefaults.picFixedDtValue;
  bool slpicFixedVel = kRunDefaults.slpicFixedVel;
  double slpicFixedVelValue = kRunDefaults.slpicFixedVelValue;
  bool deterministicRun = false;
  bool ecsimModel = false;
  bool cclfModel = false;
  bool plasmaDiagnostic = false;
  bool ecsimFullInit = true;
  bool picRenormalize = kRunDefaults.picRenormalize;
  bool slpic = false;
  bool picTrackOut = false;
  std::array<int, 2> picTrackOutCounts{10, 1000};
  bool picFlux = kRunDefaults.picFlux;
  int picFluxInterval = 1;
  bool picDrag = false;
  int picDragInterval = 1;
  bool picHybrid = false;
  double picTempWidth = 0.1;
  bool eedfPlot = kRunDefaults.eedfPlot;
  double eedfLow = 0.0;
  double eedfHigh = 0.0;
  int eedfBins = 0;
  std::set<int> eedfPlotSet;

  // ---- solver, output, mesh and transport options ----
  std::array<double, 2> circuitBeta{1.0, 1.0};  // input factor, output factor
  double dcBias = kRunDefaults.dcBias;
  bool fluidFileWriteIterations = kRunDefaults.fluidFileWriteIterations;
  bool minimalFileWriting = false;
  bool standardInitialPotentials = kRunDefaults.standardInitialPotentials;
  bool fluidStatic = false;
  bool diffuse = false;
  bool diffuseAzimuthal = false;
  double diffuseCoefficient = 0.0;
  bool hdf5Serial = false;
  bool hdf5Parallel = false;
  int hdf5DeflateLevel = 0;
  bool arcReset = false;
  bool reverseBoundaries = false;
  bool meshDeformation = false;
  std::unordered_set<int> lambdaExclusions;
  bool meshMotion = false;
  std::vector<int> meshMotionBoundaries;        // 0-based moving-body indices
  std::unordered_set<int> meshMotionBoundarySet;
  std::vector<std::array<double, 4>> meshMotionRows;
  bool nodalRates = false;

  // ---- field-solver boundaries ----
  std::vector<BoundaryKind> boundaryKinds;  // position = boundary index
  std::vector<TimeTable> boundaryTables;
  // The one rule for a "BoundFile" condition at time t: its table's value
  // less the DC bias; a boundary without a table reads 0 less the bias
  // (core/Evaluation.cpp).
  double BoundFileValue(const BoundaryCondition& c, double t) const;
  bool surfDuravaBoundaries = kRunDefaults.surfDuravaBoundaries;
  bool independentSurfDuravaBoundaries = kRunDefaults.independentSurfDuravaBoundaries;
  std::vector<BoundaryKind> vectorBoundaryKindsX, vectorBoundaryKindsY, vectorBoundaryKindsZ;
  std::vector<TimeTable> vectorBoundaryTablesX, vectorBoundaryTablesY, vectorBoundaryTablesZ;
  // boundary number as written -> 1-based line position
  std::unordered_map<int, int> vectorBoundaryIndexX, vectorBoundaryIndexY, vectorBoundaryIndexZ;
  // boundaryKinds and vectorBoundaryKindsX/Y/Z resolved, position for position
  // (ResolveBoundaryConditions): after the keyword pass and at every mesh
  // set-up; a change of the kinds after those resolves them again.
  std::vector<BoundaryCondition> boundaryConditions;
  std::array<std::vector<BoundaryCondition>, 3> vectorBoundaryConditions;
  void ResolveBoundaryConditions();
  // The same, only when boundaryKinds has another length than its
  // resolution (a root object filled by hand).
  void EnsureBoundaryConditions() {
    if (boundaryConditions.size() != boundaryKinds.size()) ResolveBoundaryConditions();
  }

  // ---- coupled surfaces and imported fields ----
  bool fieldImportOn = kRunDefaults.fieldImportOn;
  std::unordered_set<int> fieldImportIds;
  std::unordered_map<int, std::string> fieldImportFiles;
  std::unordered_map<int, int> fieldImportComponents;  // 0, 1 or 2
  bool kineticSurfaces = false;
  std::unordered_map<int, std::string> kineticSurfaceModels;
  std::unordered_set<int> qltBoundaryIds;

  // ---- fluid boundaries (equation x component x line) ----
  std::vector<std::vector<std::vector<BoundaryKind>>> fluidBoundaryKinds;
  std::vector<std::vector<std::vector<TimeTable>>> fluidBoundaryTables;
  std::vector<std::vector<int>> fluidPressureMarkers;  // per component: 1 in, -1 out, 0
  std::vector<std::unordered_map<int, int>> velocityBoundaryIndexX, velocityBoundaryIndexY,
      velocityBoundaryIndexZ;  // per component
  // node -> 0-based velocity entry, per axis and component (filled by the mesh set-up)
  std::array<std::vector<std::unordered_map<int, int>>, 3> fluidBoundaryNodes;
  bool normalVelocityBoundaries = kRunDefaults.normalVelocityBoundaries;
  bool electronFluxBoundaries = kRunDefaults.electronFluxBoundaries;

  // ---- materials ----
  std::vector<MaterialRecord> materialDefinitions;  // named fields: core/MaterialRecord.h
  std::vector<std::vector<std::array<double, 2>>> fluidMaterials;  // per component

  // ---- circuit boundaries ----
  bool circuitModel = false;  // some boundary is coupled to a circuit
  std::vector<std::array<std::string, 7>> circuitDefinitions;
  std::vector<CaseLineRef> circuitDefinitionLines;  // the line of each definition
  std::vector<TimeTable> circuitInput1Tables;
  std::vector<TimeTable> circuitInput2Tables;
  std::unordered_set<int> ngSpiceTypeBoundaries;
  bool ngSpiceTypePresent = false;
};
