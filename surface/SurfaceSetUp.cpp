// The controller's charging set-up: the chassis of every element, the
// loaders and the solvers of the mode, the NaN check of their matrices, the
// chassis network with its initial bias, and the step state. Every rank of
// the world builds the loaders (their reads meet at world barriers); the
// verdict of each stage is agreed before the next, so no rank waits alone in
// a collective that the others skipped.
#include <ostream>

#include "platform/mpi_wrapper/wmpi.h"
#include "surface/SurfControl.h"
#include "surface/SurfaceGroup.h"

namespace tarrow {

namespace {

const char* const kRule = "*************************************";

// The run of one solver: the settings' run with what the mode decides.
SurfaceRun RunOf(const SurfControlSettings& s, int chassisCount, bool whole, bool shared, int chassis) {
  SurfaceRun r = s.run;
  r.chassisCount = chassisCount;
  r.staticTables = whole;
  r.sharedMatrix = shared;
  // The whole-surface solver reports the fields of every mode, so it builds
  // its network in each.
  r.allChassisNetwork = true;
  r.tables = {};
  if (whole) {
    r.tables = {&MeshInitialize::kMeshNodes, &MeshInitialize::kMeshElems, &MeshInitialize::kMaterialsEle,
                &MeshInitialize::kLMaterialsEle, &MeshInitialize::kChassis, MeshInitialize::kSEYForm, 0};
  } else {
    // A chassis solver numbers its own elements; it is on one chassis.
    r.tables.seyForm = MeshInitialize::kSEYForm;
    r.tables.currentChassis = chassis;
    r.initialChassisOf = &MeshInitialize::kChassis;
    r.initialChassis = chassis + 1;
  }
  return r;
}

void CopySolverSwitches(const SurfControlSettings& s, SurfacePotentials& p) {
  p.neighbourOrder = s.neighbourOrder;
  p.matrixProgress = s.matrixProgress;
  p.femSolver = s.femSolver;
}

// The run's values that a set-up may change go back into the settings, so
// that the binding hands them on to the root object.
void TakeBack(SurfControlSettings& s, const SurfaceRun& r) {
  s.run.reversePotentials = r.reversePotentials;
  s.run.hdf5Serial = r.hdf5Serial;
  s.run.hdf5Parallel = r.hdf5Parallel;
  s.run.hdf5Deflate = r.hdf5Deflate;
  s.run.iterativeSurfaceSolve = r.iterativeSurfaceSolve;
  s.run.diagonalScaling = r.diagonalScaling;
  s.run.surfacePolynomialOrder = r.surfacePolynomialOrder;
}

}  // namespace

RunStatus SurfControl::SurfInitialCall() {
  std::ostream& log = *kGCout;
  const auto fail = [&](const std::string& problem) {
    setUpStatus = RunStatus::Failed(problem);
    return setUpStatus;
  };
  std::string problem;
  MeshInitialize::kChassis.clear();
  chassisOrdinals.clear();
  chassisCount = 1;
  problem = ChassisCheck(MeshInitialize::kChassis, chassisCount, chassisOrdinals).message();
  // The network file is read with the chassis, before any solver's set-up
  // makes a result file; its bias applies once the solvers stand.
  if (problem.empty()) problem = ReadChassisDefined(chassisCount, network.resistance, network.bias).message();
  problem = AgreeProblem(problem, WMPI_COMM_WORLD);
  if (!problem.empty()) {
    log << problem << '\n';
    return fail(problem);
  }

  if (chassisCount <= 1) {
    settings.wholeSurfaceFields = true;
    settings.sharedSurfaceMatrix = false;
    mode = Mode::kSingle;
  } else {
    mode = settings.sharedSurfaceMatrix ? Mode::kShared : Mode::kPerChassis;
  }

  // A new whole-surface loader fills the program-wide tables afresh; the old
  // one goes only after them, as they point into its materials.
  MeshInitialize::kMeshNodes.clear();
  MeshInitialize::kMeshElems.clear();
  MeshInitialize::kMaterialsEle.clear();
  MeshInitialize::kLMaterialsEle.clear();
  wholeMesh = std::make_unique<MeshInitialize>(-1);
  wholeSurface.run = RunOf(settings, chassisCount, true, mode == Mode::kShared, 0);
  // The set-up builds what the field solver's surface mode needs, so the
  // switches are in place before it.
  CopySolverSwitches(settings, wholeSurface);
  problem = wholeSurface.SurfPotentialsFirst(*wholeMesh, true).message();
  wholeSurface.chassisIndex = 0;
  TakeBack(settings, wholeSurface.run);
  problem = AgreeProblem(problem, WMPI_COMM_WORLD);

  if (problem.empty() && mode == Mode::kPerChassis) {
    chassisSolvers.resize(static_cast<std::size_t>(chassisCount));
    chassisMeshes.resize(static_cast<std::size_t>(chassisCount));
    for (int j = 0; problem.empty() && j < chassisCount; ++j) {
      const auto k = static_cast<std::size_t>(j);
      chassisMeshes[k] = std::make_unique<MeshInitialize>(j + 1);
      SurfacePotentials& s = chassisSolvers[k];
      s.quadrature = wholeSurface.quadrature;
      s.run = RunOf(settings, chassisCount, false, false, j);
      CopySolverSwitches(settings, s);
      problem = s.SurfPotentialsFirst(*chassisMeshes[k], true).message();
      s.chassisIndex = j;
      TakeBack(settings, s.run);
      problem = AgreeProblem(problem, WMPI_COMM_WORLD);
    }
  }
  if (!problem.empty()) return fail(problem);
  if (kSurfComm == WMPI_COMM_NULL) return {};

  WMPI_Barrier(kSurfComm);
  elementRecordCount = static_cast<int>(MeshInitialize::kLMaterialsEle.size());
  bool nan = wholeSurface.degenerateFound;
  for (const SurfacePotentials& s : chassisSolvers) nan = nan || s.degenerateFound;
  if (nan) {
    log << kRule << '\n' << "Surface Charging Error" << '\n' << "NaN Matrix Elements" << '\n' << kRule << '\n' << '\n';
    return fail("Surface Charging Error: NaN Matrix Elements");
  }

  problem = SurfSteppingSetUp();
  if (!problem.empty()) {
    log << problem << '\n';
    return fail(problem);
  }
  network.PotentialBias(0);

  textResults.elmerOut = settings.elmerOut;
  textResults.debug = settings.debugColumns;
  resultsStarted = false;
  return {};
}

void SurfControl::StartResults() {
  if (resultsStarted || kSurfComm == WMPI_COMM_NULL || !setUpDone) return;
  resultsStarted = true;
  std::string problem;
  if (IsControlRank()) {
    problem = wholeSurface.StartResultFiles();
    if (problem.empty() && !writeResults) problem = textResults.Start();
  }
  problem = AgreeProblem(problem, kSurfComm);
  if (!problem.empty()) {
    *kGCout << "Surface charging stopped: " << problem << '\n';
    resultsStatus.Fail(problem);
  }
}

void SurfControl::BindNetwork() {
  network.chassis.assign(static_cast<std::size_t>(chassisCount), {});
  const auto history = [](SurfacePotentials& s) {
    return std::array<std::vector<double>*, 4>{&s.potentials, &s.potentialsOld, &s.potentialsOld2, &s.potentialsOld3};
  };
  const auto dielectricRows = [](const SurfacePotentials& s, int chassis) {
    std::vector<std::size_t> rows;
    for (int r = 0; r < s.DielectricCount(); ++r)
      if (chassis == 0 || s.ChassisOfMesh(s.solverToMesh.at(r)) == chassis) rows.push_back(static_cast<std::size_t>(r));
    return rows;
  };
  for (int j = 0; j < chassisCount; ++j) {
    ChassisState& c = network.chassis[static_cast<std::size_t>(j)];
    if (mode == Mode::kPerChassis) {
      SurfacePotentials& s = chassisSolvers.at(static_cast<std::size_t>(j));
      c.potential = &s.chassisPotential;
      c.capacitance = s.vehicleCapacitance;
      c.history = c.elementVectors = history(s);
      c.rows = dielectricRows(s, 0);
    } else if (mode == Mode::kShared) {
      SurfacePotentials& s = wholeSurface;
      // Chassis 1 and the chassis held at a bias to it move together, so
      // their currents balance in the one chassis row; every other chassis
      // floats by its own current.
      s.chassisOnRow.resize(static_cast<std::size_t>(chassisCount));
      s.chassisOnRow[static_cast<std::size_t>(j)] = j == 0 || network.HasBias(static_cast<std::size_t>(j));
      c.potential = &s.chassisPotentials.at(static_cast<std::size_t>(j));
      c.capacitance = s.chassisCapacitance.at(static_cast<std::size_t>(j));
      // The solver's last entries carry chassis 1 alone.
      if (j == 0) c.history = history(s);
      c.elementVectors = history(s);
      c.rows = dielectricRows(s, j + 1);
    } else {
      SurfacePotentials& s = wholeSurface;
      c.potential = &s.chassisPotential;
      c.capacitance = s.vehicleCapacitance;
      c.history = c.elementVectors = history(s);
      c.rows = dielectricRows(s, 0);
    }
  }
}

}  // namespace tarrow
