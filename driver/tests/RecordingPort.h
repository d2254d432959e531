// A stand-in for the root object and its solvers: records every call the
// driver makes and answers with scripted results and a minimal model of time
// (a field solve advances the field time by its step, a surface step by the
// surface step length, a fluid step by the fluid step length).
#pragma once

#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver/SolverPort.h"

namespace tarrow::driver::testing_support {

struct RecordingPort {
  std::vector<std::string> trace;
  CaseSwitches caseSwitches;
  IntervalSchedule intervals;
  std::vector<double> surfaceDts;
  std::map<Check, bool> results;  // missing: true (PartnerStep: false)
  RunFileSettings stored;
  bool storedRunFile = false;

  double femTime = 0, surfTime = 0, fluidTime = 0, femSteadyTime = 0, currentDt = 0;
  double surfaceStep = 1e-6, fluidStep = 1e-6;
  int fluidStepsLeft = 1000000;
  bool fluidCyclesFinished = false;
  bool cyclesEndWithFluid = false;  // the RF cycles end when the fluid steps run out
  int stepCounter = -1;
  double arcCount = 0;
  // Arc count after the n-th DischargePath (n from 0).
  std::function<int(int)> arcs = [](int) { return 0; };
  int dischargePaths = 0;
  std::vector<double> motionTimes;
  size_t nextMotion = 0;
  int partnerSteps = 0;
  double partnerDt = 1e-9;

  SolverPort Port() {
    SolverPort p;
    p.run = [this](Call c, double x) { Run(c, x); };
    p.check = [this](Check c) {
      trace.push_back(std::string("?") + CheckName(c));
      if (c == Check::PartnerStep) return partnerSteps-- > 0;
      auto it = results.find(c);
      return it == results.end() || it->second;
    };
    p.get = [this](Value v) { return Get(v); };
    p.set = [this](Value v, double x) { Set(v, x); };
    p.switches = [this] { return caseSwitches; };
    p.schedule = [this] { return intervals; };
    p.setSchedule = [this](const IntervalSchedule& s) { intervals = s; };
    p.surfaceStepLengths = [this] { return surfaceDts; };
    p.storeRunFile = [this](const RunFileSettings& s, const OptionFileSettings&) {
      stored = s;
      storedRunFile = true;
    };
    p.createParticipant = [this](const CommandLineOptions&) { trace.push_back("CreateParticipant"); };
    return p;
  }

  static const char* CheckName(Check c) {
    switch (c) {
      case Check::GeneralFillCalls: return "GeneralFillCalls";
      case Check::SurfInitialCall: return "SurfInitialCall";
      case Check::GeneralBoundaryChecks: return "GeneralBoundaryChecks";
      case Check::GeneralQualityCheck: return "GeneralQualityCheck";
      case Check::PicVolumeCheck: return "PicVolumeCheck";
      case Check::PartnerStep: return "PartnerStep";
    }
    return "?";
  }

  void Run(Call c, double x) {
    std::ostringstream name;
    name << CallName(c);
    switch (c) {
      case Call::GeneralPotentialSolve:
      case Call::UpdateNew:
        femTime += x;
        name << "(" << x << ")";
        break;
      case Call::PrintEFluxHeader:
      case Call::PrintFluxValues:
      case Call::PrintFluxValuesHDF5:
      case Call::PrintFluxValuesHDF5Parallel:
        name << "(" << x << ")";
        break;
      case Call::SurfNextRun: surfTime += surfaceStep; break;
      case Call::IterateFluid:
        if (fluidStepsLeft > 0) --fluidStepsLeft, fluidTime += fluidStep;
        break;
      case Call::DischargePath: arcCount = arcs(dischargePaths++); break;
      case Call::NextMotionEvent: ++nextMotion; break;
      default: break;
    }
    trace.push_back(name.str());
  }

  double Get(Value v) {
    switch (v) {
      case Value::FemTime: return femTime;
      case Value::SurfTime: return surfTime;
      case Value::FluidTime: return fluidTime;
      case Value::FluidFinished: return fluidStepsLeft <= 0;
      case Value::FluidCyclesFinished: return fluidCyclesFinished || (cyclesEndWithFluid && fluidStepsLeft <= 0);
      case Value::FemSteadyTime: return femSteadyTime;
      case Value::ArcCount: return arcCount;
      case Value::CurrentDt: return currentDt;
      case Value::StepCounter: return stepCounter;
      case Value::NextMotionTime:
        return nextMotion < motionTimes.size() ? motionTimes[nextMotion]
                                               : std::numeric_limits<double>::infinity();
      case Value::PartnerStepLength: return partnerDt;
      case Value::TimedSwitchOn:
      case Value::TimedSwitchEnd: return 0;
    }
    return 0;
  }

  void Set(Value v, double x) {
    switch (v) {
      case Value::FemTime: femTime = x; break;
      case Value::SurfTime: surfTime = x; break;
      case Value::FemSteadyTime: femSteadyTime = x; break;
      case Value::CurrentDt: currentDt = x; break;
      case Value::StepCounter: stepCounter = static_cast<int>(x); break;
      default: break;
    }
  }

  // The recorded calls whose name starts with one of `names`, in order.
  std::vector<std::string> Only(std::initializer_list<const char*> names) const {
    std::vector<std::string> out;
    for (const auto& t : trace)
      for (const char* n : names)
        if (t.rfind(n, 0) == 0 && (t.size() == std::string(n).size() || t[std::string(n).size()] == '(')) {
          out.push_back(t);
          break;
        }
    return out;
  }
  size_t Count(const std::string& name) const {
    size_t n = 0;
    for (const auto& t : trace) n += t == name;
    return n;
  }
};

}  // namespace tarrow::driver::testing_support
