// The controller's step sequence around the whole-surface solver: the
// controller time along the step table, the results schedule and the mean
// potential of each element group that the field solver takes as boundary
// value. The control rank advances and reports; the others of the surface
// group take part in the solver step and receive the rest by broadcast. A
// controller whose stepping was never set up steps nothing (the verdict of
// the set-up is the same on every rank, so no rank waits in a collective).
#include "platform/mpi_wrapper/wmpi.h"
#include "surface/SurfControl.h"
#include "surface/SurfaceGroup.h"

namespace tarrow {

namespace {

constexpr double kExhausted = 1e20;

void Barrier() { WMPI_Barrier(kSurfComm); }

}  // namespace

void SurfControl::SurfFirst() {
  controllerTime = 0.0;
  groupCount = 0;
  stepCounter = 0;
  setUpDone = runFinished = stepping = false;
}

std::string SurfControl::SurfSteppingSetUp() {
  if (kSurfComm == WMPI_COMM_NULL) return "";
  std::string problem;
  if (chassisCount > 1)
    problem = "Surface charging with more than one chassis is not built";
  else if (wholeSurface.stepTable.empty())
    problem = "Surface charging: the step table is empty";
  problem = AgreeProblem(problem, kSurfComm);
  if (!problem.empty()) return problem;
  network.resistance.assign(static_cast<std::size_t>(chassisCount), std::vector<double>(chassisCount, 0.0));
  network.bias.assign(static_cast<std::size_t>(chassisCount), ChassisNetwork::kNoBias);
  controllerTime = wholeSurface.stepTable.front();
  groupNumber.clear();
  groupIndex.clear();
  int i = 0;
  for (const auto& [g, elements] : wholeSurface.mesh.groups) {
    groupNumber[i] = g;
    groupIndex[g - 1] = i;
    ++i;
  }
  groupCount = i;
  setUpDone = true;
  return "";
}

void SurfControl::SurfMemorySet() {
  boundaryPotentials.resize(static_cast<std::size_t>(groupCount), 0.0);
  initialised = true;
}

void SurfControl::UpdateSurfPotential() {
  const std::vector<double>& phi = wholeSurface.allPotentials;
  for (std::size_t i = 0; i < boundaryPotentials.size(); ++i) {
    const auto g = wholeSurface.mesh.groups.find(groupNumber.at(static_cast<int>(i)));
    if (g == wholeSurface.mesh.groups.end() || g->second.empty()) continue;
    double sum = 0.0;
    for (const int e : g->second) sum += phi.at(static_cast<std::size_t>(wholeSurface.meshToSolver.at(e)));
    boundaryPotentials[i] = sum / static_cast<double>(g->second.size());
  }
}

void SurfControl::SurfClean() {
  if (IsControlRank()) {
    SurfacePotentials& s = wholeSurface;
    for (std::vector<double>* v : {&s.envFlux, &s.plasmaFlux, &s.bulkFlux, &s.photoFlux, &s.seyFlux, &s.peyFlux,
                                   &s.backsFlux, &s.barrierFlux})
      v->clear();
  }
  Barrier();
}

// Steps 5 to 12 of a surface step with index n: the solver step while the
// table lasts, the reports, the results on an output step and the boundary
// potentials.
void SurfControl::StepAndReport(int n) {
  const int L = static_cast<int>(wholeSurface.stepTable.size());
  if (n < L) wholeSurface.BalanceCurrent(n);
  Barrier();
  if (IsControlRank()) wholeSurface.UpdatePotentials();
  Barrier();
  if (IsControlRank()) {
    if (!skipNormalField) wholeSurface.GlobalUpdate2();
    wholeSurface.PrintResults();
  }
  if (writeResults && writeInterval > 0 && n % writeInterval == 0) writeResults(wholeSurface, n);
  if (IsControlRank() && n < L && fieldSolverOn) UpdateSurfPotential();
  if (!boundaryPotentials.empty())
    WMPI_Bcast(boundaryPotentials.data(), static_cast<int>(boundaryPotentials.size()), WMPI_DOUBLE, 0, kSurfComm);
  SurfClean();
}

void SurfControl::SurfNextRun() {
  if (kSurfComm == WMPI_COMM_NULL || !setUpDone) return;
  const int N = stepCounter;
  const int L = static_cast<int>(wholeSurface.stepTable.size());
  Barrier();
  Barrier();
  if (depositsOn) wholeSurface.UpdateLocals();
  Barrier();
  if (IsControlRank()) controllerTime = N < L ? controllerTime + wholeSurface.stepTable[static_cast<std::size_t>(N)]
                                              : kExhausted;
  WMPI_Bcast(&controllerTime, 1, WMPI_DOUBLE, 0, kSurfComm);
  stepping = true;
  StepAndReport(N);
  if (IsControlRank()) {
    stepping = false;
    stepCounter = N + 1;
  }
  WMPI_Bcast(&stepCounter, 1, WMPI_INT, 0, kSurfComm);
  Barrier();
}

void SurfControl::FinishSurf() {
  if (kSurfComm == WMPI_COMM_NULL || !setUpDone) return;
  const int L = static_cast<int>(wholeSurface.stepTable.size());
  for (int i = stepCounter; i < L; ++i) {
    Barrier();
    StepAndReport(i);
  }
  Barrier();
  runFinished = true;
}

void SurfControl::SurfFinalCall() {
  if (kSurfComm == WMPI_COMM_NULL || !setUpDone) return;
  *kGCout << "\nSurface Charging Exiting Correctly\n";
}

}  // namespace tarrow
