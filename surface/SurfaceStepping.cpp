// The controller's step sequence around the surface solvers: the controller
// time along the step table, the chassis network after each solve, the
// results schedule and the mean potential of each element group that the
// field solver takes as boundary value. The control rank advances and
// reports; the others of the surface group take part in the solver steps and
// receive the rest by broadcast. A controller whose stepping was never set up
// steps nothing (the verdict of the set-up is the same on every rank, so no
// rank waits in a collective).
#include "platform/mpi_wrapper/wmpi.h"
#include "surface/NumericalIntegrator.h"
#include "surface/SurfControl.h"
#include "surface/SurfaceGroup.h"

namespace tarrow {

namespace {

constexpr double kExhausted = 1e20;

void Barrier() { WMPI_Barrier(kSurfComm); }


// The eight per-element tallies of a solver, in one order.
std::array<std::vector<double>*, 8> Tallies(SurfacePotentials& s) {
  return {&s.envFlux, &s.plasmaFlux, &s.bulkFlux, &s.photoFlux, &s.seyFlux, &s.peyFlux, &s.backsFlux, &s.barrierFlux};
}

}  // namespace

void SurfControl::SurfFirst() {
  controllerTime = 0.0;
  groupCount = 0;
  stepCounter = 0;
  elementRecordCount = 0;
  setUpDone = runFinished = stepping = false;
}

std::string SurfControl::SurfSteppingSetUp() {
  if (kSurfComm == WMPI_COMM_NULL) return "";
  std::string problem;
  if (wholeSurface.stepTable.empty())
    problem = "Surface charging: the step table is empty";
  else if (mode == Mode::kPerChassis)
    for (const SurfacePotentials& s : chassisSolvers)
      if (s.stepTable != wholeSurface.stepTable) problem = "Surface charging: the chassis solvers' step tables differ";
  problem = AgreeProblem(problem, kSurfComm);
  if (!problem.empty()) return problem;
  const auto n = static_cast<std::size_t>(chassisCount);
  if (network.resistance.size() != n || network.bias.size() != n) {
    network.resistance.assign(n, std::vector<double>(n, 1e6));
    network.bias.assign(n, ChassisNetwork::kNoBias);
  }
  BindNetwork();
  // The time the solvers have reached: none of the table yet.
  controllerTime = 0.0;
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
  // The first field step comes before any surface step: it takes the
  // groups' starting potentials ("surf_initial.dat"), not 0 V.
  if (kSurfComm == WMPI_COMM_NULL || !setUpDone || !settings.fieldSolverOn) return;
  if (IsControlRank()) UpdateSurfPotential();
  ShareBoundaryPotentials();
}

void SurfControl::ShareBoundaryPotentials() {
  if (!boundaryPotentials.empty())
    WMPI_Bcast(boundaryPotentials.data(), static_cast<int>(boundaryPotentials.size()), WMPI_DOUBLE, 0, kSurfComm);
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
    for (std::vector<double>* v : Tallies(wholeSurface)) v->clear();
    if (mode == Mode::kPerChassis)
      for (SurfacePotentials& s : chassisSolvers)
        for (std::vector<double>* v : Tallies(s)) v->clear();
  }
  Barrier();
}

void SurfControl::RefreshSPZero(int phase) {
  if (mode != Mode::kPerChassis) return;
  const auto chassisOf = [&](int mesh, SurfacePotentials*& s, std::size_t& row) {
    const int c = MeshInitialize::kChassis.at(mesh);
    s = &chassisSolvers.at(static_cast<std::size_t>(c - 1));
    row = static_cast<std::size_t>(s->meshToSolver.at(chassisOrdinals.at(static_cast<std::size_t>(mesh))));
  };
  SurfacePotentials& whole = wholeSurface;
  if (phase == 1) {
    // The shared table is in the whole-surface solver's row order.
    const std::vector<LPROPERTY>& shared = MeshInitialize::kLMaterialsEle;
    for (int e = 0; e < elementRecordCount && e < static_cast<int>(shared.size()); ++e) {
      SurfacePotentials* s = nullptr;
      std::size_t row = 0;
      chassisOf(whole.solverToMesh.at(e), s, row);
      LPROPERTY& own = s->RecordOfRow(static_cast<int>(row));
      own.transportCurrent = shared[static_cast<std::size_t>(e)].transportCurrent;
      own.plumeCurrent = shared[static_cast<std::size_t>(e)].plumeCurrent;
    }
    return;
  }
  const std::size_t M = static_cast<std::size_t>(whole.ElementCount());
  whole.allPotentials.resize(M, 0.0);
  const std::array<std::vector<double>*, 8> to = Tallies(whole);
  for (std::vector<double>* v : to) v->resize(M, 0.0);
  for (int e = 0; e < static_cast<int>(M); ++e) {
    SurfacePotentials* s = nullptr;
    std::size_t row = 0;
    chassisOf(e, s, row);
    const auto r = static_cast<std::size_t>(whole.meshToSolver.at(e));
    whole.allPotentials[r] = s->allPotentials.at(row);
    const std::array<std::vector<double>*, 8> from = Tallies(*s);
    for (std::size_t k = 0; k < 8; ++k) (*to[k])[r] = row < from[k]->size() ? (*from[k])[row] : 0.0;
  }
}

void SurfControl::RefreshFields() {
  if (mode != Mode::kPerChassis) return;
  SurfacePotentials& whole = wholeSurface;
  for (int e = 0; e < whole.ElementCount(); ++e) {
    const int c = MeshInitialize::kChassis.at(e);
    SurfacePotentials& s = chassisSolvers.at(static_cast<std::size_t>(c - 1));
    const auto row = static_cast<std::size_t>(s.meshToSolver.at(chassisOrdinals.at(static_cast<std::size_t>(e))));
    const auto r = static_cast<std::size_t>(whole.meshToSolver.at(e));
    for (const auto& [from, into] : {std::pair{whole.fieldLevel, s.fieldLevel}, {whole.fieldLevelOld, s.fieldLevelOld}})
      s.normalFields.at(static_cast<std::size_t>(into)).at(row) =
          whole.normalFields.at(static_cast<std::size_t>(from)).at(r);
  }
}

void SurfControl::AverageDoubleAll(double& x) {
  int size = 1;
  WMPI_Comm_size(WMPI_COMM_WORLD, &size);
  double share = x / size, sum = 0.0;
  WMPI_Reduce(&share, &sum, 1, WMPI_DOUBLE, WMPI_SUM, 0, WMPI_COMM_WORLD);
  WMPI_Bcast(&sum, 1, WMPI_DOUBLE, 0, WMPI_COMM_WORLD);
  x = sum;
}

std::vector<SurfacePotentials*> SurfControl::SteppedSolvers() {
  std::vector<SurfacePotentials*> out;
  if (mode != Mode::kPerChassis) {
    out.push_back(&wholeSurface);
  } else {
    for (SurfacePotentials& s : chassisSolvers) out.push_back(&s);
  }
  return out;
}

// Every chassis solver steps from the same surface time and illumination
// period (they share the root's quadrature member), so each makes its own
// illumination update; the time reached is chassis 1's.
void SurfControl::StepSolvers(int n) {
  NumericalIntegrator* q = wholeSurface.quadrature;
  const double time = q ? q->surfaceTime : 0.0;
  const int period = q ? q->illumIndex : 0;
  double reached = time;
  int reachedPeriod = period;
  bool first = true;
  for (SurfacePotentials* s : SteppedSolvers()) {
    if (q) {
      q->surfaceTime = time;
      q->illumIndex = period;
    }
    int step = n;
    s->BalanceCurrent(step);
    if (first && q) {
      reached = q->surfaceTime;
      reachedPeriod = q->illumIndex;
    }
    first = false;
  }
  if (q) {
    q->surfaceTime = reached;
    q->illumIndex = reachedPeriod;
  }
}

// After the control rank moved the chassis: every rank of the group holds
// the chassis potentials and the element potentials the writers read.
void SurfControl::ShareChassisPotentials() {
  for (SurfacePotentials* s : SteppedSolvers()) {
    s->ZeroDoubleToRank(s->chassisPotential);
    s->CastVector(s->allPotentials, kMPIControl);
  }
  if (mode == Mode::kShared) wholeSurface.CastVector(wholeSurface.chassisPotentials, kMPIControl);
}

// Steps 5 to 12 of a surface step with index n: the solver step while the
// table lasts, the chassis network, the reports, the results on an output
// step and the boundary potentials.
void SurfControl::StepAndReport(int n) {
  const int L = static_cast<int>(wholeSurface.stepTable.size());
  const bool within = n < L;
  std::vector<double> before;
  if (IsControlRank())
    for (const ChassisState& c : network.chassis) before.push_back(*c.potential);
  if (within) StepSolvers(n);
  Barrier();
  if (IsControlRank()) {
    if (mode != Mode::kSingle && within) {
      FloatChassis(wholeSurface.stepTable[static_cast<std::size_t>(n)], before);
      network.GroundCurrents(wholeSurface.stepTable[static_cast<std::size_t>(n)]);
    }
    network.PotentialBias(1);
    for (SurfacePotentials* s : SteppedSolvers()) s->UpdatePotentials();
  }
  Barrier();
  ShareChassisPotentials();
  if (mode == Mode::kPerChassis) RefreshSPZero(0);
  Barrier();
  // A step whose results are not numbers stops before any of them is written.
  std::string bad;
  if (IsControlRank()) {
    bad = wholeSurface.NonFiniteResult();
    for (SurfacePotentials* s : SteppedSolvers())
      if (bad.empty()) bad = s->NonFiniteResult();
  }
  bad = AgreeProblem(bad, kSurfComm);
  if (!bad.empty()) {
    *kGCout << bad << '\n';
    resultsStatus.Fail(bad);
    return;
  }
  StartResults();
  if (!resultsStatus.ok()) return;
  // Past the step table the potentials only hold: the last step's results
  // are written, and no row repeats them.
  if (!within) {
    ShareBoundaryPotentials();
    SurfClean();
    return;
  }
  if (IsControlRank()) {
    if (mode != Mode::kPerChassis || settings.wholeSurfaceFields) {
      if (!settings.skipNormalField) wholeSurface.GlobalUpdate2();
      RefreshFields();
      wholeSurface.PrintResults();
    } else {
      for (SurfacePotentials* s : SteppedSolvers()) {
        if (!settings.skipNormalField) s->GlobalUpdate2();
        s->PrintResults();
      }
      // The chassis solvers' elements, gathered in the whole surface.
      wholeSurface.PlotLineOfElements();
    }
  }
  const int every = settings.writeInterval;
  if (every > 0 && n % every == 0) WriteResults(n);
  if (IsControlRank() && within && settings.fieldSolverOn) UpdateSurfPotential();
  ShareBoundaryPotentials();
  SurfClean();
}

void SurfControl::SurfNextRun() {
  if (kSurfComm == WMPI_COMM_NULL || !setUpDone || !resultsStatus.ok()) return;
  const int N = stepCounter;
  const int L = static_cast<int>(wholeSurface.stepTable.size());
  Barrier();
  if (mode == Mode::kPerChassis && settings.depositsOn) RefreshSPZero(1);
  Barrier();
  if (settings.depositsOn) wholeSurface.UpdateLocals();
  Barrier();
  if (IsControlRank()) {
    const std::vector<double>& table = mode == Mode::kPerChassis ? chassisSolvers.at(0).stepTable : wholeSurface.stepTable;
    controllerTime = N < L ? controllerTime + table.at(static_cast<std::size_t>(N)) : kExhausted;
  }
  WMPI_Bcast(&controllerTime, 1, WMPI_DOUBLE, 0, kSurfComm);
  stepping = true;
  StepAndReport(N);
  if (IsControlRank()) {
    stepping = false;
    stepCounter = N + 1;
  }
  WMPI_Bcast(&stepCounter, 1, WMPI_INT, 0, kSurfComm);
  Barrier();
  // Results that cannot be written end the catch-up loop; the run status stops the run.
  if (!resultsStatus.ok()) controllerTime = kExhausted;
}

void SurfControl::FinishSurf() {
  if (kSurfComm == WMPI_COMM_NULL || !setUpDone) return;
  const int L = static_cast<int>(wholeSurface.stepTable.size());
  for (int i = stepCounter; i < L && resultsStatus.ok(); ++i) {
    Barrier();
    StepAndReport(i);
  }
  Barrier();
  runFinished = true;
}

void SurfControl::SurfFinalCall() {
  if (kSurfComm == WMPI_COMM_NULL || !setUpDone) return;
  const std::string problem = textResults.Close();
  setUpStatus.Fail(problem);
  if (resultsStatus.ok() && problem.empty()) *kGCout << "\nSurface Charging Exiting Correctly\n";
}

}  // namespace tarrow
