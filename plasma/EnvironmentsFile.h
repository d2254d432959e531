// "environmentsP.dat": the particle species, the requested macro-particle
// count and the global drift velocity. Read once at the particle set-up; a
// malformed file is a RunStatus naming file and line.
#pragma once

#include <array>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "core/RunStatus.h"
#include "platform/files/CheckedFile.h"
#include "surface/SurfacePotentials.h"

namespace tarrow {

struct Environments {
  std::vector<SMAX> species;
  double particlesRequested = 200000.0;
  std::array<double, 3> drift{};  // m/s, added once to every created particle
  bool driftOn = false;           // |drift|^2 above 1e-12
  int electronEnvironment = -1;   // the last species of code 1, -1 for none
  int ionEnvironment = -1;        // the last species of code 2
  RunStatus status;
};

// Reads a table file's lines (production: the checked opener).
using TableReader = std::function<FileOpen(const std::string& name, std::vector<std::string>& lines)>;

// From the lines of the file. `firstPassCount` is the species count the
// first pass read from line 2; a different count is refused.
Environments ReadEnvs(const std::vector<std::string>& lines, int firstPassCount, const TableReader& tables,
                      std::ostream& log);
// From "environmentsP.dat" in the working directory; without the file one
// electron species of density 100 and temperature 100, with the message.
Environments ReadEnvs(int firstPassCount, std::ostream& log);

}  // namespace tarrow
