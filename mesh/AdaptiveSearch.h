// The two searches of the adaptive remeshing that would otherwise compare
// every item with every other: the facing face of each mapped boundary face,
// and the push of each volume node. Each comes as the plain scan, which
// defines the result, and as an indexed form that returns the same result
// bitwise, ties included: the index only skips parts of the mesh that a
// bound proves cannot win, with margins above the rounding of the bounds.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tarrow::adapt {

using Point = std::array<double, 3>;

// A static k-d tree over points. Leaves hold a few items; every node keeps
// the box of its items.
class PointTree {
 public:
  struct Node {
    Point lo, hi;
    std::int32_t begin = 0, end = 0;  // range of items()
    std::int32_t left = -1, right = -1;
  };
  void Build(const std::vector<Point>& points);
  const std::vector<Node>& nodes() const { return nodes_; }
  // Item order of the leaves: positions into the points given to Build.
  const std::vector<std::int32_t>& items() const { return items_; }
  const std::vector<Point>& points() const { return points_; }

 private:
  std::int32_t BuildRange(std::int32_t begin, std::int32_t end, int depth);
  std::vector<Point> points_;
  std::vector<std::int32_t> items_;
  std::vector<Node> nodes_;
};

// Boundary faces as the facing search sees them. Faces that are not
// triangles or quadrilaterals have no centroid and take no part.
struct FaceGeometry {
  std::vector<Point> centroid;
  std::vector<Point> normal;  // unit, pointing into the volume the face bounds
  std::vector<char> usable;   // triangle or quadrilateral
};

// Per face: the facing face and the distance to it (-1 and 0 where the face
// is not mapped or nothing lies on its normal side).
struct FaceMatches {
  std::vector<int> match;
  std::vector<double> gap;
};

// For each face b with mapped[b]: among faces j whose centroid lies on the
// side b's normal points to, the lowest score |n_b . u| (n_b . n_j) / d, d
// the centroid distance; the earliest j among equal scores.
void FacingSearchPlain(const FaceGeometry& faces, const std::vector<char>& mapped, FaceMatches& out);
void FacingSearchIndexed(const FaceGeometry& faces, const std::vector<char>& mapped, FaceMatches& out);

// The push of the volume nodes away from the layered faces. A layered face b
// with gap g proposes to node i, from each of its nodes p closer than g,
// n_b (g - d) L / g exp(-((n_b . u + 1) / 0.75)^2) (u from i towards p); each
// boundary slot keeps its longest proposal (the earliest among equal
// lengths) and the node moves by their sum, slots in ascending order.
struct PushSources {
  std::vector<int> faceSlot;                      // per layered face, its slot (ascending boundary index)
  std::vector<Point> faceNormal;                  // per layered face
  std::vector<double> faceGap;                    // per layered face
  std::vector<std::vector<int>> faceNodes;        // per layered face, its nodes in list order
  int slotCount = 0;
  double layerLength = 0.0;                       // L
};
// Moves every node i with moving[i] in `coords`; the nodes of the faces do
// not move, so the node order does not matter.
void DeformPlain(const PushSources& s, const std::vector<char>& moving, std::vector<Point>& coords);
void DeformIndexed(const PushSources& s, const std::vector<char>& moving, std::vector<Point>& coords);

}  // namespace tarrow::adapt
