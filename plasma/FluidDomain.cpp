#include "plasma/FluidDomain.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>

namespace tarrow {

FluidDomain::FluidDomain(FemMatrix& p, const FieldDomain& f, const FluidCase& fc, int velocity)
    : part(p), field(f), velocityLayout(velocity), nodeCount(f.mesh.meshNodeCoords.size()) {
  const FieldTables& m = field.mesh;
  const RowTermIndex& ix = m.rowTermIndex;
  const std::size_t n = field.owned.size();
  nodeMinEdgeLength.assign(n, 1e20);
  nodeVolume.assign(n, 0.0);
  pairCarriesFluid.assign(ix.rowStart.empty() ? 0 : ix.rowStart.back(), 0);
  for (std::size_t i = 0; i < n && i < ix.Rows(); ++i) {
    const auto& x = m.meshNodeCoords[static_cast<std::size_t>(field.owned[i])];
    for (std::size_t j = 0; j < ix.Elements(i); ++j) {
      const std::size_t pair = ix.Pair(i, j);
      nodeVolume[i] += m.rowBasisIntegrals[pair];
      const std::vector<int>& row = m.volumeElements[static_cast<std::size_t>(m.nodeElements[i][j])];
      const auto body = static_cast<std::size_t>(row.back());
      pairCarriesFluid[pair] = body < fc.bodyCarriesFluid.size() ? fc.bodyCarriesFluid[body] : 1;
      for (auto v = row.begin(); v + 1 < row.end(); ++v) {
        if (*v == field.owned[i]) continue;
        const auto& y = m.meshNodeCoords[static_cast<std::size_t>(*v)];
        const double d = std::hypot(x[0] - y[0], x[1] - y[1], x[2] - y[2]);
        nodeMinEdgeLength[i] = std::min(nodeMinEdgeLength[i], d);
      }
    }
  }
  const auto me = static_cast<std::size_t>(field.rank);
  if (me < part.rankElements.size() && !part.rankElements[me].empty()) {
    ownedElements = part.rankElements[me];
  } else {
    for (const auto& [e, r] : part.elementOwnerRank)
      if (r == field.rank) ownedElements.push_back(e);
    std::sort(ownedElements.begin(), ownedElements.end());
  }
  const init_parvector& L = Nodes();
  ownedElementStart.assign(1, 0);
  for (int e : ownedElements) {
    const std::vector<int>& row = m.volumeElements.at(static_cast<std::size_t>(e));
    for (auto v = row.begin(); v + 1 < row.end(); ++v) {
      const int r = *v >= 0 && static_cast<std::size_t>(*v) < part.ownerRank.size() ? part.ownerRank[static_cast<std::size_t>(*v)] : -1;
      const IndexMap* map = r >= 0 && static_cast<std::size_t>(r) < L.slotMaps.size() ? &L.slotMaps[static_cast<std::size_t>(r)] : nullptr;
      const auto it = map ? map->find(static_cast<std::uint64_t>(*v)) : IndexMap::const_iterator{};
      if (!map || it == map->end())
        throw std::logic_error("fluid domain: node " + std::to_string(*v) + " of owned element " + std::to_string(e) +
                               " is not held on rank " + std::to_string(field.rank));
      ownedElementOwners.push_back(static_cast<std::uint32_t>(r));
      ownedElementSlots.push_back(static_cast<std::uint32_t>(it->second));
    }
    ownedElementStart.push_back(static_cast<std::uint32_t>(ownedElementOwners.size()));
  }
}

void FluidDomain::AddFace(int boundary, const std::array<double, 3>& normal, const std::vector<int>& nodes) {
  const std::vector<int>& owner = part.ownerRank;
  auto ownerOf = [&](int n) { return n >= 0 && static_cast<std::size_t>(n) < owner.size() ? owner[static_cast<std::size_t>(n)] : -1; };
  if (std::none_of(nodes.begin(), nodes.end(), [&](int n) { return ownerOf(n) == field.rank; })) return;
  FluidFace f{boundary, normal, nodes, {}, {}};
  const init_parvector& L = Nodes();
  for (int n : nodes) {
    const int r = ownerOf(n);
    const bool listed = r >= 0 && static_cast<std::size_t>(r) < L.slotMaps.size();
    const IndexMap* map = listed ? &L.slotMaps[static_cast<std::size_t>(r)] : nullptr;
    const auto it = map ? map->find(static_cast<std::uint64_t>(n)) : IndexMap::const_iterator{};
    if (!map || it == map->end())
      throw std::logic_error("fluid domain: node " + std::to_string(n) + " of a boundary face is not held on rank " +
                             std::to_string(field.rank));
    f.owners.push_back(static_cast<std::uint32_t>(r));
    f.slots.push_back(static_cast<std::uint32_t>(it->second));
  }
  faces.push_back(std::move(f));
}

std::string CaseLine(const FluidCase& fc, const std::string& keyword) {
  const auto it = fc.keywordLines.find(keyword);
  if (it == fc.keywordLines.end() || it->second <= 0) return "\"" + fc.caseFile + "\"";
  return "\"" + fc.caseFile + "\" line " + std::to_string(it->second);
}

namespace {

std::string At(const FluidCase& fc) { return "\"" + fc.caseFile + "\": "; }

}  // namespace

RunStatus CheckFluidCase(const FluidCase& fc) {
  const auto S = static_cast<std::size_t>(fc.speciesCount);
  if (fc.intervalSteps.empty() || fc.intervalSteps.size() != fc.intervalDt.size())
    return RunStatus::Failed(At(fc) + "the fluid model has no time intervals: give \"FluidInter\" and "
                                      "\"FluidStep\" lines, or the main intervals");
  for (std::size_t k = 0; k < fc.intervalDt.size(); ++k)
    if (!(fc.intervalDt[k] > 0.0) || !std::isfinite(fc.intervalDt[k]) || fc.intervalSteps[k] < 0) {
      std::ostringstream os;
      os << At(fc) << "fluid interval " << k + 1 << " has " << fc.intervalSteps[k] << " steps of "
         << fc.intervalDt[k] << " s: a step must be positive and finite, a count not negative";
      return RunStatus::Failed(os.str());
    }
  if (fc.mass.size() < S || fc.charge.size() < S || fc.bodyMaterials.size() < S)
    return RunStatus::Failed(At(fc) + "the fluid species lists are shorter than \"FluidComps\"");
  for (std::size_t s = 0; s < S; ++s) {
    std::ostringstream os;
    os << At(fc) << "fluid component " << s + 1 << ": ";
    if (!(fc.mass[s] > 0.0) || !std::isfinite(fc.mass[s])) {
      os << "\"Fluid_Particle_Mass\" is " << fc.mass[s] << "; a mass must be positive and finite";
      return RunStatus::Failed(os.str());
    }
    if (!std::isfinite(fc.charge[s])) {
      os << "\"Fluid_Particle_Durava\" is " << fc.charge[s] << "; a charge must be finite";
      return RunStatus::Failed(os.str());
    }
    for (std::size_t b = 0; b < fc.bodyMaterials[s].size(); ++b)
      for (double v : fc.bodyMaterials[s][b])
        if (!std::isfinite(v) || v < 0.0) {
          os << "body " << b << " has the transport coefficient " << v << "; give a finite value, not negative";
          return RunStatus::Failed(os.str());
        }
  }
  // Every source line holds a table slot; only those that feed a fluid
  // equation need rows.
  for (const auto& t : fc.sourceTables)
    if (t.table.empty() && std::find(std::begin(t.feeds), std::end(t.feeds), true) != std::end(t.feeds))
      return RunStatus::Failed(At(fc) + "a fluid source time table has no rows; give at least one (time, value) row");
  for (const auto& perSpecies : fc.dirichlet)
    for (const FluidDirichlet& d : perSpecies)
      for (std::size_t l = 0; l < d.tables.size(); ++l)
        if (l < d.tableWeights.size() && d.tableWeights[l] != 0.0 && (!d.tables[l] || d.tables[l]->empty()))
          return RunStatus::Failed(At(fc) + "a fluid \"BoundFile\" boundary has a time table without rows; give at "
                                            "least one (time, value) row");
  return {};
}

}  // namespace tarrow
