// The driver's run of one job on one rank, shared by its source files.
#pragma once

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "core/RunStatus.h"
#include "driver/Driver.h"
#include "platform/mpi_wrapper/wmpi.h"

namespace tarrow::driver::detail {

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

inline bool IsControl() { return kMyRank == kMPIControl; }
inline bool IsFieldRank() { return kFEMComm != WMPI_COMM_NULL; }

// A check that reports only whether it failed, as a status with the stop's text.
inline RunStatus FailedIf(bool failed, std::string text) {
  return failed ? RunStatus::Failed(std::move(text)) : RunStatus{};
}

// A port check's answer as the stop's text: `header`, then the cause.
inline RunStatus FailedCheck(const RunStatus& checked, const std::string& header) {
  return checked.ok() ? RunStatus{} : RunStatus::Failed(header + "\n" + checked.message());
}

// Every rank takes the control rank's answer.
inline bool ControlSays(bool ok) {
  int v = ok ? 1 : 0;
  WMPI_Bcast(&v, 1, WMPI_INT, kMPIControl, WMPI_COMM_WORLD);
  return v == 1;
}

inline double ControlValue(double v, WMPI_Handle comm) {
  WMPI_Bcast(&v, 1, WMPI_DOUBLE, kMPIControl, comm);
  return v;
}

inline int ControlCount(int v, WMPI_Handle comm) {
  WMPI_Bcast(&v, 1, WMPI_INT, kMPIControl, comm);
  return v;
}

inline void Both(const std::string& text) {
  *kGCout << text << std::endl;
  if (kConsole != kGCout) *kConsole << text << std::endl;
}

inline void Framed(const std::string& text) { *kGCout << kRule << "\n" << text << "\n" << kRule << "\n\n"; }

inline void Trace(const char* label) {
  if (kVERBOSITY > 0) *kGCout << label << "\n";
}

// Opens a text result file empty, then for appending; false when it cannot be.
inline bool OpenEmptied(std::ofstream& f, const std::string& path) {
  f.close();
  f.open(path, std::ios::out | std::ios::trunc);
  f.close();
  f.open(path, std::ios::out | std::ios::app);
  return f.is_open();
}

class Run {
 public:
  Run(const DriverOptions& o, SolverPort& p) : opt_(o), port_(p) {}
  int Main(int argc, const char* const* argv);
  // A stop no collective can agree on: this rank threw `what`. It is logged
  // here and sent to every other rank, which the platform releases from its
  // waits (StoppedElsewhere); returns code 1.
  int StopAlone(const std::string& what);
  // This rank was released by another's stop, whose message the control rank logs.
  int StoppedElsewhere(const std::string& message);

 private:
  std::string Path(const char* name) const { return opt_.dir.empty() ? name : opt_.dir + "/" + name; }
  void Do(Call c) { port_.run(c); }
  // A flag of the fluid model as the control rank holds it.
  bool FluidSays(Flag f) { return ControlSays(port_.flag(f)); }
  // The switches live in the records the port names.
  CaseInputRecord& C() { return *port_.caseInput; }
  const CaseInputRecord& C() const { return *port_.caseInput; }
  FirstPassRecord& F() { return *port_.firstPass; }
  DriverRecord& D() { return *port_.driver; }
  IntervalSchedule CaseSchedule() const {
    return {C().intervalSteps, C().intervalDt, C().intervalWriteEvery};
  }
  void StoreSchedule(const IntervalSchedule& s) {
    C().intervalSteps = s.steps;
    C().intervalDt = s.dt;
    C().intervalWriteEvery = s.writeEvery;
  }

  // A framed stop message on the log and the console, then "Exiting...".
  int Stop(std::initializer_list<std::string> lines, int code);
  // The one place the run stops on an error. Collective over every rank: the
  // problem of the lowest rank that has one is framed on the control rank's
  // log and console, and every rank gets code 1; nothing when all are ok.
  // `framed` false: the lines and "Exiting..." without the frame, as the
  // start-up writes them.
  std::optional<int> StopOn(const RunStatus& mine, bool framed = true);
  // StopOn what the solvers report through the port.
  std::optional<int> Stopped();

  bool TextResults() const { return (!C().hdf5Serial && !C().hdf5Parallel) || kElmerOut; }
  struct ResultFile {
    std::ofstream* stream;
    std::string name;
    bool append;  // emptied, then reopened for appending
  };
  std::vector<ResultFile> TextResultFiles();
  // Collective: opens the text result files on the control rank, or stops
  // every rank, with no file emptied, when one cannot be opened.
  std::optional<int> OpenTextResults();
  // Opens a text result file on the control rank, noting the first that fails.
  void OpenResult(std::ofstream& f, const std::string& name);
  // Collective: stops every rank when the control rank could not open a result
  // file, rather than run on and lose the results.
  std::optional<int> ResultFilesOpen();
  // Collective: stops every rank when a rank's result writers have failed.
  std::optional<int> ResultsWritten();
  // Closes a text result file; a failed close (output lost) ends the run with code 1.
  void CloseResult(std::ofstream& f, const std::string& name);

  // Collective: stops every rank with code 1 when the run asks for a model
  // that is not built yet.
  std::optional<int> RefuseUnbuilt(Stage stage);
  int StartUp(int argc, const char* const* argv);
  int ReadRunFiles();
  int ChargingRun();
  std::optional<int> StartFieldSolver();
  std::optional<int> SetUpSurface();
  std::optional<int> SetUpModels();
  // The three rate files and the tables made from them.
  void ReadRateFiles();
  std::optional<int> SetUpSchedule();
  std::optional<int> SetUpOutput();
  int StandaloneTransport();
  int TimeLoop();
  int Step(unsigned stepIndex, double dt, bool& intervalCut);
  // Returns early, writing nothing, when the field solve failed.
  bool SolverFailed() const { return port_.status && !port_.status().ok(); }
  void FieldRankStep(double dt, bool outputStep);
  // False when the particle step failed on any field rank (collective over
  // them): then nothing more of the step runs before the stop.
  bool ParticleStep(double dt, bool outputStep);
  void OutputResults(bool withSpaceCharge);
  void DischargeLoop(double esdDt, bool outputStep);
  int Shutdown(bool fieldRun);
  int CommonTail();

  DriverOptions opt_;
  SolverPort& port_;
  CommandLineOptions cmd_;
  IntervalSchedule schedule_;
  Clock::time_point start_ = Clock::now();
  unsigned index_ = 0;
  long globalStep_ = 0;
  bool arcsSeen_ = false;
  // Once result files are opened, a stop says how far they are complete.
  bool resultsStarted_ = false;
  std::optional<double> lastOutputTime_;
  std::string unopened_;  // the first result file the control rank could not open
  // The control rank's final results that were lost: not opened, not
  // written, not closed whole; agreed on before the run says it finished.
  RunStatus endStatus_;
};

}  // namespace tarrow::driver::detail
