#include "circuit/CircuitBinding.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <unistd.h>

#include "circuit/CircuitAll.h"
#include "core/Globals.h"
#include "root/ReadNew.h"

#ifndef TD_NGSPICE_LIBRARY
#define TD_NGSPICE_LIBRARY "libngspice.so.0"
#endif

namespace tarrow {

namespace {

constexpr const char* kPlotFile = "simple_plot_circuit.dat";

bool IsControl() { return kMyRank == kMPIControl; }

std::string Describe(const CaseLineRef& line) {
  if (line.number <= 0) return "durava.call";
  return "durava.call line " + std::to_string(line.number) + " (\"" + line.text + "\")";
}

std::string WhereOf(const ReadNew& rn, std::size_t definition) {
  if (definition < rn.circuitDefinitionLines.size()) return Describe(rn.circuitDefinitionLines[definition]);
  return Describe(rn.circuitLine);
}

// Whether the plot file can be written, asked without creating or emptying
// it: a run that stops at set-up leaves the earlier run's file whole.
bool PlotWritable() {
  if (::access(kPlotFile, F_OK) == 0) return ::access(kPlotFile, W_OK) == 0;
  return ::access(".", W_OK | X_OK) == 0;
}

std::string Header() {
  const std::string rule(37, '*');
  return rule + "\nFormat:\nTime: \nInput: (boundary voltage current...)\nOutput: (boundary voltage current...)\n" +
         rule + "\n\n";
}

// One circuit boundary of the mesh, in increasing boundary index.
struct Port {
  int boundary;
  std::size_t definition;
  const CircuitDefinition* d;
  double in1 = 0.0, in2 = 0.0, out1 = 0.0, out2 = 0.0;
};

std::vector<Port> Ports(ReadNew& rn, CircuitAll* c) {
  std::vector<Port> ports;
  const int last = rn.maxBoundaryIndex;
  for (std::size_t b = 0; b < rn.boundaryKinds.size(); ++b) {
    const auto& kind = rn.boundaryKinds[b];
    if (!kind.count("Circuit") && !kind.count("NGSpiceType")) continue;
    const auto row = rn.circuitBoundaryIndex.find(static_cast<int>(b));
    if (row == rn.circuitBoundaryIndex.end() || row->second < 0 ||
        static_cast<std::size_t>(row->second) >= rn.circuitDefinitions.size())
      continue;
    const auto r = static_cast<std::size_t>(row->second);
    if (static_cast<int>(b) > last) {
      // More boundary lines than the mesh has boundaries: nothing to couple.
      if (c && !c->beyondMeshNoted) {
        c->beyondMeshNoted = true;
        *kGCout << "Circuit boundary " << b + 1 << " of " << WhereOf(rn, r)
                << " is not a boundary of the mesh (its boundaries end at " << last + 1 << "); it is not coupled"
                << std::endl;
      }
      continue;
    }
    ports.push_back({static_cast<int>(b), r, &rn.circuitDefinitions[r]});
  }
  return ports;
}

// The inputs at the field time: the boundary's field values, or its tables.
void FeedInputs(ReadNew& rn, CircuitAll& c, std::vector<Port>& ports, double time) {
  const double factor = rn.circuitBeta[0];
  for (Port& p : ports) {
    const CircuitDefinition& d = *p.d;
    const auto b = static_cast<std::size_t>(p.boundary);
    if (!Absent(d[1])) {
      p.in1 = !Absent(d[5]) ? ReadNew::InterpolatedData(time, rn.circuitInput1Tables[p.definition])
                            : rn.circuitBoundaryPotentials[b] * factor;
      c.updateCircuitSourceValue(d[1], p.in1);
    }
    if (!Absent(d[3])) {
      p.in2 = !Absent(d[6]) ? ReadNew::InterpolatedData(time, rn.circuitInput2Tables[p.definition])
                            : rn.circuitBoundaryCurrents[b] * factor;
      c.updateCircuitSourceValue(d[3], p.in2);
    }
  }
}

// The probes at the field time; a second probe's value is what the boundary takes.
void ReadOutputs(ReadNew& rn, CircuitAll& c, std::vector<Port>& ports) {
  const double factor = rn.circuitBeta[1];
  for (Port& p : ports) {
    const CircuitDefinition& d = *p.d;
    double& value = rn.circuitProbeValues[static_cast<std::size_t>(p.boundary)];
    if (!Absent(d[2])) value = p.out1 = c.getCircuitProbeValue(d[2]) * factor;
    if (!Absent(d[4])) value = p.out2 = c.getCircuitProbeValue(d[4]) * factor;
  }
}

// The run's first block empties the file and heads it.
bool AppendBlock(CircuitAll& c, const std::vector<Port>& ports, double time) {
  std::ostringstream s;
  if (!c.plotStarted) s << Header();
  s << "Time: " << time << "\nInput: ";
  for (const Port& p : ports) {
    s << p.boundary << ' ';
    if (Absent((*p.d)[1])) s << "Null "; else s << p.in1 << ' ';
    if (Absent((*p.d)[3])) s << "Null "; else s << p.in2 << ' ';
    s << '\n';
  }
  s << "Output ";
  for (const Port& p : ports) {
    s << p.boundary << ' ';
    if (Absent((*p.d)[2])) s << "Null "; else s << p.out1 << ' ';
    if (Absent((*p.d)[4])) s << "Null "; else s << p.out2 << ' ';
    s << '\n';
  }
  std::ofstream f(kPlotFile, c.plotStarted ? std::ios::app : std::ios::out | std::ios::trunc);
  f << s.str();
  f.close();
  c.plotStarted = true;
  return static_cast<bool>(f);
}

}  // namespace

void BindCircuit(ReadNew& root) {
  root.circuitInit = [](MeshRecord& mesh) { CircuitInit(RootOf(mesh)); };
  root.circuitBoundary = CircuitBoundary;
}

void CircuitInit(ReadNew& rn) {
  const bool header = !IsControl() || PlotWritable();
  // The old engine goes first: two engines would share the library's state.
  rn.circuit.reset();
  rn.circuit = std::make_unique<CircuitAll>();
  CircuitAll& c = *rn.circuit;
  c.log = &kGCout;
  const auto boundaries = static_cast<std::size_t>(std::max(rn.maxBoundaryIndex + 1, 0));
  rn.circuitBoundaryCurrents.resize(boundaries, 0.0);
  rn.circuitBoundaryPotentials.resize(boundaries, 0.0);
  c.circuitDefinitions = rn.circuitDefinitions;
  if (!header) {
    c.circuitOk = false;
    *kGCout << std::string(37, '*') << '\n' << kPlotFile << " cannot be written in the case directory\n"
            << std::string(37, '*') << std::endl;
    return;
  }
  CircuitSetUp setUp;
  setUp.step = rn.intervalDt.empty() ? 0.0 : rn.intervalDt.front();
  for (std::size_t i = 0; i < rn.circuitDefinitions.size(); ++i) setUp.where.push_back(WhereOf(rn, i));
  setUp.library = TD_NGSPICE_LIBRARY;
  c.CircuitFirst(setUp);
}

RunStatus CircuitBoundary(ReadNew& rn, double time, double step) {
  CircuitAll* c = rn.circuit.get();
  rn.circuitProbeValues.assign(static_cast<std::size_t>(std::max(rn.maxBoundaryIndex + 1, 0)), 0.0);
  std::vector<Port> ports = Ports(rn, c);
  std::string failure;
  if (!c || !c->circuitOk || c->cleanedUp) failure = "no circuit engine was set up for it";
  if (failure.empty()) failure = c->awaitPause();
  if (failure.empty()) {
    rn.circuitBoundaryPotentials.resize(rn.circuitProbeValues.size(), 0.0);
    rn.circuitBoundaryCurrents.resize(rn.circuitProbeValues.size(), 0.0);
    FeedInputs(rn, *c, ports, time);
    failure = c->catchUp(time);
  }
  if (failure.empty()) {
    ReadOutputs(rn, *c, ports);
    c->setSimSyncTimestep(step, time);
    c->resumeSimulation();
  }
  if (failure.empty() && IsControl() && !AppendBlock(*c, ports, time))
    failure = std::string(kPlotFile) + " cannot be written";
  // Every rank goes on with the control rank's values, or every rank stops.
  std::vector<double> failed{failure.empty() ? 0.0 : 1.0};
  rn.MinimalMax(failed);
  rn.CastVector(rn.circuitProbeValues, 0);
  if (failed[0] == 0.0) return {};
  if (failure.empty()) failure = "the circuit engine of another process stopped";
  if (c) c->cleanup();
  return RunStatus::Failed("Error in the circuit model of " + WhereOf(rn, 0) + ": " + failure);
}

}  // namespace tarrow
