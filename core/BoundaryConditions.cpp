// The field boundary lines' kind words resolved into conditions, once per
// set-up.
#include <string>
#include <utility>

#include "core/CaseInputRecord.h"

namespace {

constexpr std::pair<const char*, BoundaryType> kWords[] = {
    {"Regular", BoundaryType::kRegular},         {"BoundFile", BoundaryType::kBoundFile},
    {"Conductive", BoundaryType::kConductive},   {"SurfDurava", BoundaryType::kSurfDurava},
    {"Surf_I_Durava", BoundaryType::kSurfIDurava}, {"OpenCurrent", BoundaryType::kOpenCurrent},
    {"Null", BoundaryType::kNull},               {"Circuit", BoundaryType::kCircuit},
    {"NGSpiceType", BoundaryType::kNgSpiceType},
};

// A kind holds one word; with several (a hand-made root object), the first
// word of the rule order above decides.
BoundaryCondition Resolve(const BoundaryKind& kind, int table) {
  BoundaryCondition c;
  for (const auto& [word, type] : kWords) {
    const auto it = kind.find(word);
    if (it == kind.end()) continue;
    c.type = type;
    c.value = it->second;
    if (type == BoundaryType::kBoundFile) c.table = table;
    return c;
  }
  if (!kind.empty()) c.value = kind.begin()->second;
  return c;
}

void ResolveAll(const std::vector<BoundaryKind>& kinds, const std::vector<TimeTable>& tables,
                std::vector<BoundaryCondition>& out) {
  out.resize(kinds.size());
  for (std::size_t b = 0; b < kinds.size(); ++b) out[b] = Resolve(kinds[b], b < tables.size() ? static_cast<int>(b) : -1);
}

}  // namespace

void CaseInputRecord::ResolveBoundaryConditions() {
  ResolveAll(boundaryKinds, boundaryTables, boundaryConditions);
  ResolveAll(vectorBoundaryKindsX, vectorBoundaryTablesX, vectorBoundaryConditions[0]);
  ResolveAll(vectorBoundaryKindsY, vectorBoundaryTablesY, vectorBoundaryConditions[1]);
  ResolveAll(vectorBoundaryKindsZ, vectorBoundaryTablesZ, vectorBoundaryConditions[2]);
}
