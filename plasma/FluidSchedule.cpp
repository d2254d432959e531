// The fluid step schedule: the fluid intervals, the Courant sub-passes of a
// step and the end of the run's fluid work.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>

#include "core/Globals.h"
#include "plasma/FluidNew.h"

namespace tarrow {

bool FluidNew::Advance() {
  const std::vector<int>& steps = case_->intervalSteps;
  // Intervals of no steps are passed over, however many follow each other.
  while (static_cast<std::size_t>(intervalIndex) < steps.size() &&
         intervalStep >= steps[static_cast<std::size_t>(intervalIndex)]) {
    intervalStep = 0;
    ++intervalIndex;
  }
  if (static_cast<std::size_t>(intervalIndex) >= steps.size()) {
    finished = true;
    if (case_->coupledCycles) cyclesFinished = true;
    return false;
  }
  timeStep = case_->intervalDt[static_cast<std::size_t>(intervalIndex)];
  if (case_->coupledCycles) {
    // The RF cycle's own step, or the jump over cycles once they settled.
    cycleJump = false;
    MoveForward();
    if (cycleJump)
      cycleCount = 0;
    else
      timeStep = case_->cycleDt;
  }
  return true;
}

void FluidNew::ManageTimeSteps() { Advance(); }

void FluidNew::IterateFluid() {
  if (!finished && status.ok() && Advance()) Step();
  // A stopped model has no step left: the driver's loop over the fluid steps
  // ends, and its collective stop takes the status.
  if (!status.ok()) finished = true;
}

void FluidNew::FinishFluid() {
  if (!Bound()) return;  // a model that never set up has no step left
  while (!finished && status.ok())
    if (Advance()) Step();
  if (kMyRank != kMPIControl) return;
  std::vector<std::string> names;
  for (const auto& [name, ms] : FluidTimerAccumulator::accumulated_times_) names.push_back(name);
  std::sort(names.begin(), names.end());
  *kGCout << "Fluid timers: name, calls, milliseconds\n";
  for (const std::string& name : names)
    *kGCout << name << " " << FluidTimerAccumulator::call_counts_[name] << " "
            << FluidTimerAccumulator::accumulated_times_[name] << "\n";
}

void FluidNew::Courant() {
  const auto me = static_cast<std::size_t>(domain_->field.rank);
  double step = 1000.0;
  for (std::size_t s = 0; s < static_cast<std::size_t>(case_->speciesCount); ++s)
    for (std::size_t k = 0; k < localNodeCount; ++k) {
      const double v = std::hypot(solutions[2][s].slots[me][k], solutions[3][s].slots[me][k],
                                  solutions[4][s].slots[me][k]);
      step = std::min(step, domain_->nodeMinEdgeLength[k] / (v + 1e-12));
    }
  domain_->part.MinDoubleToZero(step);
  courantStep = step;
  *kGCout << "Courant Limited Timestep: " << courantStep << "\n";
  if (kMyRank == kMPIControl) std::cout << "Courant Limited Timestep: " << courantStep << "\n";
}

void FluidNew::Step() {
  fluidTime += timeStep;
  Courant();
  if (cycleJump) StartJump();
  const int S = case_->speciesCount;
  if (timeStep > courantStep) {
    // Each pass takes its share of the step, so that the step advances the
    // state by timeStep and not by (f + 1) timeStep.
    const int f = static_cast<int>(timeStep / courantStep);
    const double whole = timeStep;
    timeStep = whole / (f + 1);
    for (int j = 1; j <= f + 1 && status.ok(); ++j) {
      std::ostringstream line;
      line << (cycleJump ? "Accelerated Stepping: " : "Dynamic Stepping: ") << j << "/" << f + 1;
      stepLines.push_back(line.str());
      if (kMyRank == kMPIControl) std::cout << line.str() << "\n";
      *kGCout << line.str() << "\n";
      for (int s = 0; s < S && status.ok(); ++s) VectorSolve(s);
    }
    timeStep = whole;
  } else {
    for (int s = 0; s < S && status.ok(); ++s) VectorSolve(s);
  }
  if (!status.ok()) return;
  *kGCout << "Begin Temperature Mixing...\n";
  if ((case_->averagedCycles && !case_->strictCycles) || case_->coupledCycles) {
    TestCycleOut();
    if (!status.ok()) return;
  }
  if (case_->writeResults) {
    PrintResults();
    if (status.ok()) CheckforWrite();
    if (!status.ok()) return;
  }
  if (!case_->coupledCycles) {
    ++intervalStep;
  } else if (cycleJump) {
    // The jump is followed at once by the first step of the next cycle.
    ++intervalStep;
    inNestedStep = true;
    CycleMatrices();
    if (Advance()) Step();
    inNestedStep = false;
    if (!status.ok()) return;
  } else {
    ++cycleStep;
  }
  DebyeUpdate();
  if (hasDuravadSpecies && !case_->fieldsOff) DuravaUpdate();
  // The sinks are a rate over the global step: they are cleared once the
  // global step's last fluid step is done, not after the first.
  if (case_->kineticSurface && fluidTime > fieldTime) {
    const init_parvector& nodes = domain_->Nodes();
    for (auto& v : kineticSinks) v.resize(nodes, 0.0);
  }
}

}  // namespace tarrow
