// The circuit co-simulation object: the engine library and its bound entry
// points, the callback context that the engine's background thread shares
// with the solver thread, and the circuit's sources, probes, power sources
// and sheath voltages. Created on the heap by the circuit set-up and never
// copied or moved: the engine keeps the context's address. One at a time in
// a process: the engine library's state is the process's.
//
// Locks: dataMutex guards the signal lists, the base-voltage table and
// noRuns; syncMutex guards the pause hand-shake; outputMutex guards the
// engine's pending log lines. No two are held together, and no engine entry
// point is called under dataMutex or syncMutex.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "circuit/CircuitSignals.h"
#include "circuit/DynamicLibrary.h"
#include "circuit/EngineAllocations.h"
#include "circuit/EngineInterface.h"
#include "circuit/PowerSource.h"
#include "circuit/SheathVoltage.h"
#include "core/RunStatus.h"

namespace tarrow {

// Netlist, first source, first probe, second source, second probe, data file
// of the first input, of the second; a word holding "Null" is absent.
using CircuitDefinition = std::array<std::string, 7>;
inline bool Absent(const std::string& word) { return word.find("Null") != std::string::npos; }

// What the set-up takes from the case, resolved by the binding.
struct CircuitSetUp {
  double step = 0.0;               // the engine's time-step hint: the first interval's step
  std::vector<std::string> where;  // per definition, its case line, for messages
  std::string library;             // the engine library's file name
  // The engine stores every vector at every time point, as it does by
  // default; a run reads the data reports alone and keeps none.
  bool keepVectors = false;
};

// The result of extractAndAverageCycles: rows[0] the times from the cycle
// start, rows[1] the mean over the cycles at those times.
struct AveragedCycles {
  std::vector<std::vector<double>> rows;
  double startTime = 0.0;
};

class CircuitAll {
 public:
  struct CallbackContext {
    CircuitAll* owner = nullptr;  // dataMutex, once the engine may call back
    std::mutex dataMutex;
    std::mutex syncMutex;
    std::condition_variable syncCondition;
    bool paused = false;
    std::atomic<double> syncTime{0.0};    // the engine pauses once its time reaches it; <= 0: never
    std::atomic<double> engineTime{0.0};  // the engine time last reported, or the field time set
    std::atomic<int> timeVectorIndex{-1};  // position of "time" in the engine's value record
    std::vector<double> voltageTimes, voltageValues;
    // The solver has asked the engine to stop: the engine no longer pauses.
    std::atomic<bool> stop{false};
    double pausedAt = 0.0;   // syncMutex: the engine time of the present pause
    bool runEnded = false;   // syncMutex: the engine has reported its run ended
    std::atomic<long> engineThread{0};  // the kernel id of the thread that runs it
    std::mutex outputMutex;  // the engine's log lines, written out by the solver thread
    std::vector<std::string> pendingOutput;
    std::string lastOutput;
    std::vector<std::string> errorLines;  // the last few, for messages
    bool discardOutput = false;
  };

  CircuitAll();
  explicit CircuitAll(const Loader& loader);
  ~CircuitAll();
  CircuitAll(const CircuitAll&) = delete;
  CircuitAll& operator=(const CircuitAll&) = delete;

  // ---- binding and life cycle ----
  bool initialize();
  bool initialize_sync(int ident);
  // Stops the engine's run (it may be waiting in the synchronisation
  // callback), then "quit" and the library closed. Sends nothing when the
  // engine was never bound, and nothing a second time.
  void cleanup();
  bool command(const std::string& text);
  bool startSimulation();

  // ---- set-up ----
  // The whole engine set-up; a failure clears circuitOk, reports on the log
  // and shuts the engine down.
  void CircuitFirst(const CircuitSetUp& setUp);
  // Appends the file's lines, less lines that are exactly ".end", to
  // circuitLines; false when it does not open or a line (of it or of a file
  // it includes) is refused, with the reason in refusal().
  bool loadCircuit(const std::string& path);
  bool setupSimulation(double step, double stop);
  bool buildCircuit(const std::vector<std::string>& lines);
  const std::string& refusal() const { return refusal_; }

  // ---- hand-shake (solver thread) ----
  // The next pause at time + step (at engineTime + step for time <= 0);
  // the result of ngSpice_SetBkpt.
  bool setSimSyncTimestep(double step, double time);
  // Releases a paused engine; true while its background run goes on.
  bool resumeSimulation();
  // Waits until the engine is paused at its synchronisation time; the text
  // names why it never will be (its run ended, naming its last output line),
  // empty when paused.
  std::string awaitPause();
  // With the engine paused before `time`, runs it to `time` and waits there,
  // so that the probes read next are the circuit's state at `time`.
  std::string catchUp(double time);
  // Writes the engine's pending output lines to the log (solver thread).
  void flushOutput();

  // ---- sources and probes ----
  void addCircuitProbe(const std::string& name);
  void addCircuitSource(const std::string& name);
  void updateCircuitSourceValue(const std::string& name, double value);
  double getCircuitProbeValue(const std::string& name);
  void updateAllCircuitProbes(const vecvaluesall* values);
  void updateAllCircuitSources(double* value, const char* name);
  // After the first pause: the probes the engine never reported and the
  // sources it never asked for, with the vectors and source names it did use.
  struct MissingSignals {
    std::vector<std::string> probes, sources;
    std::vector<std::string> reportedVectors, requestedSources;
    std::vector<std::string> unfed;  // external sources asked for that no source holds
  };
  MissingSignals missingSignals();

  // ---- power sources ----
  void addVoltagePowerSource(const std::string& sourceName, const std::string& voltageVectorName, double cyclePeriod,
                             int averagingCycles, double targetPower, double kp, double ki, double kd);
  void removeVoltagePowerSource(const std::string& name);
  void addMeasurmentVoltagePowerSources(const vecvaluesall* values);
  void updateVoltageVoltagePowerSources(double* out, double baseVoltage, const char* name);

  // ---- sheath voltages ----
  void addSheathVoltage(const std::string& sheathName, double kp, double ki, double kd);
  void removeSheathVoltage(const std::string& name);
  void updateAllSheaths(const vecvaluesall* values);
  void updateCircuitVoltageForAllSheaths(double* out, const char* name);
  // Sends "alter <resistor> = <value, %f>"; false (nothing sent) for a name
  // outside [A-Za-z0-9_.:#] or when the engine refuses it.
  bool alterSheathResistance(const std::string& resistorName, double value);
  void updateSheathParameters(const std::string& sheathName, const std::string& resistorName, double density,
                              double electronTemperature, double ionMassNumber, double ionVelocity,
                              double resistanceFactor1, double area, double resistanceFactor2);

  // ---- engine queries and the base-voltage table ----
  // A copy of the engine's record; an unknown name gives an empty record.
  vector_info getVectorInfo(const std::string& name);
  std::string getCurrentPlot();
  std::vector<std::string> getAllPlots();
  std::vector<std::string> getAllVecs(const std::string& plotName);
  bool setBreakpoint(double time);
  double getCurrentSimTime() const { return callbackContext.engineTime.load(); }
  bool checkNgSpiceRunningState();
  // The loader's last error text; invalid UTF-8 becomes U+FFFD.
  std::wstring getLastError();
  void unloadLibrary() { cleanup(); }
  bool resetSimulation();
  bool readVoltageData(const std::string& fileName);
  std::size_t findInterpolationIndex(double time) const;
  double getInterpolatedVoltage(double time);
  // Throws std::runtime_error naming what is missing.
  AveragedCycles extractAndAverageCycles(const std::string& vectorName, double period, double step, int cycles,
                                         double alignment);

  // ---- engine callbacks; the last argument is the context's address ----
  static int ng_getchar(char* text, int ident, void* user);
  static int ng_getstat(char* text, int ident, void* user);
  static int ng_exit(int status, NG_BOOL immediate, NG_BOOL quit, int ident, void* user);
  static int ng_data(pvecvaluesall values, int count, int ident, void* user);
  static int ng_initdata(pvecinfoall info, int ident, void* user);
  static int ng_thread_runs(NG_BOOL noRuns, int ident, void* user);
  static int ng_sync(double time, double* step, double previousStep, int redo, int ident, int location, void* user);
  static int ng_vsrcdata(double* value, double time, char* name, int ident, void* user);
  static int ng_isrcdata(double* value, double time, char* name, int ident, void* user);

  // ---- members ----
 private:
  // Held apart from the object, so that an engine whose thread cannot be
  // stopped still calls back into a valid context after the object is gone.
  std::unique_ptr<CallbackContext> contextStore_ = std::make_unique<CallbackContext>();

 public:
  DynamicLibrary library;
  bool circuitOk = true;
  std::vector<CircuitDefinition> circuitDefinitions;
  bool noRuns = true;  // dataMutex: the engine's last report that no background run goes on
  std::vector<std::string> circuitLines;
  CallbackContext& callbackContext = *contextStore_;
  engine::InitFn ngSpice_Init = nullptr;
  engine::InitSyncFn ngSpice_Init_Sync = nullptr;
  engine::CommandFn ngSpice_Command = nullptr;
  engine::VecInfoFn ngGet_Vec_Info = nullptr;
  engine::CircFn ngSpice_Circ = nullptr;
  engine::CurPlotFn ngSpice_CurPlot = nullptr;
  engine::AllPlotsFn ngSpice_AllPlots = nullptr;
  engine::AllVecsFn ngSpice_AllVecs = nullptr;
  engine::RunningFn ngSpice_running = nullptr;
  engine::SetBkptFn ngSpice_SetBkpt = nullptr;
  std::vector<VoltagePowerSource> powerSources;
  std::vector<SheathVoltage> sheathVoltages;
  std::vector<CircuitSource> circuitSources;
  std::vector<CircuitProbe> circuitProbes;
  bool cleanedUp = false;
  // The log stream the set-up and the engine's output go to, read through its
  // global so that a stream closed and replaced later is never written.
  std::ostream* const* log = nullptr;
  bool engineStarted = false;   // "bg_run" was accepted
  bool beyondMeshNoted = false;  // a circuit boundary the mesh lacks has been logged
  bool plotStarted = false;      // simple_plot_circuit.dat emptied and headed by this run
  RunStatus status;              // the first set-up failure, for the console
  // How long a stopped engine may take to end its run; past it the engine is
  // abandoned: its library stays loaded and its context is kept.
  std::chrono::milliseconds endWait{10000};

 private:
  // Calls into the engine: what the engine allocates there is its own.
  template <class Fn, class... Args>
  static auto Engine(Fn fn, Args... args) {
    engine::EngineAllocations own;
    return fn(args...);
  }
  bool SendCommand(const char* text);
  void Shutdown(bool quiet);
  void ClearEntryPoints();
  void Fail(const std::string& message);
  std::ostream* Log() const { return log ? *log : nullptr; }
  std::string EndedMessage();
  std::string ErrorOutput();
  std::string SignalProblems(const CircuitSetUp& setUp);
  // The locked halves of the callbacks' list operations (dataMutex held).
  void MeasurePowerLocked(const vecvaluesall* values);
  bool PowerVoltageLocked(double* out, double baseVoltage, const char* name);
  void SheathStepLocked(const vecvaluesall* values);
  bool SheathVoltageLocked(double* out, const char* name);
  void ProbesLocked(const vecvaluesall* values);
  bool SourcesLocked(double* value, const char* name);
  double BaseVoltageLocked(double time) const;

  std::string refusal_;
  std::string bindError_;
  std::vector<std::string> reportedVectors_;          // dataMutex: the first report's names
  std::set<std::string> unclaimedRequests_;           // dataMutex: names asked for that no source holds
  bool recordRequests_ = true;                        // dataMutex: until the set-up has checked them
};

}  // namespace tarrow
