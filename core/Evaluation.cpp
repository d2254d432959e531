// Values the solvers ask the root object for, one node, element or surface at
// a time: boundary potentials, emission and density-surface parameters,
// and fluid initial values. Unknown items give a neutral
// value and print nothing.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "root/ReadNew.h"

namespace {

bool HasKind(const BoundaryKind& kind, const char* word) { return kind.find(word) != kind.end(); }

template <class Table>
double SurfaceDensity(double t, int surface, int species, double& a, double& b, double& c,
                      const std::unordered_map<int, std::vector<Table>>& tables,
                      std::unordered_map<int, std::unordered_map<int, int>>& index,
                      const std::unordered_map<int, std::vector<std::array<double, 3>>>& params) {
  a = b = c = -1e10;
  const auto tab = tables.find(surface);
  if (tab == tables.end()) return 0.0;
  const auto& bySpecies = index[surface];
  const auto k = bySpecies.find(species + 1);
  if (k == bySpecies.end()) return 0.0;
  const auto par = params.find(surface);
  const auto pos = static_cast<std::size_t>(k->second);
  if (k->second < 0 || pos >= tab->second.size() || par == params.end() || pos >= par->second.size())
    return 0.0;
  a = par->second[pos][0];
  b = par->second[pos][1];
  c = par->second[pos][2];
  return ReadNew::InterpolatedData(t, tab->second[pos]);
}

}  // namespace

double CaseInputRecord::BoundFileValue(const BoundaryCondition& c, double t) const {
  const double v = c.table >= 0 ? ReadNew::InterpolatedData(t, boundaryTables[static_cast<std::size_t>(c.table)]) : 0.0;
  return v - dcBias;
}

// One rule for both entry points: a node (boundaryElement < 0) or a boundary
// element, on boundary b.
double ReadNew::BoundaryPotential(int b, double t, int node, int boundaryElement) {
  EnsureBoundaryConditions();
  if (b < 0 || static_cast<std::size_t>(b) >= boundaryConditions.size()) return 0.0;
  const BoundaryCondition& c = boundaryConditions[static_cast<std::size_t>(b)];
  switch (c.type) {
    case BoundaryType::kRegular: return c.value;
    case BoundaryType::kBoundFile: return BoundFileValue(c, t);
    case BoundaryType::kSurfDurava: return surfaceGroupPotential(*this, b);
    case BoundaryType::kSurfIDurava: {
      if (boundaryElement < 0) return surfaceNodePotential(*this, node);
      const auto& row = boundaryElements[static_cast<std::size_t>(boundaryElement)];
      const std::size_t m = row.size() - 1;
      double mean = 0.0;
      for (std::size_t k = 0; k < m; ++k) mean += surfaceNodePotential(*this, row[k]) / static_cast<double>(m);
      return mean;
    }
    default: return 0.0;
  }
}

double ReadNew::NodalBoundary(int node, double t) {
  const auto it = nodeBoundary.find(node);
  if (it == nodeBoundary.end()) return 0.0;
  return BoundaryPotential(it->second, t, node, -1);
}

double ReadNew::SurfaceBoundary(int boundaryElement, double t) {
  if (boundaryElement < 0 || static_cast<std::size_t>(boundaryElement) >= boundaryElements.size())
    return 0.0;
  const auto& row = boundaryElements[static_cast<std::size_t>(boundaryElement)];
  if (row.size() < 2) return 0.0;
  return BoundaryPotential(row.back(), t, -1, boundaryElement);
}

double ReadNew::PICThermionic(double t, int surface) {
  if (const auto table = thermionicTables.find(surface); table != thermionicTables.end())
    return InterpolatedData(t, table->second);
  const auto s = thermionicSurfaces.find(surface);
  return s == thermionicSurfaces.end() ? 0.0 : s->second[1];
}

double ReadNew::PICSCL1(double t, int surface) {
  if (const auto table = sclFirstTables.find(surface); table != sclFirstTables.end())
    return InterpolatedData(t, table->second);
  const auto s = sclSurfaces.find(surface);
  return s == sclSurfaces.end() ? 0.0 : s->second.firstValue;
}

double ReadNew::PICSCL2(double t, int surface) {
  if (const auto table = sclSecondTables.find(surface); table != sclSecondTables.end())
    return InterpolatedData(t, table->second);
  const auto s = sclSurfaces.find(surface);
  return s == sclSurfaces.end() ? 0.0 : s->second.secondValue;
}

double ReadNew::PICDensBound(double t, int surface, int species, double& a, double& b, double& c) {
  return SurfaceDensity(t, surface, species, a, b, c, densitySurfaceTables, densitySurfaceIndex,
                        densitySurfaceParams);
}

double ReadNew::SheathDensBound(double t, int surface, int species, double& a, double& b,
                                double& c) {
  return SurfaceDensity(t, surface, species, a, b, c, sheathDensityTables, sheathDensityIndex,
                        sheathDensityParams);
}

// Only the x-velocity boundaries carry the "Normal" kind.
bool ReadNew::NormVelBoundary(int node, int species, double /*t*/) {
  const auto sp = static_cast<std::size_t>(species);
  const auto& nodesX = fluidBoundaryNodes[0];
  if (species < 0 || sp >= nodesX.size() || fluidBoundaryKinds.size() < 3 ||
      sp >= fluidBoundaryKinds[2].size())
    return false;
  const auto k = nodesX[sp].find(node);
  if (k == nodesX[sp].end()) return false;
  const auto& kinds = fluidBoundaryKinds[2][sp];
  if (k->second < 0 || static_cast<std::size_t>(k->second) >= kinds.size()) return false;
  return HasKind(kinds[static_cast<std::size_t>(k->second)], "Normal");
}

// Value of list `list` (0 temperature, 1 density, 2-4 velocity) for the body
// of `element` and fluid species `species`.
double ReadNew::InitialValue(int list, int element, int species) {
  if (element < 0 || static_cast<std::size_t>(element) >= volumeElements.size()) return 0.0;
  const auto& row = volumeElements[static_cast<std::size_t>(element)];
  if (row.empty() || species < 0 || static_cast<std::size_t>(species) >= fluidBodies.size())
    return 0.0;
  const auto& bodies = fluidBodies[static_cast<std::size_t>(species)];
  const int body = row.back();
  if (body < 0 || static_cast<std::size_t>(body) >= bodies.size()) return 0.0;
  const int position = bodies[static_cast<std::size_t>(body)][static_cast<std::size_t>(list)];
  if (static_cast<std::size_t>(list) >= initialValueLists.size()) return 0.0;
  const auto& values = initialValueLists[static_cast<std::size_t>(list)];
  if (position < 1 || static_cast<std::size_t>(position) > values.size()) return 0.0;
  return values[static_cast<std::size_t>(position - 1)];
}

double ReadNew::HeatInitial(int node, int element, int species, double /*t*/) {
  if (element != -1) return InitialValue(0, element, species);
  // Element lists are kept per owned node.
  if (static_cast<std::size_t>(nodeLayout) >= layouts.size()) return 0.0;
  const auto& owned = layouts[static_cast<std::size_t>(nodeLayout)].ownedPos;
  const auto pos = owned.find(static_cast<std::uint64_t>(node));
  if (node < 0 || pos == owned.end() || pos->second >= nodeElements.size()) return 0.0;
  const auto& elements = nodeElements[pos->second];
  double mean = 0.0;
  for (const int e : elements)
    mean += InitialValue(0, e, species) / static_cast<double>(elements.size());
  return mean;
}

double ReadNew::DensityInitial(int, int element, int species, double) {
  return InitialValue(1, element, species);
}
double ReadNew::VXInitial(int, int element, int species, double) {
  return InitialValue(2, element, species);
}
double ReadNew::VYInitial(int, int element, int species, double) {
  return InitialValue(3, element, species);
}
double ReadNew::VZInitial(int, int element, int species, double) {
  return InitialValue(4, element, species);
}
