// Mesh tables of the root object that the mesh readers and the mesh set-up
// fill and that the other subsystems read.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mesh/RowTerms.h"

class EightNode;
class SixNode;
class FourNode;
class TenNode;
class ThreeBound;
class FourBound;
class FemMatrix;

// The shape objects are complete only where the root object is built and
// destroyed (core/ReadNewAssembly.cpp), which includes mesh/ElementShapes.h.
struct MeshRecord {
  // Matrix-slot caches of the element rows, filled by the mesh set-up.
  std::vector<std::vector<std::uint64_t>> elementSlotIndices;
  std::vector<std::vector<std::uint64_t>> elementNodeSlotIndices;

  std::vector<std::array<double, 3>> meshNodeCoords;  // per mesh node x, y, z
  std::vector<std::vector<int>> volumeElements;       // node numbers, body index last
  std::vector<std::vector<int>> boundaryElements;     // node numbers, boundary index last
  std::vector<double> elementVolumes;                 // per volume element
  std::unordered_map<int, int> nodeBoundary;          // mesh node -> boundary index
  std::vector<std::vector<int>> nodeElements;         // per owned node, its volume elements
  // Per owned node, its position in the node list of each of those elements.
  std::vector<std::vector<int>> ownedNodeElementPositions;
  int maxBoundaryIndex = -1;                          // largest 0-based boundary index read
  int maxBodyIndex = -1;                              // largest 0-based body index read
  std::array<std::unordered_set<int>, 3> elementReaderSets;
  std::unordered_set<int> meshMotionNodes;  // nodes of the moving bodies

  // ---- element kinds: rows are dispatched on their node count ----
  int boundaryTriNodes = 3;
  int boundaryQuadNodes = 4;
  int boundaryTri6Nodes = 6;
  int tetNodes = 4;
  int wedgeNodes = 6;
  int hexNodes = 8;
  int tet10Nodes = 10;
  // The eight linear tetrahedra of a ten-node tetrahedron (local nodes 0-9:
  // corners 0-3, then the edge midpoints 01, 12, 02, 03, 13, 23).
  std::vector<std::vector<int>> tet10SubTetrahedra{{0, 4, 6, 7}, {4, 1, 5, 8}, {5, 2, 6, 9},
                                                   {7, 8, 9, 3}, {4, 6, 7, 9}, {8, 5, 4, 9},
                                                   {7, 9, 8, 4}, {6, 4, 5, 9}};

  // ---- element-type lists and shape objects ----
  // Copies of the rows of the elements around owned nodes, one list per kind,
  // and element -> its index in that list.
  std::vector<std::vector<int>> hexElements;
  std::vector<std::vector<int>> wedgeElements;
  std::vector<std::vector<int>> tetElements;
  std::vector<std::vector<int>> tet10Elements;
  std::unordered_map<int, int> eightNodeIndex;
  std::unordered_map<int, int> sixNodeIndex;
  std::unordered_map<int, int> fourNodeIndex;
  std::unordered_map<int, int> tenNodeIndex;
  // The shape objects over those lists, built by each mesh set-up (a TenNode
  // whenever tet10Elements is not empty) and kept until the next one.
  std::unique_ptr<EightNode> eightNodeShape;
  std::unique_ptr<SixNode> sixNodeShape;
  std::unique_ptr<FourNode> fourNodeShape;
  std::unique_ptr<TenNode> tenNodeShape;
  std::unique_ptr<ThreeBound> threeBound;
  std::unique_ptr<FourBound> fourBound;

  // ---- element geometry (mesh/ElementGeometry.cpp) ----
  // Volume of the tetrahedron of four mesh nodes, never negative.
  double VolTet(int a, int b, int c, int d) const;
  // Volume of a hexahedron of eight mesh nodes in its local order, split into
  // five tetrahedra; at least 1e-20.
  double VolHe8(int h0, int h1, int h2, int h3, int h4, int h5, int h6, int h7) const;
  // Volume of volume element e of any supported kind; 0 for other kinds, and
  // 0 with a log line for an index outside the element table.
  double VolBElement(int e) const;
  // The stored volume of element e; throws for an index outside the table.
  double VolElement(int e) const;
  // Area of the triangle of the first three components of three points
  // (Heron's formula, 0 for a degenerate triangle).
  static double TriangularArea(const std::vector<double>& p0, const std::vector<double>& p1,
                               const std::vector<double>& p2);
  // Centroid of volume element `element`: the mean of its nodes.
  std::vector<double> ElementCenter(int element) const;
  // Per body index b, entry b + 1: the volume of its elements; entry 0 the
  // whole mesh. Filled by the volume report.
  std::vector<double> bodyVolumes;
  // Fills bodyVolumes and writes the per-body volume report to the log.
  void PrintVolumeInformation();

  // ---- per-owned-node element integrals (mesh/BaseTerms.cpp) ----
  // Addressed through rowTermIndex; all in the mesh's length unit.
  RowTermIndex rowTermIndex;
  std::vector<double> rowBasisIntegrals;               // [pair] ∫N_p
  std::vector<double> rowMassTerms;                    // [entry] ∫N_p N_k
  std::array<std::vector<double>, 3> rowBasisGradTerms;  // [d][entry] ∫N_p ∂N_k/∂x_d
  std::vector<std::array<double, 9>> rowGradGradTerms;   // [entry][a * 3 + b] ∫∂N_p/∂x_a ∂N_k/∂x_b
  std::vector<std::uint64_t> rowNodeOwners;            // [entry] owner rank of node k
  std::vector<std::uint64_t> rowNodeSlots;             // [entry] its slot in the node layout there
  std::vector<std::uint64_t> rowElementOwners;         // [pair] owner rank of the element
  std::vector<std::uint64_t> rowElementSlots;          // [pair] its slot in the element layout there
  // Rebuilds every row table from the shape objects and the partition of this
  // rank. p is the owned node's local position in the element.
  void FillBaseTerms();
  // Integrals of one element by kind (the shape object's query); an element
  // of no known kind gives 0 and a log line.
  double BasisVol(int element, int a) const;                          // ∫N_a
  double DbasisVolI(int a, int b, int element) const;                 // ∫N_a N_b
  double BasisDVol(int a, int b, int d, int element) const;           // ∫N_a ∂N_b/∂x_d
  double DbasisVoldx(int a, int b, int d1, int d2, int element) const;  // ∫∂N_a/∂x_d1 ∂N_b/∂x_d2

  // Which shape object holds an element, and its index there.
  enum class ShapeKind { Hex, Wedge, Tet, Tet10, None };
  struct ShapeRef {
    ShapeKind kind;
    int local;
  };
  // Throws when a known kind has no shape object or no index entry.
  ShapeRef ShapeOf(int element) const;
};

// FillBaseTerms over an explicit partition: the rows of ownRank's nodes in
// `partition`. A missing owner, slot or index entry throws, naming it.
void FillBaseTermTables(const FemMatrix& partition, int ownRank, MeshRecord& mesh);
