// The frame of one particle time step: how many mover sub-steps it takes,
// and which mover pass the run's switches select for each of them.
#pragma once

#include <functional>
#include <ostream>
#include <span>
#include <string>

#include "core/RunStatus.h"

namespace tarrow {

struct SubStepRule {
  int maxIterations = 25;     // the iteration cap n
  bool fixedDtOn = false;     // a fixed sub-step replaces the cap
  double fixedDt = 1e-15;     // s
  double minEdgeLength = 0.0;  // m, the shortest mesh edge over every rank
  double lightLimit = 0.0;     // s, the longest sub-step the field's leapfrog allows; 0: none
};

struct SubSteps {
  int count = 0;       // m; 0 when no pass may run
  double dt = 0.0;     // dt / m
  RunStatus status;    // a step that has no finite count
};

// m = ceil(dt / max(c, min(minEdgeLength / g, dt))) in double precision, with
// c the fixed sub-step or dt / n, g the fastest speed over every rank and
// species: the fastest particle crosses about one shortest edge per sub-step,
// a sub-step is never shorter than c, and m may exceed the cap by one where
// dt / (dt / n) rounds up. A light limit shortens the sub-step further; where
// the cap or the fixed sub-step keeps it longer, the count fails naming the
// value the line needs (the leapfrog would grow without bound). dt <= 0, or
// no cap with a zero edge and a moving particle, fails naming the case lines
// that settle it.
SubSteps CountSubSteps(double dt, double fastestSpeed, const SubStepRule& rule);

// The light limit of the electromagnetic leapfrog on a mesh whose shortest
// edge is minEdgeLength: c dt at most kLightCrossing of that edge.
inline constexpr double kLightCrossing = 0.25;
double LightLimit(double minEdgeLength);

// The run's switches as the mover dispatch reads them, each on or off.
struct MoverSwitches {
  bool backgroundOn = false;
  bool ecsim = false;
  bool cclf = false;
  bool implicitResponseOn = false;
  bool standardModelOn = false;
  bool driftOn = false;
  bool picSource = false;  // read for the standard model only
};

// The five flags of a mover pass: the blended gather, the electromagnetic
// push, the implicit response, the drift addition, the background v x B kick.
struct MoverFlags {
  bool blendedGather = false, electromagnetic = false, implicitResponse = false, drift = false, backgroundKick = false;
  bool operator==(const MoverFlags&) const = default;
  // "b1b2b3b4b5" as digits, e.g. "10000".
  std::string Name() const;
};

// The six-bit switch code: 32 background + 16 ECSim + 8 CCLF + 4 implicit
// response + 2 standard model + drift.
int SwitchCode(const MoverSwitches& s);
// The pass the code selects: the standard model overrides the three model
// switches (the electromagnetic push with "PIC_Source", the blended
// electrostatic pass without); otherwise each model switch sets its own flag.
MoverFlags PassFor(const MoverSwitches& s);

// The pass families: each runs its own deposit, field step and velocity update.
enum class PassFamily { kExplicit, kImplicit, kElectromagnetic };
PassFamily FamilyOf(const MoverFlags& f);

}  // namespace tarrow

namespace tarrow {

// The frame of the current particle step, read by every pass.
struct StepFrame {
  int stepCount = 0;       // steps taken
  int subStepCount = 0;    // m of the current step
  double subStepDt = 0.0;  // dt / m
  bool lastSubStep = false;
  double subStepTotal = 0.0;  // k during sub-step k
};

// One particle step: the speed log (this rank's last-pass speeds, in
// scientific notation with 4 digits; the stream's format is put back), the
// count from the fastest speed over every rank, and m calls of `pass`, each
// after its "Updating PIC for Iteration: k/m" line. Stops at the first pass
// that fails, and before any pass when the step has no finite count.
RunStatus RunParticleStep(double dt, double fastestSpeed, const SubStepRule& rule, std::span<const double> maxSpeed,
                          std::span<const double> minSpeed, StepFrame& frame, std::ostream& log,
                          const std::function<RunStatus()>& pass);

}  // namespace tarrow
