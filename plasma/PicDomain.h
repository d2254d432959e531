// What the particle kernels read of the mesh and the partition: references to
// the mesh set-up's tables, this rank's elements, and the face tables built
// from them once per mesh set-up. Filled by the binding (plasma/PICBinding.cpp)
// or by a test from its own arrays; kernels see neither the root object nor
// the mesh record.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "core/SlotArray.h"
#include "mesh/SubTetrahedra.h"

namespace tarrow {

struct PicMesh {
  const std::vector<std::array<double, 3>>& meshNodeCoords;
  const std::vector<std::vector<int>>& volumeElements;    // node numbers, body index last
  const std::vector<double>& elementVolumes;              // per volume element, m^3
  const std::vector<std::vector<int>>& boundaryElements;  // node numbers, boundary index last
  const std::vector<int>& boundaryParents;                // per boundary element, -1 for none
};

// One triangle of an element's surface. A face toward a neighbour in an
// ordinary body has neighbour >= 0; a face on the mesh boundary or toward a
// barrier body has neighbour -1, with the boundary element on it (-1 when none
// is found) or the element beyond the barrier (-1 when none).
struct FaceRecord {
  int neighbour = -1;
  std::array<int, 3> nodes{};
  int boundaryElement = -1;
  int farElement = -1;
  bool operator==(const FaceRecord&) const = default;
};

// A face plane with an outward normal: q lies outside when (q - p).n >= 0.
struct FacePlane {
  std::array<double, 3> n{}, p{};
  bool operator==(const FacePlane&) const = default;
};

struct FaceTables {
  std::vector<int> faceStart;  // per element, its first record; one past the last at the end
  // Line-aligned where large: a tetrahedron's four planes then fill three
  // lines, not four, for the walk that reads them element by element.
  SlotArray<FaceRecord> faces;
  std::vector<int> planeStart;
  SlotArray<FacePlane> planes;
  // Every element has four records and four planes (a mesh of tetrahedra):
  // element e's start at 4 e, and a walk finds an element's planes without
  // first reading its start (a miss of its own far from the last element).
  bool fourEach = false;

  std::span<const FaceRecord> FacesOf(int e) const {
    const auto k = static_cast<std::size_t>(e);
    if (fourEach) return {faces.data() + 4 * k, 4};
    return {faces.data() + faceStart[k], static_cast<std::size_t>(faceStart[k + 1] - faceStart[k])};
  }
  std::span<const FacePlane> PlanesOf(int e) const {
    const auto k = static_cast<std::size_t>(e);
    if (fourEach) return {planes.data() + 4 * k, 4};
    return {planes.data() + planeStart[k], static_cast<std::size_t>(planeStart[k + 1] - planeStart[k])};
  }
  bool operator==(const FaceTables&) const = default;
};

// The face records and planes of every volume element of the mesh (the walk
// of a particle may enter any element), whatever the partition: the tables
// are the same on every rank count. `barrierBody` flags the bodies that bar
// particles (empty: none); elements of 4, 6 and 8 nodes have faces, others none.
FaceTables BuildFaceTables(const PicMesh& mesh, const std::vector<char>& barrierBody);

// Per 0-based boundary, its boundary elements (triangle and quadrilateral
// records), their parent volume elements and areas in table order; per
// volume element the boundary elements on its faces; the total area.
struct BoundaryLists {
  double areaTotal = 0.0;
  std::vector<std::vector<int>> parents, elements;
  std::vector<std::vector<double>> areas;
  std::vector<std::vector<int>> ofElement;
};
BoundaryLists BuildBoundaryLists(const PicMesh& mesh, const std::vector<double>& boundaryAreas);

struct PicDomain {
  PicMesh mesh;
  int rank = 0;
  std::vector<int> elementRank;    // per volume element, its owning rank
  std::vector<int> ownedElements;  // this rank's elements, in owned-position order
  std::vector<int> ownedPosition;  // per volume element, its owned position here, -1 elsewhere
  std::vector<int> elementBody;    // per volume element, its 0-based body
  FaceTables faces;
  // List k: the sub-tetrahedra of ownedElements[k] (null: none built; a
  // tetrahedron is then weighed as it is).
  const SubTetTable* subTets = nullptr;
  // Per mesh node, its owning rank (-1 none) and its position among the
  // owner's nodes, where a deposit onto it lands.
  std::vector<int> vertexOwner, vertexSlot;

  int BodyOf(int e) const { return elementBody[static_cast<std::size_t>(e)]; }
};

// A domain over `mesh` for `rank`, with the owners of the elements
// (elementRank[e]); every element owned by `rank` becomes an owned element,
// in increasing element order unless `ownedOrder` gives the partition's order.
PicDomain MakePicDomain(const PicMesh& mesh, std::vector<int> elementRank, int rank,
                        const std::vector<char>& barrierBody, const std::vector<int>* ownedOrder = nullptr);

}  // namespace tarrow
