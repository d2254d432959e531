#include <gtest/gtest.h>

#include <vector>

#include "plasma/SheathSeeds.h"
#include "plasma/tests/TetBox.h"

namespace tarrow {
namespace {

using test::TetBox;

// Stands for the sheath model: records what it was asked to build.
struct FakeMaker final : SheathModelMaker {
  std::vector<SheathSeed> made;
  std::vector<bool> own;
  std::vector<std::pair<int, double>> lengths;
  void Make(int k, const SheathSeed& seed, bool ownSpecies) override {
    EXPECT_EQ(k, static_cast<int>(made.size()));
    made.push_back(seed);
    own.push_back(ownSpecies);
  }
  void SetDomainLength(int k, double length) override { lengths.push_back({k, length}); }
};

// A 2 x 2 x 2 box of side 0.5 split over two ranks by element halves; the
// faces x = 0 (boundary 0, fluid model, 4 cells) and z = max (boundary 5,
// kinetic, 2 cells) are sheath surfaces. Node n's shortest edge is 0.1 + 0.01 n.
struct Sheath {
  TetBox b{2, 2, 2, 0.5};
  std::vector<SheathSurface> surfaces{{true, 0, 4}, {}, {}, {}, {}, {true, 1, 2}};
  std::vector<double> areas = std::vector<double>(b.boundary.size(), 0.125);
  std::vector<std::array<double, 3>> normals = std::vector<std::array<double, 3>>(b.boundary.size(), {1, 0, 0});
  std::vector<int> nodeOwner = std::vector<int>(b.nodes.size(), 0);
  std::vector<double> minEdge;
  SheathInputs in;
  Sheath() {
    for (std::size_t n = 0; n < b.nodes.size(); ++n) {
      minEdge.push_back(0.1 + 0.01 * static_cast<double>(n));
      nodeOwner[n] = b.nodes[n][1] < 0.6 ? 0 : 1;
    }
    in = {true, false, 0, 1, -1, surfaces, areas, normals, nodeOwner, minEdge};
  }
  PicDomain On(int rank) const {
    std::vector<int> owner(b.elements.size());
    for (std::size_t e = 0; e < owner.size(); ++e) owner[e] = e < owner.size() / 2 ? 0 : 1;
    return MakePicDomain(b.Mesh(), owner, rank, {});
  }
};

TEST(SheathSeeds, FeasibilityAndTheSpeciesSource) {
  struct Case {
    const char* name;
    int electron, ion, fluidIon;
    bool fileOpens;
    bool on, asked, own;
    std::vector<std::string> messages;
  } cases[] = {
      {"electrons and ions", 0, 1, -1, true, true, false, false, {}},
      {"no electrons", -1, 1, -1, true, false, false, false, {"Error: Sheath Model has no electrons"}},
      {"no ions of either kind", 0, -1, -1, true, false, false, false, {"Error: Sheath Model has no ions"}},
      {"neither", -1, -1, -1, true, false, false, false,
       {"Error: Sheath Model has no electrons", "Error: Sheath Model has no ions"}},
      {"fluid ions, own species file", 0, -1, 2, true, true, true, true, {"Sheath Model Using environmentsS.dat"}},
      {"fluid ions, no species file", 0, -1, 2, false, true, true, false, {"Sheath Model Using PIC Environments"}},
  };
  for (const Case& c : cases) {
    Sheath s;
    s.in.electronEnvironment = c.electron;
    s.in.ionEnvironment = c.ion;
    s.in.fluidIonSpecies = c.fluidIon;
    bool asked = false;
    FakeMaker maker;
    const SheathSetUp r = SheathSeeds(
        s.On(0), s.in, [&] { asked = true; return c.fileOpens; }, [](std::vector<double>&) {}, maker);
    EXPECT_EQ(r.on, c.on) << c.name;
    EXPECT_EQ(asked, c.asked) << c.name;
    EXPECT_EQ(r.ownSpecies, c.own) << c.name;
    std::vector<std::string> said;
    for (const std::string& line : r.log)
      if (!line.empty() && line[0] != '*') said.push_back(line);
    EXPECT_EQ(said, c.messages) << c.name;
    EXPECT_EQ(maker.made.empty(), !c.on) << c.name;
    for (bool own : maker.own) EXPECT_EQ(own, c.own) << c.name;
  }
}

// Every sheath face gets one model, on the rank owning its parent element,
// with the shortest edge at the face's nodes (ghosts included); the nodes of both
// surfaces are the sheath nodes on every rank.
TEST(SheathSeeds, OneSeedPerSheathFaceOnItsParentsRank) {
  Sheath s;
  std::vector<int> faces;
  for (int rank = 0; rank < 2; ++rank) {
    const PicDomain d = s.On(rank);
    FakeMaker maker;
    const SheathSetUp r = SheathSeeds(d, s.in, [] { return false; }, [](std::vector<double>&) {}, maker);
    ASSERT_EQ(maker.made.size(), r.seeds.size());
    EXPECT_EQ(r.sheathNodes.size(), 9u + 9u - 3u);
    for (int n : r.sheathNodes) EXPECT_TRUE(s.b.nodes[n][0] == 0.0 || s.b.nodes[n][2] == 1.0) << n;
    for (std::size_t k = 0; k < r.seeds.size(); ++k) {
      const SheathSeed& seed = r.seeds[k];
      faces.push_back(seed.face);
      const auto& rec = s.b.boundary[static_cast<std::size_t>(seed.face)];
      EXPECT_EQ(d.elementRank[static_cast<std::size_t>(seed.element)], rank);
      // An element with two sheath faces names the model of the later one.
      int lastOfElement = -1;
      for (std::size_t m = 0; m < r.seeds.size(); ++m)
        if (r.seeds[m].element == seed.element) lastOfElement = static_cast<int>(m);
      EXPECT_EQ(r.sheathElement[static_cast<std::size_t>(seed.element)], lastOfElement);
      // Over every node of the face, owned or not: no face keeps 1e12 m.
      double shortest = 1e12;
      for (std::size_t a = 0; a + 1 < rec.size(); ++a) shortest = std::min(shortest, s.minEdge[static_cast<std::size_t>(rec[a])]);
      EXPECT_EQ(seed.domainLength, shortest);
      EXPECT_LT(seed.domainLength, 1.0);
      const bool kinetic = rec.back() == 5;
      EXPECT_EQ(seed.kinetic, kinetic);
      EXPECT_EQ(seed.interiorPoints, kinetic ? 1 : 3);
      EXPECT_DOUBLE_EQ(seed.cellSize, shortest / (kinetic ? 2 : 4));
      EXPECT_EQ(seed.area, 0.125);
      EXPECT_EQ(maker.made[k].face, seed.face);
    }
  }
  std::sort(faces.begin(), faces.end());
  EXPECT_EQ(std::adjacent_find(faces.begin(), faces.end()), faces.end());
  EXPECT_EQ(faces.size(), 16u);  // 8 triangles on each of the two surfaces
}

// The bulk sheath's domain length is the mean shortest edge over the face
// nodes of the boundary, summed over the ranks; the cell size stays.
TEST(SheathSeeds, BulkSheathTakesTheMeanEdgeOverAllRanks) {
  Sheath s;
  s.in.bulkSheath = true;
  std::vector<double> sums[2][2];  // [rank][sum, count], what each rank contributes
  for (int rank = 0; rank < 2; ++rank) {
    FakeMaker maker;
    int call = 0;
    SheathSeeds(s.On(rank), s.in, [] { return false; }, [&](std::vector<double>& v) { sums[rank][call++] = v; }, maker);
  }
  // The same with the reduction over both ranks' contributions.
  double sum0 = 0.0, count0 = 0.0, expectedSum = 0.0, expectedCount = 0.0;
  for (int rank = 0; rank < 2; ++rank) {
    sum0 += sums[rank][0][0];
    count0 += sums[rank][1][0];
  }
  for (const auto& rec : s.b.boundary)
    if (rec.back() == 0)
      for (std::size_t a = 0; a + 1 < rec.size(); ++a) {
        expectedSum += s.minEdge[static_cast<std::size_t>(rec[a])];
        expectedCount += 1.0;
      }
  EXPECT_DOUBLE_EQ(sum0, expectedSum);
  EXPECT_EQ(count0, expectedCount);
  FakeMaker maker;
  int call = 0;
  const SheathSetUp r = SheathSeeds(s.On(0), s.in, [] { return false; },
                                    [&](std::vector<double>& v) {
                                      v = sums[0][call];
                                      for (std::size_t i = 0; i < v.size(); ++i) v[i] += sums[1][call][i];
                                      ++call;
                                    },
                                    maker);
  ASSERT_FALSE(maker.lengths.empty());
  for (const auto& [k, length] : maker.lengths) {
    const SheathSeed& seed = r.seeds[static_cast<std::size_t>(k)];
    if (s.b.boundary[static_cast<std::size_t>(seed.face)].back() == 0) {
      EXPECT_DOUBLE_EQ(length, expectedSum / expectedCount);
    }
    EXPECT_EQ(seed.domainLength, length);
    EXPECT_DOUBLE_EQ(seed.cellSize, maker.made[static_cast<std::size_t>(k)].cellSize);
  }
}

}  // namespace
}  // namespace tarrow
