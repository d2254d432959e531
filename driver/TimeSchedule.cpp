#include "driver/TimeSchedule.h"

#include <algorithm>
#include <limits>
#include <cmath>
#include <sstream>

#include "core/Globals.h"
#include "platform/mpi_wrapper/wmpi.h"

namespace tarrow::driver {

std::string ScheduleProblem(const IntervalSchedule& s, bool needsOneInterval) {
  std::ostringstream msg;
  if (s.dt.size() != s.size() || s.writeEvery.size() != s.size()) {
    msg << "the time intervals list " << s.size() << " step counts, " << s.dt.size() << " step lengths and "
        << s.writeEvery.size() << " write intervals; they must match";
    return msg.str();
  }
  if (needsOneInterval && s.size() == 0) return "this run needs at least one time interval";
  for (size_t i = 0; i < s.size(); ++i) {
    if (s.steps[i] < 0) msg << "interval " << i + 1 << " has " << s.steps[i] << " steps";
    else if (!(s.dt[i] > 0)) msg << "interval " << i + 1 << " has the step length " << s.dt[i];
    else if (s.writeEvery[i] < 1) msg << "interval " << i + 1 << " writes every " << s.writeEvery[i] << " steps";
    else continue;
    msg << " (steps must be at least 0, step lengths above 0 and write intervals at least 1)";
    return msg.str();
  }
  // Finite step lengths can still sum to an infinite time, and every result
  // after it would be written at "inf".
  double end = 0.0;
  for (size_t i = 0; i < s.size(); ++i) {
    end += static_cast<double>(s.steps[i]) * s.dt[i];
    if (!std::isfinite(end)) {
      msg << "the run's time is not a finite number after interval " << i + 1 << " (" << s.steps[i]
          << " steps of " << s.dt[i] << " s): shorten its Sizes or Intervals entry";
      return msg.str();
    }
  }
  return {};
}

bool TimeManage(const TimeManageContext& ctx, unsigned& index, double& dt, unsigned& steps) {
  const IntervalSchedule& s = *ctx.schedule;
  if (ctx.coupled) {
    bool more = ctx.partnerStep();
    dt = ctx.partnerStepLength();
    steps = 1;
    return more;
  }
  if (ctx.fluidCycles) {
    if (index >= s.size()) return false;
    dt = s.dt[index];
    steps = static_cast<unsigned>(s.steps[index]);
    return !ctx.fluidCyclesFinished();
  }
  if (index >= s.size()) return false;
  dt = s.dt[index];
  steps = static_cast<unsigned>(s.steps[index]);
  ++index;
  return true;
}

namespace {

// Frame counts saturate instead of wrapping: a count at the limit is refused
// by FrameCountProblem, never written.
long long SatAdd(long long a, long long b) {
  long long r = 0;
  return __builtin_add_overflow(a, b, &r) ? std::numeric_limits<long long>::max() : r;
}
long long SatMul(long long a, long long b) {
  long long r = 0;
  return __builtin_mul_overflow(a, b, &r) ? std::numeric_limits<long long>::max() : r;
}

// Output steps among the step numbers first .. first + count - 1 (first >= 0):
// the multiples of `every`. Counted, not stepped through, so a run of 2^40
// steps is counted at once.
long long OutputSteps(long long first, long long count, long long every) {
  if (count <= 0 || every <= 0) return 0;
  auto upTo = [every](long long n) { return n < 0 ? 0 : n / every + 1; };  // multiples in [0, n]
  return upTo(first + count - 1) - upTo(first - 1);
}

}  // namespace

FrameCounts CountFrames(const IntervalSchedule& s, const FrameCountInputs& in) {
  FrameCounts c;
  long long global = 0;
  for (size_t k = 0; k < s.size(); ++k) {
    const long long steps = s.steps[k];
    const long long output = OutputSteps(in.globalSteps ? global : 0, steps, s.writeEvery[k]);
    c.field = SatAdd(c.field, output);
    if (in.fluidCycles)
      c.surface = SatAdd(c.surface, output);
    else if (in.picDrag || in.picFlux)
      c.surface = SatAdd(c.surface, OutputSteps(global + 1, steps, in.picDragInterval));
    global += std::max(steps, 0LL);
  }
  if (in.fluidCycles) {
    long long sum = 0;
    for (int n : in.fluidIntervalSteps) sum = SatAdd(sum, SatMul(in.fluidMaxIterations, n));
    c.field = SatMul(c.field, sum);
  }
  return c;
}

std::string FrameCountProblem(const FrameCounts& c, long long fieldBefore, long long surfaceBefore) {
  constexpr long long kMax = std::numeric_limits<int>::max();
  const long long field = SatAdd(c.field, fieldBefore), surface = SatAdd(c.surface, surfaceBefore);
  if (field <= kMax && surface <= kMax) return {};
  std::ostringstream msg;
  msg << "the time intervals write " << std::max(field, surface) << " result frames, more than the "
      << kMax << " a result file can count";
  return msg.str();
}

IntervalSchedule SurfaceStepSchedule(const std::vector<double>& surfaceDts, int writeEvery) {
  IntervalSchedule s;
  for (double d : surfaceDts) {
    s.steps.push_back(1);
    s.dt.push_back(d);
    s.writeEvery.push_back(writeEvery);
  }
  return s;
}

void BroadcastSchedule(IntervalSchedule& s) {
  WMPI_Barrier(WMPI_COMM_WORLD);
  int n = static_cast<int>(s.size());
  WMPI_Bcast(&n, 1, WMPI_INT, kMPIControl, WMPI_COMM_WORLD);
  s.steps.resize(static_cast<size_t>(n));
  s.dt.resize(static_cast<size_t>(n));
  s.writeEvery.resize(static_cast<size_t>(n));
  if (n > 0) {
    WMPI_Bcast(s.dt.data(), n, WMPI_DOUBLE, kMPIControl, WMPI_COMM_WORLD);
    WMPI_Bcast(s.steps.data(), n, WMPI_INT, kMPIControl, WMPI_COMM_WORLD);
    WMPI_Bcast(s.writeEvery.data(), n, WMPI_INT, kMPIControl, WMPI_COMM_WORLD);
  }
  WMPI_Barrier(WMPI_COMM_WORLD);
}

void UpdateTimeSteps(const std::vector<double>& surfaceStepLengths, int writeEvery, IntervalSchedule& s) {
  s = SurfaceStepSchedule(surfaceStepLengths, writeEvery);
  BroadcastSchedule(s);
}

}  // namespace tarrow::driver
