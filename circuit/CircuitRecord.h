// Members of the root object that the circuit coupling owns. The circuit
// object itself is the root object's `circuit` member.
#pragma once

#include <unordered_map>
#include <vector>

struct CircuitRecord {
  std::unordered_map<int, int> circuitBoundaryIndex;  // boundary number -> circuit row
  int circuitBoundaryCount = 0;                        // rows numbered by the last mesh set-up
  std::vector<double> circuitBoundaryCurrents;
  std::vector<double> circuitBoundaryPotentials;
  std::vector<double> circuitProbeValues;
};
