#include <algorithm>
#include <chrono>
#include <sstream>

#include "core/Globals.h"
#include "driver/DriverRun.h"
#include "driver/DriverStatics.h"

namespace tarrow::driver::detail {

int Run::TimeLoop() {
  Trace("PIC Test B120");
  TimeManageContext ctx{&schedule_, kQuilletCoupled, C().fluidCyclesCoupled,
                        [this] { return port_.partnerStep(); },
                        [this] { return port_.time(Time::PartnerStepLength); },
                        [this] { return FluidSays(Flag::FluidCyclesFinished); }};
  double dt = 0.0;
  unsigned steps = 0;
  while (TimeManage(ctx, index_, dt, steps)) {
    if (port_.flag(Flag::TimedSwitchOn) && port_.time(Time::FemTime) >= port_.time(Time::TimedSwitchEnd))
      Do(Call::ClearTimedSwitch);
    if (kQuilletCoupled) {
      index_ = 1;
      Do(Call::UpdateInputs);
      if (auto rc = Stopped()) return *rc;
    } else {
      port_.setCount(Count::StepCounter, 0);
    }
    if (C().fluidCyclesCoupled) {
      index_ = 1;
      port_.setTime(Time::FemTime, 0.0);
    }
    port_.setTime(Time::CurrentDt, dt);
    bool cut = false;
    for (unsigned i = 0; i < steps && !cut; ++i) {
      if (int rc = Step(i, dt, cut)) return rc;
    }
    if (kQuilletCoupled) {
      Do(Call::CouplingUpdateOut);
      if (auto rc = Stopped()) return *rc;
    }
    if (C().fluidCyclesCoupled) index_ = 0;
  }
  if (kQuilletCoupled)
    if (auto rc = Stopped()) return *rc;
  Trace("PIC Test B129");
  return 0;
}

int Run::Step(unsigned stepIndex, double dt, bool& intervalCut) {
  // Mesh motion. Ranks off the main host solve no field, so their own field
  // time lags; the control rank's decides, and every rank remeshes together.
  if (C().meshMotion && ControlSays(port_.time(Time::FemTime) >= port_.time(Time::NextMotionTime))) {
    const std::string stars(34, '*');
    *kGCout << "\n" << stars << "\nCalling Mesh Motion Update\n" << stars << "\n\n";
    Do(Call::ReMeshforMotion);
    // Vectors shaped before the motion fit only a completed one.
    if (auto rc = StopOn(FailedCheck(port_.check(Check::MeshMotion), "Mesh Motion Update Failed")))
      return *rc;
    Do(Call::NextMotionEvent);
  }
  const long outputNumber = kQuilletCoupled ? 0 : (C().surfaceSync ? globalStep_ : static_cast<long>(stepIndex));
  const int writeEvery = schedule_.writeEvery[index_ >= 1 ? index_ - 1 : 0];
  const bool outputStep = IsOutputStep(outputNumber, writeEvery);

  if (D().surfaceChargingOn) port_.setTime(Time::SurfTime, ControlValue(port_.time(Time::SurfTime), WMPI_COMM_WORLD));
  port_.setTime(Time::FemTime, ControlValue(port_.time(Time::FemTime), WMPI_COMM_WORLD));

  if (C().kineticSurfaces) {
    Trace("Main Test SK201");
    // The driver's step: the particle sub-steps have not started yet.
    port_.step(StepCall::ManageKinetics, dt);
  }
  if (globalStep_ == 0 && C().importFluidRates && !(C().ecsimModel && !D().fluidEnabled)) {
    Trace("Main Test R201");
    Do(Call::CleanContainers);
    Trace("Main Test R202");
    Do(Call::ManageScattering);
    Trace("Main Test R203");
    if (port_.flag(Flag::RateAnalytic)) Do(Call::ScatterAnalytic);
    Trace("Main Test R204");
    Do(Call::MergeContainers);
    Trace("Main Test R205");
  }

  if (D().surfaceChargingOn) {
    Trace("PIC Test S101");
    while (port_.time(Time::SurfTime) < port_.time(Time::FemTime)) {
      const double before = port_.time(Time::SurfTime);
      Do(Call::SurfNextRun);
      const double after = ControlValue(port_.time(Time::SurfTime), WMPI_COMM_WORLD);
      port_.setTime(Time::SurfTime, after);
      if (!(after > before)) {
        std::ostringstream m;
        m << "The surface charging time stopped advancing at " << after << " s, below the field time "
          << port_.time(Time::FemTime) << " s";
        return *StopOn(RunStatus::Failed("Surface Charging Time Step Failed\n" + m.str()));
      }
    }
  }

  if (D().fluidEnabled || C().fluidCyclesCoupled) Trace("PIC Test RF101");
  // Every rank iterates the fluid model, which lives on the field ranks: all
  // follow the control rank's fluid time and state, so they iterate alike.
  double fluidTime = 0.0;
  if (D().fluidEnabled && port_.time(Time::FemTime) >= (fluidTime = ControlValue(port_.time(Time::FluidTime), WMPI_COMM_WORLD))) {
    bool finished = FluidSays(Flag::FluidFinished);
    while (!finished) {
      const double before = fluidTime;
      Do(Call::IterateFluid);
      fluidTime = ControlValue(port_.time(Time::FluidTime), WMPI_COMM_WORLD);
      finished = FluidSays(Flag::FluidFinished);
      if (fluidTime > port_.time(Time::FemTime)) break;
      if (!(fluidTime > before) && !finished) {
        std::ostringstream m;
        m << "The fluid time stopped advancing at " << fluidTime << " s, below the field time "
          << port_.time(Time::FemTime) << " s";
        return *StopOn(RunStatus::Failed("Fluid Model Time Step Failed\n" + m.str()));
      }
    }
    if (C().fluidCyclesCoupled) port_.setTime(Time::FemSteadyTime, fluidTime);
  } else if (C().fluidCyclesCoupled && !FluidSays(Flag::FluidFinished)) {
    Do(Call::IterateFluid);
    port_.setTime(Time::FemSteadyTime, ControlValue(port_.time(Time::FluidTime), WMPI_COMM_WORLD));
  }
  if (C().fluidCyclesCoupled && FluidSays(Flag::FluidCyclesFinished)) {
    // The step ran as far as the fluid model; it counts among the run's steps.
    intervalCut = true;
    ++globalStep_;
    return 0;
  }

  if (C().transportCoupled) {
    Trace("PIC Test B121");
    if (D().backgroundFieldOn) Do(Call::G4FieldMap);
    Do(Call::NextRunPrep);
    Do(Call::G4NextRun);
  }

  if (IsFieldRank()) FieldRankStep(dt, outputStep);
  if (auto rc = Stopped()) return *rc;
  if (outputStep) {
    if (auto rc = ResultsWritten()) return *rc;
    lastOutputTime_ = port_.time(Time::FemTime);
  }
  ++globalStep_;
  return 0;
}

// The part of a step that only the field ranks run.
void Run::FieldRankStep(double dt, bool outputStep) {
  if (D().esdOn && arcsSeen_) Do(Call::SoftenConductivity);
  if (D().picEnabled) ParticleStep(dt, outputStep);
  Trace("PIC Test B124");
  if (!C().ecsimModel) {
    if (C().fluidConductivity || C().picConductivity) Do(Call::UpdateConductivity2);
    if (!D().picEnabled) port_.step(StepCall::GeneralPotentialSolve, dt);
    if (SolverFailed()) return;
    if (D().surfaceFieldCoupling && D().surfaceChargingOn && IsControl()) Do(Call::UpdateSurfaceFields);
  }
  Trace("PIC Test B125");
  bool dischargeLoopRan = false;
  if (D().esdOn && port_.time(Time::FemTime) > D().esdDelay && !F().fieldsOff) {
    const double esdDt = std::min(D().esdSmallDt, dt);
    Do(Call::ResetDischargeMarks);
    Do(Call::DischargePath);
    if (ControlCount(port_.count(Count::ArcCount), kFEMComm) >= 1) {
      Trace("PIC Test B126");
      DischargeLoop(esdDt, outputStep);
      dischargeLoopRan = true;
    }
  }
  if (SolverFailed()) return;
  Do(Call::FemPrintResults);
  Trace("PIC Test B127");
  if (outputStep && !dischargeLoopRan) OutputResults(true);
  if (port_.flag(Flag::RicOn) && !F().fieldsOff) Do(Call::UpdateConductivity);
  Trace("PIC Test B128");
}

// The particle-in-cell update, which holds its own field solves.
void Run::ParticleStep(double dt, bool outputStep) {
  Trace("PIC Test B122");
  const auto t0 = Clock::now();
  port_.step(StepCall::UpdateNew, dt);
  t1 += SecondsSince(t0);
  // A failed step (or a set-up the step found failed) has no moments to hand on.
  if (SolverFailed()) return;
  Trace("PIC Test B122B");
  // Scientific with four digits, kept on the log from here on.
  *kGCout << kRule << std::scientific;
  kGCout->precision(4);
  *kGCout << "\nTotal PIC Time: " << t1 << "\nPartition: " << tpart << "\nReaction: " << treaction
          << "\nRefresh: " << trefresh << "\nElement Update: " << telupdate
          << "\nParticle Propagate: " << tprop << "\nReflection: " << treflect
          << "\nField Updates: " << tfieldupdates << "\nZadizi Interpolation: " << tscattercharge
          << "\nSheath Processing: " << tsheath << "\n"
          << kRule << "\n\n";
  if (outputStep) {
    Trace("PIC Test B123");
    Do(Call::PICFlushtoMain);
    if (C().hdf5Parallel) Do(Call::PrintPICResultsHDF5Parallel);
    else if (IsControl()) Do(C().hdf5Serial ? Call::PrintPICResultsHDF5 : Call::PrintPICResults);
    if (C().picSheathModel) {
      if (C().hdf5Serial) Do(Call::WriteSurfaceResultsHDF5);
      else if (C().hdf5Parallel) Do(Call::WriteSurfaceResultsHDF5Parallel);
      else Do(Call::WriteSurfaceResults);
    }
  }
}

void Run::OutputResults(bool withSpaceCharge) {
  const bool space = withSpaceCharge && (C().picNonlinear || C().picBarometric);
  if (C().hdf5Parallel) {
    Do(Call::PrintResultsHDF5Parallel);
    if (space) port_.writeFrames(FrameCall::PrintSpaceDuravaHDF5Parallel, kElmerTotalTimes);
    if (C().evaluateFlux)
      for (int i = 0; i < 3; ++i) port_.writeFlux(FluxCall::PrintFluxValuesHDF5Parallel, i);
    return;
  }
  if (!D().surfaceChargingOn) Do(Call::FemFlushtoMain);
  if (!IsControl()) return;
  if (C().hdf5Serial) Do(Call::PrintResultsHDF5);
  else if (!C().minimalFileWriting) Do(Call::PrintResults);
  if (space) port_.writeFrames(C().hdf5Serial ? FrameCall::PrintSpaceDuravaHDF5 : FrameCall::PrintSpaceDurava, kElmerTotalTimes);
  if (C().evaluateFlux)
    for (int i = 0; i < 3; ++i) port_.writeFlux(C().hdf5Serial ? FluxCall::PrintFluxValuesHDF5 : FluxCall::PrintFluxValues, i);
}

void Run::DischargeLoop(double esdDt, bool outputStep) {
  Do(Call::FemPrintResults);
  if (outputStep) OutputResults(false);
  arcsSeen_ = true;
  port_.setCount(Count::StepCounter, 0);
  Do(Call::ManageESD);
  double previous = ControlCount(port_.count(Count::ArcCount), kFEMComm);
  int settledPasses = -1;  // passes left once the count has repeated
  for (int pass = 1;; ++pass) {
    *kGCout << "Updating Conductivity...\n";
    Do(Call::UpdateConductivity);
    if (C().fluidConductivity || C().picConductivity) Do(Call::UpdateConductivity2);
    port_.step(StepCall::GeneralPotentialSolve, esdDt);
    if (SolverFailed()) break;
    OutputResults(false);
    Do(Call::FemPrintResults);
    Do(Call::DischargePath);
    Do(Call::ManageESD);
    const double count = ControlCount(port_.count(Count::ArcCount), kFEMComm);
    if (settledPasses > 0) {
      if (--settledPasses == 0) break;
    } else if (count != previous) {
      previous = count;
    } else {
      settledPasses = 5;
    }
    // The bound cuts a count that keeps changing; a settled count finishes its passes.
    if (settledPasses < 0 && pass >= kMaxDischargePasses) {
      *kGCout << "Discharge loop stopped after " << pass << " passes: the arc count ("
              << count << ") had not settled\n";
      break;
    }
  }
  Do(Call::ClearFieldDischargeSet);
  Do(Call::SoftenConductivity);
}

}  // namespace tarrow::driver::detail
