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
#include <utility>
#include <vector>

#include "driver/SolverPort.h"

namespace tarrow::driver::testing_support {

struct RecordingPort {
  std::vector<std::string> trace;
  // The switch owners the driver reads and writes.
  CaseInputRecord caseInput;
  FirstPassRecord firstPass;
  DriverRecord driver;
  FemMatrix solverBase;
  std::vector<double> surfaceDts;
  std::map<Check, bool> results;  // missing: true
  // The cause a failed check names (missing: "<check> failed here").
  std::map<Check, std::string> causes;
  // Writer checks that succeed before the writers fail; -1: never fail.
  int writesBeforeFailure = -1;
  // Answers of `unbuilt` per stage (missing: nothing refused).
  std::map<Stage, std::string> unbuiltAnswers;
  bool storedOptions = false;
  RunStatus status;  // what the solvers report
  std::map<Call, RunStatus> failures;  // what `status` takes when the call runs
  std::map<StepCall, RunStatus> stepFailures;  // the same for the steps

  double femTime = 0, surfTime = 0, fluidTime = 0, femSteadyTime = 0, currentDt = 0;
  double surfaceStep = 1e-6, fluidStep = 1e-6;
  int fluidStepsLeft = 1000000;
  bool fluidCyclesFinished = false;
  bool cyclesEndWithFluid = false;  // the RF cycles end when the fluid steps run out
  int stepCounter = -1;
  int arcCount = 0;
  // Arc count after the n-th DischargePath (n from 0).
  std::function<int(int)> arcs = [](int) { return 0; };
  int dischargePaths = 0;
  std::vector<double> motionTimes;
  size_t nextMotion = 0;
  int partnerSteps = 0;
  double partnerDt = 1e-9;

  // The case's intervals, as the keyword pass leaves them.
  void SetIntervals(std::vector<int> steps, std::vector<double> dt, std::vector<int> writeEvery) {
    caseInput.intervalSteps = std::move(steps);
    caseInput.intervalDt = std::move(dt);
    caseInput.intervalWriteEvery = std::move(writeEvery);
  }

  SolverPort Port() {
    SolverPort p;
    p.caseInput = &caseInput;
    p.firstPass = &firstPass;
    p.driver = &driver;
    p.solverBase = &solverBase;
    p.run = [this](Call c) { Run(c); };
    p.step = [this](StepCall c, double dt) {
      femTime += dt;
      if (auto it = stepFailures.find(c); it != stepFailures.end()) status.Take(it->second);
      Record(CallName(c), dt);
    };
    p.writeFrames = [this](FrameCall c, int frames) { Record(CallName(c), frames); };
    p.writeFlux = [this](FluxCall c, int table) { Record(CallName(c), table); };
    p.printEFluxHeader = [this](int frames, int table) {
      std::ostringstream name;
      name << "PrintEFluxHeader(" << frames << ", " << table << ")";
      trace.push_back(name.str());
    };
    p.check = [this](Check c) {
      trace.push_back(std::string("?") + CheckName(c));
      bool passes = true;
      if (c == Check::ResultsWritten && writesBeforeFailure >= 0) {
        passes = writesBeforeFailure-- > 0;
      } else if (auto it = results.find(c); it != results.end()) {
        passes = it->second;
      }
      if (passes) return RunStatus{};
      auto it = causes.find(c);
      return RunStatus::Failed(it == causes.end() ? std::string(CheckName(c)) + " failed here" : it->second);
    };
    p.partnerStep = [this] {
      trace.push_back("?PartnerStep");
      return partnerSteps-- > 0;
    };
    p.flag = [this](Flag f) { return GetFlag(f); };
    p.time = [this](Time t) { return GetTime(t); };
    p.setTime = [this](Time t, double x) { SetTime(t, x); };
    p.count = [this](driver::Count c) { return c == driver::Count::ArcCount ? arcCount : stepCounter; };
    p.setCount = [this](driver::Count c, int v) {
      if (c == driver::Count::StepCounter) stepCounter = v;
    };
    p.unbuilt = [this](Stage s) {
      auto it = unbuiltAnswers.find(s);
      return it == unbuiltAnswers.end() ? std::string() : it->second;
    };
    p.status = [this] { return status; };
    p.surfaceStepLengths = [this] { return surfaceDts; };
    p.storeOptions = [this](const OptionFileSettings&) { storedOptions = true; };
    p.createParticipant = [this](const CommandLineOptions&) { trace.push_back("CreateParticipant"); };
    return p;
  }

  template <class T>
  void Record(const char* name, T value) {
    std::ostringstream s;
    s << name << "(" << value << ")";
    trace.push_back(s.str());
  }

  static const char* CheckName(Check c) {
    switch (c) {
      case Check::GeneralFillCalls: return "GeneralFillCalls";
      case Check::SurfInitialCall: return "SurfInitialCall";
      case Check::GeneralBoundaryChecks: return "GeneralBoundaryChecks";
      case Check::GeneralQualityCheck: return "GeneralQualityCheck";
      case Check::PicVolumeCheck: return "PicVolumeCheck";
      case Check::ResultSettings: return "ResultSettings";
      case Check::ResultsWritten: return "ResultsWritten";
      case Check::ReMeshforAdaptive: return "ReMeshforAdaptive";
      case Check::MeshMotion: return "MeshMotion";
    }
    return "?";
  }

  void Run(Call c) {
    switch (c) {
      case Call::SurfNextRun: surfTime += surfaceStep; break;
      case Call::IterateFluid:
        if (fluidStepsLeft > 0) --fluidStepsLeft, fluidTime += fluidStep;
        break;
      case Call::DischargePath: arcCount = arcs(dischargePaths++); break;
      case Call::NextMotionEvent: ++nextMotion; break;
      default: break;
    }
    if (auto it = failures.find(c); it != failures.end()) status.Take(it->second);
    trace.push_back(CallName(c));
  }

  bool GetFlag(Flag f) const {
    switch (f) {
      case Flag::FluidFinished: return fluidStepsLeft <= 0;
      case Flag::FluidCyclesFinished: return fluidCyclesFinished || (cyclesEndWithFluid && fluidStepsLeft <= 0);
      default: return false;
    }
  }

  double GetTime(Time t) const {
    switch (t) {
      case Time::FemTime: return femTime;
      case Time::SurfTime: return surfTime;
      case Time::FluidTime: return fluidTime;
      case Time::FemSteadyTime: return femSteadyTime;
      case Time::CurrentDt: return currentDt;
      case Time::NextMotionTime:
        return nextMotion < motionTimes.size() ? motionTimes[nextMotion]
                                               : std::numeric_limits<double>::infinity();
      case Time::PartnerStepLength: return partnerDt;
      case Time::TimedSwitchEnd: return 0;
    }
    return 0;
  }

  void SetTime(Time t, double x) {
    switch (t) {
      case Time::FemTime: femTime = x; break;
      case Time::SurfTime: surfTime = x; break;
      case Time::FemSteadyTime: femSteadyTime = x; break;
      case Time::CurrentDt: currentDt = x; break;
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
