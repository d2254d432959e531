// Discharge paths on a tetrahedral cube spread over the ranks: the share of
// nodes that break down against the binomial law, the enhancement next to a
// path across rank borders, draws keyed by seed, node and search, the total
// count, and the roughness factors.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "core/tests/CoreTestSupport.h"
#include "fem/CounterRandom.h"
#include "fem/Discharge.h"
#include "fem/tests/DischargeCube.h"

namespace {

using dischargetest::Cube;
using dischargetest::kLevel;

class Discharge : public ::testing::Test {
 protected:
  coretest::CapturedLog log;
};

TEST_F(Discharge, TwiceTheLevelBreaksDownOneMinusOneOverEOfTheNodes) {
  Cube c(21);
  c.Field(2 * kLevel);
  tarrow::DischargePaths paths;
  tarrow::FindDischargePaths(paths, c.Inputs());
  const double n = static_cast<double>(c.Eligible());
  ASSERT_GT(n, 7000.0);
  const double p = 1 - std::exp(-1.0);
  EXPECT_LT(std::fabs(paths.arcCount - n * p), 5 * std::sqrt(n * p * (1 - p))) << paths.arcCount << " of " << n;
  // The count is the total over the ranks, the same on each.
  const std::set<int> all = c.AllPaths(paths);
  EXPECT_EQ(static_cast<std::size_t>(paths.arcCount), all.size());
  for (const int g : all) EXPECT_FALSE(c.boundary.count(g)) << g;
  // Owned and ghost flags mark exactly the path nodes.
  const auto& layout = c.f.layouts[static_cast<std::size_t>(c.f.nodeLayout)];
  for (std::size_t r = 0; r < layout.slotMaps.size(); ++r)
    for (const auto& [g, slot] : layout.slotMaps[r])
      EXPECT_EQ(paths.arcFlags.slots[r][slot], all.count(static_cast<int>(g)) ? 1 : 0) << "node " << g;
  EXPECT_TRUE(log.Has("Beginning Discharge Path Check"));
}

TEST_F(Discharge, NextToAPathTheLevelIsLoweredByTheEnhancement) {
  Cube c(12);
  c.Field(1.5 * kLevel);
  tarrow::DischargePaths paths;
  tarrow::FindDischargePaths(paths, c.Inputs());
  const std::set<int> before = c.AllPaths(paths);
  ASSERT_FALSE(before.empty());
  // At the level itself only nodes next to a path can break down, with
  // probability 1 - exp(-9) for u = 0.1.
  c.Field(kLevel);
  tarrow::FindDischargePaths(paths, c.Inputs());
  const std::set<int> after = c.AllPaths(paths);
  std::set<int> nearNodes;
  for (std::size_t j = 0; j < c.Owned().size(); ++j) {
    const int g = c.Owned()[j];
    if (c.boundary.count(g) || before.count(g)) continue;
    for (const int m : c.neighbours[j])
      if (before.count(m)) nearNodes.insert(g);
  }
  double nearCount = static_cast<double>(nearNodes.size()), missed = 0, strays = 0;
  for (const int g : nearNodes) missed += after.count(g) ? 0 : 1;
  for (std::size_t j = 0; j < c.Owned().size(); ++j) {
    const int g = c.Owned()[j];
    if (after.count(g) && !before.count(g) && !nearNodes.count(g)) ++strays;
  }
  c.f.MergeDoubleToZero(nearCount), c.f.MergeDoubleToZero(missed), c.f.MergeDoubleToZero(strays);
  ASSERT_GT(nearCount, 100.0);
  EXPECT_EQ(strays, 0.0);
  EXPECT_LE(missed, 3.0);  // expected nearCount e^-9, well below 1
  EXPECT_EQ(static_cast<std::size_t>(paths.arcCount), after.size());
}

// A node's draw is its own: the seed, its global number and the search
// decide it, so equal seeds repeat the paths and another seed or a later
// search draws anew.
TEST_F(Discharge, DrawsAreKeyedBySeedNodeAndSearch) {
  Cube c(8);
  c.Field(1.2 * kLevel);
  const auto Paths = [&](std::uint64_t seed, int searches) {
    tarrow::DischargePaths p;
    p.seed = seed;
    for (int k = 0; k < searches; ++k) {
      p.pathNodes.clear();
      p.arcFlags.resize(c.f.layouts[static_cast<std::size_t>(c.f.nodeLayout)], 0.0);
      tarrow::FindDischargePaths(p, c.Inputs());
    }
    return c.AllPaths(p);
  };
  const std::set<int> first = Paths(5489, 1);
  ASSERT_GT(first.size(), 10u);
  EXPECT_EQ(Paths(5489, 1), first);
  EXPECT_NE(Paths(5490, 1), first);
  EXPECT_NE(Paths(5489, 2), first);

  c.Field(0.999 * kLevel);
  tarrow::DischargePaths none;
  tarrow::FindDischargePaths(none, c.Inputs());
  EXPECT_EQ(none.arcCount, 0);
  EXPECT_TRUE(none.pathNodes.empty());
  EXPECT_EQ(none.searches, 1u);
}

// The published known-answer blocks of Philox4x32 with 10 rounds.
TEST(CounterRandom, Philox4x32MatchesItsKnownAnswers) {
  struct Row {
    tarrow::PhiloxCounter counter;
    tarrow::PhiloxKey key;
    tarrow::PhiloxCounter out;
  };
  for (const Row& r : {Row{{0, 0, 0, 0}, {0, 0}, {0x6627e8d5, 0xe169c58d, 0xbc57ac4c, 0x9b00dbd8}},
                       Row{{0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff},
                           {0xffffffff, 0xffffffff},
                           {0x408f276d, 0x41c83b0e, 0xa20bc7c6, 0x6d5451fd}},
                       Row{{0x243f6a88, 0x85a308d3, 0x13198a2e, 0x03707344},
                           {0xa4093822, 0x299f31d0},
                           {0xd16cfe09, 0x94fdcceb, 0x5001e420, 0x24126ea1}}})
    EXPECT_EQ(tarrow::Philox4x32(r.counter, r.key), r.out);
  // The draw of item 0, event 0 under seed 0 is the first block's first 64 bits.
  EXPECT_EQ(tarrow::CounterDraw(0, 0, 0), static_cast<double>(0x6627e8d5e169c58dull) * 0x1p-64);
}

TEST_F(Discharge, RoughBoundaryNodesTakeTheirFactors) {
  // Boundary 0 is rough with factors 2 and 3: its element's nodes off the
  // boundary get 2, its own nodes 3 and become eligible.
  MeshRecord m;
  m.volumeElements = {{0, 1, 2, 3, 0}, {1, 2, 3, 4, 0}};
  m.boundaryElements = {{0, 1, 2, 0}, {1, 2, 4, 1}};
  const std::vector<int> parents{0, 1};
  const std::unordered_set<int> boundary{0, 1, 2, 4};
  const std::vector<int> bounds{0}, seconds{0};
  const std::vector<double> f1{2.0}, f2{3.0};
  std::unordered_map<int, double> r1, r2;
  tarrow::CollectRoughNodes({bounds, f1, seconds, f2, true}, m.boundaryElements, parents, m.volumeElements, boundary,
                            r1, r2);
  EXPECT_EQ(r1, (std::unordered_map<int, double>{{3, 2.0}}));
  EXPECT_EQ(r2, (std::unordered_map<int, double>{{0, 3.0}, {1, 3.0}, {2, 3.0}}));

  // A node with both factors sees its field times their product.
  Cube c(4);
  for (const int g : c.Owned()) {
    if (c.boundary.count(g)) c.rough2[g] = 3.0;
    c.rough1[g] = 2.0;
  }
  tarrow::DischargeTable t;
  tarrow::PrepareDischargeTable(t, c.Inputs(true, true));
  for (std::size_t j = 0; j < c.Owned().size(); ++j) {
    EXPECT_TRUE(t.eligible[j]);
    EXPECT_EQ(t.rough1[j] * t.rough2[j], c.boundary.count(c.Owned()[j]) ? 6.0 : 2.0);
  }
  tarrow::DischargeTable plain;
  tarrow::PrepareDischargeTable(plain, c.Inputs(true, false));
  for (std::size_t j = 0; j < c.Owned().size(); ++j)
    EXPECT_EQ(plain.eligible[j] != 0, !c.boundary.count(c.Owned()[j]));
}

}  // namespace

namespace {

TEST(DischargeChoice, WeightedChoiceFollowsTheWeightsAndAgreesOverTheRanks) {
  FemMatrix part;
  part.comm = WMPI_COMM_WORLD;
  WMPI_Comm_rank(WMPI_COMM_WORLD, &kMyRank);
  std::mt19937_64 engine(99u + static_cast<unsigned>(kMyRank));  // only the control rank's draws count
  const std::map<int, double> weights{{4, 1.0}, {9, 3.0}};
  const int draws = 4000;
  int nines = 0;
  for (int i = 0; i < draws; ++i) {
    const int key = tarrow::WeightedChoice(weights, part, engine);
    int low = key, high = key;
    WMPI_Allreduce(&key, &low, 1, WMPI_INT, WMPI_MIN, part.comm);
    WMPI_Allreduce(&key, &high, 1, WMPI_INT, WMPI_MAX, part.comm);
    ASSERT_EQ(low, high);
    nines += key == 9;
  }
  const double p = 0.75;
  EXPECT_LT(std::fabs(nines - draws * p), 5 * std::sqrt(draws * p * (1 - p)));
}

}  // namespace
