#include "driver/TimeSchedule.h"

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

FrameCounts CountFrames(const IntervalSchedule& s, const FrameCountInputs& in) {
  FrameCounts c;
  long global = 0;
  for (size_t k = 0; k < s.size(); ++k) {
    for (int i = 0; i < s.steps[k]; ++i, ++global) {
      bool output = IsOutputStep(in.globalSteps ? global : i, s.writeEvery[k]);
      if (in.fluidCycles) {
        if (output) ++c.field, ++c.surface;
      } else {
        if (output) ++c.field;
        if (in.picDrag && IsOutputStep(i, in.picDragInterval)) ++c.surface;
      }
    }
  }
  if (in.fluidCycles) {
    long sum = 0;
    for (int n : in.fluidIntervalSteps) sum += static_cast<long>(in.fluidMaxIterations) * n;
    c.field = static_cast<int>(c.field * sum);
  }
  return c;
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
