// The plume's share of one transport step, for the per-step transport
// control to call after the step's own run, on every process in the same
// order (the plume run and the averages hold collective operations).
#pragma once

#include <functional>

class VoskRunAction;

namespace tarrow::transport {

// Turns one value of this process into the mean over the processes, the same
// on every process (the surface model's AverageDoubleAll).
using SurfaceAverage = std::function<void(double& value)>;

// On the first call adds the plume sources to the run action's generator.
// Then the plume run: the run's own sources silenced, kPlumeRun raised, the
// plume sources at their weights, kBeamOn events, the flag lowered and the
// sources swapped back. Last, every surface element's plume current density
// is averaged over the processes through `average`, so that the surface
// model reads the current of this step's plume run whole. Nothing happens
// while kPlumeSim is off. False when the step failed: the reason is in the
// run action's transport input (failure), for the one collective stop.
bool PlumeStep(VoskRunAction& run, const SurfaceAverage& average);

}  // namespace tarrow::transport
