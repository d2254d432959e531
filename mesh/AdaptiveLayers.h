// Geometry of the adaptive surface layers on working copies of the mesh
// tables: node directions and distance limits, layer nodes and elements,
// re-attachment of the volume elements, filler elements at the boundaries
// next to the layers, and the checks of the result. Every rank runs it over
// the whole mesh with the same result.
#pragma once

#include <array>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tarrow::adapt {

using Point = std::array<double, 3>;
using Rows = std::vector<std::vector<int>>;

// Per boundary face, as the layers see it.
struct FaceTables {
  std::vector<Point> normal;  // unit, pointing into growParent (layered) or the recorded parent
  std::vector<int> parent;    // recorded parent, -1 when it does not hold the face
  std::vector<int> growParent;  // layered: the element the layers grow into
  std::vector<char> layered;  // triangle or quadrilateral of a layered boundary
  std::vector<char> flipped;  // node order runs against the normal
};

// Averaged node normals N (not normalised) and distance limits in lengths
// of N, from every triangle and quadrilateral; fills faces.flipped.
void NodeDirections(const std::vector<Point>& x, const Rows& faces, FaceTables& t, std::vector<Point>& N,
                    std::vector<double>& limit);

struct LayerSettings {
  bool surfaceMode = false;
  int layers = 1;          // n
  double length = 0.0;     // L
  double limit = 0.0;      // nominal thickness of one layer
  bool stackUp = false;
  int maxBody = 0;         // largest body index before the layers
  int boundaryCount = 0;   // K, entries of the layered-boundary map
  std::unordered_map<int, int> boundaryIndex;  // boundary number -> its running index
  int patchBody = -1, otherBody = -1;
  std::vector<char> patch;             // per face: lies under a charging surface element
  std::vector<double> conductivity;    // per face with patch set
  std::vector<double> permittivity;    // dielectric constant x kVacPerm
};

struct LayerResult {
  std::vector<Point> coords;
  Rows elements;
  std::unordered_map<int, std::vector<int>> layerElementsOfFace;
  std::unordered_set<int> plainLayerElements;
  std::unordered_map<int, double> layerConductivity, layerPermittivity;
  std::unordered_map<int, int> surfaceTopNode;
  std::vector<int> checked;  // new, filler and re-attached elements
  std::string error;         // why the layers could not be built
};

// Positions, layer nodes and elements, re-attachment and fillers. `coords`
// and `elements` are the tables before the layers (deformed when on).
bool BuildLayers(const LayerSettings& s, const std::vector<Point>& coords, const Rows& elements, const Rows& faces,
                 const FaceTables& t, const std::vector<Point>& N, const std::vector<double>& limit, LayerResult& out);

// Layer positions of one node, distance D in lengths of N: pos[l - 1] for
// l = 1 .. n, the outermost exactly D.
void LayerPositions(bool surfaceMode, int n, double D, double limit, std::vector<double>& pos);

// Jacobian determinant at each corner of a hexahedron, wedge or tetrahedron
// (the signed volume for a tetrahedron); empty for other rows.
std::vector<double> CornerJacobians(const std::vector<Point>& x, const std::vector<int>& row);
// The same into `out`, without allocating; returns the number of corners.
std::size_t CornerJacobians(const std::vector<Point>& x, const std::vector<int>& row, std::array<double, 8>& out);
// Exact volume of a hexahedron, wedge or tetrahedron: its Jacobian
// integrated by a rule exact for it (0 for other rows).
double ExactVolume(const std::vector<Point>& x, const std::vector<int>& row);

}  // namespace tarrow::adapt
