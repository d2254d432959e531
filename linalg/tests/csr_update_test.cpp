// In-place sums and scalings of CSR matrices in each storage mode: the stored
// values combine raw, so a matrix with scales other than 1 reads back its
// entries times its scales, and a rank without rows still meets the barriers.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/Globals.h"
#include "linalg/FemMatrix.h"
#include "linalg/tests/KrylovProblems.h"

namespace {

using krylovtest::Grid;
using krylovtest::System;

struct Scales {
  double row, col;
};

// A 3 x 3 row-stored matrix (hash or compressed) with raw entries and scales.
CSRFormat RowStored(bool hash, const std::vector<std::array<double, 3>>& entries, Scales s) {
  const bool light = kCSRLight;
  kCSRLight = hash;  // the compressed mode exists only with kCSRLight off
  CSRFormat A(3, hash);
  kCSRLight = light;
  for (const auto& [r, c, v] : entries) A.INS(static_cast<int>(r), static_cast<int>(c), v);
  for (int k = 0; k < 3; ++k) A.rowScale[k] = s.row, A.colScale[k] = s.col;
  return A;
}

TEST(CSRUpdate, RowStoredModesCombineRawValues) {
  krylovtest::SetupWorld();
  FemMatrix fm;
  fm.comm = WMPI_COMM_WORLD;
  struct Case {
    const char* name;
    bool hash;
    Scales scales;
  };
  for (const Case& c : {Case{"hash, unit scales", true, {1.0, 1.0}}, Case{"hash, scales 2 and 0.5", true, {2.0, 0.5}},
                        Case{"compressed, scales 2 and 0.5", false, {2.0, 0.5}}}) {
    SCOPED_TRACE(c.name);
    const double f = c.scales.row * c.scales.col;
    CSRFormat A = RowStored(c.hash, {{0, 0, 1.0}, {1, 2, 4.0}}, c.scales);
    CSRFormat B = RowStored(c.hash, {{0, 0, 3.0}, {2, 1, 5.0}}, {7.0, 7.0});
    fm.MatrixAddScale(A, B, 2.0);
    EXPECT_DOUBLE_EQ(A.EXT(0, 0, 1), (1.0 + 6.0) * f);
    EXPECT_DOUBLE_EQ(A.EXT(2, 1, 1), 10.0 * f) << "an entry new to A";
    EXPECT_DOUBLE_EQ(A.EXT(1, 2, 1), 4.0 * f);
    std::vector<double> v{1.0, 2.0, 3.0};
    fm.MatrixAddScale(A, v, -1.0);
    EXPECT_DOUBLE_EQ(A.EXT(0, 0, 1), 6.0 * f);
    EXPECT_DOUBLE_EQ(A.EXT(1, 1, 1), -2.0 * f);
    fm.MatrixScale(A, 0.5);
    EXPECT_DOUBLE_EQ(A.EXT(1, 2, 1), 2.0 * f);
    EXPECT_DOUBLE_EQ(A.EXT(2, 2, 1), -1.5 * f);
    // s = 0: the sums leave A as it is, the scaling empties it.
    const CSRFormat before = A;
    fm.MatrixAddScale(A, B, 0.0);
    fm.MatrixAddScale(A, v, 0.0);
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(A.EXT(r, k, 0), before.EXT(r, k, 0));
    fm.MatrixScale(A, 0.0);
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) EXPECT_THROW(A.EXT(r, k, 1), std::out_of_range) << "entry " << r << "," << k;
    std::vector<double> shortV{1.0};
    EXPECT_THROW(fm.MatrixAddScale(A, shortV, 1.0), std::out_of_range);
  }
}

TEST(CSRUpdate, PatternModeOverTheRanks) {
  System s;
  const Grid g{5, 4, 1};
  // The last rank owns no node: it only meets the barriers.
  s.Build(g.Mesh(), krylovtest::WorldSize() > 1 ? testlayout::OwnAllButLast : testlayout::OwnSlabs);
  auto entry = [](int r, int c) { return 1.0 + r + 0.1 * c; };
  CSRFormat A, B;
  s.Fill(A, entry);
  s.Fill(B, [](int r, int c) { return r == c ? 2.0 : -1.0; });
  std::vector<double> v(static_cast<std::size_t>(g.nx * g.ny));
  for (std::size_t k = 0; k < v.size(); ++k) v[k] = 0.5 * static_cast<double>(k);
  s.m.MatrixAddScale(A, B, 3.0);
  s.m.MatrixAddScale(A, v, 2.0);
  s.m.MatrixScale(A, -1.0);
  for (const auto& [gr, p] : s.L().ownedPos)
    for (int c : s.adj[gr]) {
      const int r = static_cast<int>(gr);
      const double expected = -(entry(r, c) + 3.0 * (r == c ? 2.0 : -1.0) + (r == c ? 2.0 * v[gr] : 0.0));
      EXPECT_DOUBLE_EQ(A.EXT(r, c, 1), expected) << r << "," << c;
    }
  s.m.MatrixScale(A, 0.0);
  for (const auto& row : A.rowValues)
    for (double x : row) EXPECT_EQ(x, 0.0);
  CSRFormat other;
  other.hashMode = true;
  EXPECT_THROW(s.m.MatrixAddScale(A, other, 1.0), std::logic_error) << "B must share A's pattern";
}

}  // namespace
