// The surface model's side of the root object: what the root's own methods
// reach through the hooks of SurfaceRecord, and the root's result switches
// that the controller's HDF5 writers read.
#include "root/ReadNew.h"
#include "surface/SurfControl.h"

namespace tarrow {

double WakeDensityOfRoot(const ReadNew& root, const std::vector<double>& point, int species) {
  return root.surfControl.wholeSurface.WakeDensity(point, species);
}

void BindSurfaceResults(ReadNew& root) {
  root.surfControl.h5Run = [&root] {
    SurfaceH5Run r;
    r.serial = root.hdf5Serial;
    r.perRank = root.hdf5Parallel;
    r.deflate = root.hdf5DeflateLevel;
    r.debug = root.surfaceDebug;
    r.dir = root.resultDir;
    r.serialFileMade = &root.hdf5FileMade;
    r.rankFileMade = &root.hdf5RankFileMade;
    return r;
  };
}

}  // namespace tarrow
