// Reduction factors of the plasma space charge and the wake-reduced density,
// on several ranks: the results must not depend on the rank count.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <memory>
#include <sstream>
#include <string>

#include "core/tests/CoreTestSupport.h"
#include "core/tests/RootFixture.h"
#include "linalg/tests/TestLayouts.h"
#include "platform/mpi_wrapper/wmpi.h"
#include "root/ReadNew.h"
#include "surface/SurfControl.h"

namespace {

using coretest::CapturedLog;

class WakeReduction : public roottest::FreshRoot {
 protected:
  void SetUp() override {
    WMPI_Comm_rank(WMPI_COMM_WORLD, &kMyRank);
    WMPI_Comm_size(WMPI_COMM_WORLD, &kWorldSize);
    kFEMComm = WMPI_COMM_WORLD;
  }

  // Elements of a 9 x 7 node grid as the element layout (neighbouring
  // elements kept as ghosts), nodes as the node layout.
  void BuildGrid() {
    nodes = testlayout::QuadGrid(9, 7);
    testlayout::OwnSlabs(nodes, kWorldSize);
    testlayout::SetupGroup(rn, nodes, kWorldSize);
    testlayout::BuildLayout(rn, nodes, 1, 0);
    testlayout::Mesh elements;
    elements.nodeCount = static_cast<int>(nodes.elements.size());
    for (int e = 0; e + 1 < elements.nodeCount; ++e) elements.elements.push_back({e, e + 1});
    elements.owner.assign(static_cast<std::size_t>(elements.nodeCount), 0);
    testlayout::OwnRoundRobin(elements, kWorldSize);
    FemMatrix scratch;
    testlayout::SetupGroup(scratch, elements, kWorldSize);
    testlayout::BuildLayout(scratch, elements, 1, 4);
    rn.layouts[4] = scratch.layouts[4];
    rn.rankElements = scratch.rankNodes;
    rn.elementVolumes.resize(static_cast<std::size_t>(elements.nodeCount));
    for (int e = 0; e < elements.nodeCount; ++e) rn.elementVolumes[e] = Volume(e);
    for (int n = 0; n < nodes.nodeCount; ++n) rn.meshNodeCoords.push_back({n % 9 * 1.0, n / 9 * 1.0, 0.0});
    const auto& mine = rn.rankElements[static_cast<std::size_t>(kMyRank)];
    for (const int g : mine) {
      rn.picDebyeTerms.push_back(Pic(g));
      rn.fluidDebyeTerms.push_back(Fluid(g));
    }
    rn.reductionFactors.resize(rn.layouts[4]);
  }
  static double Volume(int g) { return 0.5 + 0.1 * g; }
  static double Pic(int g) { return 0.2 + 0.01 * g; }
  static double Fluid(int g) { return 0.05 * (g % 3); }
  // The factor of element g from its own data: every rank can compute it.
  double Expected(int g) const {
    const double r = std::pow(3.0 * Volume(g) / (4.0 * std::numbers::pi), 0.33);
    const double x = r * rn.reductionScale * std::sqrt(Pic(g) + Fluid(g));
    return std::exp(-x * x) * (1.0 + x * x);
  }

  testlayout::Mesh nodes;
};

TEST_F(WakeReduction, FactorOfAUnitSphere) {
  rn.rankElements.assign(static_cast<std::size_t>(kWorldSize), {0});
  rn.elementVolumes = {(4.0 * std::numbers::pi) / 3.0};
  rn.reductionScale = 1.0;
  rn.picDebyeTerms = {0.75};
  rn.fluidDebyeTerms = {0.25};
  EXPECT_NEAR(rn.Reduction(0), 2.0 / std::exp(1.0), 1e-12);
  rn.picDebyeTerms = {0.0};
  rn.fluidDebyeTerms = {0.0};
  EXPECT_EQ(rn.Reduction(0), 1.0);
}

TEST_F(WakeReduction, GhostFactorsAgreeWithTheirOwners) {
  BuildGrid();
  rn.reductionScale = 0.7;
  rn.UpdateReduce();
  const auto& layout = rn.layouts[4];
  for (std::size_t r = 0; r < layout.slotMaps.size(); ++r)
    for (const auto& [g, p] : layout.slotMaps[r])
      EXPECT_NEAR(rn.reductionFactors.slots[r][p], Expected(static_cast<int>(g)), 1e-14)
          << "element " << g << " in the slot of rank " << r;
}

// Before the plasma models have written their screening terms the factors use
// the sized value 1e-6 of each, never memory past the end of the lists.
TEST_F(WakeReduction, UnwrittenScreeningTermsCountAsTheirStartValue) {
  BuildGrid();
  rn.picDebyeTerms.clear();
  rn.fluidDebyeTerms.clear();
  rn.reductionScale = 0.7;
  rn.UpdateReduce();
  const auto& mine = rn.rankElements[static_cast<std::size_t>(kMyRank)];
  ASSERT_EQ(rn.picDebyeTerms.size(), mine.size());
  for (std::size_t j = 0; j < mine.size(); ++j) {
    const double r = std::pow(3.0 * Volume(mine[j]) / (4.0 * std::numbers::pi), 0.33);
    const double y = r * r * 0.49 * 2e-6;
    EXPECT_NEAR(rn.reductionFactors.slots[static_cast<std::size_t>(kMyRank)][j],
                std::exp(-y) * (1.0 + y), 1e-15);
  }
}

TEST_F(WakeReduction, WithoutScaleEveryFactorIsOneGhostsIncluded) {
  BuildGrid();
  rn.reductionScale = 0.7;
  rn.UpdateReduce();
  rn.reductionScale = 0.0;
  rn.UpdateReduce();
  for (const auto& slot : rn.reductionFactors.slots)
    for (const double f : slot) EXPECT_EQ(f, 1.0);
  // A vector that was only shaped (all zeros) reads 1 everywhere as well.
  rn.reductionFactors.resize(rn.layouts[4]);
  rn.UpdateReduce();
  for (const auto& slot : rn.reductionFactors.slots)
    for (const double f : slot) EXPECT_EQ(f, 1.0);
}

TEST_F(WakeReduction, WakeDensityAssembledOnTheControlRank) {
  BuildGrid();
  rn.picNonlinear = true;
  rn.surfControl.wholeSurface.environments.resize(2);
  CapturedLog log;
  rn.NodalWakeReduce();
  ASSERT_EQ(rn.wakeDensities.size(), 2u);
  for (const auto& w : rn.wakeDensities) {
    for (const double v : w.slots[static_cast<std::size_t>(kMyRank)]) EXPECT_EQ(v, 1.0);
    if (kMyRank == kMPIControl) {
      ASSERT_EQ(w.fullValues.size(), 63u);
      for (const double v : w.fullValues) EXPECT_EQ(v, 1.0) << "every node owned exactly once";
    } else {
      EXPECT_TRUE(w.fullValues.empty());
    }
  }
  EXPECT_TRUE(log.Has("Evaluating Wake Reduced Density..."));
  // 63 nodes on one rank: more than 50, so a line before every node.
  const auto owned = rn.rankNodes[static_cast<std::size_t>(kMyRank)].size();
  std::size_t lines = 0;
  for (std::size_t p = log.str().find("Approximate: "); p != std::string::npos;
       p = log.str().find("Approximate: ", p + 1))
    ++lines;
  EXPECT_EQ(lines, owned > 50 ? 2 * owned : 0u);
  if (owned > 50) {
    EXPECT_TRUE(log.Has("Wake Reduced Density Approximate: 0%\n"));
  }
}

TEST_F(WakeReduction, WithoutAPartitionNothingIsEvaluated) {
  rn.picBarometric = true;
  rn.reductionScale = 1.0;
  CapturedLog log;
  rn.NodalWakeReduce();
  rn.UpdateReduce();
  EXPECT_TRUE(rn.wakeDensities.empty());
  EXPECT_TRUE(log.Has("not evaluated"));
}

TEST_F(WakeReduction, NothingWithoutTheWakeFormulations) {
  CapturedLog log;
  rn.NodalWakeReduce();
  EXPECT_TRUE(rn.wakeDensities.empty());
  EXPECT_EQ(log.str(), "");
}

}  // namespace
