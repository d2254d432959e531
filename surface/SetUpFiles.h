// The input files of a surface solver's set-up, read into plain values and
// checked before the set-up changes anything: "timeSteps.dat",
// "duravaLimit.dat", "SurfaceConvergenceTolerance.in",
// "SurfaceStabilityControl.in" and "surf_initial.dat". Each reader returns ok
// or the problem, naming the file and the line.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "core/RunStatus.h"

namespace tarrow {

// The build-stamp file name of a build on `date` at `time` (the compiler's
// date and time macros): date_time.dat with every blank and colon made "_".
std::string BuildStampName(const std::string& date, const std::string& time);

// "" when `file` in the working directory could be written (an existing
// file opened for update, else the directory writable), or why not. Neither
// creates nor changes the file.
std::string WritableHere(const std::string& file);

struct IlluminationPeriod {
  double intensity = 0.0;
  int steps = 0;  // 0: not given
  double start = 0.0;
  double x = 0.0, y = 0.0, z = 0.0;  // the direction sunlight travels in
};

struct TimeStepsFile {
  double minStep = 0.0, maxStep = 0.0, endTime = 0.0;
  int steps = 0;
  std::vector<IlluminationPeriod> periods;
  bool solverLine = false;  // the solver settings were given
  int diagonalScaling = 0, polynomialOrder = 2;
};
RunStatus ReadTimeSteps(TimeStepsFile& out);

struct DuravaLimitFile {
  bool fieldLimitOff = false, photoBarrierOn = false;
  int stableLevel = 0;  // 2 or 3 when the file asks, else 0
  bool shadingOff = false, matrixSolve = false, adaptive = false;
  double fullEfield = -1.0, reverse = -1.0;  // -1 when absent
  bool hdf5Serial = false, hdf5Parallel = false;
  int deflate = -1;  // -1 when no HDF5 line gave one
  int hdf5ParallelLines = 0;
};
// A missing file keeps every default.
RunStatus ReadDuravaLimit(DuravaLimitFile& out);

// The tolerance of "SurfaceConvergenceTolerance.in": false when the file is
// missing; `usable` is off when the value is not in (0, 1).
bool ReadConvergenceTolerance(double& value, bool& usable);

struct StabilityControls {
  double weight = 2.0, width = 5.0;
  int minimumOn = 0;
  double lowGround = 2.0, highGround = 1e6, nominal = 1.0;
};
// `present` is off (and the controls untouched) when the file is missing.
RunStatus ReadStabilityControls(StabilityControls& out, bool& present);

struct InitialValueLine {
  double potential = 0.0, field = 0.0, chassisPotential = 0.0;
  int chassis = 0;
};
// Without the file, no lines and "". `elements` lines are required, each of
// a chassis number within 1 .. chassisCount. With `chassisOf` (mesh element
// -> chassis) each line must name its element's chassis, and only the lines
// of chassis `onlyChassis` are kept, in order: a solver of one chassis reads
// the file of the whole surface.
RunStatus ReadInitialValues(std::vector<InitialValueLine>& out, bool& present, std::size_t elements,
                              int chassisCount, const std::unordered_map<int, int>* chassisOf = nullptr,
                              int onlyChassis = 0);

}  // namespace tarrow
