#include <algorithm>
#include <chrono>
#include <sstream>

#include "core/Globals.h"
#include "driver/DriverRun.h"
#include "driver/DriverStatics.h"

namespace tarrow::driver::detail {

int Run::TimeLoop() {
  Trace("PIC Test B120");
  TimeManageContext ctx{&schedule_, kQuilletCoupled, cs_.fluidCyclesCoupled,
                        [this] { return port_.check(Check::PartnerStep); },
                        [this] { return Get(Value::PartnerStepLength); },
                        [this] { return FluidSays(Value::FluidCyclesFinished); }};
  double dt = 0.0;
  unsigned steps = 0;
  while (TimeManage(ctx, index_, dt, steps)) {
    if (Get(Value::TimedSwitchOn) != 0.0 && Get(Value::FemTime) >= Get(Value::TimedSwitchEnd))
      Do(Call::ClearTimedSwitch);
    if (kQuilletCoupled) {
      index_ = 1;
      Do(Call::UpdateInputs);
    } else {
      Set(Value::StepCounter, 0);
    }
    if (cs_.fluidCyclesCoupled) {
      index_ = 1;
      Set(Value::FemTime, 0.0);
    }
    Set(Value::CurrentDt, dt);
    bool cut = false;
    for (unsigned i = 0; i < steps && !cut; ++i) {
      if (int rc = Step(i, dt, cut)) return rc;
    }
    if (kQuilletCoupled) Do(Call::CouplingUpdateOut);
    if (cs_.fluidCyclesCoupled) index_ = 0;
  }
  Trace("PIC Test B129");
  return 0;
}

int Run::Step(unsigned stepIndex, double dt, bool& intervalCut) {
  // Mesh motion. Ranks off the main host solve no field, so their own field
  // time lags; the control rank's decides, and every rank remeshes together.
  if (cs_.meshMotion && ControlSays(Get(Value::FemTime) >= Get(Value::NextMotionTime))) {
    const std::string stars(34, '*');
    *kGCout << "\n" << stars << "\nCalling Mesh Motion Update\n" << stars << "\n\n";
    Do(Call::ReMeshforMotion);
    Do(Call::NextMotionEvent);
  }
  const long outputNumber = kQuilletCoupled ? 0 : (cs_.surfaceSync ? globalStep_ : static_cast<long>(stepIndex));
  const int writeEvery = schedule_.writeEvery[index_ >= 1 ? index_ - 1 : 0];
  const bool outputStep = IsOutputStep(outputNumber, writeEvery);

  if (rf_.surfaceChargingOn) Set(Value::SurfTime, ControlValue(Get(Value::SurfTime), WMPI_COMM_WORLD));
  Set(Value::FemTime, ControlValue(Get(Value::FemTime), WMPI_COMM_WORLD));

  if (cs_.kineticSurfaces) {
    Trace("Main Test SK201");
    Do(Call::ManageKinetics);
  }
  if (globalStep_ == 0 && cs_.importFluidRates && !(cs_.ecsimModel && !rf_.fluidEnabled)) {
    Trace("Main Test R201");
    Do(Call::CleanContainers);
    Trace("Main Test R202");
    Do(Call::ManageScattering);
    Trace("Main Test R203");
    if (cs_.rateAnalytic) Do(Call::ScatterAnalytic);
    Trace("Main Test R204");
    Do(Call::MergeContainers);
    Trace("Main Test R205");
  }

  if (rf_.surfaceChargingOn) {
    Trace("PIC Test S101");
    while (Get(Value::SurfTime) < Get(Value::FemTime)) {
      const double before = Get(Value::SurfTime);
      Do(Call::SurfNextRun);
      const double after = ControlValue(Get(Value::SurfTime), WMPI_COMM_WORLD);
      Set(Value::SurfTime, after);
      if (!(after > before)) {
        std::ostringstream m;
        m << "The surface charging time stopped advancing at " << after << " s, below the field time "
          << Get(Value::FemTime) << " s";
        return Stop({"Surface Charging Time Step Failed", m.str()}, 1);
      }
    }
  }

  if (rf_.fluidEnabled || cs_.fluidCyclesCoupled) Trace("PIC Test RF101");
  // Every rank iterates the fluid model, which lives on the field ranks: all
  // follow the control rank's fluid time and state, so they iterate alike.
  double fluidTime = 0.0;
  if (rf_.fluidEnabled && Get(Value::FemTime) >= (fluidTime = ControlValue(Get(Value::FluidTime), WMPI_COMM_WORLD))) {
    bool finished = FluidSays(Value::FluidFinished);
    while (!finished) {
      const double before = fluidTime;
      Do(Call::IterateFluid);
      fluidTime = ControlValue(Get(Value::FluidTime), WMPI_COMM_WORLD);
      finished = FluidSays(Value::FluidFinished);
      if (fluidTime > Get(Value::FemTime)) break;
      if (!(fluidTime > before) && !finished) {
        std::ostringstream m;
        m << "The fluid time stopped advancing at " << fluidTime << " s, below the field time "
          << Get(Value::FemTime) << " s";
        return Stop({"Fluid Model Time Step Failed", m.str()}, 1);
      }
    }
    if (cs_.fluidCyclesCoupled) Set(Value::FemSteadyTime, fluidTime);
  } else if (cs_.fluidCyclesCoupled && !FluidSays(Value::FluidFinished)) {
    Do(Call::IterateFluid);
    Set(Value::FemSteadyTime, ControlValue(Get(Value::FluidTime), WMPI_COMM_WORLD));
  }
  if (cs_.fluidCyclesCoupled && FluidSays(Value::FluidCyclesFinished)) {
    intervalCut = true;
    return 0;
  }

  if (cs_.transportCoupled) {
    Trace("PIC Test B121");
    if (rf_.backgroundFieldOn) Do(Call::G4FieldMap);
    Do(Call::NextRunPrep);
    Do(Call::G4NextRun);
  }

  if (IsFieldRank()) FieldRankStep(dt, outputStep);
  ++globalStep_;
  return 0;
}

// The part of a step that only the field ranks run.
void Run::FieldRankStep(double dt, bool outputStep) {
  if (rf_.esdOn && arcsSeen_) Do(Call::SoftenConductivity);
  if (rf_.picEnabled) ParticleStep(dt, outputStep);
  Trace("PIC Test B124");
  if (!cs_.ecsimModel) {
    if (cs_.fluidConductivity || cs_.picConductivity) Do(Call::UpdateConductivity2);
    if (!rf_.picEnabled) Do(Call::GeneralPotentialSolve, dt);
    if (cs_.surfaceFieldCoupling && rf_.surfaceChargingOn && IsControl()) Do(Call::UpdateSurfaceFields);
  }
  Trace("PIC Test B125");
  bool dischargeLoopRan = false;
  if (rf_.esdOn && Get(Value::FemTime) > rf_.esdDelay && !cs_.fieldsOff) {
    const double esdDt = std::min(rf_.esdSmallDt, dt);
    Do(Call::ResetDischargeMarks);
    Do(Call::DischargePath);
    if (ControlValue(Get(Value::ArcCount), kFEMComm) >= 1) {
      Trace("PIC Test B126");
      DischargeLoop(esdDt, outputStep);
      dischargeLoopRan = true;
    }
  }
  Do(Call::FemPrintResults);
  Trace("PIC Test B127");
  if (outputStep && !dischargeLoopRan) OutputResults(true);
  if (cs_.ricOn && !cs_.fieldsOff) Do(Call::UpdateConductivity);
  Trace("PIC Test B128");
}

// The particle-in-cell update, which holds its own field solves.
void Run::ParticleStep(double dt, bool outputStep) {
  Trace("PIC Test B122");
  const auto t0 = Clock::now();
  Do(Call::UpdateNew, dt);
  t1 += SecondsSince(t0);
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
    if (cs_.hdf5Parallel) Do(Call::PrintPICResultsHDF5Parallel);
    else if (IsControl()) Do(cs_.hdf5Serial ? Call::PrintPICResultsHDF5 : Call::PrintPICResults);
    if (cs_.picSheathModel) {
      if (cs_.hdf5Serial) Do(Call::WriteSurfaceResultsHDF5);
      else if (cs_.hdf5Parallel) Do(Call::WriteSurfaceResultsHDF5Parallel);
      else Do(Call::WriteSurfaceResults);
    }
  }
}

void Run::OutputResults(bool withSpaceCharge) {
  const bool space = withSpaceCharge && (cs_.picNonlinear || cs_.picBarometric);
  if (cs_.hdf5Parallel) {
    Do(Call::PrintResultsHDF5Parallel);
    if (space) Do(Call::PrintSpaceDuravaHDF5Parallel, kElmerTotalTimes);
    if (cs_.evaluateFlux)
      for (int i = 0; i < 3; ++i) Do(Call::PrintFluxValuesHDF5Parallel, i);
    return;
  }
  if (!rf_.surfaceChargingOn) Do(Call::FemFlushtoMain);
  if (!IsControl()) return;
  if (cs_.hdf5Serial) Do(Call::PrintResultsHDF5);
  else if (!cs_.minimalFileWriting) Do(Call::PrintResults);
  if (space) Do(cs_.hdf5Serial ? Call::PrintSpaceDuravaHDF5 : Call::PrintSpaceDurava, kElmerTotalTimes);
  if (cs_.evaluateFlux)
    for (int i = 0; i < 3; ++i) Do(cs_.hdf5Serial ? Call::PrintFluxValuesHDF5 : Call::PrintFluxValues, i);
}

void Run::DischargeLoop(double esdDt, bool outputStep) {
  Do(Call::FemPrintResults);
  if (outputStep) OutputResults(false);
  arcsSeen_ = true;
  Set(Value::StepCounter, 0);
  Do(Call::ManageESD);
  double previous = ControlValue(Get(Value::ArcCount), kFEMComm);
  int settledPasses = -1;  // passes left once the count has repeated
  for (int pass = 1;; ++pass) {
    *kGCout << "Updating Conductivity...\n";
    Do(Call::UpdateConductivity);
    if (cs_.fluidConductivity || cs_.picConductivity) Do(Call::UpdateConductivity2);
    Do(Call::GeneralPotentialSolve, esdDt);
    OutputResults(false);
    Do(Call::FemPrintResults);
    Do(Call::DischargePath);
    Do(Call::ManageESD);
    const double count = ControlValue(Get(Value::ArcCount), kFEMComm);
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
