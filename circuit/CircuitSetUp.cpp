// The engine's set-up: library, netlists, the open-ended transient analysis,
// the control lines, the background run up to its first pause, and the
// check that every named probe and source is one the engine uses.
#include <cmath>
#include <ostream>
#include <set>
#include <sstream>

#include "circuit/CircuitAll.h"
#include "circuit/NetlistCheck.h"
#include "core/CaseLine.h"

namespace tarrow {

namespace {

constexpr const char* kControlsFile = "ngspice_controls.dat";

std::string List(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out.empty() ? "none" : out;
}

const std::string& Where(const CircuitSetUp& setUp, std::size_t definition) {
  static const std::string kCase = "durava.call";
  return definition < setUp.where.size() ? setUp.where[definition] : kCase;
}

}  // namespace

void CircuitAll::CircuitFirst(const CircuitSetUp& setUp) {
  CallbackContext& c = callbackContext;
  cleanedUp = false;
  {
    std::lock_guard<std::mutex> l(c.syncMutex);
    c.paused = false;
  }
  c.syncTime.store(0.0);
  c.timeVectorIndex.store(-1);
  const auto fail = [&](const std::string& message) {
    Fail(message);
    cleanup();
  };

  if (!(setUp.step > 0.0) || !std::isfinite(setUp.step))
    return fail(Where(setUp, 0) + ": the circuit engine takes its time step from the case's first time interval "
                                  "(\"Sizes\"), and the case defines none");
  // Read by the engine as it initialises, so refused before it is loaded.
  if (Refusal r = CheckStartUpFile()) return fail(r.Text());

  library.LoadInitial(Utf8ToWide(setUp.library));
  if (!library.isLoaded() || !initialize() || !initialize_sync(1)) {
    std::string why;
    if (!library.isLoaded())
      why = "the engine library did not open (tried " + library.triedNames() + "): " + library.loadError();
    else if (!bindError_.empty())
      why = "the engine library \"" + setUp.library + "\" is not the engine: " + bindError_;
    else
      why = "the engine library \"" + setUp.library + "\" refused to initialise";
    return fail("Error Opening NGSpice.dll: 885306I\n" + why);
  }

  circuitLines.clear();
  std::set<std::string> loaded;
  for (std::size_t i = 0; i < circuitDefinitions.size(); ++i) {
    const CircuitDefinition& d = circuitDefinitions[i];
    if (const FileOpen kind = CaseFileKind(d[0]); kind != FileOpen::kRead && kind != FileOpen::kMissing)
      return fail("Error Opening Circuit Definition: " + d[0] + "\n" + Where(setUp, i) + ": the netlist \"" + d[0] +
                  "\" " + FileOpenProblem(kind));
    if (loaded.insert(d[0]).second && !loadCircuit(d[0]))
      return fail("Error Opening Circuit Definition: " + d[0] + "\n" +
                  (refusal_.empty() ? Where(setUp, i) + ": the netlist \"" + d[0] + "\" does not open" : refusal_));
    for (const int k : {2, 4})
      if (!Absent(d[static_cast<std::size_t>(k)])) addCircuitProbe(d[static_cast<std::size_t>(k)]);
    for (const int k : {1, 3})
      if (!Absent(d[static_cast<std::size_t>(k)])) {
        addCircuitSource(d[static_cast<std::size_t>(k)]);
        updateCircuitSourceValue(d[static_cast<std::size_t>(k)], 0.0);
      }
  }

  const bool built = setupSimulation(setUp.step, 1e20);
  c.syncTime.store(c.engineTime.load() + 1e-13);
  // The engine takes a breakpoint only into a circuit it has accepted.
  const bool accepted = Engine(ngSpice_SetBkpt, c.syncTime.load());
  flushOutput();
  if (!built || !accepted) {
    const std::string errors = ErrorOutput();
    return fail("Error Setting Up Circuit Simulation\nthe engine refused the circuit" +
                (errors.empty() ? std::string() : "; its " + errors));
  }

  // The control file is optional; a name that is no regular file is not.
  std::vector<std::string> controls;
  if (const FileOpen opened = ReadCaseLines(kControlsFile, controls);
      opened != FileOpen::kRead && opened != FileOpen::kMissing)
    return fail(std::string("Error Setting Up Circuit Simulation\n") + kControlsFile + " " + FileOpenProblem(opened));
  for (std::size_t k = 0; k < controls.size(); ++k) {
    std::string rule = CheckControlLine(controls[k]);
    if (rule.empty()) rule = CheckAlterTarget(controls[k], circuitLines);
    if (!rule.empty()) return fail(Refusal{kControlsFile, static_cast<int>(k) + 1, rule}.Text());
  }
  // The run reads its values from the data reports alone: the engine keeps
  // no vector in memory, which would grow by every time point.
  if (!setUp.keepVectors) SendCommand("save none");
  for (const std::string& line : controls) {
    SendCommand(line.c_str());
    flushOutput();
    if (std::ostream* out = Log()) *out << "ngspice control: " << line << '\n';
  }

  if (!startSimulation()) return fail("Error Setting Up Circuit Simulation\nthe engine did not start its run");
  engineStarted = true;
  // Everything named must be something the engine uses, and everything the
  // engine asks for must be fed, or a value would be 0 V unseen, or the
  // engine's own.
  const std::string ended = awaitPause();
  const std::string problems = SignalProblems(setUp);
  if (!ended.empty()) return fail("Error Setting Up Circuit Simulation\n" + ended + (problems.empty() ? "" : "\n") + problems);
  if (!problems.empty()) {
    const std::string errors = ErrorOutput();
    return fail("Error Setting Up Circuit Simulation\n" + problems +
                (errors.empty() ? std::string() : "\nthe circuit engine's " + errors));
  }
  if (std::ostream* out = Log())
    *out << "Circuit engine paused at t = " << c.engineTime.load() << " s for the first field solve" << std::endl;
}

std::string CircuitAll::SignalProblems(const CircuitSetUp& setUp) {
  const MissingSignals m = missingSignals();
  std::ostringstream problems;
  const auto next = [&]() -> std::ostream& { return problems << (problems.tellp() > 0 ? "\n" : ""); };
  // The case line of the first definition that names `name` at word a or b.
  const auto where = [&](const std::string& name, std::size_t a, std::size_t b) -> const std::string& {
    for (std::size_t i = 0; i < circuitDefinitions.size(); ++i)
      if (circuitDefinitions[i][a] == name || circuitDefinitions[i][b] == name) return Where(setUp, i);
    return Where(setUp, 0);
  };
  for (const std::string& probe : m.probes)
    next() << where(probe, 2, 4) << ": the circuit probe \"" << probe
           << "\" is not a vector the engine reports for this circuit; it reports: " << List(m.reportedVectors)
           << " (a node's voltage goes by the node's name)";
  for (const std::string& source : m.sources)
    next() << where(source, 1, 3) << ": the circuit source \"" << source
           << "\" is never asked for by the engine; it asks for: " << List(m.requestedSources)
           << " (an external source of the netlist, \"<name> <node> <node> external\", named in lower case)";
  for (const std::string& name : m.unfed)
    next() << Where(setUp, 0) << ": the netlist's external source \"" << name
           << "\" is fed by no circuit definition; name it as a definition's input source";
  return problems.str();
}

bool CircuitAll::loadCircuit(const std::string& path) {
  refusal_.clear();
  std::vector<std::string> lines;
  if (const FileOpen opened = ReadCaseLines(path, lines); opened != FileOpen::kRead) {
    if (opened != FileOpen::kMissing) refusal_ = "the netlist \"" + path + "\" " + FileOpenProblem(opened);
    return false;
  }
  if (Refusal r = CheckNetlist(path, lines, circuitLines.empty())) {
    refusal_ = r.Text();
    return false;
  }
  // The engine ends the circuit at its first ".end": one left here would
  // drop the analysis appended after the netlists.
  for (const std::string& line : lines)
    if (!IsEndLine(line)) circuitLines.push_back(line);
  return true;
}

bool CircuitAll::setupSimulation(double step, double stop) {
  callbackContext.engineTime.store(0.0);
  callbackContext.timeVectorIndex.store(-1);
  std::ostringstream tran;
  tran << ".tran " << step << ' ' << stop;
  std::vector<std::string> lines = circuitLines;
  lines.push_back(tran.str());
  lines.push_back(".end");
  return buildCircuit(lines);
}

bool CircuitAll::buildCircuit(const std::vector<std::string>& lines) {
  if (!ngSpice_Circ) return false;
  std::vector<std::string> copies = lines;  // the engine takes writable texts
  std::vector<char*> array;
  array.reserve(copies.size() + 1);
  for (std::string& line : copies) array.push_back(line.data());
  array.push_back(nullptr);
  return Engine(ngSpice_Circ, array.data()) == 0;
}

}  // namespace tarrow
