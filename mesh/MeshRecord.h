// Mesh tables of the root object that the mesh readers and the mesh set-up
// fill and that the other subsystems read, and the root-object methods of
// the mesh model. Node, body and boundary numbers are 0-based in memory.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/RunDefaults.h"
#include "core/RunStatus.h"
#include "linalg/ParVector.h"
#include "mesh/AdaptiveRecord.h"
#include "mesh/GeometryRecord.h"
#include "mesh/RowGradGrad.h"
#include "mesh/RowTerms.h"
#include "mesh/SourceRecord.h"
#include "platform/partition/MeshPartition.h"

struct MotionSteps;
class EightNode;
class SixNode;
class FourNode;
class TenNode;
class ThreeBound;
class FourBound;
class FemMatrix;
class ReadNew;

// One (owned node, element around it) pair of the assembly walk.
struct NodeElementEntry {
  int localNode;          // position of the node in rankNodes[this rank]
  int elementSlot;        // position of the element in nodeElements[localNode]
  int element;            // volume element
  int elementOwner;       // its owning rank
  int elementOwnerIndex;  // its position in that rank's slot of the element layout
  int node;               // global node number
};
// The same, once per node of the element.
struct NodeElementNodeEntry {
  int localNode;
  int elementSlot;
  int element;
  int elementOwner;
  int elementOwnerIndex;
  int node;
  int elementNodePos;    // position of a node within the element's node list
  int elementNodeCount;  // nodes of the element
};

// The shape objects are complete only where the root object is built and
// destroyed (root/ReadNewAssembly.cpp), which includes mesh/ElementShapes.h.
struct MeshRecord : GeometryRecord, AdaptiveRecord, SourceRecord {
  // ---- tables of the mesh files (mesh/MeshFiles.cpp) ----
  std::vector<std::array<double, 3>> meshNodeCoords;  // per mesh node x, y, z
  std::unordered_set<int> meshNodeIds;                // node numbers read from the node file
  std::vector<std::vector<int>> volumeElements;       // node numbers, body index last
  std::vector<std::vector<int>> partitionTets;        // 4 nodes, body index last
  std::unordered_map<int, int> partitionTetElement;   // partition tetrahedron -> volume element
  std::vector<std::vector<int>> boundaryElements;     // node numbers, boundary index last
  std::unordered_set<int> meshBoundaryNodes;          // every node of a boundary element
  // Per boundary element, the other half of the quadrilateral of the boundary
  // file it was split from (along its first and third corners), -1 for none;
  // emptied where the boundary table is rebuilt.
  std::vector<int> boundaryQuadPartner;
  int maxBoundaryIndex = -1;                          // largest 0-based boundary index read
  int maxBodyIndex = -1;                              // largest 0-based body index read
  // Projected areas along x, y, z per volume element (with flux scoring or
  // surface kinetics only).
  std::vector<double> elementAreaX, elementAreaY, elementAreaZ;
  bool nodesFromCopy = false;     // nodes read from "durava_orig.pts"
  bool elementsFromCopy = false;  // elements read from "durava_orig.elmt"
  // Saved copies written under a temporary name, renamed once every rank has
  // read the mesh (end of FillElements).
  std::vector<std::string> pendingMeshCopies;
  // The first mesh file with a refused line. The files after it are not read:
  // checked against a mesh that is not whole, they would only repeat its errors.
  std::string refusedMeshFile;

  // ---- tables of the mesh set-up (MeshStruct, mesh/MeshStruct.cpp) ----
  std::vector<double> elementVolumes;          // per volume element
  std::vector<double> boundaryAreas;           // per boundary element; 0 for a kind that is no face
  std::vector<std::vector<int>> nodeElements;  // per owned node, its volume elements
  // Per owned node, its position in the node list of each of those elements.
  std::vector<std::vector<int>> ownedNodeElementPositions;
  std::unordered_set<int> fluidNullNodes;      // owned nodes touching a "Fluid_Null" body
  // Per volume element, the part that owns it: a flat copy of
  // elementOwnerRank for the loops over elements.
  std::vector<int> elementParts;
  // Per owned node: the smallest distance to a node sharing an element
  // (1e20 with none), and those nodes in first-met order.
  std::vector<double> nodeMinSpacing;
  std::vector<std::vector<int>> nodeNeighbours;
  // The smallest such distance to a node off the boundary, 1e20 with none.
  parvector<double> interiorMinSpacing;
  // Node -> the last element holding it; on the control rank, and on every
  // rank with per-rank results.
  std::unordered_map<int, int> nodeLastElement;
  // Per owned node, the mean of entry 2 of the material records of the
  // elements around it (discharge model only).
  std::vector<double> nodeMaterialProperty;
  std::unordered_map<int, int> emWaveNodeSource;  // node -> "EMWAVE" source index of a body around it
  // Per boundary element: the unit normal of its face, pointing into its
  // parent, (0, 0, 0) without one; the parent volume element, -1 for none;
  // with rough particle bodies, a parent in such a body (then no normal or
  // parent above), else -1.
  std::vector<std::array<double, 3>> boundaryNormals;
  std::vector<int> boundaryParents;
  std::vector<int> boundaryRoughParents;
  std::unordered_map<int, int> elementBoundaryNumber;  // parent element -> boundary index of its (last) face
  // First node of a boundary element -> that element (a later one overwrites);
  // on the control rank, and on every rank with per-rank results.
  std::unordered_map<int, int> boundaryByFirstNode;
  // Bodies (0-based) of the two sides of the surface-charging layers, set by
  // the adaptive remeshing; -1 until then.
  int layerBodyPatch = -1;
  int layerBodyOther = -1;
  std::array<std::unordered_set<int>, 3> elementReaderSets;
  std::unordered_set<int> meshMotionNodes;  // nodes of the moving bodies
  int meshMotionIndex = 0;                  // next entry of meshMotionRows; the driver advances it
  std::string meshMotionFailure;            // why the last motion failed; empty when it was completed

  // ---- quadratic mesh side tables (QuadraticEdge) ----
  std::vector<std::array<double, 3>> quadraticNodeCoords;
  std::vector<std::vector<int>> quadraticElements;
  std::unordered_map<int, double> midEdgeFixedValues;

  // ---- flat assembly walks (one inner list) ----
  std::vector<std::vector<NodeElementEntry>> elementIndexTable;
  std::vector<std::vector<NodeElementNodeEntry>> elementNodeIndexTable;

  // ---- node constraint lists (NodeCst); the node and position lists are FemMatrix members ----
  std::unordered_map<int, int> nodeBoundary;                // boundary node -> deciding boundary
  std::array<std::unordered_map<int, int>, 3> vectorBoundaryNode;  // node -> 0-based entry, x y z
  std::unordered_set<int> lambdaPositions;                  // owned positions, rebuilt per call

  // ---- fixed values, entry by entry beside the constraint lists (BoundarySort) ----
  std::vector<double> dirichletValues;
  std::vector<double> dirichletTimed;
  std::vector<int> dirichletBoundary;
  bool hasTimedBoundaries = false;
  std::vector<std::vector<double>> vectorDirichletValues;                  // x, y, z
  std::vector<std::vector<std::vector<double>>> fluidDirichletValues;      // [equation][component]
  std::vector<std::vector<std::vector<double>>> fluidDirichletTimed;
  std::vector<std::vector<std::vector<int>>> fluidDirichletBoundary;
  std::vector<std::vector<bool>> fluidTimedComponents;                     // [equation][component]

  // ---- volume boundary of each body (FindVolumeBoundary; no run path enables it) ----
  bool volumeBoundarySwitch = false;
  std::vector<std::vector<std::array<int, 3>>> volumeBoundaryFaces;
  std::vector<std::vector<int>> volumeBoundaryFaceElements;
  std::vector<std::vector<double>> volumeBoundaryAreaX, volumeBoundaryAreaY, volumeBoundaryAreaZ;

  // ---- nearest boundary elements per volume element (FindNearBoundary) ----
  std::vector<std::array<int, 10>> nearBoundaryElements;

  // ---- matrix slot cache ----
  mutable std::vector<std::vector<std::int32_t>> rowPositions;               // [c][n]
  mutable std::vector<std::vector<std::int32_t>> diagonalSlots;              // [c][n]
  mutable std::vector<std::vector<std::vector<std::int32_t>>> blockSlots;    // [c][c][n]
  mutable bool matrixCacheValid = false;
  mutable std::int32_t matrixCacheLayout = -1;
  mutable std::int32_t matrixCacheComponents = 0;
  mutable std::size_t matrixCacheNodes = 0;
  // Per layout, bumped by every MatrixStruct, so the cache notices a rebuilt pattern.
  std::array<std::uint64_t, 5> patternBuilds{};
  mutable std::uint64_t matrixCacheBuild = 0;

  // ---- edge terms of tetrahedra (FillEdgeTerms) ----
  std::vector<std::vector<std::array<double, 6>>> edgeLengths;        // [owned node][element]
  std::vector<std::vector<std::array<std::int32_t, 6>>> edgeMidNodes;
  std::vector<std::vector<std::array<double, 10>>> gradGradTerms;     // [node][element]
  std::vector<std::vector<std::array<double, 10>>> edgeGradTerms;
  std::vector<std::vector<std::array<double, 10>>> edgeVectorTerms;
  std::vector<std::vector<std::array<double, 10>>> edgeMassTerms;

  // ---- element kinds: rows are dispatched on their node count ----
  int boundaryTriNodes = kRunDefaults.boundaryTriNodes;
  int boundaryQuadNodes = kRunDefaults.boundaryQuadNodes;
  int boundaryTri6Nodes = 6;
  int tetNodes = kRunDefaults.tetNodes;
  int wedgeNodes = kRunDefaults.wedgeNodes;
  int hexNodes = kRunDefaults.hexNodes;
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
  RowGradGradTerms rowGradGradTerms;                   // [entry][a * 3 + b] ∫∂N_p/∂x_a ∂N_k/∂x_b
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

  // ---- mesh set-up (mesh/MeshStruct.cpp and the files it names) ----
  // Rebuilds the partition, the five layouts and every per-node, per-element
  // and per-boundary table from the current mesh, in lockstep on every rank
  // of the field-solver group (ranks outside it build the replicated tables
  // and own nothing). With surfaceLayerCheck the parent search takes the
  // first match and checks the faces of "Surf_I_Durava" boundaries against
  // the two layer bodies. Mesh errors are logged, naming the element or face,
  // and set callFileError; the tables stay within their bounds.
  void MeshStruct(bool surfaceLayerCheck);
  // The fill step of the field solver, collective over the world: takes the
  // field-solver group into the FemMatrix base, reads the three mesh files,
  // sets the mesh up, runs the case checks and sets the node counts. False,
  // with the reason logged, when the mesh or the case fails.
  bool MeshFillCalls();
  // The particle partition over the tetrahedra of the elements not in
  // `excluded`: fills picElementRank and picRankElements only.
  void MeshStructPIC(const std::unordered_set<int>& excluded);
  // True when nodes a, b, c lie on one face of volume element e; records it
  // at boundary element k: in boundaryRoughParents for an element of a rough
  // particle body, else the face's unit normal into e (kept 0 for a face of
  // no area) in boundaryNormals and e in boundaryParents.
  bool MatchElements(int e, int k, int a, int b, int c);
  // The partitioner MeshStruct calls; tests put given parts in its place.
  tarrow::platform::MeshPartition (*meshPartitioner)(const std::vector<int>& cellNodes, int nodesPerCell,
                                                     int nodeCount, int parts) = &tarrow::platform::PartitionMeshNodal;
  // The circuit set-up, bound by the circuit model; run once per run, at the
  // end of the first set-up that finds it bound.
  void (*circuitInit)(MeshRecord& mesh) = nullptr;
  bool circuitInitDone = false;
  // The discharge model's part of a new mesh set-up, bound by the root object
  // to the field solver's binding: no path or flag of the old mesh survives.
  void (*dischargeMeshReset)(ReadNew& root, bool groupMember) = nullptr;
  // The particle model's part of a mesh motion (its store, walk and
  // hand-over), bound by the root object to the particle model's binding.
  void (*motionParticles)(ReadNew& root, MotionSteps& steps) = nullptr;

  // ---- mesh files (mesh/MeshFiles.cpp), working directory ----
  // Each reader logs the file it reads; a problem is logged with file, line
  // and reason, sets callFileError and the line is not stored.
  void FillNodes();
  // Ends with a barrier over kFEMComm, after which the control rank gives
  // the saved copies their names.
  void FillElements();
  void FillBoundary();
  // Re-reads "durava.elmt" after a remesh; the table must reproduce the one
  // in memory (element indices key other tables). Ends with a barrier.
  void ReFillElements();

  // ---- scheduled mesh motion (mesh/MeshMotionRoot.cpp) ----
  // Applies entry meshMotionIndex and rebuilds the mesh set-up; a failure is
  // logged and left in meshMotionFailure, the same on every rank.
  void ReMeshforMotion();

  // ---- element faces and projected areas (mesh/ElementAreas.cpp) ----
  // Sum over the element's face triangles of area x |normal component| along
  // axis 2 (y), 3 (z) or any other (x), for 4-, 6- or 8-node lists; 0 with a
  // log line otherwise, so that area scaling sees the element has none.
  double ElementArea(int axis, std::vector<int> nodes) const;
  // Face triangles (global node numbers) of a 4-, 6- or 8-node list,
  // each pointing into the element; empty with a log line otherwise.
  std::vector<std::vector<int>> ElementTriangles(std::vector<int> nodes) const;

  // ---- quadratic mesh (mesh/QuadraticMesh.cpp) ----
  // Mid-edge nodes on every tetrahedron edge. A volume element that is no
  // tetrahedron, or a boundary element that is no triangle on element edges,
  // is refused by name, and the mesh is left as it was.
  tarrow::RunStatus QuadraticMesh();
  void QuadraticEdge();

  // ---- element index tables and small members (mesh/ElementIndexTables.cpp) ----
  void PrecomputeElementIndices();
  void PrecomputeElementNodeIndices();
  void AreasAndNorms() {}
  static int TR3Map(std::vector<double> p);
  double BasisArea(int a, int b, int e) const;
  double NodeVolume(int i) const;
  void ParallelMerge(std::vector<double>& v, int unused);

  // ---- matrix structure and slot cache (mesh/MatrixStructure.cpp, mesh/MatrixCache.cpp) ----
  // Pattern, numbering and exchange maps of layout c - 1; the bool has no effect.
  void MatrixStruct(int c, bool unused);
  void InitializeMatrixCache(int layout, int c) const;
  void PopulateMatrixCache(int p, int layout, int c);

  // ---- boundary conditions per node (mesh/NodeConstraints.cpp, mesh/BoundarySort.cpp) ----
  // Returns false (with a log line) when a boundary number or entry has no
  // row in the case's tables; the lists are then incomplete.
  bool NodeCst();
  void BoundarySort();

  // ---- adaptive remeshing and layer meshes (mesh/AdaptiveRemesh.cpp, mesh/SpecialMeshes.cpp) ----
  // Inserts the layers, rewrites durava.elmt and durava.pts and rebuilds the
  // mesh model. Collective over every world rank. Failed, naming the cause,
  // when the case, the mesh or a file refused it; the files on disk are then
  // as they were.
  tarrow::RunStatus ReMeshforAdaptive();
  // A mesh of the layers alone over the "AdaptMesh = True" boundaries, written
  // to durava.elmt, durava.pts and durava_modified.bnd. False after a message
  // when refused or not written.
  bool SpecialAdaptive();
  // Three coarser levels by edge collapse, written to coarseMesh0.dat to
  // coarseMesh2.dat by the control rank. False when a file was not written.
  bool CoarseMesh();

  // ---- uncalled mesh operations ----
  void FindVolumeBoundary();
  void FindNearBoundary();
  void BoundaryFind(std::vector<int> nodes, int axis, double value, int boundary);
  bool Null_T_Boundary(int node, int component, double t);
  bool NullVelBoundary(int node, int axis, int component, double t);
  double VelocityNodalBoundary(int node, int axis, int component, double t);
  double Nodal_T_Boundary(int node, int component, double t);
  double Nodal_D_Boundary(int node, int component, double t);
  bool Null_D_Boundary(int node, int component, double t, double* value = nullptr);
  double VelocityForce(int unused, int element, int axis, int component, double t);
  double HeatForce(int unused, int element, int component, double t);
  void FillEdgeTerms();
};

// FillBaseTerms over an explicit partition: the rows of ownRank's nodes in
// `partition`. A missing owner, slot or index entry throws, naming it.
void FillBaseTermTables(const FemMatrix& partition, int ownRank, MeshRecord& mesh);
