#include "plasma/RatesBinding.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "core/Globals.h"
#include "fem/FemAll.h"
#include "plasma/FluidNew.h"
#include "plasma/PIC.h"
#include "plasma/PICCollisionBinding.h"
#include "plasma/Rates.h"
#include "root/ReadNew.h"

namespace tarrow {

namespace {

const init_parvector& Layout(const ReadNew& rn, int index) { return rn.layouts[static_cast<std::size_t>(index)]; }

}  // namespace

// The owner and slot tables of this rank's places, built once per mesh
// set-up (not per phase, place nor process: the look-ups are hashed); a place
// missing from a layout is a broken partition, reported rather than read out
// of range.
struct RatePlaceTables {
  std::vector<std::vector<ElementNode>> elementNodes;  // per owned element
  std::vector<std::vector<NodeElement>> nodeElements;  // per owned node, with particle species only
  std::vector<double> fluidMass;
  std::vector<int> elementPosition;  // per global element, its owned position here (-1 elsewhere), with particles
  mutable std::uint64_t collisionStages = 0;  // particle collision stages run on these tables
  RunStatus status;
  // What the tables were built from: a change of any rebuilds them.
  std::vector<std::uintptr_t> key;

  int Slot(const init_parvector& L, int owner, int item, const char* what) {
    const auto& map = L.slotMaps[static_cast<std::size_t>(owner)];
    const auto it = map.find(static_cast<std::uint64_t>(item));
    if (it != map.end()) return static_cast<int>(it->second);
    status.Fail(std::string("collision rates: ") + what + " " + std::to_string(item) + " of rank " +
                std::to_string(owner) + " is not in the layout of rank " + std::to_string(kMyRank));
    return -1;
  }
};

namespace {

using PhaseTables = RatePlaceTables;

bool LayoutsReady(const ReadNew& rn) {
  return rn.layouts.size() > static_cast<std::size_t>(std::max(rn.nodeLayout, rn.auxLayout));
}

// Per owned element its nodes, with the fluid element count as divisor.
void AddElementNodes(const ReadNew& rn, PhaseTables& t) {
  const init_parvector& N = Layout(rn, rn.nodeLayout);
  const parvector<double>& count = rn.fluidNew.fluidElementCount;
  for (int g : rn.rankElements[static_cast<std::size_t>(kMyRank)]) {
    const std::vector<int>& row = rn.volumeElements[static_cast<std::size_t>(g)];
    auto& nodes = t.elementNodes.emplace_back();
    for (std::size_t k = 0; k + 1 < row.size(); ++k) {
      const int node = row[k];
      const int o = static_cast<std::size_t>(node) < rn.ownerRank.size() ? rn.ownerRank[static_cast<std::size_t>(node)] : -1;
      if (o < 0) {
        t.status.Fail("collision rates: node " + std::to_string(node) + " of element " + std::to_string(g) + " has no owner");
        return;
      }
      const int slot = t.Slot(N, o, node, "node");
      if (slot < 0) return;
      const bool counted = count.slots.size() > static_cast<std::size_t>(o) &&
                           count.slots[static_cast<std::size_t>(o)].size() > static_cast<std::size_t>(slot);
      nodes.push_back({o, slot, counted ? count.slots[static_cast<std::size_t>(o)][static_cast<std::size_t>(slot)] : 1.0});
    }
  }
}

// Per owned node the elements around it, with their node counts as divisor.
void AddNodeElements(const ReadNew& rn, PhaseTables& t) {
  const init_parvector& E = Layout(rn, rn.auxLayout);
  for (const std::vector<int>& around : rn.nodeElements) {
    auto& elements = t.nodeElements.emplace_back();
    for (int g : around) {
      const auto it = rn.elementOwnerRank.find(g);
      if (it == rn.elementOwnerRank.end()) {
        t.status.Fail("collision rates: element " + std::to_string(g) + " has no owner");
        return;
      }
      const int slot = t.Slot(E, it->second, g, "element");
      if (slot < 0) return;
      elements.push_back({it->second, slot, static_cast<double>(rn.volumeElements[static_cast<std::size_t>(g)].size() - 1)});
    }
  }
}

std::vector<std::uintptr_t> TablesKey(const ReadNew& rn) {
  const auto me = static_cast<std::size_t>(kMyRank);
  const init_parvector& N = Layout(rn, rn.nodeLayout);
  const init_parvector& E = Layout(rn, rn.auxLayout);
  const parvector<double>& count = rn.fluidNew.fluidElementCount;
  const auto ptr = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p); };
  return {ptr(&N), N.ownedGlobal.size(), ptr(&E), E.ownedGlobal.size(), rn.volumeElements.size(),
          rn.meshNodeCoords.size(), rn.nodeElements.size(), static_cast<std::uintptr_t>(rn.meshMotionIndex + 1),
          rn.picEnabled, rn.pic.picSpecies.empty(), rn.fluidParticleMass.size(),
          static_cast<std::uintptr_t>(std::max(0, rn.fluidComponentCount)),
          count.slots.size() > me ? ptr(count.slots[me].data()) : 0, count.slots.size(),
          me < rn.rankElements.size() ? rn.rankElements[me].size() : 0};
}

const PhaseTables& Tables(ReadNew& rn) {
  std::vector<std::uintptr_t> key = TablesKey(rn);
  std::shared_ptr<RatePlaceTables>& cached = rn.rates.placeTables;
  if (cached && cached->key == key) return *cached;
  cached = std::make_shared<RatePlaceTables>();
  PhaseTables& t = *cached;
  t.key = std::move(key);
  t.fluidMass = rn.fluidParticleMass;
  t.fluidMass.resize(static_cast<std::size_t>(std::max(0, rn.fluidComponentCount)), 0.0);
  // Element tables only with particles (the element means and forms), the
  // spreading to elements only for particle species: a fluid-only phase
  // works at the nodes alone and builds neither.
  if (rn.picEnabled) AddElementNodes(rn, t);
  if (t.status.ok() && !rn.pic.picSpecies.empty()) AddNodeElements(rn, t);
  if (rn.picEnabled) {
    t.elementPosition.assign(rn.volumeElements.size(), -1);
    const std::vector<int>& owned = rn.rankElements[static_cast<std::size_t>(kMyRank)];
    for (std::size_t k = 0; k < owned.size(); ++k) t.elementPosition[static_cast<std::size_t>(owned[k])] = static_cast<int>(k);
  }
  return t;
}

// The particle moments on one layout, when the model keeps them for every species.
SpeciesMoments Moments(const ReadNew& rn, const std::vector<parvector<double>>& density,
                       const std::vector<parvector<double>>& energy, const std::vector<parvector<double>>& x,
                       const std::vector<parvector<double>>& y, const std::vector<parvector<double>>& z) {
  const std::size_t want = rn.pic.picSpecies.size() + 1;
  SpeciesMoments m;
  if (rn.pic.picSpecies.empty() || density.size() < want) return m;
  m.density = &density;
  if (energy.size() >= want) m.temperature = &energy;
  if (x.size() >= want && y.size() >= want && z.size() >= want) m.momentum = {&x, &y, &z};
  return m;
}

// The last particle species of electron code, -1 without one.
int ElectronSpecies(const ReadNew& rn) {
  int e = -1;
  for (std::size_t s = 0; s < rn.pic.picSpecies.size(); ++s)
    if (rn.pic.picSpecies[s].species == 1) e = static_cast<int>(s);
  return e;
}

// Builds the views over the root for one call and hands them to `run`.
template <class Run>
void WithViews(ReadNew& rn, Run&& run) {
  if (kFEMComm == WMPI_COMM_NULL || !LayoutsReady(rn)) return;
  const PhaseTables& t = Tables(rn);
  if (!t.status.ok()) return rn.rates.status.Take(t.status);
  const PIC& pic = rn.pic;
  CollisionView base{rn.rates,
                     pic.picSpecies,
                     t.fluidMass,
                     Moments(rn, rn.particleDensities, pic.elementEnergy, pic.elementMomentumX, pic.elementMomentumY,
                             pic.elementMomentumZ),
                     rn.elementVolumes,
                     rn.rankElements[static_cast<std::size_t>(kMyRank)]};
  base.elementNodes = &t.elementNodes;
  base.rank = kMyRank;
  base.particleStep = pic.subStepDt;
  base.maxwellMean = pic.model.maxwellMean;
  base.isotropy = rn.picIsotropy;
  base.fieldTime = rn.femAll.time;
  base.ratePreprocess = rn.ratePreprocess;
  base.ecsimModel = rn.ecsimModel;
  const ContinuumView cv{base,
                         Moments(rn, rn.particleNodeDensities, pic.nodeEnergy, pic.nodeMomentumX, pic.nodeMomentumY,
                                 pic.nodeMomentumZ),
                         &rn.fluidNew.solutions,
                         t.nodeElements.empty() ? nullptr : &t.nodeElements,
                         &t.elementNodes,
                         rn.femAll.dt};
  run(cv, t);
}

}  // namespace

void RatesManageScattering(ReadNew& rn) {
  Rates& r = rn.rates;
  WithViews(rn, [&](const ContinuumView& cv, const PhaseTables& t) {
    if (rn.picEnabled) {
      if (rn.fluidEnabled) ElementFluidMeans(rn.fluidNew.solutions, t.elementNodes, r);
      if (r.scatteringOn) r.status.Take(PicCollisionStage(rn, cv, t.elementPosition, t.collisionStages++));
      if (!r.status.ok()) return;
    }
    if (!(rn.fluidEnabled && r.fluidScattering && r.scatteringOn)) return;
    const auto nodes = static_cast<int>(rn.rankNodes[static_cast<std::size_t>(kMyRank)].size());
    for (int j = 0; j < nodes; ++j) ContinuumBasedF(cv, j, r);
  });
}

void RatesScatterAnalytic(ReadNew& rn, Placement where) {
  WithViews(rn, [&](const ContinuumView& cv, const PhaseTables&) {
    const auto me = static_cast<std::size_t>(kMyRank);
    const std::size_t places = where == Placement::kNode ? rn.rankNodes[me].size() : rn.rankElements[me].size();
    // The element tables exist with particles only (on every rank alike).
    if (where == Placement::kElement && !rn.picEnabled)
      return rn.rates.status.Fail("The element form of the analytic rates needs the particle-in-cell model");
    ScatterAnalytic(cv, where, static_cast<int>(places), ElectronSpecies(rn), rn.fluidNew.cycleJump, rn.rates);
  });
}

void RatesCollisionPhase(ReadNew& rn) {
  if (kFEMComm == WMPI_COMM_NULL || !LayoutsReady(rn)) return;
  Rates& r = rn.rates;
  r.CleanContainers(Layout(rn, rn.nodeLayout), Layout(rn, rn.auxLayout),
                    static_cast<std::size_t>(std::max(0, rn.fluidComponentCount)), rn.pic.picSpecies.size());
  RatesManageScattering(rn);
  if (r.analyticRatesOn) RatesScatterAnalytic(rn, rn.nodalRates ? Placement::kNode : Placement::kElement);
  r.MergeContainers(rn);
}

const std::vector<int>& RatesElementPositions(ReadNew& rn) {
  static const std::vector<int> kNone;
  if (kFEMComm == WMPI_COMM_NULL || !LayoutsReady(rn)) return kNone;
  return Tables(rn).elementPosition;
}

}  // namespace tarrow
