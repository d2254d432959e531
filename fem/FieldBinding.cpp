#include "fem/FieldBinding.h"

#include <algorithm>

#include "core/Globals.h"
#include "root/ReadNew.h"

namespace tarrow {

FieldDomain FieldDomainOf(const ReadNew& rn) { return {rn, rn, kMyRank}; }

FieldSwitches FieldSwitchesOf(const ReadNew& rn) { return {rn.conductiveScaling, rn.lumpedMatrices}; }

FemMatrix& FieldPartOf(ReadNew& rn) { return rn; }

MaterialSource MaterialSourceOf(const ReadNew& rn) {
  return {rn.materialDefinitions, rn.bodySources, &rn.layerConductivity, &rn.layerPermittivity};
}

BoundaryValues BoundaryValuesOf(ReadNew& rn, BoundaryValues::Mode mode, bool sheath, const std::vector<int>& fixed,
                                double time, std::vector<double>& scratch) {
  BoundaryValues bv{mode, rn.dirichletValues, rn.dirichletTimed, rn.dirichletBoundary};
  if (mode == BoundaryValues::Mode::kPerNode) {
    scratch.assign(fixed.size(), 0.0);
    for (std::size_t i = 0; i < fixed.size(); ++i) scratch[i] = rn.NodalBoundary(fixed[i], time);
    bv.perNode = &scratch;
  } else if (mode == BoundaryValues::Mode::kTimed) {
    // One evaluation per boundary; the rows look theirs up.
    const std::vector<BoundaryCondition>& conditions = rn.boundaryConditions;
    scratch.assign(conditions.size(), 0.0);
    for (std::size_t k = 0; k < conditions.size(); ++k) {
      if (conditions[k].type == BoundaryType::kBoundFile) {
        scratch[k] = rn.BoundFileValue(conditions[k], time);
      } else if (conditions[k].type == BoundaryType::kCircuit && k < rn.circuitProbeValues.size()) {
        scratch[k] = rn.circuitProbeValues[k];
      }
    }
    bv.timed = &scratch;
  }
  if (sheath) {
    bv.sheathPotential = &rn.sheathPotential.slots.at(static_cast<std::size_t>(kMyRank));
    bv.sheathRows = &rn.sheathRows;
  }
  return bv;
}

void GatherSheathRows(ReadNew& rn, const MatrixConfig& rec) {
  if (!rec.boundaryNodes || !rec.boundaryIndex || rn.sheathNodeSet.empty()) return;
  const std::vector<int>& fixed = *rec.boundaryNodes;
  const std::vector<int>& rows = *rec.boundaryIndex;
  std::vector<int> known = rn.sheathFixedNodes;
  std::sort(known.begin(), known.end());
  for (std::size_t i = 0; i < fixed.size(); ++i) {
    const int g = fixed[i];
    if (!rn.sheathNodeSet.count(g) || std::binary_search(known.begin(), known.end(), g)) continue;
    rn.sheathFixedNodes.push_back(g);
    rn.sheathRows.push_back(rows[i]);
  }
}

}  // namespace tarrow
