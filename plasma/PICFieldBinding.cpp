#include "plasma/PICFieldBinding.h"

#include "core/Globals.h"
#include "fem/FemAll.h"
#include "plasma/PIC.h"
#include "plasma/WallCharge.h"
#include "root/ReadNew.h"

namespace tarrow {

namespace {

void HandOverWallCharge(ReadNew& rn) {
  PIC& pic = rn.pic;
  const std::size_t E = rn.volumeElements.size();
  if (!rn.particlePIC || rn.particleBoundaryDurava.slots.empty()) return;
  const init_parvector& elements = rn.layouts.at(static_cast<std::size_t>(rn.auxLayout));
  if (pic.wallChargeSlots.slotRank.size() != E) pic.wallChargeSlots = BuildWallChargeSlots(elements, E);
  if (pic.wallCharge.size() != E) pic.wallCharge.assign(E, 0.0);
  if (rn.particleBoundaryDuravaOld.slots.size() != rn.particleBoundaryDurava.slots.size())
    rn.particleBoundaryDuravaOld.resize(elements);
  CollectWallCharge(pic.wallChargeSlots, pic.wallCharge, rn.particleBoundaryDurava, rn.particleBoundaryDuravaOld,
                    rn.comm);
}

}  // namespace

RunStatus PicFieldIterate(ReadNew& rn, double dt) {
  if (kFEMComm == WMPI_COMM_NULL) return {};
  HandOverWallCharge(rn);
  FemAll& f = rn.femAll;
  f.UpdateBasics(dt);
  f.VectorSolve();
  f.rebuild = false;
  f.CleanPICFields();
  return f.status;
}

}  // namespace tarrow
