// Linear-algebra base of the root object and of the surface solvers: the
// process group an object computes on, its solver settings, and the partition
// data that the mesh set-up builds for the whole program. Every exchange and
// reduction is collective over `comm`: all members call it at the same point,
// members with nothing to contribute included.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "linalg/CSRFormat.h"
#include "linalg/ParVector.h"
#include "platform/mpi_wrapper/wmpi.h"

class FemMatrix {
 public:
  // ---- process group ----
  WMPI_Handle group = 0;
  WMPI_Handle comm = 0;        // every exchange and reduction here uses it
  WMPI_Handle solverComm = 0;  // GMRES reductions
  bool auxFlag1 = false;
  bool ownershipReady = false;  // set by the field solver once ParallelDivideSums has run
  bool auxFlag2 = false;
  std::vector<bool> solverFlags = std::vector<bool>(4, false);  // NaN flags of MatrixInvert

  // ---- solver settings ----
  bool auxFlag3 = false;
  bool surfSolverFlagA = false;
  bool jacobiPreconditioner = false;  // case-file "Jacobi"
  bool surfSolverFlagB = false;
  double tolerance = 0.0;              // case-file "Tolerance", never below 1e-15
  std::int32_t maxIter = 0;            // case-file "MaxIter"
  std::int32_t polynomialOrder = 0;    // case-file "Polynomial": l of BiCGStab(l)
  std::int32_t surfPolynomialOrder = 0;
  std::int32_t gmresRestart = 100;     // the int on "GMRES = True"
  bool useGMRES = false;               // "GMRES = True"

  // ---- block-Jacobi tables of the field solver's A-J operator ----
  std::vector<std::uint64_t> blockWidths;
  std::vector<std::vector<std::vector<int>>> blockRemoteColumns;  // per block: (owner rank, slot) pairs
  std::vector<std::vector<int>> blockRows;
  std::vector<std::vector<std::unordered_set<std::uint64_t>>> blockRowPatterns;
  std::vector<int> nodeBlock;

  // ---- mesh partition ----
  std::unordered_set<int> elementEdgeSet;
  std::unordered_map<int, int> ownerRank;  // mesh node (or surface item) -> owning rank of the group
  std::vector<std::vector<int>> rankNodes;  // per rank, its nodes in owned-position order
  std::vector<std::vector<int>> rankElements;
  std::unordered_map<int, int> elementOwnerRank;
  std::unordered_map<int, int> picElementRank;
  std::vector<std::vector<int>> picRankElements;
  std::unordered_map<int, int> boundaryOwnerRank;
  std::vector<std::vector<int>> rankBoundaries;
  std::unordered_set<std::int32_t> neighbourRanks;
  std::unordered_map<int, int> exclusionMap;
  std::vector<std::vector<int>> exclusionLists;
  std::vector<int> ownedCells;

  // ---- fixed-value (constraint) lists; positions index rankNodes[kMyRank] ----
  std::vector<int> dirichletNodes;
  std::vector<int> dirichletPositions;
  std::vector<int> eFixedNodes;
  std::vector<int> eFixedRows;
  std::vector<std::vector<int>> vectorDirichletNodes;      // x, y, z
  std::vector<std::vector<int>> vectorDirichletPositions;  // x, y, z
  std::vector<std::vector<std::vector<int>>> fluidDirichletNodes;      // [equation][component]
  std::vector<std::vector<std::vector<int>>> fluidDirichletPositions;  // [equation][component]

  // ---- sparsity patterns and layouts ----
  // Per layout, per owned position: column -> slot of the row's pattern, and its inverse.
  std::vector<std::vector<std::unordered_map<int, int>>> columnSlots;
  std::vector<std::vector<std::unordered_map<int, int>>> slotColumns;
  std::vector<init_parvector> layouts;  // five after the mesh set-up; index 1 never built
  std::int32_t nodeLayout = 0;
  std::int32_t auxLayout = 4;
  std::int32_t rankCount = 0;

  // ---- per-node tables of the mesh set-up ----
  parvector<double> nodeVolumes;
  parvector<double> nodeFactors;  // volume elements around the node
  parvector<double> nodeSpacing;  // mean distance to neighbour nodes
  double meanRowLength = 0.0;
  std::vector<double> operatorWeights;  // 4 / (nodeVolumes * nodeFactors), 0 at fixed rows
  std::vector<std::unordered_map<int, double>> neighbourDistances;
  std::vector<std::unordered_map<int, int>> coarseToFine;
  std::vector<std::unordered_map<int, int>> fineToCoarse;
  std::vector<std::vector<std::vector<int>>> coarseElements;

  // ---- ownership lists ----
  std::vector<int> ownedItems;
  std::vector<int> ownedItemsA;
  std::vector<int> ownedItemsB;
  std::vector<std::vector<int>> rankItemsA;
  std::vector<std::vector<int>> rankItemsB;
  std::vector<std::vector<int>> rankItems;
  std::vector<int> invertColumns;
  std::unordered_map<int, int> invertOwner;
  std::vector<std::vector<int>> spareLists;
  std::vector<std::vector<int>> invertRankColumns;
  std::unordered_map<int, int> invertColumnRank;
  std::unordered_map<int, int> spareMap;

  // ---- counts ----
  std::int32_t nodeCount = 0;
  std::int32_t roundRobinCount = 0;
  std::int32_t sizeCopy = 0;
  std::int32_t itemCountB = 0;
  std::int32_t itemCountA = 0;
  std::int32_t neighbourOrder = 1;
  bool matrixProgress = false;
  bool femSolver = false;  // run-file "FEMSOLVER"
  bool auxFlag4 = false;
  std::int32_t matrixPhase = 1;
  std::int32_t auxCount = 0;

  // The first object constructed while no pattern owner is registered becomes
  // the pattern owner (the static root object, whose base is built before its
  // members); copies never do.
  FemMatrix();
  FemMatrix(const FemMatrix&) = default;
  FemMatrix& operator=(const FemMatrix&) = default;
  ~FemMatrix();

  // ---- ghost exchange, broadcasts and reductions ----
  // Every ghost slot receives its owner's current values.
  void SendRecv(parvector<double>& v) const;
  void SendRecv(parvector<int>& v) const;
  // Adds every rank's ghost values into the owners' values (in increasing rank
  // order), then refreshes the ghosts. Ghost slots are not cleared.
  void SendRecvAdd(parvector<double>& v) const;
  void MinimalMerge(std::vector<double>& v, int unused = 0) const;  // element-wise sum
  void MinimalMax(std::vector<double>& v, int unused = 0) const;    // element-wise maximum
  // Scalar reductions: the result is written back on every rank and returned.
  double MergeDoubleToZero(double& x, int unused = 0) const;
  double MaxDoubleToZero(double& x) const;
  double MinDoubleToZero(double& x) const;
  void CastVector(std::vector<double>& v, int root) const;  // broadcast, v's current length
  void ZeroDoubleToRank(double& x) const;                    // broadcast from kMPIControl
  void ZeroIntToRank(int& n) const;
  // Owner of `item` (by ownerRank) sends x to the control rank.
  void RankDoubleToZero(double& x, int item) const;
  // Listed entries of src on their owners copied into dst on the control rank.
  // type 0: rankItems; 1: rankItemsB; 3: rankItemsB shifted by itemCountA; else rankItemsA.
  void VectorToZeroSend(std::vector<double>& src, std::vector<double>& dst, int type) const;
  void InsToZeroReceive(std::vector<double>& v) const;
  void TotalToZeroReceive(std::vector<double>& v) const;
  void CondToZeroReceive(std::vector<double>& v, int unused) const;

  // ---- ownership lists (compute only, no communication) ----
  void ParallelDivideSums();
  void ParallelDivideSumsS(int flag);
  void ParallelInvertSums();

  // ---- distributed vector operations and products ----
  // Operands are parvector<double> (own slot only) or std::vector<double>
  // (this rank's owned entries in owned-position order).
  template <class A, class B>
  double VecDotMPI(const A& a, const B& b) const;
  template <class A, class B>
  void VecAddMultMPI(A& a, const B& b, double s) const;  // a += s b
  template <class A, class B>
  void VecMultAddMPI(A& a, const B& b, double s) const;  // a = s a + b
  template <class A, class B, class C>
  void VecMultAddMPI(A& a, const B& b, const C& c, double s) const;  // a = s b + c
  // y = A x over the product lists; refreshes the ghosts of x first.
  template <class Y>
  void MatVecMPI(const CSRFormat& A, Y& y, parvector<double>& x) const;
  // y = b - A x.
  template <class Y>
  void SubMatVecAddMPI(const CSRFormat& A, Y& y, parvector<double>& x,
                       const std::vector<double>& b) const;
  template <class A>
  std::vector<double> VecMultMPI(const A& a, double s) const;
  std::vector<double> VecAddMPI(const std::vector<double>& a, const std::vector<double>& b) const;
  // Builds the product lists of a pattern-mode matrix on the first call (or
  // after its pattern changed) and refreshes their values on every call.
  void GetParallelStructure(CSRFormat& A) const;

  // Krylov solvers and serial algebra
};
