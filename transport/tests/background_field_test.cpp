// The background field seen by charged tracks: the node mean of the field
// solver's field in the element holding the point, in the toolkit's MV/mm.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "transport/VoskBackgroundField.h"
#include "transport/tests/ActionHarness.h"

namespace {

const auto* const kWorkDir = ::testing::AddGlobalTestEnvironment(new actiontest::WorkDir);

using actiontest::Cell;
using actiontest::Harness;

struct FieldFixture : ::testing::Test {
  Harness h;
  VoskBackgroundField field{&h.run};
  void SetUp() override {
    const auto n = static_cast<std::size_t>(h.X().nodeCount);
    h.run.fNodeField.assign(n, {0.0, 0.0, 0.0});
  }
  std::array<double, 6> At(double x, double y, double z) const {
    const double p[4] = {x, y, z, 0.0};
    std::array<double, 6> f{};
    f.fill(-7.0);
    field.GetFieldValue(p, f.data());
    return f;
  }
  const std::vector<int>& NodesOf(int e) const { return h.mapped.extract->elementNodes[static_cast<std::size_t>(e)]; }
};

TEST_F(FieldFixture, ZeroBeforeAnyFieldMapEverywhere) {
  for (const auto& f : {At(0.5, 0.5, 0.5), At(2.9, 0.1, 1.7), At(-1.0, 0.0, 0.0)})
    for (const double c : f) EXPECT_EQ(c, 0.0);
}

TEST_F(FieldFixture, UniformNodalFieldInVoltsPerMetreGivesMegavoltsPerMillimetre) {
  h.run.fNodeField.assign(h.run.fNodeField.size(), {1000.0, 0.0, 0.0});
  const auto f = At(1.5, 1.5, 1.5);
  for (int k : {0, 1, 2, 4, 5}) EXPECT_EQ(f[static_cast<std::size_t>(k)], 0.0);
  EXPECT_DOUBLE_EQ(f[3], 1e-6);
}

// The look-ups keep each element's mean: a field map after them must reach
// the next one, in every element.
TEST_F(FieldFixture, ANewFieldMapReachesTheNextLookUp) {
  EXPECT_EQ(At(1.5, 1.5, 1.5)[3], 0.0);
  EXPECT_EQ(At(0.5, 2.5, 0.5)[3], 0.0);
  h.run.fNodeField.assign(h.run.fNodeField.size(), {1000.0, 0.0, 0.0});
  h.run.NodeFieldChanged();
  EXPECT_DOUBLE_EQ(At(1.5, 1.5, 1.5)[3], 1e-6);
  EXPECT_DOUBLE_EQ(At(0.5, 2.5, 0.5)[3], 1e-6);
  h.run.fNodeField.assign(h.run.fNodeField.size(), {0.0, -500.0, 0.0});
  h.run.NodeFieldChanged();
  const auto f = At(1.5, 1.5, 1.5);
  EXPECT_EQ(f[3], 0.0);
  EXPECT_DOUBLE_EQ(f[4], -5e-7);
}

TEST_F(FieldFixture, FieldIsTheMeanOverTheElementsNodes) {
  // Node values 1, 2, 3, 6 repeated over the eight hexahedron nodes: mean 3 V/m.
  const double values[4] = {1.0, 2.0, 3.0, 6.0};
  const auto& nodes = NodesOf(Cell(1, 1, 1));
  for (std::size_t k = 0; k < nodes.size(); ++k) h.run.fNodeField[static_cast<std::size_t>(nodes[k] - 1)][2] = values[k % 4];
  EXPECT_DOUBLE_EQ(At(1.5, 1.5, 1.5)[5], 3e-9);
}

TEST_F(FieldFixture, BoxFacesCountInsideAndBeyondTheBoxOrOutsideEveryElementIsZero) {
  h.run.fNodeField.assign(h.run.fNodeField.size(), {1000.0, 0.0, 0.0});
  // On a face of the box the box test passes and the element search decides.
  for (const auto& p : {std::array<double, 3>{0.0, 1.5, 1.5}, std::array<double, 3>{3.0, 3.0, 3.0}}) {
    EXPECT_TRUE(h.run.DomainCheck(p[0] * 1e-3, p[1] * 1e-3, p[2] * 1e-3));
    const bool found = h.run.fTree->SearchElement(p[0] * 1e-3, p[1] * 1e-3, p[2] * 1e-3) >= 0;
    EXPECT_EQ(At(p[0], p[1], p[2])[3], found ? 1e-6 : 0.0);
  }
  EXPECT_EQ(At(4.0, 1.5, 1.5)[3], 0.0);          // 1 mm beyond the box
  EXPECT_EQ(At(std::numeric_limits<double>::quiet_NaN(), 1.5, 1.5)[3], 0.0);
  // A box wider than the mesh: a point in it but in no element is a gap.
  h.X().domainBox[1] = 0.005;
  EXPECT_EQ(At(4.0, 1.5, 1.5)[3], 0.0);
}

}  // namespace
