#include "plasma/PICPostStepBinding.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "core/RunStatus.h"
#include "fem/FemAll.h"
#include "plasma/Eedf.h"
#include "plasma/ImpactMerge.h"
#include "plasma/PIC.h"
#include "root/ReadNew.h"
#include "surface/SurfControl.h"
#include "core/Globals.h"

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

void PicEedfStep(ReadNew& rn) {
  PIC& pic = rn.pic;
  const EedfRange range{rn.eedfLow, rn.eedfHigh, rn.eedfBins};
  if (!rn.eedfPlot || !range.sound() || kFEMComm == WMPI_COMM_NULL) return;
  if (pic.picStep < 0 || pic.picStep > 2147483647 || !rn.eedfPlotSet.contains(static_cast<int>(pic.picStep))) return;
  const ParticleStore& p = pic.store;
  const EedfParticles view{p.alive, p.element, p.vx, p.vy, p.vz, p.mass, p.weight, p.speedFactor, p.firstIndex,
                           p.particleCount};
  std::vector<double> h(static_cast<std::size_t>(range.bins), 0.0), sum(h.size(), 0.0);
  TallyEedf(view, range, h);
  WMPI_Reduce(h.data(), sum.data(), WMPI_Count(h.size(), "PicEedfStep"), WMPI_DOUBLE, WMPI_SUM, kMPIControl, kFEMComm);
  RunStatus mine;
  if (kMyRank == kMPIControl) {
    const std::string name =
        rn.resultDir.empty() ? std::string("simple_plot_eedf.dat") : rn.resultDir + "/simple_plot_eedf.dat";
    std::ofstream out(name, std::ios::out | std::ios::app);
    if (out) {
      WriteEedfBlock(out, rn.femAll.time, range, sum);
      out.flush();
    }
    if (!out)
      mine.Fail("the particle result file \"" + name + "\" took no energy distribution of step " +
                std::to_string(pic.picStep) + " (" + std::strerror(errno) +
                "); the blocks before it are kept; check the directory's space and permissions");
  }
  pic.status.Take(Agree(kFEMComm, mine));
}

}  // namespace tarrow
