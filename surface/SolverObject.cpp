// The solver object: its copy keeps to its own loader's tables.
#include <stdexcept>
#include <string>

#include "surface/SurfacePotentials.h"

namespace tarrow {

namespace {

// `p` in the copy: the copy's own table when it pointed at the original's.
template <class T>
T* Rebound(T* p, const T& original, T& own) {
  return p == &original ? &own : p;
}

}  // namespace

SurfaceTables::SurfaceTables(const SurfaceTables& o)
    : mesh(o.mesh),
      nodesRef(Rebound(o.nodesRef, o.mesh.nodes, mesh.nodes)),
      elementsRef(Rebound(o.elementsRef, o.mesh.elements, mesh.elements)),
      materialsRef(Rebound(o.materialsRef, o.mesh.elementMaterials, mesh.elementMaterials)),
      recordsRef(Rebound(o.recordsRef, o.mesh.elementRecords, mesh.elementRecords)) {}

SurfaceTables& SurfaceTables::operator=(const SurfaceTables& o) {
  if (this == &o) return *this;
  mesh = o.mesh;
  nodesRef = Rebound(o.nodesRef, o.mesh.nodes, mesh.nodes);
  elementsRef = Rebound(o.elementsRef, o.mesh.elements, mesh.elements);
  materialsRef = Rebound(o.materialsRef, o.mesh.elementMaterials, mesh.elementMaterials);
  recordsRef = Rebound(o.recordsRef, o.mesh.elementRecords, mesh.elementRecords);
  return *this;
}

PROPERTY& SurfacePotentials::MaterialOfRow(int r) const {
  const int N = DielectricCount();
  PROPERTY* p = r < N ? dielectricMaterials.at(static_cast<std::size_t>(r))
                      : conductorMaterials.at(static_cast<std::size_t>(r - N));
  if (!p) throw std::logic_error("surface element row " + std::to_string(r) + " has no material");
  return *p;
}

}  // namespace tarrow
