// The field views built from a mesh record and a partition: no root object,
// so kernel tests build them from records of their own.
#include "fem/FieldDomain.h"
#include "linalg/FemMatrix.h"
#include "mesh/MeshRecord.h"

namespace tarrow {

FieldTables::FieldTables(const MeshRecord& m)
    : meshNodeCoords(m.meshNodeCoords),
      volumeElements(m.volumeElements),
      elementVolumes(m.elementVolumes),
      nodeElements(m.nodeElements),
      ownedNodeElementPositions(m.ownedNodeElementPositions),
      rowTermIndex(m.rowTermIndex),
      rowBasisIntegrals(m.rowBasisIntegrals),
      rowMassTerms(m.rowMassTerms),
      rowBasisGradTerms(m.rowBasisGradTerms),
      rowGradGradTerms(m.rowGradGradTerms),
      rowNodeOwners(m.rowNodeOwners),
      rowNodeSlots(m.rowNodeSlots),
      rowElementOwners(m.rowElementOwners),
      rowElementSlots(m.rowElementSlots),
      patternBuilds(m.patternBuilds),
      dirichletValues(m.dirichletValues),
      lambdaPositions(m.lambdaPositions) {}

namespace {

const std::vector<int>& OwnedOf(const FemMatrix& part, int rank) {
  static const std::vector<int> kNone;
  const auto r = static_cast<std::size_t>(rank);
  return rank >= 0 && r < part.rankNodes.size() ? part.rankNodes[r] : kNone;
}

}  // namespace

FieldDomain::FieldDomain(const FemMatrix& p, const FieldTables& tables, int r)
    : part(p), mesh(tables), rank(r), owned(OwnedOf(p, r)) {}

}  // namespace tarrow
