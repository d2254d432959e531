#include "driver/Coupling.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <ostream>
#include <sstream>

#include "core/Globals.h"
#include "core/RunStatus.h"
#include "driver/DriverStatics.h"
#include "platform/mpi_wrapper/wmpi.h"

std::unique_ptr<quillet::Quillet> kSC;

namespace tarrow::driver {

namespace {

struct BridgeState {
  std::string where;  // host:port as given
  RunStatus status;
  long step = 0;  // coupling steps the partner was asked for
  double dt = 0.0;
  bool left = false;
  ExchangeBuffers buffers;
  // Buffer lengths when the analysis was set up: the partner's view of them.
  std::vector<std::pair<std::string, std::size_t>> lengths;
};
BridgeState gState;

std::string Stage(const char* call) {
  std::ostringstream s;
  if (std::strcmp(call, "disconnect") == 0) s << "at shutdown";
  else if (gState.step == 0) s << "during set-up";
  else s << "at coupling step " << gState.step;
  s << " (" << call << ")";
  return s.str();
}

std::string Describe(const char* call, const std::string& what) {
  return "The co-simulation with the partner at " + gState.where + " failed " + Stage(call) + ":\n" + what;
}

// The first failure holds; the console's stop names the co-simulation.
void Record(const std::string& message) { gState.status.Fail("Co-Simulation Failed\n" + message); }

// Collective: every rank takes the first failing rank's message. A rank's
// own failure goes to its log unless the driver's stop message, the agreed
// one on the control rank, says it already.
void Agree(const std::string& local) {
  const RunStatus agreed = tarrow::Agree(WMPI_COMM_WORLD, RunStatus::Failed(local));
  if (agreed.ok()) return;
  const std::string& message = agreed.message();
  const bool before = !gState.status.ok();
  if (!before) Record(message);
  if (!local.empty() && (before || kMyRank != kMPIControl || local != message)) *kGCout << local << std::endl;
}

// Runs one library call on this rank, catching what it throws; collective.
// Once a failure is agreed every rank holds it, so all skip the call alike.
template <class F>
void Guarded(const char* call, F&& f) {
  if (!gState.status.ok()) return;
  std::string local;
  try {
    if (!kSC) throw std::runtime_error("no participant was created");
    f();
  } catch (const std::exception& e) {
    local = Describe(call, e.what());
  }
  Agree(local);
}

void BroadcastValues(std::vector<double>& v) {
  constexpr std::size_t kChunk = std::size_t{1} << 28;
  for (std::size_t at = 0; at < v.size(); at += kChunk)
    WMPI_Bcast(v.data() + at, static_cast<int>(std::min(kChunk, v.size() - at)), WMPI_DOUBLE, kMPIControl,
               WMPI_COMM_WORLD);
}

// Component c of every node into an interleaved buffer; a missing or short
// source leaves zeros.
void Interleave(const std::vector<double>* source, std::size_t c, std::size_t components, std::vector<double>& into) {
  const std::size_t nodes = into.size() / components;
  const std::size_t have = source ? std::min(source->size(), nodes) : 0;
  for (std::size_t j = 0; j < have; ++j) into[components * j + c] = (*source)[j];
  for (std::size_t j = have; j < nodes; ++j) into[components * j + c] = 0.0;
}

const std::vector<double>* Set(const std::vector<const std::vector<double>*>& sets, std::size_t s) {
  return s < sets.size() ? sets[s] : nullptr;
}

// The buffers the partner may write, by the name of their input variable.
std::vector<std::pair<std::string, const NodeValues*>> InputBuffers() {
  const ExchangeBuffers& b = gState.buffers;
  std::vector<std::pair<std::string, const NodeValues*>> out;
  if (b.eField) out.emplace_back("efield_in", b.eField);
  if (b.bField) out.emplace_back("bfield_in", b.bField);
  const std::pair<const char*, SpeciesValues*> species[] = {
      {"density_in_", b.density}, {"temp_in_", b.temperature}, {"mobility_in_", b.mobility},
      {"momentum_density_in_", b.momentum}};
  for (const auto& [prefix, list] : species)
    if (list)
      for (std::size_t n = 0; n < list->size(); ++n) out.emplace_back(prefix + std::to_string(n), &(*list)[n]);
  return out;
}

void RecordLengths() {
  gState.lengths.clear();
  for (const auto& [name, v] : InputBuffers()) gState.lengths.emplace_back(name, v->size());
}

// The buffers keep the lengths the partner was told, or it would write past them next time.
void CheckLengths() {
  const auto now = InputBuffers();
  if (now.size() != gState.lengths.size())
    throw std::runtime_error("after updateInputs there are " + std::to_string(now.size()) + " exchange buffers, " +
                             std::to_string(gState.lengths.size()) + " before");
  for (std::size_t i = 0; i < now.size(); ++i)
    if (now[i].second->size() != gState.lengths[i].second)
      throw std::runtime_error("after updateInputs the buffer of " + now[i].first + " holds " +
                               std::to_string(now[i].second->size()) + " values, " +
                               std::to_string(gState.lengths[i].second) + " before");
}

}  // namespace

void CreateParticipant(const std::string& host, std::uint16_t port, const std::string& name) {
  kSC.reset();
  gState = BridgeState{};
  gState.where = (host.empty() ? std::string("(no host)") : host) + ":" + std::to_string(port);
  std::string local;
  try {
    kSC = std::make_unique<quillet::Quillet>(host, port, name, "Quillet for Tarrow_Durava");
  } catch (const std::exception& e) {
    local = Describe("participant creation", e.what());
    if (port == 0) local += "\nGive the partner's port with --qlport.";
  }
  Agree(local);
}

void CouplingReadMesh(const CouplingMesh& mesh) {
  nodeCoords.clear();
  elementNodeCounts.clear();
  elementNodeIds.clear();
  nodeCoords.reserve(3 * mesh.nodes->size());
  for (const auto& p : *mesh.nodes) nodeCoords.insert(nodeCoords.end(), p.begin(), p.end());
  std::size_t leftOut = 0;
  for (const std::vector<int>& row : *mesh.elements) {
    // The node numbers, then the body index.
    const int code = row.size() == 5 ? 9 : row.size() == 9 ? 11 : 0;
    if (code == 0) {
      *kGCout << "Error in Element Size: code 43zj" << "\n";
      ++leftOut;
      continue;
    }
    elementNodeCounts.push_back(code);
    elementNodeIds.insert(elementNodeIds.end(), row.begin(), row.end() - 1);
  }
  if (leftOut > 0)
    *kGCout << leftOut << " volume elements that are neither four-node tetrahedra nor eight-node hexahedra were "
               "left out of the mesh handed to the co-simulation partner\n";
  Guarded("registerVolumeMeshAccess", [] { kSC->registerVolumeMeshAccess(getVolmeMesh); });
}

void CouplingRegister(const ExchangeBuffers& buffers, const CouplingSwitches& switches) {
  gState.buffers = buffers;
  BindCouplingBuffers(buffers);
  Guarded("data access registration", [&] {
    if (switches.scalarIn) kSC->registerInputScalarDataAccess(getInputScalarData1);
    if (switches.scalarOut) kSC->registerOutputScalarDataAccess(getOutputScalarData1);
    if (switches.vectorIn) kSC->registerInputVectorDataAccess(getInputVectorData1);
    if (switches.vectorOut) kSC->registerOutputVectorDataAccess(getOutputVectorData1);
  });
}

void CouplingInitialize() {
  RecordLengths();
  Guarded("initializeAnalysis", [] { kSC->initializeAnalysis(); });
}

bool CouplingTimeStep() {
  if (!gState.status.ok()) return false;
  ++gState.step;
  bool go = false;
  double dt = 0.0;
  std::string local;
  try {
    if (!kSC) throw std::runtime_error("no participant was created");
    go = kSC->doTimeStep();
    const auto record = kSC->getCurrentTimeStep();
    // The step size is the double at byte 16 of the record, whatever else it holds.
    static_assert(sizeof(record) >= 16 + sizeof(double));
    std::memcpy(&dt, reinterpret_cast<const unsigned char*>(&record) + 16, sizeof dt);
    if (go && !(std::isfinite(dt) && dt > 0)) {
      std::ostringstream m;
      m << "the partner set the step size " << dt << " s; it must be a finite number above 0";
      throw std::runtime_error(m.str());
    }
  } catch (const std::exception& e) {
    local = Describe("doTimeStep", e.what());
  }
  // Every rank's answer and step against every other's, in one reduction.
  const double g = local.empty() && go ? 1.0 : 0.0, d = local.empty() && go ? dt : 0.0;
  double mine[5] = {local.empty() ? 0.0 : 1.0, g, -g, d, -d}, all[5];
  WMPI_Allreduce(mine, all, 5, WMPI_DOUBLE, WMPI_MAX, WMPI_COMM_WORLD);
  if (all[0] > 0) {
    Agree(local);
  } else if (all[1] != -all[2]) {
    Record(Describe("doTimeStep", "the participants disagree: doTimeStep said go on to some ranks and "
                                    "stop to others"));
  } else if (all[3] != -all[4]) {
    std::ostringstream m;
    m.precision(17);
    m << "the participants disagree on the step size: from " << -all[4] << " s to " << all[3] << " s";
    Record(Describe("doTimeStep", m.str()));
  }
  if (!gState.status.ok()) return false;
  gState.dt = dt;
  return all[1] > 0;
}

double CouplingStepLength() { return gState.dt; }

void CouplingUpdateIn() {
  Guarded("updateInputs", [] {
    kSC->updateInputs();
    CheckLengths();
  });
}

void CouplingUpdateOut(const CouplingResults& r) {
  if (!gState.status.ok()) return;
  const ExchangeBuffers& b = gState.buffers;
  const bool control = kMyRank == kMPIControl;
  if (b.eField && b.bField && !b.eField->empty()) {
    if (control)
      for (std::size_t c = 0; c < 3; ++c) {
        Interleave(r.e[c], c, 3, *b.eField);
        Interleave(r.b[c], c, 3, *b.bField);
      }
    BroadcastValues(*b.eField);
    BroadcastValues(*b.bField);
  }
  const std::size_t species = b.density ? b.density->size() : 0;
  for (std::size_t n = 0; n < species; ++n) {
    NodeValues* lists[] = {&(*b.density)[n], b.temperature && n < b.temperature->size() ? &(*b.temperature)[n] : nullptr,
                           b.momentum && n < b.momentum->size() ? &(*b.momentum)[n] : nullptr};
    if (control) {
      // Set n + 1 belongs to species n.
      Interleave(Set(r.density, n + 1), 0, 1, *lists[0]);
      if (lists[1]) Interleave(Set(r.temperature, n + 1), 0, 1, *lists[1]);
      if (lists[2]) {
        Interleave(Set(r.momentumX, n + 1), 0, 3, *lists[2]);
        Interleave(Set(r.momentumY, n + 1), 1, 3, *lists[2]);
        Interleave(Set(r.momentumZ, n + 1), 2, 3, *lists[2]);
      }
    }
    for (NodeValues* v : lists)
      if (v) BroadcastValues(*v);
  }
  Guarded("updateOutputs", [] { kSC->updateOutputs(static_cast<quillet::ConvergenceStatus>(2)); });
}

void CouplingDisconnect() {
  if (gState.left) return;
  gState.left = true;
  std::string local;
  if (kSC) {
    try {
      kSC->disconnect();
    } catch (const std::exception& e) {
      // After a failure the leave is only attempted; it changes nothing agreed.
      if (gState.status.ok()) local = Describe("disconnect", e.what());
      else *kGCout << "The participant could not leave the analysis either:\n" << e.what() << std::endl;
    }
  }
  Agree(local);
}

const RunStatus& CouplingStatus() { return gState.status; }

}  // namespace tarrow::driver
