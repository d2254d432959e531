#include "root/SurfaceRoot.h"

#include "core/Globals.h"
#include "driver/DriverStatics.h"
#include "root/ReadNew.h"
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
  s.sharedSurfaceMatrix = rn.sharedSurfaceMatrix;
  s.wholeSurfaceFields = rn.sharedSurfaceMatrixInit;
  s.neighbourOrder = rn.neighbourOrder;
  s.matrixProgress = rn.matrixProgress;
  s.femSolver = rn.femSolver;
  s.writeInterval = rn.surfaceWriteInterval;
  s.fieldSolverOn = kFemStart;
  s.skipNormalField = rn.fieldsOff;
  s.depositsOn = rn.fluxSourceOn || kPlumeSim;
  s.elmerOut = kElmerOut;
  s.debugColumns = rn.surfaceDebug;
  return s;
}

}  // namespace

bool SurfaceInitialCall(ReadNew& rn) {
  SurfControl& c = rn.surfControl;
  c.settings = SettingsOf(rn);
  const bool ok = c.SurfInitialCall();
  const SurfaceRun& r = c.settings.run;
  rn.hdf5Serial = r.hdf5Serial;
  rn.hdf5Parallel = r.hdf5Parallel;
  rn.hdf5DeflateLevel = r.hdf5Deflate;
  rn.sharedSurfaceMatrix = c.settings.sharedSurfaceMatrix;
  rn.sharedSurfaceMatrixInit = c.settings.wholeSurfaceFields;
  return ok;
}

}  // namespace tarrow
