// The per-step hand-back: master-macro blocks, the time-step factor, the
// averaged-body charge, the accessors, the sums over the processes and
// "duravaSum.dat".
#include <fstream>
#include <numeric>
#include <sstream>
#include <unordered_set>

#include <gtest/gtest.h>

#include "core/Globals.h"
#include "core/tests/CoreTestSupport.h"
#include "transport/HandBack.h"

namespace {

using handback::ReadRunBlock;

TEST(HandBack, MasterMacroBlocksEndTwoLinesAfterTheirBeamOn) {
  std::istringstream in("/gps/source/list\n/run/beamOn 100\n \n \n/gps/source/clear\n/run/beamOn 5\n \n \n"
                        "/gps/energy 1 MeV\n");
  std::vector<std::string> block;
  ASSERT_TRUE(ReadRunBlock(in, block));
  EXPECT_EQ(block, (std::vector<std::string>{"/gps/source/list", "/run/beamOn 100", " ", " "}));
  ASSERT_TRUE(ReadRunBlock(in, block));
  EXPECT_EQ(block.front(), "/gps/source/clear");
  EXPECT_EQ(block.size(), 4u);
  // A last block without a beamOn keeps what it has; after it nothing is left.
  ASSERT_TRUE(ReadRunBlock(in, block));
  EXPECT_EQ(block, (std::vector<std::string>{"/gps/energy 1 MeV"}));
  EXPECT_FALSE(ReadRunBlock(in, block));
  EXPECT_TRUE(block.empty());
  // A beamOn at the end of the file: the two lines after it read as empty.
  std::istringstream cut("/run/beamOn 1\n");
  ASSERT_TRUE(ReadRunBlock(cut, block));
  EXPECT_EQ(block, (std::vector<std::string>{"/run/beamOn 1", "", ""}));
}

TEST(HandBack, TimeStepFactorsHoldUpToTheirStepAndTheLastBeyond) {
  const std::vector<std::int32_t> steps{5, 10};
  const std::vector<double> factors{2.0, 3.0};
  const std::pair<int, double> cases[] = {{1, 2.0}, {5, 2.0}, {6, 3.0}, {10, 3.0}, {11, 3.0}, {400, 3.0}};
  for (const auto& [step, f] : cases) EXPECT_EQ(handback::TimestepFactor(steps, factors, step), f) << step;
  EXPECT_EQ(handback::TimestepFactor({}, {}, 3), 1.0);
}

TEST(HandBack, AveragedBodySpreadsItsScoredChargeEvenly) {
  std::vector<double> dens{7.0, 7.0, 7.0, 7.0};
  const std::unordered_set<int> body{1, 3};
  handback::AveragedBody b;
  b.volume = 2.0;
  b.scorerTotal = 1e6;
  b.knownScorer = true;
  b.elements = &body;
  ASSERT_TRUE(handback::SpreadAveragedBody(b, 0.5, dens));
  EXPECT_EQ(dens[0], 7.0);
  EXPECT_DOUBLE_EQ(dens[1], keDurava * 1e6);
  EXPECT_DOUBLE_EQ(dens[3], keDurava * 1e6);
  b.sourceFactor = 0.0;  // the time table is 0 now
  handback::SpreadAveragedBody(b, 0.5, dens);
  EXPECT_EQ(dens[1], 0.0);
  // An unknown scorer keeps the summed deposit, which is not 0 here.
  dens[1] = 2.5e-13;
  dens[3] = -4.0e-14;
  b.knownScorer = false;
  b.sourceFactor = 1.0;
  EXPECT_FALSE(handback::SpreadAveragedBody(b, 0.5, dens));
  EXPECT_EQ(dens[1], 2.5e-13);
  EXPECT_EQ(dens[3], -4.0e-14);
  EXPECT_EQ(dens[0], 7.0);
}

TEST(HandBack, AccessorsGiveZeroOutsideTheirVectors) {
  TransportRecord r;
  r.g4IonDose = {1.0, 2.0};
  EXPECT_EQ(handback::ValueAt(r.g4IonDose, -1), 0.0);
  EXPECT_EQ(handback::ValueAt(r.g4IonDose, 2), 0.0);
  EXPECT_EQ(handback::ValueAt(r.g4IonDose, 1), 2.0);
  r.g4FluxTables[0] = {{1.0, 2.0}, {3.0, 4.0}};
  r.g4FluxTables[2] = {{10.0, 20.0}};
  EXPECT_EQ(handback::FluxDens(r, true, 0, 1, 1), 4.0);
  EXPECT_EQ(handback::FluxDens(r, true, 1, -1, -1), 2.0 + 4.0 + 20.0);  // the node's total
  EXPECT_EQ(handback::FluxDens(r, false, 0, 1, 1), 0.0);
  for (const auto& [a, b, c] : {std::array<int, 3>{3, 0, 0}, {0, 2, 0}, {0, 0, 2}, {-1, 0, 0}, {1, 0, 0}})
    EXPECT_EQ(handback::FluxDens(r, true, a, b, c), 0.0) << a << " " << b << " " << c;
}

TEST(HandBack, DuravaSumsInTheDefaultFormat) {
  coretest::ScratchDir folder;
  ASSERT_TRUE(handback::WriteDuravaSums("duravaSum.dat", {1.5e-12, 0.0}));
  std::ifstream in("duravaSum.dat");
  std::stringstream all;
  all << in.rdbuf();
  EXPECT_EQ(all.str(), "1.5e-12\n0\n");
  EXPECT_FALSE(handback::WriteDuravaSums("no_such_folder/duravaSum.dat", {1.0}));
}

// Each process's share adds up to the whole on every process, whether the
// processes exchange the touched entries (a few, overlapping or not, some
// processes with none) or sum densely. The shares are small integers, so
// every order of addition gives the exact sum.
TEST(HandBack, VectorAllSumsOverEveryProcess) {
  WMPI_Comm_rank(WMPI_COMM_WORLD, &kMyRank);
  WMPI_Comm_size(WMPI_COMM_WORLD, &kWorldSize);
  const double n = kWorldSize;
  {
    std::vector<double> v{1.0, static_cast<double>(kMyRank), 0.5 * kMyRank * kMyRank};
    handback::VectorAll(v);
    EXPECT_EQ(v[0], n);
    EXPECT_EQ(v[1], n * (n - 1) / 2);
    EXPECT_EQ(v[2], 0.5 * (n - 1) * n * (2 * n - 1) / 6);
  }
  // Share of process r at entry i, in a mesh of 1000 entries.
  struct Case {
    const char* what;
    double (*share)(int r, int i);
  };
  const Case cases[] = {
      {"one shared entry", [](int r, int i) { return i == 7 ? r + 1.0 : 0.0; }},
      {"a few entries of each process, only the last touching 999",
       [](int r, int i) { return (i % 97 == r) || (r == kWorldSize - 1 && i == 999) ? 2.0 * r - 3.0 : 0.0; }},
      {"nothing on the odd processes", [](int r, int i) { return r % 2 == 0 && i % 50 == 0 ? 1.0 : 0.0; }},
      {"every entry touched", [](int r, int i) { return static_cast<double>(r - i % 5); }},
      {"nothing anywhere", [](int, int) { return 0.0; }},
  };
  for (const Case& c : cases) {
    std::vector<double> v(1000);
    for (int i = 0; i < 1000; ++i) v[static_cast<std::size_t>(i)] = c.share(kMyRank, i);
    handback::VectorAll(v);
    for (int i = 0; i < 1000; ++i) {
      double whole = 0.0;
      for (int r = 0; r < kWorldSize; ++r) whole += c.share(r, i);
      ASSERT_EQ(v[static_cast<std::size_t>(i)], whole) << c.what << ", entry " << i;
    }
  }
}

// Step after step the held entries move: every result entry must be the sum
// over the processes of this step's shares, with nothing left of the step
// before, whether a tally goes by its held entries or densely (the third
// step holds every entry of the element tally). Scale reaches every entry
// the sum or the caller wrote, and nothing else changes.
TEST(HandBack, HeldSumsKeepNothingOfTheStepBefore) {
  WMPI_Comm_rank(WMPI_COMM_WORLD, &kMyRank);
  WMPI_Comm_size(WMPI_COMM_WORLD, &kWorldSize);
  constexpr int kElements = 600, kNodes = 90;
  // Share of process r at entry i in step s; the held entries are those a
  // share may be non-zero at, and a few more that are 0.
  const auto share = [](int s, int r, int i) -> double {
    if (s == 2) return r + i % 3;  // every entry
    const bool held = s == 0 ? (i % 41 == r % 3) : (i % 53 == 5 + r);
    return held ? (s + 1) * (r + 1.0) : 0.0;
  };
  const auto holds = [&](int s, int r, int i) { return share(s, r, i) != 0.0 || i % 101 == r; };
  handback::HeldSums sums;
  std::vector<double> elementsTo, nodesTo(kNodes, -7.0);  // stale contents before the first step
  for (int s = 0; s < 4; ++s) {
    const int step = s % 3;
    std::vector<double> elements(kElements, 0.0), nodes(kNodes, 0.0);
    std::vector<int> heldElements, heldNodes;
    for (int i = 0; i < kElements; ++i)
      if (holds(step, kMyRank, i)) {
        heldElements.push_back(i);
        elements[static_cast<std::size_t>(i)] = share(step, kMyRank, i);
      }
    for (int i = 0; i < kNodes; ++i)
      if (step != 2 && holds(step, kMyRank, i)) {
        heldNodes.push_back(i);
        nodes[static_cast<std::size_t>(i)] = share(step, kMyRank, i);
      }
    sums.Sum({{&elements, &elementsTo, &heldElements}, {&nodes, &nodesTo, &heldNodes}});
    sums.Wrote(1, 3);
    nodesTo[3] += 0.5;
    sums.Scale(1, 4.0);
    ASSERT_EQ(elementsTo.size(), static_cast<std::size_t>(kElements));
    ASSERT_EQ(nodesTo.size(), static_cast<std::size_t>(kNodes));
    for (int i = 0; i < kElements; ++i) {
      double whole = 0.0;
      for (int r = 0; r < kWorldSize; ++r) whole += share(step, r, i);
      ASSERT_EQ(elementsTo[static_cast<std::size_t>(i)], whole) << "step " << s << ", element " << i;
    }
    for (int i = 0; i < kNodes; ++i) {
      double whole = 0.0;
      for (int r = 0; r < kWorldSize && step != 2; ++r) whole += share(step, r, i);
      if (i == 3) whole += 0.5;
      ASSERT_EQ(nodesTo[static_cast<std::size_t>(i)], 4.0 * whole) << "step " << s << ", node " << i;
    }
  }
}

}  // namespace
