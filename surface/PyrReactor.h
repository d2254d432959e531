// One zero-dimensional plasma-surface reactor, solved through the kinetics
// library (<Zyketics.h>): its settings from the defaults and its keyword
// file, its registration with the library, and one solve per step.
#pragma once

#include <array>
#include <iosfwd>
#include <string>
#include <vector>

namespace tarrow {

struct PyrReactor {
  std::string keywordFile;
  std::string gasKineticsFile;
  std::string surfaceKineticsFile;
  std::string thermoFile;
  std::string transportFile;
  std::string gasOutputFile, surfaceOutputFile, transportOutputFile, diagnosticsFile;
  int surfaceChemistry = 0;
  int preProcessOption = 0;
  int chemistrySet = 0;
  int unitSystem = 1;
  std::array<int, 8> chemistrySizes{};  // [1] gas species, [3] materials
  std::array<int, 4> materialSizes{};   // of the material last queried
  int siteSpeciesTotal = 0, bulkSpeciesTotal = 0;
  std::array<int, 6> setupOptions{1, 1, 1, 1, 0, 0};  // [1] problem type
  int rank = 0;
  double reactorVolume = 0;  // cm3
  double reactorArea = 0;    // cm2
  int reactorIndex = 0;
  std::vector<int> bulkToSurfaceSpecies;
  std::vector<int> gasToBulkSpecies;
  std::vector<double> gasTemperatures, gasDensities;
  std::vector<double> siteFractions;
  std::vector<double> depositionThickness;  // cm, per bulk species
  std::vector<double> bulkActivities;
  double electronTemp = 0, electronTempFloor = 0;  // K
  double ionTemp = 0, ionTempFloor = 0;            // K
  double electronDensity = 0, ionDensity = 0;
  double powerDeposition = 0;
  double surfaceDensity = 0;  // 1/m3
  double ionEnergy = 0;       // eV
  double sheathLossFactor = 0;
  double biasPower = 0;
  double bohmFactor = 0;
  double surfaceTemperature = 0;  // K
  double absoluteTolerance = 0, relativeTolerance = 0;
  int forceNonnegative = 0;
  double initialStepTime = 0, maximumStepTime = 0;  // s

  int gasSpeciesCount() const { return chemistrySizes[1]; }
  int materialCount() const { return chemistrySizes[3]; }
  int problemType() const { return setupOptions[1]; }

  // Defaults, then the keyword file; logs the summary. False (with a message
  // naming file and line on `log`) when the file cannot be read or a keyword
  // line holds no usable value.
  bool CreateReactor(std::ostream& log, int processRank);
  // Registers the mechanism with the library and learns the species counts.
  void Define(std::ostream& log);
  // One step of `stepLength` seconds over the current gas and plasma inputs.
  void Solve(double stepLength);
};

// A list entry as the reactor table creates it, before CreateReactor.
PyrReactor NewTableReactor();

}  // namespace tarrow
