// The three storage modes of the sparse matrix hold, read and scale the same
// operator the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/Globals.h"
#include "linalg/CSRFormat.h"
#include "linalg/FemMatrix.h"
#include "linalg/tests/TestLayouts.h"

namespace {

// One process with the pattern of a 3 x 3 grid of bilinear quadrilaterals.
struct PatternOwnerFixture : testing::Test {
  FemMatrix owner;
  testlayout::Mesh mesh = testlayout::QuadGrid(3, 3);
  std::vector<std::vector<int>> adj;
  void SetUp() override {
    kMyRank = 0;
    kWorldSize = 1;
    testlayout::SetupGroup(owner, mesh, 1);
    testlayout::BuildLayout(owner, mesh, 1, 0);
    adj = testlayout::Adjacency(mesh);
    SetPatternOwner(&owner);
  }
  void TearDown() override {
    SetPatternOwner(nullptr);
    kCSRLight = true;
  }

  // Modes: 0 pattern, 1 hash, 2 compressed.
  CSRFormat Make(int mode) {
    kCSRLight = mode != 2;
    CSRFormat A(9, mode == 1);
    kCSRLight = true;
    return A;
  }
  static double Value(int r, int c) { return 10.0 * r + c + 1.0; }
  void Fill(CSRFormat& A) {
    for (int r = 0; r < 9; ++r)
      for (int c : adj[static_cast<std::size_t>(r)]) A.INS(r, c, Value(r, c));
  }
};

TEST_F(PatternOwnerFixture, ModesAgreeOnInsertReadAndScaling) {
  std::vector<CSRFormat> mats;
  for (int mode = 0; mode < 3; ++mode) mats.push_back(Make(mode));
  EXPECT_TRUE(mats[0].patternMode);
  EXPECT_TRUE(mats[1].hashMode && !mats[1].patternMode);
  EXPECT_TRUE(!mats[2].hashMode && !mats[2].patternMode);
  for (auto& A : mats) {
    EXPECT_EQ(A.rowCount, 9);
    Fill(A);
    A.rowScale[4] = 2.0;  // node 4 is owned position 4 on one rank
    A.colScale[3] = 3.0;
  }
  for (int r = 0; r < 9; ++r) {
    const auto row0 = mats[0].RowToVector(r, 0);
    const auto col0 = mats[0].RowToVector(r, 1);
    ASSERT_EQ(row0.size(), 10u);
    EXPECT_EQ(row0.back(), 0.0);
    for (int mode = 1; mode < 3; ++mode) {
      EXPECT_EQ(mats[static_cast<std::size_t>(mode)].RowToVector(r, 0), row0) << "mode " << mode;
      EXPECT_EQ(mats[static_cast<std::size_t>(mode)].RowToVector(r, 1), col0) << "mode " << mode;
      EXPECT_EQ(mats[static_cast<std::size_t>(mode)].RowToVectorA(r).size(), 9u);
    }
    for (int c : adj[static_cast<std::size_t>(r)]) {
      const double scale = (r == 4 ? 2.0 : 1.0) * (c == 3 ? 3.0 : 1.0);
      for (const auto& A : mats) EXPECT_EQ(A.EXT(r, c, 1), Value(r, c) * scale);
    }
  }
  // Writing back a scaled read stores the scaled number: reads scale it again.
  for (auto& A : mats) {
    A.INS(4, 3, A.EXT(4, 3, 0));
    EXPECT_EQ(A.EXT(4, 3, 0), 36.0 * Value(4, 3));
    A.INS(0, 1, std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(std::isnan(A.EXT(0, 1, 1)));
  }
}

TEST_F(PatternOwnerFixture, ZeroRemovesHashAndCompressedEntries) {
  for (int mode = 1; mode < 3; ++mode) {
    CSRFormat A = Make(mode);
    A.rowScale[2] = 5.0;
    A.INS(2, 7, 4.0);
    EXPECT_EQ(A.INS(2, 7, 0.0), 0.0);
    EXPECT_EQ(A.EXT(2, 7, 0), 0.0);
    EXPECT_THROW(A.EXT(2, 7, 1), std::out_of_range);
    EXPECT_EQ(A.EXT(2, 8, 0), 0.0);  // absent: unscaled zero
    EXPECT_THROW(A.EXT(9, 0, 0), std::out_of_range);
    // Removing one entry of several keeps the others addressable.
    A.INS(3, 1, 1.0);
    A.INS(3, 2, 2.0);
    A.INS(3, 5, 5.0);
    A.INS(3, 2, 0.0);
    EXPECT_EQ(A.EXT(3, 1, 1), 1.0);
    EXPECT_EQ(A.EXT(3, 5, 1), 5.0);
  }
}

TEST_F(PatternOwnerFixture, PatternRowsKeepTheirShape) {
  CSRFormat A = Make(0);
  Fill(A);
  EXPECT_EQ(A.EXT(4, 0, 0), Value(4, 0));
  EXPECT_EQ(A.EXT(0, 8, 0), 0.0);  // outside the pattern
  EXPECT_THROW(A.EXT(0, 8, 1), std::out_of_range);
  EXPECT_THROW(A.INS(0, 8, 1.0), std::out_of_range);
  EXPECT_EQ(A.INS(0, 8, 0.0), 0.0);
  const std::size_t len = A.rowValues[4].size();
  EXPECT_EQ(len, adj[4].size());
  A.RST(4);
  EXPECT_EQ(A.rowValues[4], std::vector<double>(len, 0.0));
  EXPECT_EQ(A.EXT(3, 3, 1), Value(3, 3));
  A.Initialize(0, false);  // a second set-up keeps what fits
  EXPECT_EQ(A.EXT(3, 3, 1), Value(3, 3));
  A.CSRResize(9);
  EXPECT_EQ(A.EXT(3, 3, 1), Value(3, 3));
  A.RST();
  for (const auto& row : A.rowValues) EXPECT_EQ(row, std::vector<double>(row.size(), 0.0));

  CSRFormat H = Make(1);
  H.INS(1, 1, 2.0);
  H.CSRResize(5);
  EXPECT_EQ(H.rowCount, 9);
  H.CSRResize(12);  // a hash matrix grows as a hash matrix
  EXPECT_TRUE(H.hashMode && !H.patternMode);
  EXPECT_EQ(H.rowCount, 12);
  EXPECT_EQ(H.EXT(1, 1, 1), 2.0);
  H.INS(11, 11, 1.0);
  H.RST(1);
  EXPECT_TRUE(H.hashRows[1].empty());
}

TEST_F(PatternOwnerFixture, DenseRowsAndColumnsRoundTrip) {
  for (int mode = 0; mode < 3; ++mode) {
    CSRFormat A = Make(mode);
    std::vector<double> row(9, 0.0), col(9, 0.0);
    for (int c : adj[4]) row[static_cast<std::size_t>(c)] = c + 0.5;
    for (int r : adj[2]) col[static_cast<std::size_t>(r)] = -r - 1.0;
    A.VectorToRow(4, row, 0);
    A.VectorToRow(2, col, 1);
    auto back = A.RowToVector(4, 0);
    back.pop_back();
    for (std::size_t c = 0; c < 9; ++c) {
      if (c == 2) continue;  // (4, 2) belongs to column 2 too
      EXPECT_EQ(back[c], row[c]) << "mode " << mode;
    }
    auto column = A.RowToVector(2, 1);
    column.pop_back();
    EXPECT_EQ(column, col) << "mode " << mode;
    std::vector<double> shortColumn(3, 1.0);
    EXPECT_THROW(A.VectorToRow(0, shortColumn, 1), std::out_of_range);
  }
}

// Every matrix reads its own column scales, though matrices of one layout
// hold one table until one of them writes to it.
TEST_F(PatternOwnerFixture, ColumnScalesAreSharedUntilWrittenAndStayPerMatrix) {
  for (int mode = 0; mode < 3; ++mode) {
    SCOPED_TRACE(mode);
    CSRFormat A = Make(mode), B = Make(mode);
    Fill(A);
    Fill(B);
    EXPECT_TRUE(A.colScale.SharesWith(B.colScale)) << "two unit scalings of one length are one table";
    A.colScale[3] = 3.0;
    EXPECT_FALSE(A.colScale.SharesWith(B.colScale));
    EXPECT_EQ(A.EXT(4, 3, 1), 3.0 * Value(4, 3));
    EXPECT_EQ(B.EXT(4, 3, 1), Value(4, 3)) << "a write to one matrix's scales reached another";
    EXPECT_EQ(Make(mode).colScale[3], 1.0) << "the shared unit table was written";

    CSRFormat copy = A;  // shares A's own table, parted by the first write
    EXPECT_TRUE(copy.colScale.SharesWith(A.colScale));
    std::vector<double> C(9, 0.5);
    copy.colScale.assign(C.size() + 1, 1.0);
    std::copy(C.begin(), C.end(), copy.colScale.begin());
    EXPECT_EQ(copy.EXT(4, 3, 1), 0.5 * Value(4, 3));
    EXPECT_EQ(A.EXT(4, 3, 1), 3.0 * Value(4, 3));
    EXPECT_EQ(copy.colScale[9], 1.0);
  }
}

TEST(ColumnScale, ResizeKeepsValuesAndFillsTheNewEntries) {
  ColumnScale s;
  s.resize(3, 1.0);
  ColumnScale t;
  t.assign(3, 1.0);
  EXPECT_TRUE(s.SharesWith(t));
  s.resize(5, 1.0);  // still uniform: shared with every other table of five ones
  t.resize(5, 1.0);
  EXPECT_TRUE(s.SharesWith(t));
  EXPECT_EQ(s.HeldBytes(), t.HeldBytes());
  s[1] = 2.0;
  s.resize(7, 4.0);
  EXPECT_EQ(std::vector<double>(s.begin(), s.end()), (std::vector<double>{1, 2, 1, 1, 1, 4, 4}));
  EXPECT_EQ(std::vector<double>(t.begin(), t.end()), std::vector<double>(5, 1.0));
  t.resize(2, 0.0);
  EXPECT_EQ(std::vector<double>(t.begin(), t.end()), std::vector<double>(2, 1.0));
  EXPECT_THROW(std::as_const(t).at(2), std::out_of_range);
  t.resize(0);
  EXPECT_TRUE(t.empty());
}

TEST(CSRFormatPattern, RowsCoverEveryComponentOfEveryOwnedNode) {
  kMyRank = 0;
  kWorldSize = 1;
  FemMatrix owner;
  testlayout::Mesh mesh = testlayout::QuadGrid(4, 2);
  testlayout::SetupGroup(owner, mesh, 1);
  testlayout::BuildLayout(owner, mesh, 4, 3);
  SetPatternOwner(&owner);
  CSRFormat A;
  A.layoutIndex = 3;
  A.unknownsPerNode = 4;
  A.Initialize(0, false);
  EXPECT_EQ(A.rowCount, 32);
  ASSERT_EQ(A.rowValues.size(), 32u);
  EXPECT_EQ(A.rowScale.size(), 32u);
  EXPECT_EQ(A.colScale.size(), 33u);
  // The last component of the last node is writable and readable.
  A.INS(31, 31, 9.0);
  EXPECT_EQ(A.EXT(31, 31, 1), 9.0);
  CSRFormat wrong;
  wrong.layoutIndex = 3;  // components left at 1: refused, not half sized
  EXPECT_THROW(wrong.Initialize(0, false), std::logic_error);
  SetPatternOwner(nullptr);
  EXPECT_THROW(A.EXT(0, 0, 0), std::logic_error);
}

}  // namespace
