#include <limits>

#include "driver/SolverPort.h"

namespace tarrow::driver {

SolverPort RootObjectPort() {
  SolverPort p;
  p.run = [](Call, double) {};
  p.check = [](Check c) { return c != Check::PartnerStep; };
  p.get = [](Value v) { return v == Value::NextMotionTime ? std::numeric_limits<double>::infinity() : 0.0; };
  p.set = [](Value, double) {};
  p.switches = [] { return CaseSwitches{}; };
  p.schedule = [] { return IntervalSchedule{}; };
  p.setSchedule = [](const IntervalSchedule&) {};
  p.surfaceStepLengths = [] { return std::vector<double>{}; };
  p.storeRunFile = [](const RunFileSettings&, const OptionFileSettings&) {};
  p.createParticipant = [](const CommandLineOptions&) {};
  return p;
}

}  // namespace tarrow::driver
