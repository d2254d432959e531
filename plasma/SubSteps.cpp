#include "plasma/SubSteps.h"

#include <cmath>
#include <ios>
#include <limits>
#include <sstream>

#include "plasma/PicConstants.h"

namespace tarrow {

SubSteps CountSubSteps(double dt, double fastestSpeed, const SubStepRule& rule) {
  SubSteps out;
  const char* settle = rule.fixedDtOn ? "\"PIC_Fixed_DT\"" : "\"PIC_Max_Iterations\" (or \"PIC_Fixed_DT\")";
  if (!(dt > 0.0)) {
    out.status.Fail("PIC: the time step " + std::to_string(dt) +
                    " s is not positive; the particle sub-steps are set by " + settle);
    return out;
  }
  double c = 0.0;
  if (rule.fixedDtOn)
    c = rule.fixedDt;
  else if (rule.maxIterations >= 1)
    c = dt / rule.maxIterations;
  const double g = fastestSpeed;
  double h = g > 0.0 ? rule.minEdgeLength / g : std::numeric_limits<double>::infinity();
  if (!(h < dt)) h = dt;
  if (rule.lightLimit > 0.0 && h > rule.lightLimit) h = rule.lightLimit;
  const double d = c > h ? c : h;
  if (!(d > 0.0)) {
    out.status.Fail(std::string("PIC: no sub-step length: the shortest mesh edge is 0 while particles move and "
                                "no cap is set; give ") +
                    settle + " a value of at least 1 (or a fixed sub-step)");
    return out;
  }
  const double r = std::ceil(dt / d);
  if (!(r < static_cast<double>(std::numeric_limits<int>::max()))) {
    out.status.Fail(std::string("PIC: the time step needs more than 2^31 sub-steps; raise ") + settle);
    return out;
  }
  out.count = static_cast<int>(r);
  out.dt = dt / out.count;
  if (rule.lightLimit > 0.0 && out.dt > rule.lightLimit) {
    std::ostringstream m;
    m << "PIC: the electromagnetic field needs sub-steps of at most " << rule.lightLimit
      << " s (light crossing a fraction of the shortest edge, " << rule.minEdgeLength << " m), but "
      << (rule.fixedDtOn ? "\"PIC_Fixed_DT\"" : "\"PIC_Max_Iterations\"") << " gives " << out.dt << " s; ";
    if (rule.fixedDtOn) m << "set \"PIC_Fixed_DT\" to at most " << rule.lightLimit << " s";
    else m << "raise \"PIC_Max_Iterations\" to at least " << std::ceil(dt / rule.lightLimit) << " for this step";
    out.status.Fail(m.str());
    out.count = 0;
    out.dt = 0.0;
  }
  return out;
}

double LightLimit(double minEdgeLength) { return kLightCrossing * minEdgeLength / clight; }

int SwitchCode(const MoverSwitches& s) {
  return 32 * s.backgroundOn + 16 * s.ecsim + 8 * s.cclf + 4 * s.implicitResponseOn + 2 * s.standardModelOn +
         s.driftOn;
}

MoverFlags PassFor(const MoverSwitches& s) {
  MoverFlags f;
  f.backgroundKick = s.backgroundOn;
  f.drift = s.driftOn;
  if (s.standardModelOn) {
    f.blendedGather = !s.picSource;
    f.electromagnetic = s.picSource;
  } else {
    f.blendedGather = s.ecsim;
    f.electromagnetic = s.cclf;
    f.implicitResponse = s.implicitResponseOn;
  }
  return f;
}

PassFamily FamilyOf(const MoverFlags& f) {
  if (f.electromagnetic) return PassFamily::kElectromagnetic;
  return f.implicitResponse ? PassFamily::kImplicit : PassFamily::kExplicit;
}

std::string MoverFlags::Name() const {
  std::string n;
  for (bool b : {blendedGather, electromagnetic, implicitResponse, drift, backgroundKick}) n += b ? '1' : '0';
  return n;
}

RunStatus RunParticleStep(double dt, double fastestSpeed, const SubStepRule& rule, std::span<const double> maxSpeed,
                          std::span<const double> minSpeed, StepFrame& frame, std::ostream& log,
                          const std::function<RunStatus()>& pass) {
  const char* rule37 = "*************************************";
  log << "\n" << rule37 << "\nPIC Velocity Update: \n";
  const std::ios::fmtflags flags = log.flags();
  const std::streamsize precision = log.precision();
  for (std::size_t j = 0; j < maxSpeed.size(); ++j) {
    log << "Environment: " << j + 1;
    log.setf(std::ios::scientific, std::ios::floatfield);
    log.precision(4);
    log << ' ' << maxSpeed[j] << ' ' << minSpeed[j] << '\n';
    log.flags(flags);
    log.precision(precision);
  }
  log << rule37 << "\n";
  frame.subStepTotal = 0.0;
  frame.lastSubStep = false;
  frame.stepCount += 1;
  const SubSteps m = CountSubSteps(dt, fastestSpeed, rule);
  if (!m.status.ok()) return m.status;
  frame.subStepCount = m.count;
  frame.subStepDt = m.dt;
  for (int k = 1; k <= frame.subStepCount; ++k) {
    log << rule37 << "\nUpdating PIC for Iteration: " << k << "/" << frame.subStepCount << "\n\n";
    frame.subStepTotal += 1.0;
    if (k == frame.subStepCount) frame.lastSubStep = true;
    const RunStatus s = pass();
    if (!s.ok()) return s;
  }
  return {};
}

}  // namespace tarrow
