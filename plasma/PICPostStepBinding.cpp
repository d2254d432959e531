#include "plasma/PICPostStepBinding.h"

#include <span>
#include <vector>

#include "plasma/ImpactMerge.h"
#include "plasma/PIC.h"
#include "root/ReadNew.h"
#include "surface/SurfControl.h"

namespace tarrow {

void PicJoinSurfaceHits(ReadNew& rn, double dt) {
  if (!rn.surfaceChargingOn) return;
  PIC& pic = rn.pic;
  WallTallies& t = pic.tallies;
  std::vector<std::vector<double>>& charges = pic.surfaceHitDurava;
  std::vector<std::vector<double>>& energies = pic.surfaceHitEnergy;
  // The rows are swapped in, so their outer tables (which the solvers point
  // at) keep their place.
  charges.resize(t.surfaceHitCharge.size());
  energies.resize(t.surfaceHitEnergy.size());
  for (std::size_t s = 0; s < charges.size(); ++s) {
    charges[s].swap(t.surfaceHitCharge[s]);
    t.surfaceHitCharge[s].clear();
  }
  for (std::size_t s = 0; s < energies.size(); ++s) {
    energies[s].swap(t.surfaceHitEnergy[s]);
    t.surfaceHitEnergy[s].clear();
  }
  std::vector<std::vector<double>*> lists;
  lists.reserve(charges.size() + energies.size());
  for (auto& l : charges) lists.push_back(&l);
  for (auto& l : energies) lists.push_back(&l);
  MergeImpactLists(std::span<std::vector<double>* const>(lists.data(), lists.size()), rn.comm);
  SurfControl& c = rn.surfControl;
  c.wholeSurface.run.pic.scale1 = dt;
  for (SurfacePotentials& s : c.chassisSolvers) s.run.pic.scale1 = dt;
}

}  // namespace tarrow
