#include "plasma/PICMomentBinding.h"

#include <array>
#include <span>
#include <vector>

#include "core/Globals.h"
#include "fem/NodalGather.h"
#include "linalg/ExchangeMany.h"
#include "plasma/NodeMoments.h"
#include "plasma/PIC.h"
#include "root/ReadNew.h"

namespace tarrow {

namespace {

void Shape(std::vector<parvector<double>>& tables, std::size_t entries, const init_parvector& layout) {
  tables.resize(entries);
  for (auto& t : tables)
    if (t.slots.size() != layout.slotMaps.size() || t.layoutIndex != layout.layoutIndex) t.resize(layout);
}

// Compiled once per initial population (the partitions are fixed by then).
void BuildPlans(ReadNew& rn, const PicDomain& d) {
  PIC& pic = rn.pic;
  const std::size_t E = rn.volumeElements.size();
  const init_parvector& elements = rn.layouts.at(static_cast<std::size_t>(rn.auxLayout));
  std::vector<int> fieldRank(E, -1), fieldPos(E, -1);
  for (std::size_t e = 0; e < E && e < rn.elementParts.size(); ++e) fieldRank[e] = rn.elementParts[e];
  for (const auto& [g, k] : elements.ownedPos)
    if (g < E) fieldPos[g] = static_cast<int>(k);
  pic.momentRehome = BuildRehomePlan(d.elementRank, fieldRank, d.ownedPosition, fieldPos, kMyRank);
  pic.momentNodes = BuildNodeMeanPlan(elements, rn.nodeElements, kMyRank);
  pic.momentPlansBuilt = true;
}

}  // namespace

void PicMomentsToField(ReadNew& rn) {
  PIC& pic = rn.pic;
  if (kFEMComm == WMPI_COMM_NULL || !pic.domain || rn.layouts.empty()) return;
  const PicDomain& d = *pic.domain;
  if (!pic.momentPlansBuilt) BuildPlans(rn, d);
  const init_parvector& elements = rn.layouts.at(static_cast<std::size_t>(rn.auxLayout));
  const init_parvector& nodes = rn.layouts.at(static_cast<std::size_t>(rn.nodeLayout));
  const ElementMoments& m = pic.moments;
  const std::size_t entries = m.density.size();

  // The five moment families in the order the node tables are listed.
  std::array<std::vector<parvector<double>>*, 5> elementTables = {
      &rn.particleDensities, &pic.elementEnergy, &pic.elementMomentumX, &pic.elementMomentumY, &pic.elementMomentumZ};
  std::array<std::vector<parvector<double>>*, 5> nodeTables = {
      &rn.particleNodeDensities, &pic.nodeEnergy, &pic.nodeMomentumX, &pic.nodeMomentumY, &pic.nodeMomentumZ};
  const std::array<const std::vector<std::vector<double>>*, 5> sources = {&m.density, &m.temperature, &m.momentumX,
                                                                          &m.momentumY, &m.momentumZ};
  for (auto* t : elementTables) Shape(*t, entries, elements);
  for (auto* t : nodeTables) Shape(*t, entries, nodes);

  const auto me = static_cast<std::size_t>(kMyRank);
  std::vector<std::span<const double>> from;
  std::vector<std::vector<double>*> to;
  std::vector<parvector<double>*> refreshed;
  std::vector<const parvector<double>*> meanOf;
  std::vector<parvector<double>*> meanTo;
  for (std::size_t f = 0; f < 5; ++f)
    for (std::size_t j = 0; j < entries; ++j) {
      from.emplace_back((*sources[f])[j]);
      parvector<double>& v = (*elementTables[f])[j];
      to.push_back(&v.slots[me]);
      refreshed.push_back(&v);
      meanOf.push_back(&v);
      meanTo.push_back(&(*nodeTables[f])[j]);
    }
  from.emplace_back(m.invDebyeSq);
  to.push_back(&rn.picDebyeTerms);
  Rehome(pic.momentRehome, from, to, rn.comm);
  SendRecvMany(rn, refreshed);
  NodeMeans(pic.momentNodes, meanOf, meanTo, kMyRank);
}

void PicFlushToMain(ReadNew& rn) {
  PIC& pic = rn.pic;
  if (rn.minimalFileWriting || kFEMComm == WMPI_COMM_NULL || !pic.domain || rn.layouts.empty()) return;
  PicMomentsToField(rn);
  std::vector<parvector<double>*> tables;
  for (auto* family : {&rn.particleNodeDensities, &pic.nodeEnergy, &pic.nodeMomentumX, &pic.nodeMomentumY,
                       &pic.nodeMomentumZ})
    for (auto& t : *family) tables.push_back(&t);
  SendRecvMany(rn, tables);
  if (rn.hdf5Parallel) return;
  const init_parvector& nodes = rn.layouts.at(static_cast<std::size_t>(rn.nodeLayout));
  if (rn.nodeDuravaDensity.slots.size() != nodes.slotMaps.size()) rn.nodeDuravaDensity.resize(nodes);
  tables.push_back(&rn.nodeDuravaDensity);
  std::vector<double> buffer;
  for (parvector<double>* t : tables) GatherToControl(rn, *t, rn.meshNodeCoords.size(), buffer);
}

}  // namespace tarrow
