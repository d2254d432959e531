// Members of the root object that the circuit coupling owns. The circuit
// object itself is the root object's `circuit` member.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "core/RunStatus.h"

class ReadNew;

struct CircuitRecord {
  std::unordered_map<int, int> circuitBoundaryIndex;  // boundary number -> circuit row
  int circuitBoundaryCount = 0;                        // rows numbered by the last mesh set-up
  std::vector<double> circuitBoundaryCurrents;
  std::vector<double> circuitBoundaryPotentials;
  std::vector<double> circuitProbeValues;  // per boundary number, the engine's output
  // The engine's side of every field solve: takes the boundary potentials
  // and currents above, leaves the circuit's probes at `time` in
  // circuitProbeValues and runs the circuit on to `time + step`. Collective
  // over the field-solver group; fails with what stops the solve. Bound with
  // the root object (circuit/CircuitBinding.h).
  tarrow::RunStatus (*circuitBoundary)(ReadNew& root, double time, double step) = nullptr;
};
