// Members of the root object that particle transport owns: its results, one
// value per mesh element, written after each transport run.
#pragma once

#include <array>
#include <vector>

struct TransportRecord {
  std::array<std::vector<std::vector<double>>, 3> g4FluxTables;  // per energy bin
  std::vector<double> g4DuravaSums, g4DuravaDens, g4EdepDens, g4IonDose, g4NIonDose, g4LET;
};
