// The fixed tables of the particle model's walls, built once before the
// first particle is placed: the shortest edge at every node, the elements
// each species leaves through an open surface, the boundary elements that
// keep secondary-emission impacts, the drag faces between the plasma and the
// barrier bodies, and the dense look-ups a wall hit reads instead of maps.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <unordered_map>
#include <vector>

#include "plasma/PicDomain.h"

namespace tarrow {

// Per mesh node, the shortest distance to a node that shares a volume
// element with it; kNoEdge where none does.
inline constexpr double kNoEdge = 1e12;
std::vector<double> NodeMinEdges(const PicMesh& mesh);
// The shortest of them (kNoEdge for none): the mesh is whole on every rank,
// so this is the same on every rank count without a reduction.
double MinEdgeLength(std::span<const double> nodeMinEdges);

// Per species, per volume element: 1 when the element owns a boundary face
// of a surface open to that species. `open[s]` maps a 0-based boundary to its
// probability. All zero unless `on`.
std::vector<std::vector<char>> OpenSurfaceElements(const BoundaryLists& lists, const PicMesh& mesh,
                                                   const std::vector<std::unordered_map<int, double>>& open,
                                                   std::size_t species, bool on);

// Per species, the faces of each owned element on a surface open to it:
// entries [first[k], first[k + 1]) hold the boundary element and its open
// fraction, in the order of `lists.ofElement`. Resolved once per domain, so
// that a sub-step sums areas without a map look-up. `on` is false for a
// species without open surfaces (first then empty).
struct OpenFaces {
  bool on = false;
  std::vector<int> first, face;
  std::vector<double> fraction;
  // Per owned position, the summed area times open fraction of its open faces.
  void Areas(std::span<const double> boundaryAreas, std::vector<double>& area) const;
};
std::vector<OpenFaces> OpenSurfaceFaces(const BoundaryLists& lists, const PicDomain& d,
                                        const std::vector<std::unordered_map<int, double>>& open,
                                        std::size_t species);

// Per boundary element: 1 on a boundary of `seyBoundaries` (1-based keys).
std::vector<char> SeyElements(const BoundaryLists& lists, std::size_t boundaryElements,
                              const std::unordered_map<int, int>& seyBoundaries);

// The faces from plasma elements toward barrier bodies of every rank,
// rank by rank in rank order and, within a rank, in its element order: the
// same list on every rank. Faces between two barrier elements are no drag
// faces: no particle reaches them.
struct DragFaces {
  std::vector<std::array<int, 3>> faces;      // node numbers
  std::vector<int> counts;                    // faces per rank, rank order
  std::vector<int> index;                     // per face record (FaceTables::faces), its drag face, -1 none
  std::vector<std::array<std::vector<double>, 3>> tally;  // entry 0 all species, s + 1 species s; x, y, z per face

  int Of(const FaceTables& t, int element, int record) const {
    return index[static_cast<std::size_t>(t.faceStart[static_cast<std::size_t>(element)] + record)];
  }
};
// `rankElements[r]`: the elements rank r owns, in its order.
DragFaces BuildDragFaces(const PicDomain& d, const std::vector<std::vector<int>>& rankElements,
                         const std::vector<char>& barrierBody, std::size_t species);

// Per boundary element, its surface element (-1 none), from the sparse map
// the surface matching fills.
std::vector<int> DenseSurfaceSlots(const std::unordered_map<int, int>& surfaceSlot, std::size_t boundaryElements);

}  // namespace tarrow
