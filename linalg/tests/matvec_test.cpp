// Distributed products against the serial product of the same operator: the
// result may not depend on the number of ranks or on how nodes are dealt out.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/Globals.h"
#include "linalg/FemMatrix.h"
#include "linalg/tests/TestLayouts.h"

namespace {

using testlayout::Mesh;

int WorldSize() {
  int n = 1;
  WMPI_Comm_size(WMPI_COMM_WORLD, &n);
  return n;
}

struct Group {
  Group() {
    WMPI_Comm_rank(WMPI_COMM_WORLD, &kMyRank);
    kWorldSize = WorldSize();
    kFEMVec.resize(static_cast<std::size_t>(kWorldSize));
    for (int r = 0; r < kWorldSize; ++r) kFEMVec[static_cast<std::size_t>(r)] = r;
  }
};

// c coupled copies of the graph Laplacian: block (k, k) is (k + 1) L and every
// off-diagonal block is the identity, so A times the ones vector is c - 1 in
// every row. Integer entries and operands keep every sum exact.
double Entry(const std::vector<std::vector<int>>& adj, int N, int row, int col) {
  const int k = row / N, n = row % N, kc = col / N, m = col % N;
  if (n == m) return k == kc ? static_cast<double>((k + 1) * (adj[static_cast<std::size_t>(n)].size() - 1)) : 1.0;
  if (k != kc) return 0.0;
  return -(k + 1.0);  // m is a neighbour: the only columns a pattern holds
}

double OperandValue(std::uint64_t g) { return static_cast<double>(static_cast<long long>((g * 7) % 11) - 5); }

struct Case;

struct Problem {
  Mesh mesh;
  int components = 1;
  FemMatrix m;
  CSRFormat A;
  std::vector<std::vector<int>> adj;

  int Layout() const { return components - 1; }
  void Start(const Case& c);
  const init_parvector& L() const { return m.layouts[static_cast<std::size_t>(Layout())]; }

  void Build(Mesh mesh_, int c) {
    mesh = std::move(mesh_);
    components = c;
    testlayout::SetupGroup(m, mesh, kWorldSize);
    testlayout::BuildLayout(m, mesh, c, Layout());
    adj = testlayout::Adjacency(mesh);
    SetPatternOwner(&m);
  }

  // reshape: derive the rows anew (Initialize); otherwise only zero and refill
  // them, as an assembly after a remesh does.
  void Assemble(bool reshape = true) {
    A.layoutIndex = Layout();
    A.unknownsPerNode = components;
    if (reshape) A.Initialize(0, false);
    A.RST();
    for (const auto& [g, p] : L().ownedPos) {
      const int n = static_cast<int>(g) % mesh.nodeCount;
      for (int b : adj[static_cast<std::size_t>(n)])
        for (int k = 0; k < components; ++k) {
          const int col = k * mesh.nodeCount + b;
          A.INS(static_cast<int>(g), col, Entry(adj, mesh.nodeCount, static_cast<int>(g), col));
        }
    }
  }

  // Serial y = A x at global row g, with the scales the matrix holds.
  double Serial(std::uint64_t g, const std::vector<double>& x) const {
    const int N = mesh.nodeCount;
    const int n = static_cast<int>(g % static_cast<std::uint64_t>(N));
    const double rs = A.rowScale[L().ownedPos.at(g)];
    double sum = 0.0;
    for (int b : adj[static_cast<std::size_t>(n)])
      for (int k = 0; k < components; ++k) {
        const int col = k * N + b;
        sum += Entry(adj, N, static_cast<int>(g), col) * rs * A.colScale[static_cast<std::size_t>(col)] *
               x[static_cast<std::size_t>(col)];
      }
    return sum;
  }

  std::vector<double> GlobalOperand() const {
    std::vector<double> x(static_cast<std::size_t>(mesh.nodeCount * components));
    for (std::size_t g = 0; g < x.size(); ++g) x[g] = OperandValue(g);
    return x;
  }

  // Product with every ghost of x stale (NaN) before the call.
  parvector<double> Product(const std::vector<double>& xg) {
    parvector<double> x(xg, L());
    for (std::size_t r = 0; r < x.slots.size(); ++r)
      if (static_cast<int>(r) != kMyRank)
        for (double& v : x.slots[r]) v = std::numeric_limits<double>::quiet_NaN();
    parvector<double> y(L());
    m.MatVecMPI(A, y, x);
    return y;
  }

  void ExpectSerial(const parvector<double>& y, const std::vector<double>& xg) const {
    const auto& own = y.slots[static_cast<std::size_t>(kMyRank)];
    for (const auto& [g, p] : L().ownedPos) EXPECT_EQ(own[p], Serial(g, xg)) << "row " << g;
  }
};

struct Case {
  const char* name;
  Mesh (*mesh)();
  void (*own)(Mesh&, int);
  int components;
};

Mesh Quad() { return testlayout::QuadGrid(7, 5); }
Mesh Cube() { return testlayout::EdgeGrid3D(4); }

const Case kCases[] = {
    {"2-D slabs, one value per node", Quad, testlayout::OwnSlabs, 1},
    {"2-D round robin, three values per node", Quad, testlayout::OwnRoundRobin, 3},
    {"3-D, last rank owns nothing", Cube, testlayout::OwnAllButLast, 1},
    {"3-D round robin, four values per node", Cube, testlayout::OwnRoundRobin, 4},
};

// The case's mesh dealt out over the world, the matrix assembled.
void Problem::Start(const Case& c) {
  Mesh m = c.mesh();
  c.own(m, kWorldSize);
  Build(std::move(m), c.components);
  Assemble();
}


TEST(MatVecMPI, EqualsSerialProductForEveryPartitionWithStaleGhosts) {
  Group g;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Problem pr;
    pr.Start(c);
    // Scales that are not 1 must reach the product through the lists.
    for (std::size_t p = 0; p < pr.A.rowScale.size(); ++p) pr.A.rowScale[p] = 1.0 + static_cast<double>(p % 2);
    for (std::size_t q = 0; q < pr.A.colScale.size(); ++q) pr.A.colScale[q] = (q % 3 == 0) ? 2.0 : 1.0;
    ASSERT_EQ(pr.A.rowValues.size(), pr.L().ownedPos.size());
    pr.m.GetParallelStructure(pr.A);
    const auto xg = pr.GlobalOperand();
    pr.ExpectSerial(pr.Product(xg), xg);

    // Unit scales: A 1 = c - 1 on every row, however the rows are dealt out.
    std::fill(pr.A.rowScale.begin(), pr.A.rowScale.end(), 1.0);
    std::fill(pr.A.colScale.begin(), pr.A.colScale.end(), 1.0);
    pr.m.GetParallelStructure(pr.A);
    const std::vector<double> ones(xg.size(), 1.0);
    const auto y = pr.Product(ones);
    for (double v : y.slots[static_cast<std::size_t>(kMyRank)]) EXPECT_EQ(v, c.components - 1.0);

    // The same with a plain result vector, and y = b - A x.
    std::vector<double> plain(pr.L().ownedPos.size(), -7.0);
    parvector<double> x(xg, pr.L());
    pr.m.MatVecMPI(pr.A, plain, x);
    std::vector<double> b(plain.size());
    for (std::size_t p = 0; p < b.size(); ++p) b[p] = static_cast<double>(p);
    std::vector<double> residual(plain.size());
    pr.m.SubMatVecAddMPI(pr.A, residual, x, b);
    for (std::size_t p = 0; p < b.size(); ++p) {
      EXPECT_EQ(plain[p], pr.Serial(pr.L().ownedGlobal.at(p), xg));
      EXPECT_EQ(residual[p], b[p] - plain[p]);
    }
  }
}

// Stored zeros are left out of the runs a product reads, and which entries
// are zero changes from one assembly to the next: every refresh must follow
// it, zeros that turn into values included, also where the zeros lie as they
// did at the last refresh or move in a few rows only, for y = A x, y = b - A x
// and the in-place form, on every partition (integer values keep every sum
// exact).
TEST(MatVecMPI, StoredZerosThatComeAndGoBetweenRefreshes) {
  Group g;
  using Value = double (*)(const std::vector<std::vector<int>>&, int, int, int);
  const Value kValues[] = {
      // The block matrix: every off-diagonal block stores zeros off the node.
      [](const std::vector<std::vector<int>>& adj, int N, int row, int col) { return Entry(adj, N, row, col); },
      // Those zeros turn into values, half the values into zeros.
      [](const std::vector<std::vector<int>>& adj, int N, int row, int col) {
        const double e = Entry(adj, N, row, col);
        if (e == 0.0) return 1.0 + (row + col) % 3;
        return row == col || col % 2 == 1 ? e : 0.0;
      },
      // Only the diagonal: no remote term is left.
      [](const std::vector<std::vector<int>>&, int, int row, int col) { return row == col ? 2.0 + row % 5 : 0.0; },
      [](const std::vector<std::vector<int>>& adj, int N, int row, int col) { return Entry(adj, N, row, col); },
      // The zeros where they were, the values new: the refresh of the entries held.
      [](const std::vector<std::vector<int>>& adj, int N, int row, int col) { return 2.0 * Entry(adj, N, row, col); },
      // A few rows' zeros turn into values, then back, then some values into zeros.
      [](const std::vector<std::vector<int>>& adj, int N, int row, int col) {
        const double e = Entry(adj, N, row, col);
        return e == 0.0 && row % 4 == 0 ? 1.0 + col % 2 : e;
      },
      [](const std::vector<std::vector<int>>& adj, int N, int row, int col) { return 3.0 * Entry(adj, N, row, col); },
      [](const std::vector<std::vector<int>>& adj, int N, int row, int col) {
        return row % 3 == 0 && row != col ? 0.0 : Entry(adj, N, row, col);
      },
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Problem pr;
    pr.Start(c);
    const int N = pr.mesh.nodeCount;
    for (std::size_t phase = 0; phase < std::size(kValues); ++phase) {
      SCOPED_TRACE("assembly " + std::to_string(phase));
      const Value value = kValues[phase];
      pr.A.RST();
      for (const auto& [gl, p] : pr.L().ownedPos)
        for (int b : pr.adj[gl % static_cast<std::uint64_t>(N)])
          for (int k = 0; k < c.components; ++k)
            pr.A.INS(static_cast<int>(gl), k * N + b, value(pr.adj, N, static_cast<int>(gl), k * N + b));
      pr.m.GetParallelStructure(pr.A);
      const auto xg = pr.GlobalOperand();
      const auto y = pr.Product(xg);
      std::vector<double> b(pr.L().ownedPos.size()), residual(b.size());
      for (std::size_t p = 0; p < b.size(); ++p) b[p] = static_cast<double>(p % 7);
      parvector<double> x(xg, pr.L());
      pr.m.SubMatVecAddMPI(pr.A, residual, x, b);
      std::vector<double> inPlace = b;
      pr.m.SubMatVecAddMPI(pr.A, inPlace, x, inPlace);
      for (const auto& [gl, p] : pr.L().ownedPos) {
        double expect = 0.0;
        for (int n : pr.adj[gl % static_cast<std::uint64_t>(N)])
          for (int k = 0; k < c.components; ++k)
            expect += value(pr.adj, N, static_cast<int>(gl), k * N + n) * xg[static_cast<std::size_t>(k * N + n)];
        EXPECT_EQ(y.slots[static_cast<std::size_t>(kMyRank)][p], expect) << "row " << gl;
        EXPECT_EQ(residual[p], b[p] - expect) << "row " << gl;
        EXPECT_EQ(inPlace[p], b[p] - expect) << "row " << gl;
      }
    }
  }
}

// A stored zero times a column scale that is not finite is NaN, not 0: the
// refresh must keep it even where the zeros lie as they did before, and drop
// it again once the scale is finite.
TEST(MatVecMPI, StoredZerosMeetAColumnScaleThatIsNotFinite) {
  Group g;
  Problem pr;
  pr.Start(kCases[1]);
  const auto xg = pr.GlobalOperand();
  const std::size_t column = static_cast<std::size_t>(pr.mesh.nodeCount);  // block 1 of node 0
  const double kScales[] = {1.0, 1.0, std::numeric_limits<double>::infinity(), 1.0};
  for (const double scale : kScales) {
    SCOPED_TRACE("column scale " + std::to_string(scale));
    pr.A.colScale[column] = scale;
    pr.m.GetParallelStructure(pr.A);
    const auto y = pr.Product(xg);
    const auto& own = y.slots[static_cast<std::size_t>(kMyRank)];
    for (const auto& [gl, p] : pr.L().ownedPos) {
      const double expect = pr.Serial(gl, xg);
      if (std::isnan(expect))
        EXPECT_TRUE(std::isnan(own[p])) << "row " << gl << ": " << own[p];
      else
        EXPECT_EQ(own[p], expect) << "row " << gl;
    }
  }
}

TEST(MatVecMPI, SeesValueAndScaleChangesOnlyAfterRefresh) {
  Group g;
  Problem pr;
  Mesh mesh = testlayout::QuadGrid(6, 4);
  testlayout::OwnSlabs(mesh, kWorldSize);
  pr.Build(std::move(mesh), 1);
  pr.Assemble();
  pr.m.GetParallelStructure(pr.A);
  const auto xg = pr.GlobalOperand();
  const auto before = pr.Product(xg);

  for (auto& row : pr.A.rowValues)
    for (double& v : row) v *= 3.0;
  for (double& s : pr.A.colScale) s = 2.0;
  // Lists not refreshed: still the old operator.
  const auto stale = pr.Product(xg);
  EXPECT_EQ(stale.slots[static_cast<std::size_t>(kMyRank)], before.slots[static_cast<std::size_t>(kMyRank)]);

  pr.m.GetParallelStructure(pr.A);
  const auto after = pr.Product(xg);
  const auto& a = after.slots[static_cast<std::size_t>(kMyRank)];
  const auto& b = before.slots[static_cast<std::size_t>(kMyRank)];
  for (std::size_t p = 0; p < a.size(); ++p) EXPECT_EQ(a[p], 6.0 * b[p]);
}

TEST(MatVecMPI, SubtractingFromZeroOperandGivesRightHandSideExactly) {
  Group g;
  Problem pr;
  Mesh mesh = testlayout::EdgeGrid3D(3);
  testlayout::OwnRoundRobin(mesh, kWorldSize);
  pr.Build(std::move(mesh), 1);
  pr.Assemble();
  pr.m.GetParallelStructure(pr.A);
  parvector<double> x(pr.L());
  std::vector<double> b(pr.L().ownedPos.size());
  for (std::size_t p = 0; p < b.size(); ++p) b[p] = 0.1 * static_cast<double>(p) - 1e-300;
  parvector<double> y(pr.L());
  pr.m.SubMatVecAddMPI(pr.A, y, x, b);
  EXPECT_EQ(y.slots[static_cast<std::size_t>(kMyRank)], b);

  // With y and b one vector the rows are the same, bit for bit.
  parvector<double> z(pr.GlobalOperand(), pr.L());
  pr.m.SubMatVecAddMPI(pr.A, y, z, b);
  std::vector<double> inPlace = b;
  pr.m.SubMatVecAddMPI(pr.A, inPlace, z, inPlace);
  EXPECT_EQ(inPlace, y.slots[static_cast<std::size_t>(kMyRank)]);
}

// A 6^3 grid in slabs, with row scales and an operand that round, its
// positions packed; the operand over all nodes is returned.
std::vector<double> PackedGrid(Problem& pr) {
  Mesh mesh = testlayout::EdgeGrid3D(6);
  testlayout::OwnSlabs(mesh, kWorldSize);
  pr.Build(std::move(mesh), 1);
  pr.Assemble();
  for (std::size_t p = 0; p < pr.A.rowScale.size(); ++p) pr.A.rowScale[p] = 1.0 / (3.0 + static_cast<double>(p % 5));
  pr.m.GetParallelStructure(pr.A);
  // A grid's rows list their positions ascending, a step of one plane at most.
  EXPECT_TRUE(pr.A.productRows.PackPositions());
  std::vector<double> xg(static_cast<std::size_t>(pr.mesh.nodeCount));
  for (std::size_t q = 0; q < xg.size(); ++q) xg[q] = std::sin(0.37 * static_cast<double>(q)) / 7.0;
  return xg;
}

// The software read-ahead and the packed positions that a matrix may keep
// only change how it reads memory: in every form, y = A x and y = b - A x are
// the same bit for bit, also with values and operands that round.
TEST(MatVecMPI, EveryFormOfTheLocalRunsGivesTheSameBits) {
  using Form = ProductLists::LocalRuns;
  Group g;
  Problem pr;
  const std::vector<double> xg = PackedGrid(pr);
  ASSERT_FALSE(pr.A.productRows.localStep.empty());
  std::vector<double> b(pr.L().ownedPos.size());
  for (std::size_t p = 0; p < b.size(); ++p) b[p] = 1.0 / (1.0 + static_cast<double>(p));
  const Form forms[] = {Form::Plain, Form::ReadAhead, Form::Packed, Form::PackedAhead};
  std::vector<double> products[4], residuals[4];
  for (int f = 0; f < 4; ++f) {
    pr.A.productRows.Keep(forms[f]);
    parvector<double> x(xg, pr.L());
    products[f].assign(b.size(), 0.0);
    residuals[f].assign(b.size(), 0.0);
    pr.m.MatVecMPI(pr.A, products[f], x);
    pr.m.SubMatVecAddMPI(pr.A, residuals[f], x, b);
  }
  for (int f = 1; f < 4; ++f) {
    EXPECT_EQ(products[0], products[f]) << "form " << f;
    EXPECT_EQ(residuals[0], residuals[f]) << "form " << f;
  }
}

// A matrix's first products try the forms in turn and then keep one: every
// product of the trial gives the same bits, and all ranks end it together on
// the same form, and the product that ends it frees an unused packed copy.
TEST(MatVecMPI, TheFormTrialEndsOnOneFormOnEveryRank) {
  Group g;
  Problem pr;
  const std::vector<double> xg = PackedGrid(pr);
  ProductLists& L = pr.A.productRows;
  ASSERT_FALSE(L.localStep.empty());
  L.BeginTrial(4);
  parvector<double> x(xg, pr.L());
  std::vector<double> first, y(pr.L().ownedPos.size());
  int products = 0;
  while (L.trial.forms != 0 && products < 100) {
    pr.m.MatVecMPI(pr.A, y, x);
    if (products++ == 0) first = y;
    ASSERT_EQ(y, first) << "product " << products;
  }
  EXPECT_EQ(products, 12);
  const int form = static_cast<int>(L.localRuns);
  int lowest = form, highest = form;
  WMPI_Allreduce(&form, &lowest, 1, WMPI_INT, WMPI_MIN, WMPI_COMM_WORLD);
  WMPI_Allreduce(&form, &highest, 1, WMPI_INT, WMPI_MAX, WMPI_COMM_WORLD);
  EXPECT_EQ(lowest, highest);
  EXPECT_EQ(L.localStep.capacity() + L.localFirst.capacity() == 0, !L.ReadsPacked());
  pr.m.GetParallelStructure(pr.A);
  pr.m.MatVecMPI(pr.A, y, x);
  EXPECT_EQ(y, first);
}

// Rows whose positions fall back, or step further than 16 bits reach, leave
// the lists unpacked; packed lists give back every position.
TEST(ProductListsPacking, PacksOnlyRowsThatAscendBySixteenBitSteps) {
  struct Case {
    std::vector<std::uint32_t> begin, pos;
    bool packs;
  };
  const Case cases[] = {
      {{0, 2, 2, 3}, {100000, 165535, 9}, true},   // a step of 2^16 - 1, an empty row
      {{0, 2, 2, 3}, {100000, 165536, 9}, false},  // a step of 2^16
      {{0, 3, 5}, {4, 9, 11, 7, 3}, false},        // the second row falls back
      {{0, 1, 4}, {4000000, 0, 0, 8}, true},       // equal positions step by 0
  };
  for (const Case& c : cases) {
    ProductLists L;
    L.localBegin = c.begin;
    L.localPos = c.pos;
    ASSERT_EQ(L.PackPositions(), c.packs) << ::testing::PrintToString(c.pos);
    if (!c.packs) {
      // A refused packing gives its memory back, not only its entries.
      EXPECT_EQ(L.localFirst.capacity() + L.localStep.capacity(), 0u);
      continue;
    }
    std::vector<std::uint32_t> back;
    for (std::size_t j = 0; j < L.Rows(); ++j) {
      std::uint32_t p = L.localFirst[j];
      for (std::uint32_t k = L.localBegin[j]; k < L.localBegin[j + 1]; ++k) back.push_back(p += L.localStep[k]);
    }
    EXPECT_EQ(back, c.pos);
  }
}

// After remeshing or re-partitioning, the product lists are rebuilt from the
// new pattern before they are used; a product never runs on old slots.
TEST(MatVecMPI, ListsFollowPatternChanges) {
  Group g;
  Problem pr;
  Mesh coarse = testlayout::QuadGrid(4, 3);
  testlayout::OwnSlabs(coarse, kWorldSize);
  pr.Build(std::move(coarse), 1);
  pr.Assemble();
  pr.m.GetParallelStructure(pr.A);
  pr.ExpectSerial(pr.Product(pr.GlobalOperand()), pr.GlobalOperand());

  // Remesh: more nodes, new owners.
  Mesh fine = testlayout::QuadGrid(7, 6);
  testlayout::OwnRoundRobin(fine, kWorldSize);
  pr.Build(std::move(fine), 1);
  pr.A.CSRResize(pr.mesh.nodeCount);
  EXPECT_EQ(pr.A.rowCount, pr.mesh.nodeCount);
  EXPECT_EQ(pr.A.rowValues.size(), pr.L().ownedPos.size());
  EXPECT_NE(pr.m.ProductProblem(pr.A, parvector<double>(pr.L()), pr.L().ownedPos.size()), "");
  pr.Assemble();
  pr.m.GetParallelStructure(pr.A);
  pr.ExpectSerial(pr.Product(pr.GlobalOperand()), pr.GlobalOperand());

  // Same mesh dealt out anew: the row count stays, the rows do not.
  Mesh again = pr.mesh;
  testlayout::OwnSlabs(again, kWorldSize);
  pr.Build(std::move(again), 1);
  pr.Assemble();
  pr.m.GetParallelStructure(pr.A);
  pr.ExpectSerial(pr.Product(pr.GlobalOperand()), pr.GlobalOperand());

  // A remesh that does not grow the matrix: the resize keeps the rows, and
  // rank 0 keeps its nodes and row lengths while the other ranks trade theirs,
  // so its columns now have other owners and other ghost positions.
  Mesh traded = pr.mesh;
  for (int& o : traded.owner)
    if (o > 0) o = o % (kWorldSize - 1) + 1;
  pr.Build(std::move(traded), 1);
  pr.A.CSRResize(pr.mesh.nodeCount);
  pr.Assemble(false);
  pr.m.GetParallelStructure(pr.A);
  pr.ExpectSerial(pr.Product(pr.GlobalOperand()), pr.GlobalOperand());
}

TEST(VecDotMPI, SameGlobalValueOnEveryRankWhenOneRankOwnsNothing) {
  Group g;
  Problem pr;
  Mesh mesh = testlayout::QuadGrid(5, 5);
  testlayout::OwnAllButLast(mesh, kWorldSize);
  pr.Build(std::move(mesh), 1);
  std::vector<double> xg(25);
  double expected = 0.0;
  for (std::size_t i = 0; i < xg.size(); ++i) {
    xg[i] = static_cast<double>(i);
    expected += xg[i] * xg[i];
  }
  parvector<double> x(xg, pr.L());
  const std::vector<double>& own = x.slots[static_cast<std::size_t>(kMyRank)];
  EXPECT_EQ(pr.m.VecDotMPI(x, x), expected);
  EXPECT_EQ(pr.m.VecDotMPI(own, x), expected);
  EXPECT_EQ(pr.m.VecDotMPI(x, own), expected);
  EXPECT_EQ(pr.m.VecDotMPI(own, own), expected);

  // x + 2 x, then 3 x + x, as a parvector and as a plain vector.
  parvector<double> z = x;
  std::vector<double> w = own;
  pr.m.VecAddMultMPI(z, x, 2.0);
  pr.m.VecMultAddMPI(w, own, 3.0);
  EXPECT_EQ(pr.m.VecDotMPI(z, x), 3.0 * expected);
  EXPECT_EQ(pr.m.VecDotMPI(w, own), 4.0 * expected);
  pr.m.VecMultAddMPI(z, x, w, -1.0);  // z = w - x = 3 x
  EXPECT_EQ(z.slots[static_cast<std::size_t>(kMyRank)], pr.m.VecMultMPI(x, 3.0));
}

}  // namespace
