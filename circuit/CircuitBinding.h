// The circuit coupling's side of the root object: the hooks the mesh set-up
// and the field solver call, bound in the root object's constructor.
#pragma once

#include <string>

#include "core/RunStatus.h"

class ReadNew;

namespace tarrow {

void BindCircuit(ReadNew& root);

// Once per run, after the mesh set-up numbered the circuit boundaries: the
// coupling log's header (control rank), a new circuit object with the
// case's definitions, and its engine started and paused at its first
// synchronisation time. A failure clears the object's circuitOk.
void CircuitInit(ReadNew& root);

// Before every field solve at `time` (the end of a step of length `step`),
// on every field-solver rank: waits for the engine to reach the time, feeds
// the boundaries' inputs, reads the probes there into circuitProbeValues
// (the control rank's values on every rank), lets the engine run on to
// time + step and logs the exchange in "simple_plot_circuit.dat". Collective
// over the field-solver group; fails with the problem, the same on every rank.
RunStatus CircuitBoundary(ReadNew& root, double time, double step);

}  // namespace tarrow
