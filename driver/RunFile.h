// The run file "globalSim.dat" and the small option files read after it.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "driver/RunFileRecord.h"
#include "linalg/FemMatrix.h"

namespace tarrow::driver {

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

// Reads the run file text into its owners and writes the echo to `log`: the
// root object's run-file members (`s`), the case's solver settings
// ("FEMSOLVER", the neighbour order) and the process globals (verbosity,
// "ELMER_OUT", field-solver charging, plume, object cast, process counts).
// The owners hold their defaults on entry.
RunFileResult ReadRunFile(std::istream& in, const RunFileContext& ctx, RunFileRecord& s, FemMatrix& solver,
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
