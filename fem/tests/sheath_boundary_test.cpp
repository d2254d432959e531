// Sheath surfaces in the potential solve on 1-3 ranks: the capacitor whose
// top plate lies on a sheath surface takes the particle model's sheath
// potential there (the linear profile to it), whichever fixed-value instance
// runs; sheath nodes off the plates keep their rows; the sheath lists hold
// each fixed node once over rebuilds and start again on a new mesh.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "fem/tests/RootCase.h"

namespace {

using namespace fieldtest;

const auto kOneBody = [](double, double, double) { return 0; };

// Stands in for the particle model: the top plate and the interior plane
// z = 1/3 are sheath surfaces; the plate's sheath potential is `top`, the
// interior plane's a value that must never reach the solution.
void FakeSheath(RootCase& c, double top) {
  ReadNew& r = c.r;
  r.picSheathModel = true;
  r.sheathNodeSet.clear();
  for (std::size_t g = 0; g < r.meshNodeCoords.size(); ++g) {
    const double z = r.meshNodeCoords[g][2];
    if (z > 1 - 1e-12 || std::abs(z - 1.0 / 3.0) < 1e-12) r.sheathNodeSet.insert(static_cast<int>(g));
  }
  r.sheathPotential = c.fa.potential;  // the node layout's shape
  auto& own = r.sheathPotential.slots[static_cast<std::size_t>(kMyRank)];
  for (std::size_t p = 0; p < own.size(); ++p) own[p] = c.Z(p) > 0.5 ? top : 99.0;
}

int OwnedTopNodes(const RootCase& c) {
  int k = 0;
  for (std::size_t p = 0; p < c.Owned().size(); ++p) k += c.Z(p) > 1 - 1e-12;
  return k;
}

// The lists hold exactly this rank's top-plate fixed nodes, each once, with
// their own rows; `plate` nodes lie on the plate over all ranks.
void ExpectListsHoldTheTopPlate(const RootCase& c, int plate) {
  const ReadNew& r = c.r;
  ASSERT_EQ(r.sheathFixedNodes.size(), r.sheathRows.size());
  std::set<int> seen(r.sheathFixedNodes.begin(), r.sheathFixedNodes.end());
  EXPECT_EQ(seen.size(), r.sheathFixedNodes.size()) << "a sheath node listed twice";
  for (std::size_t j = 0; j < r.sheathRows.size(); ++j) {
    const auto row = static_cast<std::size_t>(r.sheathRows[j]);
    ASSERT_LT(row, c.Owned().size());
    EXPECT_EQ(c.Owned()[row], r.sheathFixedNodes[j]);
    EXPECT_GT(c.Z(row), 1 - 1e-12) << "only fixed nodes are sheath fixed nodes";
  }
  EXPECT_EQ(static_cast<int>(r.sheathRows.size()), OwnedTopNodes(c));
  int local = static_cast<int>(r.sheathRows.size()), total = 0;
  WMPI_Allreduce(&local, &total, 1, WMPI_INT, WMPI_SUM, WMPI_COMM_WORLD);
  EXPECT_EQ(total, plate);
}

void ExpectLinearProfile(const RootCase& c, double top, const char* what) {
  for (std::size_t p = 0; p < c.Owned().size(); ++p) {
    EXPECT_NEAR(c.Own(c.fa.potential, p), top * c.Z(p), 1e-9) << what << ", node " << c.Owned()[p];
    EXPECT_NEAR(c.Own(c.fa.eField[2], p), -top, 1e-8) << what << ", node " << c.Owned()[p];
  }
}

struct InstanceRow {
  const char* name;
  bool surface;
  bool timed;
};

class SheathInstances : public ::testing::TestWithParam<InstanceRow> {};

// Plates at 0 and 1 V; the sheath potential of the top plate wins over its
// boundary value in every instance, and follows the particle model from step
// to step; each step with a new length rebuilds the matrix.
TEST_P(SheathInstances, TheSheathPlateTakesTheSheathPotential) {
  const InstanceRow row = GetParam();
  InDirectory dir(std::string("sheath_") + row.name);
  RootCase c;
  c.Build(3, kOneBody, {{2.0, 0.0}});
  if (row.surface) c.r.independentSurfDuravaBoundaries = true;
  if (row.timed) {
    c.r.hasTimedBoundaries = true;
    c.r.dirichletTimed.assign(c.r.dirichletNodes.size(), 0.0);
    c.r.dirichletBoundary.assign(c.r.dirichletNodes.size(), 1);
  }
  c.SetUp();
  const double tops[] = {2.5, -1.5, 0.75};
  double dt = 1e-6;
  for (const double top : tops) {
    FakeSheath(c, top);
    c.Step(dt *= 2);
    ASSERT_EQ(c.fa.status.message(), "");
    ExpectLinearProfile(c, top, row.name);
    ExpectListsHoldTheTopPlate(c, 16);
  }
}

INSTANTIATE_TEST_SUITE_P(FixedValues, SheathInstances,
                         ::testing::Values(InstanceRow{"stored", false, false}, InstanceRow{"surface", true, false},
                                           InstanceRow{"timed", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// After a remeshing the lists start empty, and the next rebuild gathers the
// new mesh's plate nodes with their new rows.
TEST(SheathBoundary, ResizeMatricesEmptiesTheListsAndTheNextRebuildFillsThem) {
  InDirectory dir("sheath_resize");
  RootCase c;
  c.Build(3, kOneBody, {{2.0, 0.0}});
  c.SetUp();
  FakeSheath(c, 2.5);
  c.Step(1e-6);
  ASSERT_EQ(c.fa.status.message(), "");
  ExpectListsHoldTheTopPlate(c, 16);

  c.Build(4, kOneBody, {{2.0, 0.0}});
  for (auto& b : c.r.patternBuilds) ++b;
  c.fa.ResizeMatrices();
  ASSERT_EQ(c.fa.status.message(), "");
  EXPECT_TRUE(c.r.sheathFixedNodes.empty());
  EXPECT_TRUE(c.r.sheathRows.empty());

  // The 5 x 5 plate of the new mesh; z = 1/3 is no node plane there.
  FakeSheath(c, 2.5);
  c.Step(2e-6);
  ASSERT_EQ(c.fa.status.message(), "");
  ExpectLinearProfile(c, 2.5, "new mesh");
  ExpectListsHoldTheTopPlate(c, 25);
}

}  // namespace
