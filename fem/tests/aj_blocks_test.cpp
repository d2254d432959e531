// The A-J operator and its sub-structure blocks on tetrahedral boxes over
// 1-3 ranks: every owned row in one block of about 50, each block matrix
// times its inverse the identity, the material coefficient, and the
// block-preconditioned solve reaching the distributed solver's solution.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <numeric>
#include <sstream>

#include "fem/FemAuxiliary.h"
#include "fem/tests/FieldCase.h"
#include "fem/tests/RootCase.h"

namespace {

using namespace fieldtest;
using tarrow::FieldDomain;

// Puts every position in body 0, so the one-entry material lists passed to MakeMaterials cover the
// whole box.
const auto kOneBody = [](double, double, double) { return 0; };

// A one-value pattern matrix at zero with unit scales.
CSRFormat Shaped(const Case& c) {
  CSRFormat A;
  // The layout has to be chosen before Initialize, which sizes the values from the pattern it
  // names.
  A.layoutIndex = c.f.nodeLayout;
  A.Initialize(0, false);
  A.RST();
  return A;
}

// The tetrahedra whose element this rank owns.
std::vector<std::array<int, 4>> OwnedCells(const Case& c) {
  // Each element has one owner rank, so the lists of all ranks together hold every tetrahedron
  // once and the partition sees no duplicates. The lookup uses at(), so an element without an
  // owner entry throws instead of being dropped.
  std::vector<std::array<int, 4>> cells;
  for (std::size_t e = 0; e < c.m.volumeElements.size(); ++e)
    if (c.f.elementOwnerRank.at(static_cast<int>(e)) == kMyRank) {
      const auto& r = c.m.volumeElements[e];
      cells.push_back({r[0], r[1], r[2], r[3]});
    }
  return cells;
}

// Returns whether the node lies on z = 0 or z = 1, within 1e-12 for rounding. The value is 0 for
// every node, so both plates are grounded and fixed rows need a zero right-hand side.
bool Plate(const std::array<double, 3>& x, double& v) {
  v = 0.0;
  return x[2] < 1e-12 || x[2] > 1 - 1e-12;
}

// One complete setup for the block tests: the box, its assembled matrix, the extended numbering
// and the dense blocks. D[b] and inverses[b] belong to c.f.blockRows[b], so the three must keep
// the same length and order.
struct Blocks {
  Case c;
  CSRFormat A;
  tarrow::IndexTable extendedIndex, extendedNode;
  std::vector<DenseMatrix> D, inverses;
  int partitionedWith = 0;  // B of the partition call, 0 without one

  // Assembles with zero conductivity and a time factor of 1, which leaves eps alone as the
  // coefficient. The order matters: the plates are fixed before the terms are added, because
  // AddAJTerms takes the fixed nodes and rows as input.
  void Build(int n, double eps) {
    c.Build(n, kOneBody);
    c.Fix(Plate);
    A = Shaped(c);
    const Materials mat = MakeMaterials(c, {eps}, {0.0});
    const FieldDomain fm = c.Mesh();
    tarrow::AddAJTerms(A, fm, {mat.sigmaE, mat.epsE, mat.sigmaN, mat.weight, 1.0},
                       {c.fixedNodes, c.fixedRows, c.fixedNodes.size()});
    // Has to come before BuildAJBlocks, because the callback below reads both tables while the
    // blocks are being built.
    tarrow::ExtendedNumbering(fm, extendedIndex, extendedNode);
    const auto cells = OwnedCells(c);
    tarrow::BuildAJBlocks(
        c.f, c.m, kMyRank, A,
        [&](int B, std::vector<std::vector<int>>& rows) {
          // Keeps the block count the partition was asked for. It stays 0 if the callback is never
          // invoked, and that is how the first test tells a single block from a partitioned set.
          partitionedWith = B;
          tarrow::SubStructureBlocks(cells, extendedIndex, extendedNode, c.f, kMyRank, B, rows);
        },
        D, inverses);
    c.f.GetParallelStructure(A);
  }
};

// Checks the partition first and then the dense tables built on it. Sizes run from a box with
// fewer nodes than one block holds to one that needs several blocks.
TEST(AJBlocks, EveryOwnedRowInOneBlockWhoseMatrixInverts) {
  for (int n : {1, 2, 3, 5}) {
    SCOPED_TRACE("cubes per side " + std::to_string(n));
    Blocks s;
    s.Build(n, 3 * kEps0);
    const FemMatrix& f = s.c.f;
    const std::size_t owned = s.c.Owned().size();
    // Rounds up: 216 owned rows give 216 / 50 = 4.32, so 5 blocks. With no owned row B is 0, yet
    // one empty block is still expected.
    const int B = static_cast<int>(std::ceil(owned / 50.0));
    EXPECT_EQ(s.partitionedWith, B >= 2 ? B : 0) << "the partition runs for two blocks or more, on any group size";
    // Fatal on purpose, since the loops below index the other block tables by this count.
    ASSERT_EQ(f.blockRows.size(), static_cast<std::size_t>(std::max(B, 1)));
    std::vector<int> seen(owned, 0);
    for (std::size_t b = 0; b < f.blockRows.size(); ++b) {
      EXPECT_LE(f.blockRows[b].size(), 60u) << "about 50 rows a block";
      for (int p : f.blockRows[b]) {
        // blockRows holds positions in the rank's owned list, while nodeBlock is indexed by global
        // node. Owned() translates from one to the other.
        ++seen[static_cast<std::size_t>(p)];
        EXPECT_EQ(f.nodeBlock[static_cast<std::size_t>(s.c.Owned()[static_cast<std::size_t>(p)])], static_cast<int>(b));
      }
    }
    // Counting the entries equal to 1 catches both a row left out (0) and a row placed in two
    // blocks (2 or more).
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<long>(owned));
    if (owned == 0) {
      EXPECT_EQ(f.blockWidths.at(0), 0u) << "a rank without nodes has one empty block";
    }
    for (std::size_t b = 0; b < f.blockRows.size(); ++b) {
      const DenseMatrix& M = s.D[b];
      const DenseMatrix& Mi = s.inverses[b];
      // The first nb rows are the block's own matrix rows. Rows nb to w - 1 stand for columns that
      // lie outside the block.
      const std::size_t nb = f.blockRows[b].size(), w = M.size();
      ASSERT_EQ(w, f.blockWidths[b]);
      double defect = 0.0;
      for (std::size_t i = 0; i < w; ++i)
        for (std::size_t j = 0; j < w; ++j) {
          double sum = 0.0;
          for (std::size_t k = 0; k < w; ++k) sum += M[i][k] * Mi[k][j];
          // The largest deviation of M times Mi from the identity, over all entries.
          defect = std::max(defect, std::fabs(sum - (i == j ? 1.0 : 0.0)));
        }
      EXPECT_LT(defect, 1e-10) << "block " << b;
      // Outside rows are plain identity rows. They make the table square, so it can be inverted
      // although the block has no equations for those columns.
      for (std::size_t i = nb; i < w; ++i)
        for (std::size_t j = 0; j < w; ++j) EXPECT_EQ(M[i][j], i == j ? 1.0 : 0.0) << "outside row " << i;
      // Each block row holds every entry of its matrix row once.
      for (std::size_t p = 0; p < nb; ++p) {
        const std::vector<double>& row = s.A.rowValues[static_cast<std::size_t>(f.blockRows[b][p])];
        // Comparing row sums needs no map between block columns and matrix columns. The bound is
        // absolute because the entries of a free row nearly cancel, which would make a relative
        // bound meaningless.
        EXPECT_NEAR(std::accumulate(M[p].begin(), M[p].end(), 0.0), std::accumulate(row.begin(), row.end(), 0.0), 1e-25);
        EXPECT_EQ(f.blockRowPatterns[b][p].size(), row.size());
      }
    }
  }
}

// Every entry of the matrix is a geometric factor times one coefficient when the material is
// uniform. Dividing the work that way lets a single reference matrix serve all rows of the table.
TEST(AJBlocks, CoefficientBlendsConductivityAndPermittivity) {
  struct Row {
    const char* name;
    double sigmaE, weight, sigmaN;
    bool scaling;
    double expected;  // the coefficient c t + eps with t = 1e-3, eps = 2
  };
  // With these numbers the first row expects 0.5 * 1e-3 + 2 = 2.0005. In the second, 0.5 * 4e7 =
  // 2e7 exceeds the cap of 1e7, so 1e7 * 1e-3 + 2 = 10002. The half blend takes 0.5 * 0.5 + 0.5 *
  // 1.5 = 1.
  const double t = 1e-3, eps = 2.0, F = 4e7;
  const Row rows[] = {
      {"element conductivity", 0.5, 0.0, 0.0, false, 0.5 * t + eps},
      {"scaled and capped", 0.5, 0.0, 0.0, true, 1e7 * t + eps},
      {"a conductivity of 1 is not scaled", 1.0, 0.0, 0.0, true, 1.0 * t + eps},
      {"arc node: the nodal conductivity", 0.5, 1.0, 3.0, false, 3.0 * t + eps},
      {"half blend", 0.5, 0.5, 1.5, false, 1.0 * t + eps},
  };
  Case c;
  c.Build(2, kOneBody);
  const FieldDomain fm = c.Mesh();
  const std::vector<int> none;
  CSRFormat unit = Shaped(c);
  const Materials one = MakeMaterials(c, {1.0}, {0.0});
  // Permittivity 1 and conductivity 0 make the coefficient 1, so this matrix holds the bare
  // geometric factors. No row is fixed here or below, because an identity row would not scale with
  // the coefficient.
  tarrow::AddAJTerms(unit, fm, {one.sigmaE, one.epsE, one.sigmaN, one.weight, t}, {none, none, 0});
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Materials mat = MakeMaterials(c, {eps}, {r.sigmaE});
    mat.weight.resize(c.Nodes(), r.weight);
    mat.sigmaN.resize(c.Nodes(), r.sigmaN);
    CSRFormat A = Shaped(c);
    tarrow::AddAJTerms(A, fm, {mat.sigmaE, mat.epsE, mat.sigmaN, mat.weight, t, r.scaling, F}, {none, none, 0});
    // The tolerance grows with the expected entry, and the added 1e-3 keeps it above zero for
    // entries whose geometric factor vanishes.
    for (std::size_t p = 0; p < A.rowValues.size(); ++p)
      for (std::size_t k = 0; k < A.rowValues[p].size(); ++k)
        EXPECT_NEAR(A.rowValues[p][k], r.expected * unit.rowValues[p][k], 1e-12 * r.expected * (std::fabs(unit.rowValues[p][k]) + 1e-3));
  }
}

TEST(AJBlocks, InconsistentInputsAreNamed) {
  Case c;
  c.Build(2, kOneBody);
  const FieldDomain fm = c.Mesh();
  const Materials mat = MakeMaterials(c, {1.0}, {0.0});
  CSRFormat A = Shaped(c);
  // Pairs a node with row -1, which is no valid row. A rank that owns nothing uses node 0, so the
  // call is expected to throw on every rank.
  const std::vector<int> nodes{c.Owned().empty() ? 0 : c.Owned()[0]}, rows{-1};
  EXPECT_THROW(tarrow::AddAJTerms(A, fm, {mat.sigmaE, mat.epsE, mat.sigmaN, mat.weight, 1.0}, {nodes, rows, 1}),
               std::logic_error);
  // Both index tables stay empty, so the very first node of the cell cannot be found.
  tarrow::IndexTable index, node;
  std::vector<std::vector<int>> blocks(2);
  EXPECT_THROW(tarrow::SubStructureBlocks({{0, 1, 2, 3}}, index, node, c.f, kMyRank, 2, blocks), std::logic_error)
      << "a cell node without an extended index";
}

// -div eps grad phi = 1 between grounded plates: the block-preconditioned
// BiCGStab(l) and the distributed one reach the same potential.
TEST(AJBlocks, BlockPreconditionedSolveMatchesTheDistributedSolver) {
  Blocks s;
  s.Build(5, 3 * kEps0);
  FemMatrix& f = s.c.f;
  const MeshRecord& m = s.c.m;
  const std::size_t n = s.c.Owned().size();
  std::vector<double> b(n, 0.0);
  // The load of row i sums the basis integrals over its half-open range of pairs. The problem is
  // linear and the comparison below is relative, so the factor 1e-9 scales both solutions alike.
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t pair = m.rowTermIndex.rowStart[i]; pair < m.rowTermIndex.rowStart[i + 1]; ++pair)
      b[i] += 1e-9 * m.rowBasisIntegrals[pair];
  // Fixed rows are equations for the plate value itself, which is 0. Leaving the load there would
  // lift the plates.
  for (int p : s.c.fixedRows) b[static_cast<std::size_t>(p)] = 0.0;
  f.tolerance = 1e-12;
  f.maxIter = 500;
  std::ostringstream log;
  std::ostream* saved = kGCout;
  kGCout = &log;
  parvector<double> xb = s.c.NodeZeros(), xd = s.c.NodeZeros();
  const SolveOutcome blocks = f.BicGStabJacobiL(s.A, s.inverses, s.D, xb, b, 2);
  const SolveOutcome plain = f.BicGStabSolveLP(s.A, xd, b, 2);
  // Restored before the fatal checks, which leave the function at once and would otherwise leave
  // the global pointer aimed at a destroyed local stream.
  kGCout = saved;
  ASSERT_TRUE(blocks.converged()) << log.str();
  ASSERT_TRUE(plain.converged()) << log.str();
  EXPECT_EQ(f.lastSolve.status, plain.status);
  const auto me = static_cast<std::size_t>(kMyRank);
  double diff = 0.0, size = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    diff = std::max(diff, std::fabs(xb.slots[me][i] - xd.slots[me][i]));
    size = std::max(size, std::fabs(xd.slots[me][i]));
  }
  f.MaxDoubleToZero(diff);
  f.MaxDoubleToZero(size);
  EXPECT_GT(size, 0.0);
  // Relative to the largest potential, as the solution's size follows from the small load and
  // permittivity.
  EXPECT_LT(diff, 1e-8 * size);
  if (kMyRank == 0)
    std::cout << "A-J box, " << kWorldSize << " ranks: block-preconditioned " << blocks.iterations << " cycles, "
              << "distributed " << plain.iterations << " cycles\n";
  RecordProperty("block_cycles", blocks.iterations);
  RecordProperty("plain_cycles", plain.iterations);

  // Tables that do not fit the blocks are refused on every rank.
  std::vector<DenseMatrix> shortTables(s.inverses.begin(), s.inverses.end() - 1);
  parvector<double> x = s.c.NodeZeros();
  kGCout = &log;
  const SolveOutcome refused = f.BicGStabJacobiL(s.A, shortTables, s.D, x, b, 2);
  kGCout = saved;
  EXPECT_EQ(refused.status, SolveOutcome::Status::InvalidArgument);
}

// The block dump read back: P (Q v) from its entries equals the product.
TEST(AJBlocks, DumpReassemblesTheBlockOperator) {
  Blocks s;
  s.Build(3, 3 * kEps0);
  FemMatrix& f = s.c.f;
  InDirectory dir("block_dump");
  const int N = static_cast<int>(s.c.m.meshNodeCoords.size());
  parvector<double> v = s.c.NodeZeros(), y = s.c.NodeZeros();
  const auto me = static_cast<std::size_t>(kMyRank);
  // Sets v = 1 + g at global node g. The values differ from node to node and none is zero, so a
  // misplaced column changes the product, and the reader below can recompute v from the node
  // number alone.
  for (std::size_t p = 0; p < s.c.Owned().size(); ++p) v.slots[me][p] = 1.0 + s.c.Owned()[p];
  f.MatVecJacobiMPI(s.inverses, s.D, y, v);
  // Each rank fills only the nodes it owns and leaves zeros elsewhere, so the sum over ranks is
  // the complete product on every rank.
  std::vector<double> full(static_cast<std::size_t>(N), 0.0);
  for (std::size_t p = 0; p < s.c.Owned().size(); ++p) full[static_cast<std::size_t>(s.c.Owned()[p])] = y.slots[me][p];
  WMPI_Allreduce(full.data(), full.data(), N, WMPI_DOUBLE, WMPI_SUM, WMPI_COMM_WORLD);

  std::ostringstream out;
  std::streambuf* cout = std::cout.rdbuf(out.rdbuf());
  const bool written = f.PrintSparse(s.inverses, s.D, v);
  // Put back before the assertion, so a failed write cannot leave std::cout on the local buffer.
  std::cout.rdbuf(cout);
  ASSERT_TRUE(written);
  // Files are numbered rank * B + block, which needs the same B on every rank. With B = 2, rank 1
  // starts at file 2.
  const int B = static_cast<int>(f.blockRows.size());
  EXPECT_NE(out.str().find("Data written to BJinvM_local_" + std::to_string(kMyRank * B) + ".txt"), std::string::npos);

  // The block ordering: every rank's block rows, rank by rank, block by block.
  std::vector<int> mine;
  for (const auto& rows : f.blockRows)
    for (int p : rows) mine.push_back(s.c.Owned()[static_cast<std::size_t>(p)]);
  std::vector<int> counts(static_cast<std::size_t>(kWorldSize));
  int count = static_cast<int>(mine.size());
  WMPI_Allgather(&count, 1, WMPI_INT, counts.data(), 1, WMPI_INT, WMPI_COMM_WORLD);
  std::vector<int> order;
  for (int r = 0; r < kWorldSize; ++r) {
    // Every rank holds the same counts, so all of them skip an empty part together and no
    // broadcast is left waiting for a partner.
    std::vector<int> part = r == kMyRank ? mine : std::vector<int>(static_cast<std::size_t>(counts[static_cast<std::size_t>(r)]));
    if (!part.empty()) WMPI_Bcast(part.data(), static_cast<int>(part.size()), WMPI_INT, r, WMPI_COMM_WORLD);
    order.insert(order.end(), part.begin(), part.end());
  }
  ASSERT_EQ(order.size(), static_cast<std::size_t>(N));
  // Rank 0 reads files that the other ranks wrote. Each rank gets here only after its own
  // PrintSparse has returned.
  WMPI_Barrier(WMPI_COMM_WORLD);
  if (kMyRank == 0) {
    // Entries are written to six digits: each may be off by half a millionth.
    std::vector<double> product(static_cast<std::size_t>(N), 0.0), scale(static_cast<std::size_t>(N), 0.0);
    for (int k = 0; k < kWorldSize * B; ++k) {
      std::ifstream in("BJinvM_local_" + std::to_string(k) + ".txt");
      ASSERT_TRUE(in) << k;
      unsigned long row = 0, col = 0;
      double value = 0.0;
      while (in >> row >> col >> value) {
        // Row and column in the files are positions in the block ordering, and order turns them
        // into global nodes. A column that maps to node 7 is multiplied by v = 8.
        const auto g = static_cast<std::size_t>(order.at(row));
        product[g] += value * (1.0 + order.at(col));
        // Sums magnitudes, so the tolerance follows the size of the terms even where they cancel
        // to a small product.
        scale[g] += std::fabs(value * (1.0 + order.at(col)));
      }
    }
    for (int g = 0; g < N; ++g)
      EXPECT_NEAR(product[static_cast<std::size_t>(g)], full[static_cast<std::size_t>(g)],
                  1e-5 * scale[static_cast<std::size_t>(g)] + 1e-9)
          << "node " << g;
  }
}

TEST(AJBlocks, DumpRefusesUnequalBlockCounts) {
  if (kWorldSize < 2) GTEST_SKIP() << "one rank holds one block count";
  Blocks s;
  s.Build(2, 3 * kEps0);
  FemMatrix& f = s.c.f;
  // Rank 0 gets one extra empty block in every parallel table. Its own tables still agree in
  // length, which leaves the difference between ranks as the only reason to refuse.
  if (kMyRank == 0) {
    f.blockRows.emplace_back();
    f.blockWidths.push_back(0);
    f.blockRemoteColumns.emplace_back();
    f.blockRowPatterns.emplace_back();
    s.D.emplace_back();
    s.inverses.emplace_back();
  }
  InDirectory dir("block_dump_refused");
  parvector<double> v = s.c.NodeZeros();
  std::ostringstream err;
  std::streambuf* cerr = std::cerr.rdbuf(err.rdbuf());
  // Every rank makes the call and expects the refusal, including those whose own tables were not
  // changed. No file may exist afterwards, so the counts must be compared before anything is
  // opened.
  EXPECT_FALSE(f.PrintSparse(s.inverses, s.D, v));
  std::cerr.rdbuf(cerr);
  EXPECT_FALSE(std::filesystem::exists("BJinvM_local_0.txt"));
  EXPECT_NE(err.str().find("blocks, not one count"), std::string::npos) << err.str();
}

// The root object's member: the blocks of its own tables, partitioned in
// process on every rank count, and a block-preconditioned solve of two
// layers between plates at 0 and 1 that gives the exact piecewise-linear
// potential: the flux (sigma t + eps) dphi/dz is the same in both layers.
TEST(AJBlocks, MemberSolvesTwoLayersBetweenPlatesExactly) {
  std::ostringstream log;
  std::ostream* saved = kGCout;
  kGCout = &log;
  RootCase c;
  // Each pair holds the relative permittivity and then the conductivity, as the exact solution
  // below reads them.
  const std::array<double, 2> lower{2.0, 1e-3}, upper{4.0, 5e-4};
  // Four cubes a side put a plane of nodes at z = 0.5, where the materials meet. Linear tetrahedra
  // can then represent the kink exactly, and the result can be held to solver accuracy.
  c.Build(4, [](double, double, double z) { return z < 0.5 ? 0 : 1; }, {lower, upper});
  c.SetUp();
  ReadNew& r = c.r;
  tarrow::FemAll& fa = c.fa;
  // Every tetrahedron is a partition cell, as the mesh reader makes them.
  r.partitionTets.clear();
  r.partitionTetElement.clear();
  for (std::size_t e = 0; e < r.volumeElements.size(); ++e) {
    r.partitionTetElement[static_cast<int>(e)] = static_cast<int>(e);
    r.partitionTets.push_back(r.volumeElements[e]);
  }
  fa.ajMatrix.layoutIndex = r.nodeLayout;
  fa.ajMatrix.Initialize(0, false);
  fa.ajMatrix.RST();
  const double t = 1e-8;  // sigma t beside eps: both weigh in
  fa.BuildAJMatrices(t);
  r.GetParallelStructure(fa.ajMatrix);

  const std::size_t n = c.Owned().size();
  // Integer form of rounding up: 50 rows give 99 / 50 = 1 block and 51 give 100 / 50 = 2. A rank
  // without rows still has one.
  ASSERT_EQ(r.blockRows.size(), std::max<std::size_t>(1, (n + 49) / 50));
  std::vector<int> seen(n, 0);
  for (const auto& rows : r.blockRows) {
    EXPECT_LE(rows.size(), 60u) << "about 50 rows a block";
    for (int p : rows) ++seen.at(static_cast<std::size_t>(p));
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), static_cast<long>(n)) << "every owned row in one block";
  ASSERT_EQ(fa.blockInverses.size(), r.blockRows.size());

  // phi = z + u: u is 0 on both plates and A u = -A z on the free rows,
  // which is not zero only where the layers meet. The block solve is run
  // on u, as on the other boxes, from zero plates.
  const auto me = static_cast<std::size_t>(kMyRank);
  // The potential is copied only for its shape. The owned slots of all three are overwritten
  // before the solve reads them.
  parvector<double> zs = c.fa.potential, Az = c.fa.potential, x = c.fa.potential;
  for (std::size_t p = 0; p < n; ++p) zs.slots[me][p] = c.Z(p);
  r.MatVecMPI(fa.ajMatrix, Az, zs);
  std::vector<double> b(n, 0.0);
  for (std::size_t p = 0; p < n; ++p) b[p] = -Az.slots[me][p];
  for (int p : r.dirichletPositions) b[static_cast<std::size_t>(p)] = 0.0;
  std::fill(x.slots[me].begin(), x.slots[me].end(), 0.0);
  r.tolerance = 1e-12;
  r.maxIter = 500;
  const SolveOutcome out = r.BicGStabJacobiL(fa.ajMatrix, fa.blockInverses, fa.blockMatrices, x, b, 2);
  kGCout = saved;
  ASSERT_TRUE(out.converged()) << log.str();
  const double k1 = lower[1] * t + lower[0] * kEps0, k2 = upper[1] * t + upper[0] * kEps0;
  // Equal flux requires k1 * slope1 = k2 * slope2, and a rise of 1 over two halves requires slope1
  // + slope2 = 2. For k2 = 3 * k1 the slopes are 1.5 and 0.5: the potential reaches 0.75 at the
  // interface and 0.75 + 0.25 = 1 at the upper plate.
  const double slope1 = 2 * k2 / (k1 + k2), slope2 = 2 * k1 / (k1 + k2);
  for (std::size_t p = 0; p < n; ++p) {
    const double z = c.Z(p);
    const double exact = z < 0.5 ? slope1 * z : slope1 * 0.5 + slope2 * (z - 0.5);
    // Adds z back, because the solve returned only the correction u.
    EXPECT_NEAR(z + c.Own(x, p), exact, 1e-8) << "z = " << z;
  }
}

}  // namespace
