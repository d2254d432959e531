// The surface model's side of the root object: what the root's own methods
// reach through the hooks of SurfaceRecord.
#include "root/ReadNew.h"
#include "surface/SurfControl.h"

namespace tarrow {

double WakeDensityOfRoot(const ReadNew& root, const std::vector<double>& point, int species) {
  return root.surfControl.wholeSurface.WakeDensity(point, species);
}

}  // namespace tarrow
