// Linear-algebra base of the root object and of the surface solvers: the
// process group an object computes on, its solver settings, and the partition
// data that the mesh set-up builds for the whole program. Every exchange and
// reduction is collective over `comm`: all members call it at the same point,
// members with nothing to contribute included.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "linalg/CSRFormat.h"
#include "linalg/ParVector.h"
#include "linalg/PatternRows.h"
#include "linalg/SolveOutcome.h"
#include "linalg/VectorOps.h"
#include "platform/mpi_wrapper/wmpi.h"

// Owner of `item` in a node-owner table, -1 when the table does not reach it.
inline int TableOwner(const std::vector<int>& owners, std::int64_t item) {
  return item >= 0 && static_cast<std::uint64_t>(item) < owners.size() ? owners[static_cast<std::size_t>(item)] : -1;
}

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
  // Unset until the first pass gives them the run defaults (core/RunDefaults.h).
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
  // Mesh node (or surface item) -> owning rank of the group, indexed by node:
  // one int per node, where a map held a bucket and a node per entry. -1 marks
  // a node no group member owns (or one never set).
  std::vector<int> ownerRank;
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
  std::vector<ColumnSlotRows> columnSlots;
  std::vector<SlotColumnRows> slotColumns;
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
  // SendRecv in two halves, so that work not needing the ghosts can run in
  // between: Post sends the owned values and posts the ghost receives, Finish
  // waits for them. One exchange per layout may be in flight.
  template <class T>
  void PostGhostRefresh(parvector<T>& v) const;
  template <class T>
  void FinishGhostRefresh(parvector<T>& v) const;
  // Ends the exchange in flight on v's layout when its caller leaves it by an
  // exception, without waiting for any rank: a buffer that a request MPI
  // cannot end at once still names is kept until the process ends, and v gets
  // a fresh one. Nothing when no exchange is in flight.
  template <class T>
  void AbandonExchange(parvector<T>& v) const noexcept;
  // Abandons v's exchange if the scope is left with it still in flight; a
  // finished exchange leaves nothing to do.
  template <class T>
  class ExchangeScope {
   public:
    ExchangeScope(const FemMatrix& m, parvector<T>& v) : m_(m), v_(v) {}
    ExchangeScope(const ExchangeScope&) = delete;
    ExchangeScope& operator=(const ExchangeScope&) = delete;
    ~ExchangeScope() { m_.AbandonExchange(v_); }

   private:
    const FemMatrix& m_;
    parvector<T>& v_;
  };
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
  // Owner of `item` (by OwnerOf) sends x to the control rank.
  void RankDoubleToZero(double& x, int item) const;
  // Listed entries of src on their owners copied into dst on the control rank.
  // type 0: rankItems; 1: rankItemsB; 3: rankItemsB shifted by itemCountA; else rankItemsA.
  void VectorToZeroSend(std::vector<double>& src, std::vector<double>& dst, int type) const;
  void InsToZeroReceive(std::vector<double>& v) const;
  void TotalToZeroReceive(std::vector<double>& v) const;
  void CondToZeroReceive(std::vector<double>& v, int unused) const;

  // ---- ownership lists (compute only, no communication) ----
  // Owner of `item` for the ownership lists: an item beyond ownerRank counts
  // as rank 0's, as an unlisted item always has.
  int OwnerOf(int item) const;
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
  // Why A cannot multiply x into a result of `resultLength` entries on this
  // rank (x of another layout, stale lists, slots too short); empty when it can.
  std::string ProductProblem(const CSRFormat& A, const parvector<double>& x,
                             std::size_t resultLength) const;
  // Builds the product lists of a pattern-mode matrix on the first call (or
  // after its pattern changed) and refreshes their values on every call.
  void GetParallelStructure(CSRFormat& A) const;

  // Krylov solvers and serial algebra
  // Every Krylov solver also returns what it ended with, and leaves it here;
  // an unconverged end is logged with the residual reached.
  SolveOutcome lastSolve;

  // Distributed solvers, collective over the group. x: start value and result
  // in its own slot (ghosts not refreshed on return); b: this rank's owned
  // entries. Settings: tolerance, maxIter. The product lists of A (and P) must
  // be current (GetParallelStructure).
  SolveOutcome GMRES(CSRFormat& A, parvector<double>& x, std::vector<double>& b, int restart);
  // BiCGStab(l) for A x = b, falling back to plain BiCGStab on a breakdown.
  SolveOutcome BicGStabSolveLP(CSRFormat& A, parvector<double>& x, std::vector<double>& b, int l);
  SolveOutcome BicGStabSolveP(CSRFormat& A, parvector<double>& x, std::vector<double>& b);
  // Two-matrix forms: M y = y + w o (P (A (P y))) on the node layout. The l-form
  // (and its fallback) takes w from operatorWeights; the plain form called
  // directly forms w = 4 / (nodeVolumes * nodeFactors).
  SolveOutcome BicGStabSolveLP(CSRFormat& A, CSRFormat& P, parvector<double>& x,
                               std::vector<double>& b, int l);
  SolveOutcome BicGStabSolveP(CSRFormat& A, CSRFormat& P, parvector<double>& x,
                              std::vector<double>& b);

  // Serial solvers of a system held whole on this rank; x is updated in place
  // and the solution returned. Sparse A must be in hash or compressed mode
  // (a pattern-mode A is not multiplied).
  std::vector<double> BicGStabVectorSolveL(CSRFormat& A, std::vector<double>& x,
                                           std::vector<double>& b, int l);
  std::vector<double> BicGStabVectorSolve(CSRFormat& A, std::vector<double>& x,
                                          std::vector<double>& b);
  std::vector<double> BicGStabVectorSolveL(DenseMatrix& A, std::vector<double>& x,
                                           std::vector<double>& b, int l);
  // BiCGStab(l) on rr o (A (c o v)).
  std::vector<double> BicGStabVectorSolveL(DenseMatrix& A, std::vector<double>& x,
                                           std::vector<double>& b, std::vector<double>& c,
                                           std::vector<double>& rr, int l);
  std::vector<double> BicGStabVectorSolve(DenseMatrix& A, std::vector<double>& x,
                                          std::vector<double>& b);
  std::vector<double> BicGStabVectorSolveL(DenseMatrix& A, std::vector<double>& x,
                                           std::vector<double>& b);  // l = 2

  // Serial sparse algebra on whole matrices (reads scaled, results unscaled).
  std::vector<double> MatrixMult(CSRFormat& A, const std::vector<double>& x) const;
  CSRFormat MatrixMult(const CSRFormat& A, const CSRFormat& B);  // A B
  CSRFormat MatrixAdd(const CSRFormat& A, const CSRFormat& B) const;
  CSRFormat MatrixScalar(CSRFormat& A, double s) const;
  // Inverse over the inversion group kInvComm: the inverse on the control
  // rank, an emptied matrix on the other group ranks, A itself outside.
  CSRFormat MatrixInvert(CSRFormat A);

  // Dense helpers (the free functions of linalg/VectorOps.h).
  std::vector<double> VecAdd(const std::vector<double>& a, const std::vector<double>& b) const { return ::VecAdd(a, b); }
  std::vector<double> VecSub(const std::vector<double>& a, const std::vector<double>& b) const { return ::VecSub(a, b); }
  std::vector<double> VecMult(const std::vector<double>& a, double s) const { return ::VecMult(a, s); }
  void VecAddMult(std::vector<double>& a, const std::vector<double>& b, double s) const { ::VecAddMult(a, b, s); }
  double VecDot(const std::vector<double>& a, const std::vector<double>& b) const { return ::VecDot(a, b); }
  double Dot2(const std::vector<double>& a) const { return ::Dot2(a); }
  double VecDist(const std::vector<double>& a, const std::vector<double>& b) const { return ::VecDist(a, b); }
  double PointSep(const std::vector<double>& a, const std::vector<double>& b) const { return ::PointSep(a, b); }
  std::vector<double> MidPoint(const std::vector<double>& a, const std::vector<double>& b) const { return ::MidPoint(a, b); }
  std::vector<double> Paramtr(const std::vector<double>& a, const std::vector<double>& b, double t) const { return ::Paramtr(a, b, t); }
  std::vector<double> CrossVec(const std::vector<double>& a, const std::vector<double>& b) const { return ::CrossVec(a, b); }
  double AbV(double x) const { return ::AbV(x); }
  std::vector<double> Norm(const DenseMatrix& P) const { return ::Norm(P); }
  bool Intersect(const std::vector<double>& P0, const std::vector<double>& P1, const std::vector<double>& P2,
                 const std::vector<double>& X, const std::vector<double>& Y, double& t) const {
    return ::Intersect(P0, P1, P2, X, Y, t);
  }
  std::vector<double> MidT(const DenseMatrix& T) const { return ::MidT(T); }
  std::vector<double> Rodrigues(const std::vector<double>& v, const std::vector<double>& k, double theta) const {
    return ::Rodrigues(v, k, theta);
  }
  bool TestApproach(const std::vector<double>& P, const std::vector<double>& Q, const DenseMatrix& T,
                    std::vector<double>& X) const {
    return ::TestApproach(P, Q, T, X);
  }
  std::vector<double> MatrixMult(const DenseMatrix& M, const std::vector<double>& x) const { return ::MatrixMult(M, x); }
  DenseMatrix MatrixAdd(const DenseMatrix& A, const DenseMatrix& B) const { return ::MatrixAdd(A, B); }
  DenseMatrix MatrixScalar(const DenseMatrix& A, double s) const { return ::MatrixScalar(A, s); }
  std::vector<double> MatrixMult(const std::vector<double>& a, const std::vector<double>& b) const;  // a o b
  // Row `row` of A times x.
  double MatrixMult(CSRFormat& A, const std::vector<double>& x, int row) const;

  // Direct solves with partial pivoting. The sparse form leaves an unknown
  // whose pivot is zero undivided.
  std::vector<double> VectorSolve(DenseMatrix A, std::vector<double>& b) const;
  std::vector<double> VectorSolve(CSRFormat A, std::vector<double>& b) const;
  // Returns x0 when its relative residual is below 1e-12, else solves.
  std::vector<double> VectorSolve(DenseMatrix A, std::vector<double>& b, std::vector<double>& x0) const;

  // Rows whose map holds column c / columns stored in one or two rows, ascending.
  std::set<int> InvCollected(const std::vector<std::unordered_map<int, double>>& rows, int c) const;
  std::set<int> InvCollected(std::vector<std::unordered_map<int, double>>& rows, int c, int unused) const;
  std::set<int> Collected(const std::vector<std::unordered_map<int, double>>& rows, int row) const;
  std::set<int> Collected(const std::vector<std::unordered_map<int, double>>& rows, int row1, int row2) const;

  // Over the inversion group kInvComm: the inverse A^-1 and the product A B on
  // the control rank, empty matrices on the other group ranks and outside.
  DenseMatrix MatrixInvert(DenseMatrix A);
  DenseMatrix MatrixMult(DenseMatrix& A, DenseMatrix& B);
  // Both at once, A^-1 returned and `product` = F A^-1, on the control rank:
  // each rank multiplies the columns of A^-1 it computed, so A^-1 is never
  // sent back out. `inverted` runs on every group rank once A^-1 is whole.
  // F is released on the other ranks.
  DenseMatrix MatrixInvertAndMult(DenseMatrix A, DenseMatrix& F, DenseMatrix& product,
                                  const std::function<void()>& inverted = {});
  // Inverse column by column with the serial BiCGStab(2).
  DenseMatrix IterativeInvert(DenseMatrix A);

  // Over the first `count` owned nodes: a global dot product, and a += s b.
  double VecDot2(const std::vector<double>& a, const std::vector<double>& b, int count, int unused) const;
  void VecAddMult2(std::vector<double>& a, const std::vector<double>& b, double s, int count) const;

  // 4 / (nodeVolumes * nodeFactors) over their own slots.
  std::vector<double> NodeWeights() const;

  // ---- triangle influence integrals of the surface model (FemMatrixAux.cpp) ----
  // Entry 0 the field point P, 1-3 the source vertices V1 V2 V3, 4 a unit
  // normal. Coefficients are in the coordinates' length unit (potential, self)
  // or dimensionless (field); degenerate input gives non-finite values, which
  // the callers screen.
  using Point3 = std::array<double, 3>;
  using TriangleArg = std::array<Point3, 5>;
  // A triangle in z = 0 with its centroid at the origin, as its bounding box
  // and the gap triangles between its edges and the box: each piece holds an
  // edge (second vertex first) and, when a gap exists, the box corner beyond it.
  struct Bounds {
    std::vector<Point3> cornerPiece1, cornerPiece2, cornerPiece3;
    double xMax = 0.0, xMin = 0.0, yMax = 0.0, yMin = 0.0;
  };
  // Inner integrals over u in [0, 1 - t] of 1 / sqrt(Q) and (m0 + m1 u) / Q^1.5,
  // Q = q0 + q1 u + q2 u^2.
  static double PrimaryArg(double q0, double q1, double q2, double t);
  static double E1Arg(double q0, double q1, double q2, double m0, double m1, double t);
  // Antiderivative of 1 / r in the plane, zero on both axes.
  static double IntegralTerm(double x, double y);
  static double ElemCij(const TriangleArg& a);    // integral of dA / |P - Z|
  static double ElemFij(const TriangleArg& a);    // integral of n . (P - Z) / |P - Z|^3 dA
  static double ApproxFij(const TriangleArg& a);  // the same with the source at its centroid
  static double ElemCii(const TriangleArg& a);    // dA / |G - Z| at the own centroid G
  static Bounds TriangleBounds(const TriangleArg& a);

  // ---- closed forms of the triangle coupling terms (FemMatrixAux.cpp) ----
  // Antiderivatives in x of x / R, x / R^3 and x^2 / R^3, R = sqrt(a x^2 + b x + c);
  // out-of-domain input gives inf or NaN.
  static double XForm(double a, double b, double c, double x);
  static double XE1Form(double a, double b, double c, double x);
  static double XE2Form(double a, double b, double c, double x);
  // |P0 + y (P1 + x P2)|^2 = V0 + V1 y + V2 y^2. P needs three points.
  static double V0(std::vector<std::vector<double>> P, double x);
  static double V1(std::vector<std::vector<double>> P, double x);
  static double V2(std::vector<std::vector<double>> P, double x);
  // Area of the triangle P1 P2 P3 over the distance of P0 from its centroid.
  static double ApproxCij(std::vector<std::vector<double>> P);

  // ---- serial hash-row matrices (FemMatrixAuxHash.cpp) ----
  // A square matrix as one column -> value map per row, no stored zeros; its
  // order is the row count. Row or column arguments outside the matrix, or a
  // vector too short for a column, throw std::out_of_range naming them.
  using HashRows = std::vector<std::unordered_map<int, double>>;
  static double EXT(const HashRows& A, int row, int col);  // 0 when absent; never inserts
  static void INS(HashRows& A, int row, int col, double value);  // 0 removes the entry
  // As INS; a stored (non-zero) value also puts `tag` into `record`.
  static void INS(HashRows& A, int row, int col, double value, std::set<int>& record, int tag);
  std::vector<double> MatrixMult(const HashRows& A, const std::vector<double>& x) const;
  HashRows MatrixScalar(const HashRows& A, double s) const;
  // A B and A + B over A's order: columns at or beyond it are dropped.
  HashRows MatrixMult(const HashRows& A, const HashRows& B) const;
  HashRows MatrixAdd(const HashRows& A, const HashRows& B) const;
  // Gaussian elimination with fill-in after a row pre-pivoting on the
  // unreduced matrix (a pivot that elimination leaves zero takes the row below
  // with the largest entry); an unknown whose pivot stays zero keeps its
  // right-hand side undivided. n = b's length.
  std::vector<double> VectorSolve(HashRows A, std::vector<double>& b) const;
  // Approximate inverse: elimination that fills only the diagonal, then a
  // forward and back substitution per column; logs its progress. The first
  // NaN of a column ends that column and raises solverFlags[neighbourOrder].
  HashRows MatrixInvert(HashRows A);

  // ---- in-place CSR updates (FemMatrixAuxScale.cpp) ----
  // Pattern mode: every owned row (A and B of one pattern); hash and
  // compressed modes: the raw stored values, so scales stay as they are.
  // The two-matrix form is collective (a barrier before and after).
  void MatrixAddScale(CSRFormat& A, CSRFormat& B, double s) const;  // A += s B
  // A(i, i) += s v[i], v by global index.
  void MatrixAddScale(CSRFormat& A, std::vector<double>& v, double s) const;
  void MatrixScale(CSRFormat& A, double s) const;

  // ---- BiCGStab(l) variants and the block product (FemMatrixAuxKrylov.cpp) ----
  // Each returns what it ended with and leaves it in lastSolve; an end short
  // of the tolerance is logged with ||b - A x|| / ||b|| of the result.
  // BiCGStab(l) on copies of x and b, traced on standard output.
  SolveOutcome BicGStabBlockL(CSRFormat& A, parvector<double>& x, std::vector<double>& b, int l);
  // BiCGStab(l) on P Q x = P b over the sub-structure blocks (P, Q indexed
  // [block][block row][extended column]); A gives the residuals and the
  // fallback. Collective.
  SolveOutcome BicGStabJacobiL(CSRFormat& A, const std::vector<DenseMatrix>& P,
                               const std::vector<DenseMatrix>& Q, parvector<double>& x,
                               std::vector<double>& b, int l);
  // x by global index (updated in place as the solve goes on), b in owned
  // order; returns x. Collective.
  std::vector<double> BicGStabVectorSolveLP(CSRFormat& A, std::vector<double>& x, std::vector<double>& b,
                                            int l);
  // Plain BiCGStab, x and b by global index; returns the solution by global
  // index (x itself changes only at a normal end). Collective.
  std::vector<double> BicGStabVectorSolveP(CSRFormat& A, std::vector<double>& x, std::vector<double>& b);
  // y = P (Q x) at the block rows; other owned rows of y keep their values.
  // Tables that do not fit the blocks stop the job, naming block and row.
  // Collective.
  void MatVecJacobiMPI(const std::vector<DenseMatrix>& P, const std::vector<DenseMatrix>& Q,
                       parvector<double>& y, parvector<double>& x) const;
  // Why P and Q do not fit the block tables, or the tables x's layout, on
  // this rank; empty when they do.
  std::string BlockTableProblem(const std::vector<DenseMatrix>& P, const std::vector<DenseMatrix>& Q,
                                const parvector<double>& x) const;

  // ---- self-test and block operator dump (FemMatrixAuxDebug.cpp) ----
  // Compares sums, products and solves of one 6 x 6 matrix in three storage
  // forms on the log; tolerance and maxIter are restored on return.
  void DebugFunc();
  // Per block of this rank, "BJinvM_local_<k>.txt": the entries of P (Q .)
  // above 1e-12 in magnitude, rows and columns in the block ordering of all
  // ranks. False on every rank, with nothing written, when the ranks hold
  // different block counts or tables that do not fit; false where a file
  // does not open. Collective over the world and comm.
  bool PrintSparse(std::vector<DenseMatrix>& P, std::vector<DenseMatrix>& Q, parvector<double>& x);
};

std::vector<double> solveUpperTriangular(const std::vector<std::vector<double>>& H,
                                         std::vector<double> g);
