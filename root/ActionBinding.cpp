// The root object's side of the transport's user actions: the options they
// take from it.
#include "root/ReadNew.h"
#include "transport/RunOptions.h"

namespace tarrow::transport {

VoskRunOptions RunOptionsOf(const ReadNew& rn) {
  VoskRunOptions o;
  o.quietNavigator = rn.quietTransport;
  o.spectrumInterp = rn.spectrumInterp;
  o.trackEnergy = rn.trackEnergy;
  o.trackDurava = rn.trackDurava;
  o.trackInfo = rn.trackInfo;
  o.surfaceFlux = rn.fluxSourceOn;
  o.backgroundField = rn.backgroundFieldOn;
  o.minEpsilon = rn.backgroundEpsMin;
  o.maxEpsilon = rn.backgroundEpsMax;
  o.evaluateFlux = rn.evaluateFlux;
  o.deterministic = rn.deterministicRun;
  o.currentDt = &rn.currentDt;
  o.surfaceYield = rn.surfaceChargeYield;
  o.root = &rn;
  return o;
}

}  // namespace tarrow::transport
