#include "plasma/PICPostStepBinding.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <utility>
#include <span>
#include <string>
#include <vector>

#include "core/RunStatus.h"
#include "fem/FemAll.h"
#include "plasma/Eedf.h"
#include "plasma/ImpactMerge.h"
#include "plasma/PicConstants.h"
#include "plasma/StepSummary.h"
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
  // The step's charge for the surface model, in full digits, so that a run
  // can balance it against the surface's charge.
  double hits = 0.0, charge = 0.0;
  for (const auto& row : charges) {
    hits += static_cast<double>(row.size());
    for (double q : row) charge += q;
  }
  std::ostringstream line;
  line << "PIC surface hits: " << hits << " charge " << std::setprecision(17) << charge << " C\n";
  *kGCout << line.str();
  SurfControl& c = rn.surfControl;
  c.wholeSurface.run.pic.scale1 = dt;
  for (SurfacePotentials& s : c.chassisSolvers) s.run.pic.scale1 = dt;
}

namespace {

std::string InResults(const ReadNew& rn, const char* name) {
  return rn.resultDir.empty() ? std::string(name) : rn.resultDir + "/" + name;
}

// Every rank's parts joined; the results on every rank.
SummaryPart Joined(SummaryPart p) {
  SummaryPart all;
  WMPI_Allreduce(&p.min, &all.min, 1, WMPI_DOUBLE, WMPI_MIN, kFEMComm);
  WMPI_Allreduce(&p.max, &all.max, 1, WMPI_DOUBLE, WMPI_MAX, kFEMComm);
  WMPI_Allreduce(&p.sum, &all.sum, 1, WMPI_DOUBLE, WMPI_SUM, kFEMComm);
  return all;
}

}  // namespace

void PicSummaryRows(ReadNew& rn) {
  PIC& pic = rn.pic;
  if (kFEMComm == WMPI_COMM_NULL) return;
  const ElementMoments& m = pic.moments;
  const std::size_t entries = std::min(m.temperature.size(), m.density.size());
  const double elements = static_cast<double>(rn.volumeElements.size());
  std::ostringstream temp, dens;
  temp << std::scientific << std::setprecision(3) << rn.femAll.time;
  dens << std::scientific << std::setprecision(3) << rn.femAll.time;
  for (std::size_t e = 1; e < entries; ++e) {
    WriteSummaryTriple(temp, Joined(SummaryOf(m.temperature[e], kEVPerJoule)), elements);
    WriteSummaryTriple(dens, Joined(SummaryOf(m.density[e], 1.0)), elements);
  }
  RunStatus mine;
  if (kMyRank == kMPIControl)
    for (const auto& [plain, row] : {std::pair{"simple_plot_pic_temp.dat", &temp}, {"simple_plot_pic_dens.dat", &dens}}) {
      const std::string name = InResults(rn, plain);
      std::ofstream out(name, std::ios::out | std::ios::app);
      out << row->str() << "\n";
      out.flush();
      if (!out)
        mine.Fail("the particle result file \"" + name + "\" took no summary row of step " +
                  std::to_string(pic.picStep) + "; the rows before it are kept; check the directory's space and permissions");
    }
  pic.status.Take(Agree(kFEMComm, mine));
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
    const std::string name = InResults(rn, "simple_plot_eedf.dat");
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
