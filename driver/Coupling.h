// The co-simulation bridge: this process's participant of a coupled analysis,
// the mesh it hands the partner, the data callbacks over the exchange buffers
// and the partner's step protocol. Every rank is a participant and makes the
// same calls in the same order; each call is collective over the world.
//
// A failure of the participant library or of a callback (an exception) is
// caught around each call, logged on its rank and agreed over the world: from
// then on CouplingStatus() gives every rank the same message, naming the
// partner's host:port and the coupling step, and the calls do nothing but
// CouplingDisconnect. So is a step the partner sets that is not finite and
// above 0, and a step answer or size that differs between the ranks.
#pragma once

#include <Quillet.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/RunStatus.h"
#include "driver/ExchangeBuffers.h"

// The process's participant; empty unless the run is coupled.
extern std::unique_ptr<quillet::Quillet> kSC;

namespace tarrow::driver {

// The volume mesh as the root object holds it.
struct CouplingMesh {
  const std::vector<std::array<double, 3>>* nodes = nullptr;
  const std::vector<std::vector<int>>* elements = nullptr;  // zero-based node numbers, body index last
};

// The four case switches ("QuilletScalarIn = True", ...).
struct CouplingSwitches {
  bool scalarIn = false, scalarOut = false, vectorIn = false, vectorOut = false;
};

// A step's results on the control rank, one value per mesh node in node
// order; other ranks pass what they have, which is not read.
struct CouplingResults {
  // E and B components x, y, z; a null B is zero.
  std::array<const std::vector<double>*, 3> e{}, b{};
  // Particle node-moment sets: set 0 is the model's additional set, set s + 1
  // belongs to species s.
  std::vector<const std::vector<double>*> density, temperature, momentumX, momentumY, momentumZ;
};

// Creates the participant (a held one is destroyed first) with the
// description "Quillet for Tarrow_Durava".
void CreateParticipant(const std::string& host, std::uint16_t port, const std::string& name);
// Fills the mesh arrays and registers getVolmeMesh. Elements other than
// four-node tetrahedra and eight-node hexahedra are left out, each with the
// log line "Error in Element Size: code 43zj".
void CouplingReadMesh(const CouplingMesh& mesh);
// Binds the callbacks to `buffers` and registers those the switches select.
void CouplingRegister(const ExchangeBuffers& buffers, const CouplingSwitches& switches);
// initializeAnalysis, once the buffers have their sizes, which stay.
void CouplingInitialize();
// The time manager's coupled branch: whether a step follows, agreed by every rank.
bool CouplingTimeStep();
// The agreed step size of the last CouplingTimeStep that said go on (s).
double CouplingStepLength();
void CouplingUpdateIn();
// Refreshes the output buffers from the control rank's results, the same on
// every rank, and reports the step with the convergence status 2.
void CouplingUpdateOut(const CouplingResults& results);
// Leaves the analysis; does nothing without a participant or the second time.
void CouplingDisconnect();
// Ok while the co-simulation can go on; otherwise "Co-Simulation Failed" and
// the same message on every rank.
const RunStatus& CouplingStatus();

// Callbacks (registered as plain function pointers) over the bound buffers
// and the mesh arrays. The region is not looked at; an unknown variable throws
// std::runtime_error.
void BindCouplingBuffers(const ExchangeBuffers& buffers);
quillet::VolumeMesh getVolmeMesh(const std::string& region);
quillet::SurfaceMesh getSurfaceMesh(const std::string& region);
quillet::OutputScalarData getOutputScalarData1(const std::string& region, const std::string& variable);
quillet::InputScalarData getInputScalarData1(const std::string& region, const std::string& variable);
quillet::OutputVectorData getOutputVectorData1(const std::string& region, const std::string& variable);
quillet::InputVectorData getInputVectorData1(const std::string& region, const std::string& variable);

}  // namespace tarrow::driver
