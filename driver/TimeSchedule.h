// Time intervals of a run and the pure rules of the time loop: which interval
// comes next, which steps write results, how many frames a run announces.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tarrow::driver {

// One entry per interval: step count, step length (s), write interval.
struct IntervalSchedule {
  std::vector<int> steps;
  std::vector<double> dt;
  std::vector<int> writeEvery;
  size_t size() const { return steps.size(); }
};

// Empty when the schedule can be run; otherwise what is wrong with it.
std::string ScheduleProblem(const IntervalSchedule& s, bool needsOneInterval);

// What the interval source needs beyond the schedule.
struct TimeManageContext {
  const IntervalSchedule* schedule = nullptr;
  bool coupled = false;      // the partner gives the steps
  bool fluidCycles = false;  // the first interval repeats until the fluid cycles end
  std::function<bool()> partnerStep;        // coupled: advance, false when the partner ends
  std::function<double()> partnerStepLength;
  std::function<bool()> fluidCyclesFinished;
};

// Yields the next interval into dt and steps; false when the run is over.
bool TimeManage(const TimeManageContext& ctx, unsigned& index, double& dt, unsigned& steps);

// Whether a step with this output step number writes results.
inline bool IsOutputStep(long outputStepNumber, int writeEvery) {
  return writeEvery > 0 && outputStepNumber % writeEvery == 0;
}

struct FrameCountInputs {
  // Output steps are numbered across intervals (surface-synchronised runs),
  // as the time loop numbers them.
  bool globalSteps = false;
  bool fluidCycles = false;
  bool picDrag = false;
  int picDragInterval = 1;
  int fluidMaxIterations = 0;
  std::vector<int> fluidIntervalSteps;
  // The particle flux and drag files: a frame on every particle step (1 the
  // first, numbered across intervals) that is a multiple of picDragInterval.
  bool picFlux = false;
};

struct FrameCounts {
  long long field = 0;    // frames of the field results
  long long surface = 0;  // frames of the surface results
};

FrameCounts CountFrames(const IntervalSchedule& s, const FrameCountInputs& in);

// Empty when the frames, added to those already announced, fit the result
// files' int frame counts; otherwise what is wrong.
std::string FrameCountProblem(const FrameCounts& c, long long fieldBefore, long long surfaceBefore);

// The interval list that follows the surface model's steps: one step per
// surface step length, all writing every `writeEvery`.
IntervalSchedule SurfaceStepSchedule(const std::vector<double>& surfaceDts, int writeEvery);

// Collective over the world: every rank takes the control rank's schedule.
void BroadcastSchedule(IntervalSchedule& s);

// Collective over the world: replaces `s` by the surface model's steps (one
// interval per surface step, writing every `writeEvery`) on the control
// rank's values.
void UpdateTimeSteps(const std::vector<double>& surfaceStepLengths, int writeEvery, IntervalSchedule& s);

}  // namespace tarrow::driver
