// The A-V family of systems on a tetrahedral box over 1-3 ranks: every
// builder's scaled diagonal is 1, its constrained rows are identity rows, the
// three-matrix form differs only there, and the field solver's own solve is
// the same after the builders ran.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "fem/FemAuxiliary.h"
#include "fem/tests/RootCase.h"

namespace {

using namespace fieldtest;
using tarrow::DiagonalFault;
using tarrow::FemAll;

const auto kLayers = [](double, double, double z) { return z < 0.5 ? 0 : 1; };

// The box with the plates fixed, sigma in both layers, the vector potential
// fixed per component on one face (x on x = 0, y on y = 0, z on none), and the
// pattern of every A-V layout the builders use.
struct AVCase {
  std::ostringstream log;
  std::ostream* saved = kGCout;
  RootCase c;
  ReadNew& r = c.r;
  FemAll& fa = c.fa;
  int N = 0;

  ~AVCase() { kGCout = saved; }
  AVCase() {
    kGCout = &log;
    c.Build(3, kLayers, {{2.0, 1e-3}, {4.0, 5e-4}});
    r.layouts.resize(6);
    r.columnSlots.resize(6);
    r.slotColumns.resize(6);
    for (const auto& [values, layout] : {std::pair{2, 1}, {4, 3}, {6, 5}}) testlayout::BuildLayout(r, c.tm, values, layout);
    c.SetUp();
    N = static_cast<int>(r.meshNodeCoords.size());
    r.lambdaPositions = {r.dirichletPositions.begin(), r.dirichletPositions.end()};
    r.vectorDirichletNodes.assign(3, {});
    r.vectorDirichletPositions.assign(3, {});
    for (std::size_t p = 0; p < c.Owned().size(); ++p) {
      const auto& x = r.meshNodeCoords[static_cast<std::size_t>(c.Owned()[p])];
      for (std::size_t k = 0; k < 2; ++k)
        if (x[k] < 1e-12) {
          r.vectorDirichletNodes[k].push_back(c.Owned()[p]);
          r.vectorDirichletPositions[k].push_back(static_cast<int>(p));
        }
    }
  }

  // Checks on matrix A with `values` per node: scaled diagonals of 1, and
  // identity rows exactly at (position, component) pairs of `fixed`.
  void Check(const CSRFormat& A, int values, const std::set<std::pair<int, int>>& fixed) const {
    const std::size_t n = c.Owned().size();
    ASSERT_EQ(A.rowValues.size(), n * static_cast<std::size_t>(values));
    const ColumnSlotRows& rows = r.columnSlots[static_cast<std::size_t>(A.layoutIndex)];
    for (int k = 0; k < values; ++k)
      for (std::size_t p = 0; p < n; ++p) {
        const std::size_t row = static_cast<std::size_t>(k) * n + p;
        const int column = k * N + c.Owned()[p];
        const std::vector<double>& v = A.rowValues[row];
        const double a = v[static_cast<std::size_t>(rows[row].at(column))];
        EXPECT_NEAR(a * A.rowScale[row] * A.colScale[static_cast<std::size_t>(column)], 1.0, 1e-12) << k << "," << p;
        int nonzero = 0;
        for (double x : v) nonzero += x != 0.0;
        if (fixed.count({static_cast<int>(p), k})) {
          EXPECT_EQ(a, 1.0);
          EXPECT_EQ(nonzero, 1) << "identity row " << k << "," << p;
        } else {
          EXPECT_GT(nonzero, 1) << "row " << k << "," << p << " kept its couplings";
        }
      }
  }
  std::set<std::pair<int, int>> Fixed(const std::vector<int>& components, bool potential,
                                     const std::function<int(int)>& vectorList) const {
    std::set<std::pair<int, int>> out;
    for (int k : components) {
      if (potential)
        for (int p : r.lambdaPositions) out.insert({p, k});
      const int list = vectorList(k);
      if (list >= 0)
        for (int p : r.vectorDirichletPositions[static_cast<std::size_t>(list)]) out.insert({p, k});
    }
    return out;
  }
};

TEST(AVSystems, EveryBuilderScalesItsDiagonalToOneAndFixesItsRows) {
  AVCase t;
  const double s = 1e-9;
  FemAll& fa = t.fa;
  ASSERT_FALSE(fa.BuildAVMatrices(s));
  EXPECT_EQ(fa.avMatrix.layoutIndex, 3);
  t.Check(fa.avMatrix, 4, [&] {
    auto f = t.Fixed({0}, true, [](int) { return -1; });
    const auto v = t.Fixed({1, 2, 3}, false, [](int k) { return k - 1; });
    f.insert(v.begin(), v.end());
    return f;
  }());
  ASSERT_EQ(fa.avColumnScale.size(), 4u);

  fa.unknownsPerNode = 6;
  ASSERT_FALSE(fa.BuildAVMatrices3(s));
  t.Check(fa.avMatrix, 6, t.Fixed({0, 1, 2, 3, 4, 5}, false, [](int k) { return k % 3; }));

  fa.unknownsPerNode = 2;
  ASSERT_FALSE(fa.BuildAVMatrices4(s));
  auto fixed4 = t.Fixed({1}, true, [](int) { return -1; });
  for (int p : t.r.dirichletPositions) fixed4.insert({p, 0});
  t.Check(fa.avMatrix, 2, fixed4);

  // Above two values per node the extra rows hold nothing but where fixed.
  fa.unknownsPerNode = 4;
  const DiagonalFault empty = fa.BuildAVMatrices4(s);
  EXPECT_TRUE(empty) << "a zero diagonal is reported";
  EXPECT_EQ(empty.node, 16) << "on every rank: the first node off the plates (z = 1/3)";
}

TEST(AVSystems, ThreeMatricesDifferOnlyInTheirFixedRows) {
  AVCase t;
  FemAll& fa = t.fa;
  fa.a3Matrices.assign(3, CSRFormat());
  for (CSRFormat& A : fa.a3Matrices) {
    A.layoutIndex = t.r.nodeLayout;
    A.Initialize(0, false);
    A.RST();
  }
  ASSERT_FALSE(fa.BuildA3Matrices(1e-9));
  const std::size_t n = t.c.Owned().size();
  ASSERT_TRUE(t.r.vectorDirichletPositions[2].empty()) << "the z matrix has no fixed row";
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const auto fixed = t.Fixed({0}, false, [k](int) { return k; });
    t.Check(fa.a3Matrices[static_cast<std::size_t>(k)], 1, fixed);
    for (std::size_t p = 0; p < n; ++p)
      if (!fixed.count({static_cast<int>(p), 0})) {
        EXPECT_EQ(fa.a3Matrices[static_cast<std::size_t>(k)].rowValues[p], fa.a3Matrices[2].rowValues[p]) << p;
      }
  }
  fa.a3Matrices.resize(2);
  EXPECT_THROW(fa.BuildA3Matrices(1e-9), std::logic_error);
}

TEST(AVSystems, EdgeSystemFromFilledEdgeInputs) {
  AVCase t;
  FemAll& fa = t.fa;
  // Every element edge once, its two nodes and the trailing entry.
  std::map<std::pair<int, int>, int> edgeOf;
  for (const auto& e : t.r.volumeElements)
    for (std::size_t a = 0; a < 4; ++a)
      for (std::size_t b = a + 1; b < 4; ++b) {
        const auto key = std::minmax(e[a], e[b]);
        if (!edgeOf.count(key)) {
          edgeOf[key] = static_cast<int>(fa.edgeNodes.size());
          fa.edgeNodes.push_back({key.first, key.second, -1});
        }
      }
  const std::size_t n = t.c.Owned().size();
  fa.nodeEdges.assign(n, {});
  for (const auto& [key, E] : edgeOf)
    for (std::size_t p = 0; p < n; ++p)
      if (t.c.Owned()[p] == key.first || t.c.Owned()[p] == key.second) fa.nodeEdges[p].push_back(E);
  fa.edgeCoefficientA.assign(fa.edgeNodes.size(), 1.0);
  fa.edgeCoefficientB.assign(fa.edgeNodes.size(), 2.0);
  for (std::size_t k = 0; k < 4; ++k) {
    fa.edgeTermTables[k].assign(n, {});
    for (std::size_t p = 0; p < n; ++p)
      for (int E : fa.nodeEdges[p]) {
        (void)E;
        fa.edgeTermTables[k][p].push_back({1.0 + 0.5 * static_cast<double>(k), 0.25});
      }
  }
  // One more fixed row beside the potential's, where there is an owned node off the plates.
  for (std::size_t p = 0; p < n; ++p)
    if (!t.r.lambdaPositions.count(static_cast<int>(p))) {
      fa.extraDirichletNodes = {t.c.Owned()[p]};
      fa.extraDirichletRows = {static_cast<int>(p)};
      break;
    }
  ASSERT_FALSE(fa.BuildAVMatrices2(1e-9));
  EXPECT_EQ(fa.avMatrix.rowCount, static_cast<int>(fa.edgeNodes.size())) << "one row an edge, as the edge tables count";
  auto fixed = t.Fixed({0}, true, [](int) { return -1; });
  for (int p : fa.extraDirichletRows) fixed.insert({p, 0});
  t.Check(fa.avMatrix, 1, fixed);
  fa.edgeCoefficientB.clear();
  EXPECT_THROW(fa.BuildAVMatrices2(1e-9), std::out_of_range) << "edges without coefficients";
}

// The builders leave the field solver's pattern tables alone: its next solve
// is the one it makes without them.
TEST(AVSystems, FieldSolveIsTheSameAfterTheBuilders) {
  AVCase with, without;
  for (AVCase* t : {&with, &without}) {
    t->c.Step(1e-9);
    ASSERT_EQ(t->fa.status.message(), "");
  }
  const std::size_t layouts = with.r.columnSlots.size();
  ASSERT_FALSE(with.fa.BuildAVMatrices(1e-9));
  with.fa.unknownsPerNode = 6;
  ASSERT_FALSE(with.fa.BuildAVMatrices3(1e-9));
  EXPECT_EQ(with.r.columnSlots.size(), layouts);
  for (AVCase* t : {&with, &without}) {
    t->fa.rebuild = true;
    t->c.Step(1e-9);
    ASSERT_EQ(t->fa.status.message(), "");
  }
  for (std::size_t p = 0; p < with.c.Owned().size(); ++p)
    EXPECT_EQ(with.c.Own(with.fa.potential, p), without.c.Own(without.fa.potential, p)) << p;
}

}  // namespace
