// What the fluid conditions of the case say for one node or one element.
// Each look-up answers false or 0 where a table has no entry for it.
#include <limits>
#include <vector>

#include "root/ReadNew.h"

namespace {

// Condition (and its time table) of equation e, component k, entry i.
struct Condition {
  const BoundaryKind* kind = nullptr;
  const TimeTable* table = nullptr;
};

Condition ConditionAt(const ReadNew& rn, int e, int k, int i) {
  Condition c;
  const auto& kinds = rn.fluidBoundaryKinds;
  if (e < 0 || k < 0 || i < 0 || static_cast<std::size_t>(e) >= kinds.size() ||
      static_cast<std::size_t>(k) >= kinds[static_cast<std::size_t>(e)].size())
    return c;
  const auto& list = kinds[static_cast<std::size_t>(e)][static_cast<std::size_t>(k)];
  if (static_cast<std::size_t>(i) >= list.size()) return c;
  c.kind = &list[static_cast<std::size_t>(i)];
  const auto& tables = rn.fluidBoundaryTables;
  if (static_cast<std::size_t>(e) < tables.size() && static_cast<std::size_t>(k) < tables[static_cast<std::size_t>(e)].size() &&
      static_cast<std::size_t>(i) < tables[static_cast<std::size_t>(e)][static_cast<std::size_t>(k)].size())
    c.table = &tables[static_cast<std::size_t>(e)][static_cast<std::size_t>(k)][static_cast<std::size_t>(i)];
  return c;
}

// Temperature (0) or density (1) condition of the node's deciding boundary.
Condition ByBoundary(const ReadNew& rn, int e, int node, int k) {
  const auto it = rn.nodeBoundary.find(node);
  return it == rn.nodeBoundary.end() ? Condition{} : ConditionAt(rn, e, k, it->second);
}

Condition ByVelocityEntry(const ReadNew& rn, int node, int axis, int k) {
  if (axis < 0 || axis > 2) return {};
  const auto& perComponent = rn.fluidBoundaryNodes[static_cast<std::size_t>(axis)];
  if (k < 0 || static_cast<std::size_t>(k) >= perComponent.size()) return {};
  const auto it = perComponent[static_cast<std::size_t>(k)].find(node);
  return it == perComponent[static_cast<std::size_t>(k)].end() ? Condition{} : ConditionAt(rn, 2 + axis, k, it->second);
}

bool Is(const Condition& c, const char* word) { return c.kind && c.kind->count(word); }

// The constant value, else the time table of the file kind, else 0.
double Value(const Condition& c, const char* constant, const char* file, double t) {
  if (!c.kind) return 0.0;
  if (const auto v = c.kind->find(constant); v != c.kind->end()) return v->second;
  if (c.kind->count(file) && c.table) return ReadNew::InterpolatedData(t, *c.table);
  return 0.0;
}

// Body definition of an element for a fluid component: the body's last
// definition number, 1-based; none selects the last definition.
const BoundaryKind* BodyDefinition(const ReadNew& rn, int element, int k, const TimeTable** table) {
  if (element < 0 || static_cast<std::size_t>(element) >= rn.volumeElements.size() || rn.sourceKinds.empty())
    return nullptr;
  const int body = rn.volumeElements[static_cast<std::size_t>(element)].back();
  if (k < 0 || static_cast<std::size_t>(k) >= rn.fluidBodies.size() || body < 0 ||
      static_cast<std::size_t>(body) >= rn.fluidBodies[static_cast<std::size_t>(k)].size())
    return nullptr;
  int def = rn.fluidBodies[static_cast<std::size_t>(k)][static_cast<std::size_t>(body)].back() - 1;
  if (def < 0) def = static_cast<int>(rn.sourceKinds.size()) - 1;
  if (static_cast<std::size_t>(def) >= rn.sourceKinds.size()) return nullptr;
  *table = static_cast<std::size_t>(def) < rn.sourceTables.size() ? &rn.sourceTables[static_cast<std::size_t>(def)] : nullptr;
  return &rn.sourceKinds[static_cast<std::size_t>(def)];
}

// Some "Null" density condition of the case carries a value (the reader keeps
// one strictly between 0 and 1, else 0).
bool DensityNullValued(const ReadNew& rn) {
  if (rn.fluidBoundaryKinds.size() < 2) return false;
  for (const auto& perComponent : rn.fluidBoundaryKinds[1])
    for (const auto& c : perComponent)
      if (const auto v = c.find("Null"); v != c.end() && v->second != 0.0) return true;
  return false;
}

}  // namespace

bool MeshRecord::Null_T_Boundary(int node, int component, double) {
  return Is(ByBoundary(RootOf(*this), 0, node, component), "Null");
}

bool MeshRecord::NullVelBoundary(int node, int axis, int component, double) {
  return Is(ByVelocityEntry(RootOf(*this), node, axis, component), "Null");
}

double MeshRecord::VelocityNodalBoundary(int node, int axis, int component, double t) {
  return Value(ByVelocityEntry(RootOf(*this), node, axis, component), "Regular", "BoundFile", t);
}

double MeshRecord::Nodal_T_Boundary(int node, int component, double t) {
  return Value(ByBoundary(RootOf(*this), 0, node, component), "Regular", "BoundFile", t);
}

double MeshRecord::Nodal_D_Boundary(int node, int component, double t) {
  return Value(ByBoundary(RootOf(*this), 1, node, component), "Regular", "BoundFile", t);
}

bool MeshRecord::Null_D_Boundary(int node, int component, double t, double* value) {
  const ReadNew& rn = RootOf(*this);
  const Condition c = ByBoundary(rn, 1, node, component);
  if (!c.kind) return false;
  if (const auto v = c.kind->find("Null"); v != c.kind->end()) {
    if (value && DensityNullValued(rn)) *value = v->second;
    return true;
  }
  if (Is(c, "DFlux") || Is(c, "EFlux") || Is(c, "DOpen")) return true;
  // Time tables mark a missing value by -9e30 and below.
  return Nodal_D_Boundary(node, component, t) <= -9e29;
}

double MeshRecord::VelocityForce(int, int element, int axis, int component, double t) {
  static const char* constants[] = {"XVel", "YVel", "ZVel"};
  static const char* files[] = {"XVFile", "YVFile", "ZVFile"};
  if (axis < 1 || axis > 3) return std::numeric_limits<double>::quiet_NaN();
  const TimeTable* table = nullptr;
  const BoundaryKind* def = BodyDefinition(RootOf(*this), element, component, &table);
  return Value({def, table}, constants[axis - 1], files[axis - 1], t);
}

double MeshRecord::HeatForce(int, int element, int component, double t) {
  const TimeTable* table = nullptr;
  const BoundaryKind* def = BodyDefinition(RootOf(*this), element, component, &table);
  return Value({def, table}, "Heat", "HFile", t);
}
