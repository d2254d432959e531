// Members of the root object that the circuit coupling owns. The circuit
// object itself is the root object's `circuit` member.
#pragma once

#include <unordered_map>
#include <vector>

class ReadNew;

struct CircuitRecord {
  std::unordered_map<int, int> circuitBoundaryIndex;  // boundary number -> circuit row
  int circuitBoundaryCount = 0;                        // rows numbered by the last mesh set-up
  std::vector<double> circuitBoundaryCurrents;
  std::vector<double> circuitBoundaryPotentials;
  std::vector<double> circuitProbeValues;  // per boundary number, the engine's output
  // The engine's side of every field solve: takes the boundary potentials
  // and currents above, runs the circuit from `time` to `time + step` and
  // leaves its probes in circuitProbeValues. Bound by the circuit set-up;
  // unbound, a circuit case has no boundary values to solve with.
  void (*circuitBoundary)(ReadNew& root, double time, double step) = nullptr;
};
