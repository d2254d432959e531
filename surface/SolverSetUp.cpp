// The set-up of a surface solver: every input file is read and checked
// first, and the verdict agreed over the group, so that a bad input stops
// every rank before any result file is created or truncated; then the
// settings, the step table, the element geometry, the illumination, the
// capacitance network and the initial potentials.
#include <cmath>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "core/Globals.h"
#include "surface/NumericalIntegrator.h"
#include "surface/SetUpFiles.h"
#include "surface/SurfaceGroup.h"
#include "surface/SurfacePotentials.h"

namespace tarrow {

namespace {

const char* const kRule = "*************************************";

void Banner(std::ostream& log, const char* text) {
  log << '\n' << kRule << '\n' << text << '\n' << kRule << '\n' << '\n';
}

void Framed(std::ostream& log, const std::string& text) { log << kRule << '\n' << text << '\n' << kRule << '\n'; }

const char* OnOff(bool on) { return on ? "On" : "Off"; }

// What the set-up read before it changed anything.
struct Inputs {
  TimeStepsFile steps;
  DuravaLimitFile limits;
  double tolerance = 1e-6;
  bool toleranceFile = false, toleranceUsable = true;
  StabilityControls stability;
  bool stabilityFile = false;
  std::string environmentLog;  // the reader's summary, logged in its place
  std::vector<IlluminationPeriod> periods;  // as the table will hold them
  std::vector<double> stepTable;
  bool periodProblem = false;  // a period without a step count: one mapping instead
};

// The periods of the illumination table: the file's, or one dark default,
// the first starting at 0, every direction of unit length (none: (0, 1, 0)
// without intensity).
std::vector<IlluminationPeriod> Periods(const TimeStepsFile& f) {
  std::vector<IlluminationPeriod> p = f.periods;
  if (p.empty()) p.push_back({});
  p.front().start = 0.0;
  for (IlluminationPeriod& e : p) {
    if (e.x == 0.0 && e.y == 0.0 && e.z == 0.0) {
      e.y = 1.0;
      e.intensity = 0.0;
    }
    const double length = std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z);
    e.x /= length;
    e.y /= length;
    e.z /= length;
  }
  return p;
}

}  // namespace

std::string BuildStampName(const std::string& date, const std::string& time) {
  std::string name = date + "_" + time + ".dat";
  for (char& c : name)
    if (c == ' ' || c == ':') c = '_';
  return name;
}

RunStatus SurfacePotentials::BasicChecks() {
  std::ostream& log = *kGCout;
  const auto fail = [&](const std::string& lines) {
    Framed(log, lines);
    log << '\n';
    return RunStatus::Failed(lines);
  };
  if (!mesh.filesOpen) return fail("Error Opening Surface Charging File(s)");
  if (!mesh.materialsValid)
    return fail("Error in Surface Charging Materials\nPlease ensure every element is assigned a valid material");
  if (!mesh.meshValid) return fail("Error in Surface Charging Simulation Files\nnodes.dat Quality Check Failed");
  if (mesh.materialLineCount != mesh.meshElementCount)
    return fail("Error in Surface Charging Simulation Files\nElements_Materials Size: " +
                std::to_string(mesh.materialLineCount) + " , Mesh.dat Size " + std::to_string(mesh.meshElementCount));
  if (!(run.chassisCount < 8 || run.sharedMatrix))
    return fail(std::to_string(run.chassisCount) + " chassis are defined.\nUp to seven chassis are currently supported.");
  return {};
}

RunStatus SurfacePotentials::SurfPotentialsFirst(MeshInitialize meshArgument, bool buildNetwork) {
  if (!quadrature) throw std::logic_error("SurfPotentialsFirst: the solver has no quadrature member");
  std::ostream& log = *kGCout;
  NumericalIntegrator& q = *quadrature;
  ++auxCount;
  if (kOnce) {
    kOutStr = BuildStampName(__DATE__, __TIME__);
    kOnce = false;
  }

  // ---- every input, read and checked before anything changes ----
  Inputs in;
  RunStatus status = ReadTimeSteps(in.steps);
  if (status.ok()) status = ReadDuravaLimit(in.limits);
  if (status.ok()) in.toleranceFile = ReadConvergenceTolerance(in.tolerance, in.toleranceUsable);
  if (status.ok()) status = ReadStabilityControls(in.stability, in.stabilityFile);
  if (status.ok()) {
    // The reader's summary belongs later in the log: kept until then.
    std::ostringstream summary;
    std::ostream* const saved = kGCout;
    kGCout = &summary;
    try {
      status = ReadEnvs(run.picModelOn && !run.picHybrid);
    } catch (...) {
      kGCout = saved;
      throw;
    }
    kGCout = saved;
    in.environmentLog = summary.str();
    if (!status.ok()) log << in.environmentLog;
  }
  if (status.ok() && (kSEYForm < 1 || kSEYForm > 3))
    status.Fail("environments.dat line 1: secondary-yield form " + std::to_string(kSEYForm) + " is not 1, 2 or 3");
  const bool ownTables = !run.staticTables;
  if (!ownTables && (!run.tables.nodes || !run.tables.elements || !run.tables.materials || !run.tables.records))
    throw std::logic_error("SurfPotentialsFirst: the program-wide surface tables are not bound");
  const std::vector<PROPERTY*>& materialsIn = ownTables ? meshArgument.elementMaterials : *run.tables.materials;
  const std::size_t M = materialsIn.size();
  for (std::size_t e = 0; status.ok() && e < M; ++e) {
    const PROPERTY* m = materialsIn[e];
    if (!m) {
      status.Fail("surface element " + std::to_string(e + 1) + " has no material");
    } else if (!m->conductor && !(m->thickness > 0.0 && std::isfinite(m->thickness))) {
      std::ostringstream why;
      why << "material \"" << m->name << "\" (surface element " << e + 1 << ") is a dielectric of thickness "
          << m->thickness << " m: its layer needs a thickness above 0";
      status.Fail(why.str());
    }
  }
  if (status.ok()) {
    in.periods = Periods(in.steps);
    const TimeStepsFile& f = in.steps;
    std::vector<double> saved = std::move(stepTable);
    stepTable.clear();
    bool counted = in.periods.size() > 1;
    for (const IlluminationPeriod& p : in.periods) counted = counted && p.steps >= 1;
    in.periodProblem = in.periods.size() > 1 && !counted;
    if (!counted) {
      status = MapTimesteps(f.minStep, f.maxStep, f.steps, f.endTime);
    } else {
      for (std::size_t i = 0; status.ok() && i < in.periods.size(); ++i) {
        const double end = i + 1 < in.periods.size() ? in.periods[i + 1].start : f.endTime;
        status = MapTimesteps(f.minStep, f.maxStep, in.periods[i].steps, end - in.periods[i].start);
      }
    }
    if (!status.ok()) status = RunStatus::Failed("timeSteps.dat: " + status.message());
    in.stepTable = std::move(stepTable);
    stepTable = std::move(saved);
  }
  if (status.ok()) {
    std::vector<InitialValueLine> lines;
    bool present = false;
    status = ReadOwnInitialValues(lines, present, M);
  }
  if (status.ok()) {
    mesh = meshArgument;
    log << "ReadNew::SurfacePotentials::BasicChecks()" << '\n';
    const RunStatus checked = BasicChecks();
    checksPassed = checked.ok();
    if (!checksPassed) status.Fail("the surface mesh and material files failed their checks: " + checked.message());
  }
  status = Agree(kSurfComm, status);
  if (!status.ok()) {
    log << "Surface charging set-up stopped: " << status.message() << '\n';
    return status;
  }

  // ---- the set-up proper ----
  picCurrentsOnly = picCurrentsAdded = false;
  if (run.picModelOn) {
    if (!run.picHybrid) {
      picCurrentsOnly = true;
      Banner(log, "Surface Charging: Particle in Cell");
    } else {
      picCurrentsAdded = true;
      Banner(log, "Surface Charging: Hybrid Particle in Cell");
    }
  }
  degenerateFound = false;
  fieldLevel = 1;
  fieldLevelOld = 0;
  minDerivativeLowGround = 2.0;
  minDerivativeHighGround = 1e6;
  smallDerivativeWeight = 2.0;
  smallDerivativeWidth = 5.0;
  minimumDerivativeOn = false;
  minDerivativeNominal = 1.0;
  hashStorage = analyticStep = densityForm = true;
  solveCount = 0;
  run.iterativeSurfaceSolve = run.diagonalScaling = false;
  run.surfacePolynomialOrder = 2;
  q.surfaceTime = 0.0;
  resultsFileName = std::string("tarrowSURF_results") + ".dat";
  // The result files are only tried here: an earlier run's stay as they are
  // until the first step (StartResultFiles), after every check of the run.
  std::string created;
  if (IsControlRank())
    for (const std::string& file : ResultFileNames()) {
      created = WritableHere(file);
      if (!created.empty()) break;
    }
  created = AgreeProblem(created, kSurfComm);
  if (!created.empty()) {
    log << "Surface charging set-up stopped: " << created << '\n';
    return RunStatus::Failed(created);
  }

  const TimeStepsFile& f = in.steps;
  kMinS = f.minStep;
  kMaxS = f.maxStep;
  kNumS = f.steps;
  kEndT = f.endTime;
  q.illumIntensity.clear();
  q.illumSteps.clear();
  q.illumStart.clear();
  q.sunX.clear();
  q.sunY.clear();
  q.sunZ.clear();
  for (const IlluminationPeriod& p : in.periods) {
    q.illumIntensity.push_back(p.intensity);
    q.illumSteps.push_back(p.steps);
    q.illumStart.push_back(p.start);
    q.sunX.push_back(p.x);
    q.sunY.push_back(p.y);
    q.sunZ.push_back(p.z);
  }
  q.illumIndex = 0;
  if (f.solverLine) {
    run.diagonalScaling = f.diagonalScaling == 1;
    run.surfacePolynomialOrder = f.polynomialOrder;
  }
  log << kRule << '\n' << "Surface Charging: Direct Solution Method" << '\n' << kRule << '\n' << '\n';

  const DuravaLimitFile& d = in.limits;
  for (int k = 0; k < d.hdf5ParallelLines; ++k) *kConsole << "test";
  if (d.hdf5Parallel) run.hdf5Parallel = !kElmerOut;
  if (d.hdf5Serial) run.hdf5Serial = !kElmerOut;
  if (d.deflate >= 0) run.hdf5Deflate = d.deflate;
  if (d.fieldLimitOff) fieldDuravaLimit = false;
  if (d.photoBarrierOn) photoBarrierLimit = true;
  if (d.stableLevel) kStableLevel = d.stableLevel;
  if (d.shadingOff) kShading = false;
  if (d.matrixSolve) kAnalytic = false;
  if (d.fullEfield > 0.0) kFullEfield = d.fullEfield;
  if (d.reverse > 0.0) run.reversePotentials = true;
  if (d.adaptive) kTimeAdapt = true;

  group = kSurfGroup;
  comm = kSurfComm;
  rankCount = kLocalSRank;

  if (kFullEfield > 0.0 && run.sparseCoupling) {
    std::ostringstream line;
    line << "Full E-field Matrix: " << kFullEfield;
    Framed(log, line.str());
  }
  Framed(log, std::string("E-field Zadizi Limit: ") + OnOff(fieldDuravaLimit));
  Framed(log, std::string("Photo Barrier Zadizi Limit: ") + OnOff(photoBarrierLimit));
  Framed(log, std::string("Adaptive Time Stepping: ") + OnOff(kTimeAdapt));
  Framed(log, "Stability Level: " + std::to_string(kStableLevel));
  if (q.PresentIntensity() > 1e-6) Framed(log, std::string("Shading is: ") + OnOff(kShading));
  Framed(log, std::string("Analytic Formalism is: ") + OnOff(kAnalytic));
  for (std::size_t i = 0; i < in.periods.size(); ++i) {
    const IlluminationPeriod& p = in.periods[i];
    log << kRule << '\n'
        << "Illumination information: " << i + 1 << '\n'
        << "Intensity = " << p.intensity << " Time Start = " << p.start << '\n'
        << "Sun Illumination Vector: " << p.x << " " << p.y << " " << p.z;
    if (p.steps > 0) log << " Steps = " << p.steps;
    log << '\n' << kRule << '\n' << '\n';
  }
  if (in.toleranceFile) {
    kTV = in.tolerance;
    if (in.toleranceUsable)
      log << '\n' << kRule << '\n'
          << "Surface Convergence Toleranc: " << kTV << " (default is 1.0e-06) " << '\n'
          << kRule << '\n' << '\n';
    else
      log << '\n' << kRule << '\n'
          << "Surface Convergence Tolerance not interpreted correctly, using default of 1.0e-06" << kRule << '\n'
          << '\n';
  }
  if (in.stabilityFile) {
    const StabilityControls& c = in.stability;
    smallDerivativeWeight = c.weight;
    smallDerivativeWidth = c.width;
    minimumDerivativeOn = c.minimumOn == 1;
    minDerivativeLowGround = c.lowGround;
    minDerivativeHighGround = c.highGround;
    minDerivativeNominal = c.nominal;
    log << '\n' << kRule << '\n'
        << "Surface Stability Controls: Small derivative weight " << c.weight << " (default is 2.0) " << '\n'
        << "Small derivative width " << c.width << " (default is 5.0) " << '\n'
        << "Minimum Derivative is On/Off: " << c.minimumOn << " (default is off) " << '\n'
        << "Minimum derivative low ground value " << c.lowGround << " (default is 2.0) " << '\n'
        << "Minimum derivative high ground value " << c.highGround << " (default is 1e6) " << '\n'
        << "Minimum derivative nominal value " << c.nominal << " (default is 1.0) " << '\n'
        << kRule << '\n' << '\n';
  }
  log << in.environmentLog;
  if (kSEYForm == 1) seyBase = &NumericalIntegrator::SEYBaseDeform;
  if (kSEYForm == 2) seyBase = &NumericalIntegrator::SEYBaseForm2;
  if (kSEYForm == 3) seyBase = &NumericalIntegrator::SEYBaseForm3;
  if (run.sharedMatrix) {
    chassisPotentials.assign(static_cast<std::size_t>(std::max(run.chassisCount, 1)), 0.0);
    chassisCapacitance.assign(chassisPotentials.size(), 0.0);
  }
  vehicleCapacitance = chassisPotential = 0.0;
  if (ownTables) {
    nodesRef = &mesh.nodes;
    elementsRef = &mesh.elements;
    materialsRef = &mesh.elementMaterials;
    mesh.elementRecords.resize(M);
    recordsRef = &mesh.elementRecords;
  } else {
    nodesRef = run.tables.nodes;
    elementsRef = run.tables.elements;
    materialsRef = run.tables.materials;
    run.tables.records->resize(M);
    recordsRef = run.tables.records;
  }
  chassisNumber = run.tables.currentChassis;
  if (comm == WMPI_COMM_NULL) return {};
  if (run.tables.seyForm != 0) kSEYForm = run.tables.seyForm;

  roundRobinCount = static_cast<int>(M);
  sizeCopy = mesh.dielectricCount == static_cast<int>(M) ? static_cast<int>(M) + 1 : static_cast<int>(M);
  WMPI_Barrier(comm);
  if (in.periodProblem) Banner(log, "Problem in time varying solar illumination");
  stepTable = in.stepTable;
  WMPI_Barrier(comm);
  ParallelDivideSumsS(0);
  WMPI_Barrier(comm);
  ParallelInvertSums();
  WMPI_Barrier(comm);

  log << "ReadNew::SurfacePotentials::DetermineCapacitance()" << '\n';
  static const std::unordered_map<int, int> kNoChassis;
  // Its file waits for the first step, with the other result files.
  status = Agree(comm, RunStatus::Failed(DetermineCapacitance(run.sharedMatrix, std::max(run.chassisCount, 1),
                                                                run.tables.chassis ? *run.tables.chassis : kNoChassis,
                                                                false)));
  if (!status.ok()) {
    log << "Surface charging set-up stopped: " << status.message() << '\n';
    return status;
  }
  WMPI_Barrier(comm);
  log << "ReadNew::SurfacePotentials::DetermineIllum()" << '\n';
  DetermineIllum();
  WMPI_Barrier(comm);
  EstablishBounds();
  WMPI_Barrier(comm);
  if (!buildNetwork) return {};

  CapacitanceMatrixII();
  WMPI_Barrier(comm);
  ParallelDivideSumsS(1);
  WMPI_Barrier(comm);
  const auto m = static_cast<std::size_t>(ElementCount());
  allPotentials.assign(m, 0.0);
  solverPotentials.assign(m, 0.0);
  analyticStep = kAnalytic;
  WMPI_Barrier(comm);
  lengthScale.assign(m, 0.0);
  curvatureRadius.assign(m, 0.0);
  WMPI_Barrier(comm);
  RadiusCurvature();
  potentialLow = 0.0;
  WMPI_Barrier(comm);
  CastVector(lengthScale, 0);
  WMPI_Barrier(comm);
  CastVector(curvatureRadius, 0);
  for (std::vector<double>* v : {&envFlux, &plasmaFlux, &bulkFlux, &photoFlux, &seyFlux, &peyFlux, &backsFlux,
                                 &barrierFlux, &allPotentials, &solverPotentials})
    v->assign(m, 0.0);
  if (normalFields.size() < 2) normalFields.resize(2);
  normalFields[static_cast<std::size_t>(fieldLevel)].assign(m, 0.0);
  normalFields[static_cast<std::size_t>(fieldLevelOld)].assign(m, 0.0);
  InitialValues();
  WMPI_Barrier(comm);
  return {};
}

}  // namespace tarrow
