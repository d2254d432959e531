#include "driver/Driver.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "core/CaseLine.h"
#include "core/Globals.h"
#include "driver/CommandLine.h"
#include "driver/DriverStatics.h"
#include "driver/DriverRun.h"
#include "driver/ProcessLayout.h"
#include "platform/mpi_wrapper/wmpi.h"

bool kFemStart = false;
double t1 = 0.0;
int ElmerTime1 = 0;
std::ofstream kGlobOut, kGlobROut, kPICOut, kSpaceDuravaOut;
std::array<std::ofstream, 3> kFluxOut;
std::vector<double> nodeCoords;
std::vector<int> elementNodeCounts, elementNodeIds;

namespace tarrow::driver {

#define TD_NAME(name) #name,
const char* CallName(Call c) {
  static const char* const names[] = {TD_DRIVER_CALLS(TD_NAME)};
  return names[static_cast<int>(c)];
}
const char* CallName(StepCall c) {
  static const char* const names[] = {TD_STEP_CALLS(TD_NAME)};
  return names[static_cast<int>(c)];
}
const char* CallName(FrameCall c) {
  static const char* const names[] = {TD_FRAME_CALLS(TD_NAME)};
  return names[static_cast<int>(c)];
}
const char* CallName(FluxCall c) {
  static const char* const names[] = {TD_FLUX_CALLS(TD_NAME)};
  return names[static_cast<int>(c)];
}
#undef TD_NAME


namespace detail {

int Run::Stop(std::initializer_list<std::string> lines, int code) {
  std::ostringstream text;
  text << "\n" << kRule << "\n";
  for (const auto& l : lines) text << l << "\n";
  if (code != 0 && resultsStarted_) {
    text << "The results of this run are incomplete: ";
    if (lastOutputTime_)
      text << "the last complete output time is " << std::scientific << std::setprecision(6) << *lastOutputTime_
           << " s\n";
    else
      text << "no output time was completed\n";
  }
  text << kRule << "\n";
  Both(text.str());
  Both("Exiting...");
  return code;
}

std::optional<int> Run::StopOn(const RunStatus& mine, bool framed) {
  const RunStatus agreed = Agree(WMPI_COMM_WORLD, mine);
  if (agreed.ok()) return std::nullopt;
  if (framed) return Stop({agreed.message()}, 1);
  Both(agreed.message());
  Both("Exiting...");
  return 1;
}

std::optional<int> Run::Stopped() { return StopOn(port_.status ? port_.status() : RunStatus{}); }

int Run::StopAlone(const std::string& what) {
  const std::string where = "The run stopped on process " + std::to_string(kMyRank) + ".";
  // The control rank prints the message, this one's or the stop's it receives
  // in its next wait: a second copy on this rank's error stream would show
  // the one fault twice.
  if (IsControl()) Stop({what, where}, 1);
  WMPI_Stop_job((what + "\n" + where).c_str());
  return 1;
}

int Run::StoppedElsewhere(const std::string& message) {
  if (IsControl()) Stop({message}, 1);
  return 1;
}

int Run::StartUp(int argc, const char* const* argv) {
  OSLinux = true;
  WMPI_Comm_size(WMPI_COMM_WORLD, &kWorldSize);
  WMPI_Comm_rank(WMPI_COMM_WORLD, &kMyRank);
  kMPIControl = 0;
  if (opt_.ownStreams) {
    bool opened = ControlSays(tarrow::OpenLogFile(Path("durava.out")));
    if (!opened) {
      if (IsControl()) std::cerr << "Cannot open the log file " << Path("durava.out") << " for writing\n";
      return 1;
    }
  }
  if (IsControl()) *kGCout << kRule << "\nPROCESS INFORMATION\n";
  *kGCout << "Process " << kMyRank << " out of " << kWorldSize << "\n";

  cmd_ = ParseCommandLine(argc, argv);
  if (cmd_.coupled) kQuilletCoupled = true;
  if (cmd_.transportOnly) {
    kG4Standalone = true;
    if (IsControl()) Framed("Running stand-alone particle transport.");
  }
  if (kQuilletCoupled) {
    if (IsControl())
      *kGCout << kRule << "\nQUILLET: ON\n" << kRule << "\nHost: " << cmd_.partnerHost
              << "\nPort: " << cmd_.partnerPort << "\nName: " << cmd_.participantName << "\n";
    port_.createParticipant(cmd_);
    if (auto rc = Stopped()) return *rc;
  }

  tarrow::driver::DetectMainHost();
  if (IsControl()) {
    *kGCout << kRule << "\nMain Host Computer: " << kMAINProc << "\nWith Processes ID's:\n";
    for (int r : kMAINVec) *kGCout << r << " ";
    *kGCout << "\n";
  }
  if (kWorldSize >= 2 && kMAINVec.size() == 1) {
    Both("Not enough processes allocated to the Main Host Computer.");
    Both("Exiting tarrow_durava...");
    return 1;
  }
  std::string order = MainHostOrderProblem(kMAINVec);
  if (!order.empty()) {
    if (IsControl()) Both(order + "\nExiting tarrow_durava...");
    return 1;
  }
  if (opt_.ownStreams) tarrow::SilenceNonControlRanks();

  *kGCout << kRule << "\n\n";
  start_ = Clock::now();
  *kGCout << kRule << "\nTarrow-Zadizi: Compiled on " << __DATE__ << " at " << __TIME__ << "\n"
          << kRule << "\n\n";
  return 0;
}

int Run::ReadRunFiles() {
  std::vector<std::string> lines;
  const tarrow::FileOpen opened = tarrow::ReadCaseLines(Path("globalSim.dat"), lines);
  const bool plain = opened == tarrow::FileOpen::kMissing || opened == tarrow::FileOpen::kUnreadable;
  if (auto rc = StopOn(FailedIf(opened != tarrow::FileOpen::kRead,
                                (plain ? std::string("Error opening globalSim.dat")
                                       : std::string("Error opening globalSim.dat: it ") + tarrow::FileOpenProblem(opened)) +
                                    "\nglobalSim.dat is required to run Tarrow-Zadizi"),
                       false))
    return *rc;
  // An empty run file would run every model on its defaults.
  if (auto rc = StopOn(FailedIf(lines.empty(), "Error reading globalSim.dat: the file is empty"), false)) return *rc;
  std::string text;
  for (const std::string& l : lines) text += l + '\n';
  std::istringstream in(text);
  RunFileContext ctx{static_cast<int>(kMAINVec.size()), kWorldSize, kQuilletCoupled};
  RunFileResult result = ReadRunFile(in, ctx, D(), *port_.solverBase, *kGCout);
  if (auto rc = StopOn(FailedIf(!result.ok, result.error), false)) return *rc;

  BuildProcessGroups();

  OptionFileSettings options = ReadOptionFiles(opt_.dir, *kGCout);
  if (auto rc = StopOn(FailedIf(!options.error.empty(), "Error opening " + options.error), false)) return *rc;
  port_.storeOptions(options);
  return 0;
}

int Run::Main(int argc, const char* const* argv) {
  if (int rc = StartUp(argc, argv)) return rc;
  Trace("Main Test A101");
  Do(Call::ReadFirst);
  Do(Call::NumIInit);
  Trace("Main Test A102");
  if (int rc = ReadRunFiles()) return rc;
  Trace("Main Test A103");
  if (auto rc = RefuseUnbuilt(Stage::RunFile)) return *rc;

  if (kObjCast) {
    Trace("Main Test A104");
    Do(Call::SurfInit);
    Do(Call::SurfInitialCallObjectCast);
    if (auto rc = Stopped()) return *rc;
    *kGCout << "Exiting..." << std::endl;
    return 0;
  }
  if (F().femSweepMode) {
    Trace("Main Test A105");
    Do(Call::FemSweepsInit);
    if (auto rc = Stopped()) return *rc;
    *kGCout << "Exiting (Sweeps)..." << std::endl;
    return 0;
  }
  return ChargingRun();
}

std::optional<int> Run::RefuseUnbuilt(Stage stage) {
  const std::string problem = port_.unbuilt(stage);
  return StopOn(FailedIf(!problem.empty(), problem));
}

int Run::StandaloneTransport() {
  kTransportDisableTracking = true;
  kVERBOSITY = 1;
  Trace("G4 Test C102");
  Do(Call::ExtractInit);
  if (auto rc = Stopped()) return *rc;
  Do(Call::G4InitialCall);
  if (auto rc = Stopped()) return *rc;
  schedule_ = CaseSchedule();
  unsigned index = 0, steps = 0;
  double dt = 0.0;
  TimeManageContext ctx{&schedule_, kQuilletCoupled, false,
                        [this] { return port_.partnerStep(); },
                        [this] { return port_.time(Time::PartnerStepLength); }, [] { return false; }};
  while (TimeManage(ctx, index, dt, steps)) {
    port_.setTime(Time::CurrentDt, dt);
    Do(Call::NextRunPrep);
    Do(Call::G4NextRun);
    if (auto rc = Stopped()) return *rc;
  }
  Trace("G4 Test C105");
  std::ostringstream msg;
  msg << "Finished...total time is " << SecondsSince(start_) << " seconds ";
  Both(msg.str());
  return 0;
}

void Run::CloseResult(std::ofstream& f, const std::string& name) {
  if (!f.is_open()) return;
  f.close();
  if (!f.fail()) return;
  endStatus_.Fail(Path(name.c_str()) + " could not be written completely");
}

int Run::Shutdown(bool fieldRun) {
  if (fieldRun) {
    if (TextResults()) {
      CloseResult(kGlobOut, "vuzUVORIZ_results.dat");
      CloseResult(kGlobROut, "radDURAVA_results.dat");
    }
    Trace("Main Test B116");
    if (C().transportCoupled) {
      Do(Call::G4FinalCall);
      Do(Call::DeleteRunManager);
      if (auto rc = Stopped()) return *rc;
    }
    Trace("Main Test B117");
    if (D().surfaceChargingOn) {
      Do(Call::StartSurfRun);
      Do(Call::FinishSurf);
      Do(Call::SurfFinalCall);
      if (auto rc = Stopped()) return *rc;
    }
    Trace("Main Test B118");
  }
  return CommonTail();
}

int Run::CommonTail() {
  Trace("SubTest AB112");
  if (D().fluidEnabled) Do(Call::FinishFluid);
  Trace("SubTest AB113");
  if (kFemStart) {
    Both("\nFEM Solver Exiting Correctly\n");
    if (kElmerOut && C().adaptiveMesh) {
      // The gather is collective over the field-solver group, which the other
      // ranks are not part of.
      if (IsFieldRank()) Do(Call::FemFlushtoMain);
      if (IsControl()) {
        OpenResult(kGlobOut, "vuzUVORIZ_results_final.dat");
        if (!unopened_.empty()) endStatus_.Fail(Path(unopened_.c_str()) + " cannot be opened for writing");
        Do(Call::ResetFieldWriterFirst);
        ElmerTime1 = 0;
        port_.writeFrames(FrameCall::PrintFinalEHeader, 1);
        if (!C().minimalFileWriting) Do(Call::PrintResults);
        endStatus_.Take(FailedCheck(port_.check(Check::ResultsWritten), "Result Writing Failed"));
        CloseResult(kGlobOut, "vuzUVORIZ_results_final.dat");
      }
    }
    if ((C().picNonlinear || C().picBarometric) && TextResults() && IsControl())
      CloseResult(kSpaceDuravaOut, "spaceDURAVA_results.dat");
  }
  Trace("SubTest AB114");
  if (D().picEnabled && IsFieldRank()) Do(Call::PICFinalInfo);
  Trace("SubTest AB115");
  if (C().kineticSurfaces && port_.flag(Flag::KineticLibrary)) {
    Framed("Finializing Surface Kinetics");
    Do(Call::PyrolanFinish);
  }
  Trace("SubTest AB116");
  bool partnerLeft = true;
  if (kQuilletCoupled) {
    Do(Call::Disconnect);
    partnerLeft = !Stopped();
  }
  Trace("SubTest AB117");
  if (C().circuitModel) Do(Call::ReleaseCircuit);
  Trace("SubTest AB118");
  Trace("Main Test B119");
  *kGCout << kRule << "\nTotal PIC Time " << t1 << "\n" << kRule << "\n\n";
  // Only the control rank writes the final results: a lost one stops every
  // rank before the run says it finished.
  CloseResult(kPICOut, "picDURAVA_results.dat");
  for (int i = 0; i < 3; ++i) CloseResult(kFluxOut[i], "fluxDURAVA" + std::to_string(i + 1) + "_results.dat");
  if (auto rc = StopOn(endStatus_)) return *rc;
  // The failed leave has stopped the run already.
  if (!partnerLeft) return 1;
  std::ostringstream msg;
  msg << "Finished...total time is " << SecondsSince(start_) << " seconds ";
  Both(msg.str());
  return 0;
}

}  // namespace detail

void DeleteSharedMemory() {}
void DeleteSharedMemory(const std::string&) {}

int RunDriver(int argc, const char* const* argv, const DriverOptions& options, SolverPort& port) {
  // Before the log opens: a command line that is not a run touches no file.
  const CommandLineOptions cmd = ParseCommandLine(argc, argv);
  if (cmd.help || cmd.version || !cmd.error.empty()) {
    int me = 0;
    WMPI_Comm_rank(WMPI_COMM_WORLD, &me);
    if (me == 0 && !cmd.error.empty()) std::cerr << "tarrow_durava: " << cmd.error << "\n" << CommandLineUsage();
    else if (me == 0 && cmd.help) std::cout << CommandLineUsage();
    else if (me == 0) std::cout << ProgramVersion() << "\n";
    return cmd.error.empty() ? 0 : 2;
  }
  detail::Run run(options, port);
  ThrowWhenStopped(true);
  int rc = 1;
  // Broken invariants are caught here, once, whichever rank threw; a rank
  // that threw alone releases the others from their waits.
  try {
    rc = run.Main(argc, argv);
    // Every rank ends on the same code.
    WMPI_Allreduce(&rc, &rc, 1, WMPI_INT, WMPI_MAX, WMPI_COMM_WORLD);
  } catch (const RunStopped& s) {
    rc = run.StoppedElsewhere(s.message);
  } catch (const std::exception& e) {
    rc = run.StopAlone(e.what());
  } catch (...) {
    rc = run.StopAlone("An exception of unknown type reached the driver");
  }
  // After a stop no wait may throw: what follows runs without the other ranks.
  ThrowWhenStopped(false);
  // The log is flushed before MPI ends.
  // A run that stopped early still leaves the analysis (a second leave does nothing).
  if (rc != 0 && kQuilletCoupled) port.run(Call::Disconnect);
  kGCout->flush();
  kConsole->flush();
  if (options.ownStreams) tarrow::CloseLogFile();
  return rc;
}

}  // namespace tarrow::driver
