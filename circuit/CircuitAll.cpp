#include "circuit/CircuitAll.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <thread>
#include <ostream>
#include <sstream>
#include <stdexcept>

namespace tarrow {

namespace {

// Whether the thread of kernel id `tid` (0: none was seen) has exited,
// waiting for it up to `wait`.
bool ThreadGone(long tid, std::chrono::milliseconds wait) {
  if (tid == 0) return true;
  const std::string task = "/proc/self/task/" + std::to_string(tid);
  const auto until = std::chrono::steady_clock::now() + wait;
  std::error_code ec;
  while (std::filesystem::exists(task, ec)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

template <class Fn>
Fn Bound(DynamicLibrary& library, const char* name) {
  return reinterpret_cast<Fn>(library.getFunction(name));
}

}  // namespace

CircuitAll::CircuitAll() { callbackContext.owner = this; }
CircuitAll::CircuitAll(const Loader& loader) : library(loader) { callbackContext.owner = this; }

CircuitAll::~CircuitAll() {
  // Possibly at program exit, after the log has closed: nothing is written.
  if (!cleanedUp) Shutdown(true);
}

bool CircuitAll::initialize() {
  // All or nothing, so that an engine that lacks an entry point is never
  // sent a command it was not initialised for.
  engine::InitFn init = nullptr;
  engine::CommandFn commandFn = nullptr;
  engine::VecInfoFn vecInfo = nullptr;
  engine::CircFn circ = nullptr;
  engine::CurPlotFn curPlot = nullptr;
  engine::AllPlotsFn allPlots = nullptr;
  engine::AllVecsFn allVecs = nullptr;
  engine::RunningFn running = nullptr;
  engine::SetBkptFn setBkpt = nullptr;
  try {
    init = Bound<engine::InitFn>(library, "ngSpice_Init");
    commandFn = Bound<engine::CommandFn>(library, "ngSpice_Command");
    vecInfo = Bound<engine::VecInfoFn>(library, "ngGet_Vec_Info");
    circ = Bound<engine::CircFn>(library, "ngSpice_Circ");
    curPlot = Bound<engine::CurPlotFn>(library, "ngSpice_CurPlot");
    allPlots = Bound<engine::AllPlotsFn>(library, "ngSpice_AllPlots");
    allVecs = Bound<engine::AllVecsFn>(library, "ngSpice_AllVecs");
    running = Bound<engine::RunningFn>(library, "ngSpice_running");
    setBkpt = Bound<engine::SetBkptFn>(library, "ngSpice_SetBkpt");
  } catch (const std::runtime_error& e) {
    bindError_ = e.what();
    return false;
  }
  ngSpice_Init = init;
  ngSpice_Command = commandFn;
  ngGet_Vec_Info = vecInfo;
  ngSpice_Circ = circ;
  ngSpice_CurPlot = curPlot;
  ngSpice_AllPlots = allPlots;
  ngSpice_AllVecs = allVecs;
  ngSpice_running = running;
  ngSpice_SetBkpt = setBkpt;
  return Engine(ngSpice_Init, ng_getchar, ng_getstat, ng_exit, ng_data, ng_initdata, ng_thread_runs,
                static_cast<void*>(&callbackContext)) == 0;
}

bool CircuitAll::initialize_sync(int ident) {
  try {
    ngSpice_Init_Sync = Bound<engine::InitSyncFn>(library, "ngSpice_Init_Sync");
  } catch (const std::runtime_error& e) {
    bindError_ = e.what();
    return false;
  }
  return Engine(ngSpice_Init_Sync, ng_vsrcdata, ng_isrcdata, ng_sync, &ident, static_cast<void*>(&callbackContext)) == 0;
}

bool CircuitAll::SendCommand(const char* text) {
  if (!ngSpice_Command) return false;
  std::string copy(text);  // the engine takes a writable text
  return Engine(ngSpice_Command, copy.data()) == 0;
}

bool CircuitAll::command(const std::string& text) { return SendCommand(text.c_str()); }
bool CircuitAll::startSimulation() { return SendCommand("bg_run"); }

void CircuitAll::cleanup() { Shutdown(false); }

void CircuitAll::Shutdown(bool quiet) {
  CallbackContext& c = callbackContext;
  bool closable = true;
  if (ngSpice_Command) {
    // An engine waiting in the synchronisation callback would never see the
    // halt: it is released first and pauses no more.
    c.stop = true;
    {
      std::lock_guard<std::mutex> l(c.syncMutex);
      c.paused = false;
    }
    c.syncCondition.notify_all();
    bool ended = true;
    if (engineStarted) {
      // Also after a run that ended by itself: the halt joins the engine's
      // thread, which may still be on its way out through the library's code.
      SendCommand("bg_halt");
      std::unique_lock<std::mutex> l(c.syncMutex);
      ended = c.syncCondition.wait_for(l, endWait, [&] { return c.runEnded; });
    }
    // The engine's last words reach the log; its chatter while quitting does not.
    if (!quiet) flushOutput();
    {
      std::lock_guard<std::mutex> l(c.outputMutex);
      c.discardOutput = true;
      c.pendingOutput.clear();
    }
    // The end report comes from inside the engine's thread, which may still
    // be leaving the library's code: the library is closed once it is gone.
    if (ended) ended = ThreadGone(c.engineThread.load(), endWait);
    if (ended) {
      SendCommand("quit");
    } else {
      // Its thread still runs in the library's code, which must stay mapped.
      // It is parked at its next time point, on the context, which is kept
      // (with no owner): a thread computing at the process's exit could
      // crash it, one waiting cannot.
      closable = false;
      {
        std::lock_guard<std::mutex> l(c.dataMutex);
        c.owner = nullptr;
      }
      c.syncTime.store(std::numeric_limits<double>::min());
      c.stop = false;
      bool parked;
      {
        std::unique_lock<std::mutex> l(c.syncMutex);
        parked = c.syncCondition.wait_for(l, std::min(endWait, std::chrono::milliseconds(1000)),
                                          [&] { return c.paused; });
      }
      (void)contextStore_.release();
      if (std::ostream* out = quiet ? nullptr : Log())
        *out << "The circuit engine did not end its run within " << endWait.count() / 1000.0 << " s of being stopped; "
             << (parked ? "it is parked at a time point" : "nor did it reach a time point to be parked at")
             << std::endl;
    }
    if (ended && !quiet)
      if (std::ostream* out = Log()) *out << "Circuit engine shut down" << std::endl;
  }
  ClearEntryPoints();
  if (closable)
    library.close();
  else
    library.keepLoaded();
  cleanedUp = true;
}

void CircuitAll::ClearEntryPoints() {
  ngSpice_Init = nullptr;
  ngSpice_Init_Sync = nullptr;
  ngSpice_Command = nullptr;
  ngGet_Vec_Info = nullptr;
  ngSpice_Circ = nullptr;
  ngSpice_CurPlot = nullptr;
  ngSpice_AllPlots = nullptr;
  ngSpice_AllVecs = nullptr;
  ngSpice_running = nullptr;
  ngSpice_SetBkpt = nullptr;
}

// ---- hand-shake ----

bool CircuitAll::setSimSyncTimestep(double step, double time) {
  CallbackContext& c = callbackContext;
  double from = time;
  if (time > 0.0)
    c.engineTime.store(time);
  else
    from = c.engineTime.load();
  const double next = from + step;
  c.syncTime.store(next);
  double pausedAt;
  {
    std::lock_guard<std::mutex> l(c.syncMutex);
    pausedAt = c.paused ? c.pausedAt : -1.0;
  }
  // A breakpoint not after the engine's own time is one the engine refuses.
  if (!ngSpice_SetBkpt || !(next > pausedAt)) return false;
  return Engine(ngSpice_SetBkpt, next);
}

bool CircuitAll::resumeSimulation() {
  CallbackContext& c = callbackContext;
  {
    std::lock_guard<std::mutex> l(c.syncMutex);
    c.paused = false;
  }
  c.syncCondition.notify_all();
  std::lock_guard<std::mutex> l(c.dataMutex);
  return !noRuns;
}

std::string CircuitAll::awaitPause() {
  CallbackContext& c = callbackContext;
  bool paused;
  {
    std::unique_lock<std::mutex> l(c.syncMutex);
    c.syncCondition.wait(l, [&] { return c.paused || c.runEnded || c.stop; });
    paused = c.paused;
  }
  flushOutput();
  return paused ? std::string() : EndedMessage();
}

std::string CircuitAll::catchUp(double time) {
  CallbackContext& c = callbackContext;
  double at;
  {
    std::lock_guard<std::mutex> l(c.syncMutex);
    if (!c.paused) return {};
    at = c.pausedAt;
  }
  if (!(time - at > 1e-12 * std::abs(time))) return {};
  c.syncTime.store(time);
  if (ngSpice_SetBkpt) Engine(ngSpice_SetBkpt, time);
  resumeSimulation();
  return awaitPause();
}

std::string CircuitAll::ErrorOutput() {
  CallbackContext& c = callbackContext;
  std::lock_guard<std::mutex> l(c.outputMutex);
  if (c.errorLines.empty()) return c.lastOutput.empty() ? std::string() : "last output: \"" + c.lastOutput + "\"";
  std::string out = "last error output: ";
  for (std::size_t k = 0; k < c.errorLines.size(); ++k) out += (k ? " / \"" : "\"") + c.errorLines[k] + "\"";
  return out;
}

std::string CircuitAll::EndedMessage() {
  CallbackContext& c = callbackContext;
  std::ostringstream m;
  m << "the circuit engine's run ended at t = " << c.engineTime.load() << " s";
  if (c.stop) m << " (it was stopped)";
  if (const std::string errors = ErrorOutput(); !errors.empty()) m << "; its " << errors;
  return m.str();
}

void CircuitAll::flushOutput() {
  CallbackContext& c = callbackContext;
  std::vector<std::string> lines;
  {
    std::lock_guard<std::mutex> l(c.outputMutex);
    lines.swap(c.pendingOutput);
  }
  std::ostream* out = Log();
  if (!out) return;
  for (const std::string& line : lines) *out << line << '\n';
}

void CircuitAll::Fail(const std::string& message) {
  circuitOk = false;
  status.Fail(message);
  flushOutput();
  if (std::ostream* out = Log()) {
    const std::string rule(37, '*');
    *out << rule << '\n' << message << '\n' << rule << std::endl;
  }
}

}  // namespace tarrow
