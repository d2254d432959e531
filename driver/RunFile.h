// The run file "globalSim.dat" and the small option files read after it.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace tarrow::driver {

// Everything the run file sets, with the root object's defaults.
struct RunFileSettings {
  // Line 1
  int verbosity = 0;
  bool elmerOut = false;
  bool femStart = false;  // also the root object's vuzUvorizOn
  // Line 2
  bool surfaceChargingOn = false;
  int surfaceWriteInterval = 1;
  // Line 3
  bool backgroundFieldOn = true;
  double backgroundEpsMin = -1.0;
  double backgroundEpsMax = -1.0;
  double deltaOneStep = -1.0;
  // Lines 4 and 5
  bool fluxSourceOn = false;
  double energyThreshold = 0.5;
  // Line 6
  bool plumeSim = false;
  bool plumeBarrier = true;
  // Line 7 and the pairs after "FEMSOLVER"
  int neighbourOrder = 0;
  bool neighbourOrderSet = false;
  bool surfaceDebug = false;
  bool femSolver = false;
  int groundBoundary = 0;  // 0-based body index
  int vacuumBoundary = 0;  // 0-based body index
  int surfaceFemLayers = 2;
  // Line 8
  bool esdOn = false;
  double esdEnhancement = 0.1;
  double channelConductivity = 1000000.0;
  double esdDelay = 0.0;
  double postArcConductivity = 1000.0;
  double esdSmallDt = 1e-9;
  // Line 9
  bool objCast = false;
  bool picEnabled = false;
  bool fluidEnabled = false;
  bool fluidLegacy = false;
  // The file line that was read as line 9 (the pairs after "FEMSOLVER" can
  // move it down).
  int modelLine = 9;
  // Line 10 as written (-1 when absent)
  int fieldRanks = -1;
  int inversionRanks = -1;
  // Derived
  bool spaceDuravaHeaderDue = true;
  int localFEMRank = 0;
  int localSRank = 0;
  int invertRank = 0;
};

// What the reader needs to know of the process layout.
struct RunFileContext {
  int mainHostRanks = 1;
  int worldSize = 1;
  bool quilletCoupled = false;
};

struct RunFileResult {
  bool ok = true;
  std::string error;  // names the file and line when !ok
};

// Reads the run file text into `s` (which holds the defaults on entry) and
// writes the echo to `log`.
RunFileResult ReadRunFile(std::istream& in, const RunFileContext& ctx, RunFileSettings& s,
                          std::ostream& log);

// The option files, read from `dir` (empty: the working directory).
struct OptionFileSettings {
  std::optional<double> surfaceMeshTolerance;
  bool surfaceSimAccuracy = false;
  bool surfaceMeshStable = false;
  std::string error;  // an option file that exists but is no regular file
};
OptionFileSettings ReadOptionFiles(const std::string& dir, std::ostream& log);

// The framing rule of the driver's messages.
extern const char* const kRule;

}  // namespace tarrow::driver
