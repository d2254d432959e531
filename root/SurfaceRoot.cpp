#include "root/SurfaceRoot.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/Globals.h"
#include "driver/DriverStatics.h"
#include "fem/FemAll.h"
#include "plasma/PIC.h"
#include "root/ReadNew.h"
#include "surface/MeshInitialize.h"
#include "surface/NumericalIntegrator.h"
#include "surface/SurfControl.h"

namespace tarrow {

namespace {

SurfControlSettings SettingsOf(ReadNew& rn) {
  SurfControlSettings s;
  SurfaceRun& r = s.run;
  r.picModelOn = rn.picEnabled;
  r.picHybrid = rn.picHybrid;
  r.sparseCoupling = rn.neighbourOrderSet;
  r.energyThreshold = rn.energyThreshold;
  r.fluidModel = rn.fluidEnabled;
  r.fieldCharging = kFemStart;
  r.random = &rn.randomEngine;
  r.hdf5Serial = rn.hdf5Serial;
  r.hdf5Parallel = rn.hdf5Parallel;
  r.hdf5Deflate = rn.hdf5DeflateLevel;
  // The particle model's joined hits; each step sets the step length as the
  // factor from charge to current.
  if (rn.picEnabled) r.pic = {&rn.pic.surfaceHitDurava, &rn.pic.surfaceHitEnergy, 1.0, 1.0};
  s.sharedSurfaceMatrix = rn.sharedSurfaceMatrix;
  s.wholeSurfaceFields = rn.sharedSurfaceMatrixInit;
  s.neighbourOrder = rn.neighbourOrder;
  s.matrixProgress = rn.matrixProgress;
  s.femSolver = rn.femSolver;
  s.writeInterval = rn.surfaceWriteInterval;
  s.fieldSolverOn = kFemStart;
  // Carried by the field solver, the surface has no field model of its own.
  s.skipNormalField = rn.fieldsOff || rn.femSolver;
  s.depositsOn = rn.fluxSourceOn || kPlumeSim;
  s.elmerOut = kElmerOut;
  s.debugColumns = rn.surfaceDebug;
  return s;
}

// A surface-only run reads no case file, yet "SharedSurfaceMatrix = False"
// there still asks for one solver per chassis.
void SurfaceOnlyMatrixLine(SurfControlSettings& s) {
  const char* const file = "durava.call";
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return;
  std::ifstream in(file);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number)
    if (line.find("SharedSurfaceMatrix = False") != std::string::npos) {
      s.sharedSurfaceMatrix = s.wholeSurfaceFields = false;
      *kGCout << "Surface Charging Independent Matrices (" << file << " line " << number << ")\n";
      return;
    }
}

}  // namespace

RunStatus SurfaceInitialCall(ReadNew& rn) {
  SurfControl& c = rn.surfControl;
  c.settings = SettingsOf(rn);
  if (!kFemStart) SurfaceOnlyMatrixLine(c.settings);
  const RunStatus status = c.SurfInitialCall();
  const SurfaceRun& r = c.settings.run;
  rn.hdf5Serial = r.hdf5Serial;
  rn.hdf5Parallel = r.hdf5Parallel;
  rn.hdf5DeflateLevel = r.hdf5Deflate;
  rn.sharedSurfaceMatrix = c.settings.sharedSurfaceMatrix;
  rn.sharedSurfaceMatrixInit = c.settings.wholeSurfaceFields;
  return status;
}

namespace {

// The field solver's surface mode: the solvers take the field's potential
// and time for their next step.
void HandFieldState(ReadNew& rn) {
  SurfControl& c = rn.surfControl;
  if (rn.femSolver) {
    const auto hand = [&](SurfacePotentials& s) {
      s.run.femSurfacePotential = rn.groundPotential;
      s.run.femSurfaceTime = rn.femAll.time;
    };
    hand(c.wholeSurface);
    for (SurfacePotentials& s : c.chassisSolvers) hand(s);
    // Every rank's writers stamp the step with the field's time, not only
    // the control rank's, which takes it over in the step.
    if (c.wholeSurface.quadrature) c.wholeSurface.quadrature->surfaceTime = rn.femAll.time;
  }
}

}  // namespace

void SurfaceNextRun(ReadNew& rn) {
  HandFieldState(rn);
  rn.surfControl.SurfNextRun();
}

void SurfaceFinish(ReadNew& rn) {
  // The steps left after the field's last step are taken at its end.
  HandFieldState(rn);
  rn.surfControl.FinishSurf();
}

bool SurfaceCoatings(ReadNew& rn, std::vector<SurfaceCoating>& out) {
  const auto& materials = MeshInitialize::kMaterialsEle;
  // The matching ran on the field ranks; every rank remeshes alike, so all
  // take the control rank's rows.
  int count = static_cast<int>(materials.size());
  WMPI_Bcast(&count, 1, WMPI_INT, kMPIControl, WMPI_COMM_WORLD);
  if (count != static_cast<int>(materials.size())) return false;
  std::vector<int> rows(materials.size(), -1);
  const auto& index = rn.surfControl.wholeSurface.surfaceElementIndex;
  for (const auto& [e, row] : index)
    if (e >= 0 && static_cast<std::size_t>(e) < rows.size()) rows[static_cast<std::size_t>(e)] = row;
  if (count > 0) WMPI_Bcast(rows.data(), count, WMPI_INT, kMPIControl, WMPI_COMM_WORLD);
  out.assign(materials.size(), SurfaceCoating{});
  for (std::size_t e = 0; e < materials.size(); ++e) out[e] = {rows[e], materials[e]};
  return !out.empty();
}

double SurfaceGroupPotential(ReadNew& rn, int boundary) { return rn.surfControl.SurfPotential(&boundary); }

// Conductance-weighted mean of the potentials of the surface elements that
// meet a "Surf_I_Durava" node: poorly conducting elements weigh most.
double SurfaceNodePotential(ReadNew& rn, int node) {
  const auto& solver = rn.surfControl.wholeSurface;
  const auto& materialsOf = MeshInitialize::kMaterialsEle;
  double weights = 0.0, sum = 0.0;
  for (const int s : rn.nodeSurfaceElements[node]) {
    const auto row = solver.meshToSolver.find(s);
    if (row == solver.meshToSolver.end() || row->second < 0 ||
        static_cast<std::size_t>(row->second) >= solver.allPotentials.size())
      continue;
    // The surface tables are in row order once the solver is set up.
    const auto r = static_cast<std::size_t>(row->second);
    if (r >= materialsOf.size() || !materialsOf[r]) continue;
    const PROPERTY& m = *materialsOf[r];
    const double sigma = m.conductor ? 1e6 : std::max(m.bulkConductivity, 1e-20);
    weights += 1.0 / sigma;
    sum += solver.allPotentials[r] / sigma;
  }
  return sum / std::max(weights, 1e-20);
}

}  // namespace tarrow
