// Source sorting on a two-body cube partitioned over the world in several
// ways: every owned and ghost entry of each element vector holds what its
// element's body asks for, node weights follow from the element counts, the
// circuit shares of a boundary sum to one, and case errors are refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <unistd.h>

#include "mesh/SourceSort.h"
#include "mesh/tests/SourceSortSupport.h"

namespace {

using meshtest::Deal;

struct Fixture {
  MeshRecord mesh;
  FemMatrix part;
  CaseInputRecord in;
  SourceSwitches on;
  std::map<int, std::string> scorers;
  std::map<int, const TimeTable*> tables;
  std::vector<double> deposit, picDebye, fluidDebye;
  parvector<double> reduction;

  explicit Fixture(Deal deal, int n = 3) {
    sourcetest::World();
    sourcetest::TwoBodyCube(mesh, n);
    meshtest::TetMesh t;
    t.nodeCount = static_cast<int>(mesh.meshNodeCoords.size());
    t.coords = mesh.meshNodeCoords;
    sourcetest::Partition(mesh, part, meshtest::DealNodes(t, kWorldSize, deal, 7), kWorldSize);
  }
  void Sort() {
    SourceSortTargets targets{&picDebye, &fluidDebye, &reduction, &deposit, &scorers, &tables};
    SortSources(in, on, part, mesh, mesh, targets);
  }
  int Body(std::uint64_t e) const { return mesh.volumeElements[e].back(); }
  const init_parvector& Elements() const { return part.layouts[static_cast<std::size_t>(part.auxLayout)]; }
  const init_parvector& Nodes() const { return part.layouts[static_cast<std::size_t>(part.nodeLayout)]; }
  // Elements around node n, counted from the element table.
  double Around(int n) const {
    double c = 0;
    for (const auto& row : mesh.volumeElements)
      if (std::find(row.begin(), row.end() - 1, n) != row.end() - 1) ++c;
    return c;
  }
};

// Calls f(global index, value) for every owned and ghost entry of v.
template <class T, class F>
void EachEntry(const parvector<T>& v, const init_parvector& L, F f) {
  ASSERT_GE(v.slots.size(), L.slotMaps.size());
  for (std::size_t r = 0; r < L.slotMaps.size(); ++r)
    for (const auto& [g, pos] : L.slotMaps[r]) {
      ASSERT_LT(pos, v.slots[r].size());
      f(g, static_cast<double>(v.slots[r][pos]));
    }
}

using Getter = std::function<double(const SourceRecord&, std::size_t rank, std::size_t pos)>;
template <class T>
Getter Of(parvector<T> SourceRecord::*member) {
  return [member](const SourceRecord& o, std::size_t r, std::size_t p) { return double((o.*member).slots[r][p]); };
}
template <class V>
Getter Axis(V SourceRecord::*member, std::size_t d) {
  return [member, d](const SourceRecord& o, std::size_t r, std::size_t p) { return double((o.*member)[d].slots[r][p]); };
}
template <class V>
Getter Fluid(V SourceRecord::*member, std::size_t kind, std::size_t species) {
  return [=](const SourceRecord& o, std::size_t r, std::size_t p) { return double((o.*member)[kind][species].slots[r][p]); };
}

struct SourceCase {
  const char* name;
  std::vector<BoundaryKind> sources;
  std::vector<std::vector<int>> bodies;  // source number, material, more sources
  std::function<void(SourceSwitches&, CaseInputRecord&)> set;
  Getter get;
  double want[2];  // per body
};

// Fluid species 1 of two: body 0 takes source 1, body 1 source 2.
void TwoSpecies(SourceSwitches& on, CaseInputRecord& in) {
  on.fluid = true;
  in.fluidComponentCount = 2;
  in.fluidBodies.assign(2, std::vector<std::array<int, 6>>(2, {0, 0, 0, 0, 0, 0}));
  in.fluidBodies[1][0][5] = 1;
  in.fluidBodies[1][1][5] = 2;
}

const std::vector<SourceCase>& Cases() {
  static const std::vector<SourceCase> cases = {
      {"AnalyticTwiceAndTwoAdd", {{{"Analytic", 2.5}}, {{"Analytic", 0.25}}}, {{1, 2, 1, 2}, {2}}, nullptr,
       Of(&SourceRecord::elementAnalyticSource), {5.25, 0.25}},
      // Body 1 names material 1, and source 1 exists: still no source.
      {"MaterialPositionNeverASource", {{{"Analytic", 2.5}}}, {{0, 1, 0}, {0, 1}}, nullptr,
       Of(&SourceRecord::elementAnalyticSource), {0.0, 0.0}},
      {"CurrentWithFullWave", {{{"CurrentY", 3.0}}, {{"CurrentY", -1.0}}}, {{1, 1, 2}, {0, 1, 2}},
       [](SourceSwitches& on, CaseInputRecord&) { on.fullWave = true; }, Axis(&SourceRecord::elementCurrentSource, 1),
       {2.0, -1.0}},
      {"PicSourceFlag", {{{"PIC_Source", 1.0}}}, {{0, 1}, {1, 1}},
       [](SourceSwitches& on, CaseInputRecord&) { on.picSource = true; }, Of(&SourceRecord::elementPicSourceFlag),
       {0.0, 1.0}},
      {"FluidSourceFlag", {{{"Fluid_Source", 1.0}}}, {{1, 1}, {0, 1}},
       [](SourceSwitches& on, CaseInputRecord&) { on.fluidSource = true; }, Of(&SourceRecord::elementFluidSourceFlag),
       {1.0, 0.0}},
      {"ParticlePicFlag", {{{"ParticlePIC", 1.0}}}, {{1, 1}, {1, 1}},
       [](SourceSwitches& on, CaseInputRecord&) { on.particlePic = true; }, Of(&SourceRecord::elementParticlePicFlag),
       {1.0, 1.0}},
      {"CoupledFlag", {{{"Coupled", 1.0}}}, {{0, 1, 1}, {0, 1}},
       [](SourceSwitches& on, CaseInputRecord&) { on.transportCoupling = true; }, Of(&SourceRecord::elementCoupledFlag),
       {1.0, 0.0}},
      {"NonlinearFlag", {{{"PIC_Nonlinear", 1.0}}}, {{0, 1}, {1, 1}},
       [](SourceSwitches& on, CaseInputRecord&) { on.picNonlinear = true; }, Of(&SourceRecord::elementPicNonlinearFlag),
       {0.0, 1.0}},
      {"BarometricFlag", {{{"PIC_Barometric", 1.0}}}, {{1, 1}, {0, 1}},
       [](SourceSwitches& on, CaseInputRecord&) { on.picBarometric = true; },
       Of(&SourceRecord::elementPicBarometricFlag), {1.0, 0.0}},
      // The later "RegFile" source of a body wins; ghosts carry it too.
      {"RegFileIndex", {{{"RegFile", 0.0}}, {{"RegFile", 0.0}}, {{"Analytic", 1.0}}}, {{1, 1, 3, 2}, {3, 1}}, nullptr,
       Of(&SourceRecord::elementRegFileIndex), {1.0, 0.0}},
      {"RegFileFlag", {{{"Analytic", 1.0}}, {{"RegFile", 0.0}}}, {{1, 1}, {2, 1}}, nullptr,
       Of(&SourceRecord::elementRegFileFlag), {0.0, 1.0}},
      {"CurrFileIndex", {{{"CurrFileX", 0.0}}, {{"CurrFileZ", 0.0}}}, {{1, 1, 2}, {1, 1}},
       [](SourceSwitches& on, CaseInputRecord&) { on.fullWave = true; }, Axis(&SourceRecord::elementCurrFileIndex, 2),
       {1.0, 0.0}},
      {"CurrFileFlag", {{{"CurrFileX", 0.0}}, {{"CurrFileZ", 0.0}}}, {{1, 1, 2}, {1, 1}},
       [](SourceSwitches& on, CaseInputRecord&) { on.fullWave = true; }, Axis(&SourceRecord::elementCurrFileFlag, 2),
       {1.0, 0.0}},
      // Species 1: body 0 heated by source 1, body 1 by the velocity file of source 2.
      {"FluidHeatValue", {{{"Heat", 4.0}}, {{"YVFile", 0.0}}}, {{0, 1}, {0, 1}},
       TwoSpecies,
       Fluid(&SourceRecord::fluidSourceValue, 0, 1), {4.0, 0.0}},
      {"FluidVelocityFile", {{{"Heat", 4.0}}, {{"YVFile", 0.0}}}, {{0, 1}, {0, 1}},
       TwoSpecies,
       Fluid(&SourceRecord::fluidFileSourceIndex, 3, 1), {0.0, 1.0}},
  };
  return cases;
}

class SourceCases : public testing::TestWithParam<Deal> {};

TEST_P(SourceCases, EveryOwnedAndGhostEntryHoldsItsBodysSources) {
  for (const SourceCase& sc : Cases()) {
    SCOPED_TRACE(sc.name);
    Fixture fx(GetParam());
    fx.in.sourceKinds = sc.sources;
    fx.in.bodySources = sc.bodies;
    if (sc.set) sc.set(fx.on, fx.in);
    fx.Sort();
    EXPECT_FALSE(fx.in.callFileError);
    const init_parvector& L = fx.Elements();
    for (std::size_t r = 0; r < L.slotMaps.size(); ++r)
      for (const auto& [e, pos] : L.slotMaps[r])
        ASSERT_EQ(sc.get(fx.mesh, r, pos), sc.want[fx.Body(e)]) << "element " << e << " in slot " << r;
  }
}

TEST_P(SourceCases, CurrentsWithoutFullWaveAndUnusedFluidKindsStayUnshaped) {
  Fixture fx(GetParam());
  fx.in.sourceKinds = {{{"CurrentX", 1.0}}, {{"HFile", 0.0}}};
  fx.in.bodySources = {{1, 1}, {0, 1}};
  fx.on.fluid = true;
  fx.in.fluidComponentCount = 1;
  fx.in.fluidBodies.assign(1, std::vector<std::array<int, 6>>(2, {0, 0, 0, 0, 0, 2}));
  fx.Sort();
  EXPECT_TRUE(fx.mesh.elementCurrentSource.empty());
  ASSERT_EQ(fx.mesh.fluidFileSourced.size(), 5u);
  EXPECT_TRUE(fx.mesh.fluidFileSourced[0][0]);
  EXPECT_FALSE(fx.mesh.fluidValueSourced[0][0]);
  EXPECT_TRUE(fx.mesh.fluidSourceValue[0][0].slots.empty());
  EXPECT_TRUE(fx.mesh.fluidFileSourceIndex[1][0].slots.empty());  // no key feeds density
}

// nodeFactors in every owned and ghost entry, and "NodeBased" V / (c N).
TEST_P(SourceCases, NodeWeightsShareTheValueOverNodesAndElements) {
  Fixture fx(GetParam());
  const std::vector<int> listed = {0, 5, 13, 21, 40, 63};
  fx.in.sourceKinds = {{{"NodeBased", 6.0}}};
  fx.in.sourceBodies = {std::unordered_set<int>(listed.begin(), listed.end())};
  fx.in.bodySources = {{0, 1}, {0, 1}};
  fx.on.nodeSources = true;
  fx.Sort();
  EXPECT_FALSE(fx.in.callFileError);
  EachEntry(fx.part.nodeFactors, fx.Nodes(), [&](std::uint64_t n, double c) { EXPECT_EQ(c, fx.Around(int(n))); });
  EachEntry(fx.mesh.nodeSourceWeight, fx.Nodes(), [&](std::uint64_t n, double w) {
    const bool on = std::count(listed.begin(), listed.end(), int(n)) > 0;
    EXPECT_DOUBLE_EQ(w, on ? 6.0 / (fx.Around(int(n)) * 6.0) : 0.0) << "node " << n;
  });
}

TEST_P(SourceCases, FileWeightsReplaceConstantOnes) {
  Fixture fx(GetParam());
  fx.in.sourceKinds = {{{"NodeBased", 6.0}}, {{"NodeBFile", 0.0}}, {{"NodeBFile", 0.0}}};
  fx.in.sourceBodies = {{1, 2, 3}, {2, 3}, {7}};
  fx.in.bodySources = {{0, 1}, {0, 1}};
  fx.on.nodeSources = fx.on.nodeFileSources = true;
  fx.Sort();
  EXPECT_FALSE(fx.in.callFileError);
  EachEntry(fx.mesh.nodeSourceWeight, fx.Nodes(), [&](std::uint64_t n, double w) {
    const double want = n == 2 || n == 3 ? 1.0 / (2 * fx.Around(int(n))) : n == 7 ? 1.0 / fx.Around(7) : 0.0;
    EXPECT_DOUBLE_EQ(w, want) << "node " << n;
  });
  EachEntry(fx.mesh.nodeSourceIndex, fx.Nodes(), [&](std::uint64_t n, double k) {
    EXPECT_EQ(k, n == 7 ? 2.0 : 1.0 * (n == 2 || n == 3)) << "node " << n;
  });
}

TEST_P(SourceCases, NodeListsOutsideTheMeshOrSharedByFileSourcesAreRefused) {
  struct Bad {
    const char* name;
    std::vector<BoundaryKind> kinds;
    std::vector<std::unordered_set<int>> nodes;
  };
  const Bad bad[] = {
      {"NodeBasedBeyondTheMesh", {{{"NodeBased", 1.0}}}, {{3, 64}}},
      {"NodeBFileNegative", {{{"NodeBFile", 0.0}}}, {{-1, 3}}},
      {"NodeBFileSetsOverlap", {{{"NodeBFile", 0.0}}, {{"NodeBFile", 0.0}}}, {{1, 2}, {2, 5}}},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    Fixture fx(GetParam());
    fx.in.sourceKinds = b.kinds;
    fx.in.sourceBodies = b.nodes;
    fx.on.nodeSources = fx.on.nodeFileSources = true;
    testing::internal::CaptureStdout();
    fx.Sort();
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(fx.in.callFileError);
    if (kMyRank == 0) {
      EXPECT_NE(said.find("source"), std::string::npos) << said;
    }
  }
}

// Every circuit boundary's node shares, times the elements around each node,
// sum to one over the whole mesh, whatever the partition.
TEST_P(SourceCases, CircuitSharesOfEachBoundarySumToOne) {
  Fixture fx(GetParam());
  fx.in.ngSpiceTypeBoundaries = {1, 0};
  fx.on.circuitSources = true;
  fx.Sort();
  const init_parvector& L = fx.Nodes();
  double sums[2] = {0, 0};
  if (kMyRank < fx.part.rankCount) {
    const auto me = static_cast<std::size_t>(kMyRank);
    const auto& own = fx.mesh.circuitNodeWeight.slots[me];
    for (std::size_t j = 0; j < own.size(); ++j) {
      const int b = fx.mesh.circuitNodeBoundary.slots[me][j];
      if (own[j] != 0.0) sums[b] += own[j] * fx.part.nodeFactors.slots[me][j];
    }
  }
  WMPI_Allreduce(sums, sums, 2, WMPI_DOUBLE, WMPI_SUM, WMPI_COMM_WORLD);
  EXPECT_NEAR(sums[0], 1.0, 1e-12);
  EXPECT_NEAR(sums[1], 1.0, 1e-12);
  EachEntry(fx.mesh.circuitNodeBoundary, L, [&](std::uint64_t n, double b) {
    const double x = fx.mesh.meshNodeCoords[n][0];
    EXPECT_EQ(b, x == 1.0 ? 1.0 : 0.0) << "node " << n;
  });
}

INSTANTIATE_TEST_SUITE_P(Deals, SourceCases, testing::Values(Deal::Slabs, Deal::Random, Deal::RankZero),
                         [](const testing::TestParamInfo<Deal>& i) {
                           return std::string(i.param == Deal::Slabs ? "Slabs" : i.param == Deal::Random ? "Random" : "RankZero");
                         });

// First averaged coupled source per body; an empty name; no table.
TEST(SourceMaps, TransportMapsTakeEachBodysFirstAveragedSource) {
  Fixture fx(Deal::Slabs);
  fx.in.sourceKinds.assign(4, {{"Coupled", 1.0}});
  fx.in.averagedCoupledSources = {2, 3, 4};
  fx.in.coupledSourceNames = {{2, "shell"}, {3, "core"}};
  fx.in.coupledSourceTables = {{2, {{0, 1}}}, {4, {{0, 4}}}};
  // Body 2 names 4 at the material position; its first averaged source, 3,
  // has no table, so the table of the later 4 is not taken either.
  fx.in.bodySources = {{2, 3, 3}, {1, 4, 0, 3, 4}, {4}};
  fx.on.transportCoupling = true;
  fx.Sort();
  EXPECT_EQ(fx.scorers, (std::map<int, std::string>{{1, "shell"}, {2, "core"}, {3, ""}}));
  EXPECT_EQ(fx.tables, (std::map<int, const TimeTable*>{{1, &fx.in.coupledSourceTables.at(2)},
                                                        {3, &fx.in.coupledSourceTables.at(4)}}));
  std::size_t elements = 0;
  for (const auto& [b, set] : fx.mesh.bodyElements) {
    elements += set.size();
    for (int e : set) EXPECT_EQ(fx.Body(static_cast<std::uint64_t>(e)), b);
  }
  EXPECT_EQ(elements, fx.mesh.volumeElements.size());
  EXPECT_EQ(fx.deposit.size(), fx.mesh.volumeElements.size());
  // A repeated sort changes nothing for a named body.
  fx.in.coupledSourceNames[2] = "renamed";
  fx.Sort();
  EXPECT_EQ(fx.scorers.at(1), "shell");
}

TEST(SourceMaps, NodeBodiesListTheBodiesAroundEachNode) {
  Fixture fx(Deal::Random);
  fx.on.chargeTracking = true;
  fx.Sort();
  ASSERT_EQ(fx.mesh.nodeBodies.size(), fx.mesh.meshNodeCoords.size());
  std::vector<std::set<int>> want(fx.mesh.meshNodeCoords.size());
  for (const auto& row : fx.mesh.volumeElements)
    for (std::size_t p = 0; p + 1 < row.size(); ++p) want[static_cast<std::size_t>(row[p])].insert(row.back());
  for (std::size_t n = 0; n < want.size(); ++n) {
    const auto bodies = fx.mesh.nodeBodies[n];
    EXPECT_EQ(std::set<int>(bodies.begin(), bodies.end()), want[n]) << "node " << n;
    EXPECT_EQ(bodies.count(0), want[n].count(0));
  }
}

// A text stream survives a repeated sort with its reading position; a file
// that does not open is a case error.
TEST(SourceMaps, TextStreamsKeepTheirPositionAndMissingFilesAreCaseErrors) {
  namespace fs = std::filesystem;
  sourcetest::World();
  const fs::path dir =
      fs::temp_directory_path() / ("td_source_streams_" + std::to_string(getpid()) + "_" + std::to_string(kMyRank));
  fs::create_directories(dir);
  const std::string file = (dir / "values.txt").string();
  Fixture fx(Deal::Slabs);
  const std::size_t N = fx.mesh.meshNodeCoords.size();
  {
    std::ofstream out(file);
    for (int block = 1; block <= 2; ++block)
      for (std::size_t n = 0; n < N; ++n) out << block << (n + 1 < N ? ' ' : '\n');
  }
  fx.in.sourceKinds = {{{"TxtFile", 0.0}}, {{"Analytic", 1.0}}, {{"TxtCYFile", 0.0}}};
  fx.in.sourceTextFiles = {{0, file}, {2, file}};
  fx.on.textSources = fx.on.textCurrentSources = true;
  fx.Sort();
  ASSERT_FALSE(fx.in.callFileError);
  double v = 0;
  for (std::size_t n = 0; n < N; ++n) fx.mesh.sourceTextStreams[0] >> v;
  EXPECT_EQ(v, 1.0);
  fx.in.sourceKinds.push_back({{"NoSource", 0.0}});  // the case checks append one
  fx.Sort();
  fx.mesh.sourceTextStreams[0] >> v;
  EXPECT_EQ(v, 2.0);
  EXPECT_TRUE(fx.mesh.sourceCurrentTextStreams[1][2].is_open());

  fx.in.sourceTextFiles[2] = (dir / "missing.txt").string();
  fx.mesh.sourceCurrentTextStreams[1][2].close();
  testing::internal::CaptureStdout();
  fx.Sort();
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(fx.in.callFileError);
  EXPECT_TRUE(fx.on.textCurrentSources);
  if (kMyRank == 0) {
    const std::string stars(37, '*');
    const std::string block =
        "\n" + stars + "\nError opening source text file: " + (dir / "missing.txt").string() + "\n" + stars + "\n\n";
    EXPECT_NE(said.find(block), std::string::npos) << said;
  }

  // A directory opened as a stream that never yields a value, and the run
  // went on to exit 0.
  fs::create_directories(dir / "folder.txt");
  fx.in.sourceTextFiles[2] = (dir / "folder.txt").string();
  fx.in.callFileError = false;
  testing::internal::CaptureStdout();
  fx.Sort();
  const std::string folder = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(fx.in.callFileError);
  if (kMyRank == 0) {
    EXPECT_NE(folder.find("Error opening source text file: " + (dir / "folder.txt").string() +
                          ": it is a directory, not a file"),
              std::string::npos)
        << folder;
  }
  fs::remove_all(dir);
}

// The last rank outside a group of the others builds the replicated tables,
// owns no entry and makes no exchange, while the group sorts as usual.
TEST(SourceMaps, ARankOutsideTheGroupBuildsTheReplicatedTablesOnly) {
  sourcetest::World();
  if (kWorldSize < 2) GTEST_SKIP() << "needs a rank outside the group";
  const int group = kWorldSize - 1;
  MeshRecord mesh;
  FemMatrix part;
  CaseInputRecord in;
  SourceSwitches on;
  sourcetest::TwoBodyCube(mesh, 3);
  meshtest::TetMesh t;
  t.nodeCount = static_cast<int>(mesh.meshNodeCoords.size());
  t.coords = mesh.meshNodeCoords;
  if (kMyRank < group) {
    sourcetest::Partition(mesh, part, meshtest::DealNodes(t, group, Deal::Slabs), group);
  } else {
    part.comm = WMPI_COMM_WORLD;
    part.rankCount = group;
    part.rankNodes.assign(static_cast<std::size_t>(group), {});
    part.rankElements.assign(static_cast<std::size_t>(group), {});
  }
  in.sourceKinds = {{{"Analytic", 2.0}}, {{"Coupled", 1.0}}};
  in.bodySources = {{1, 1, 2}, {0, 1}};
  in.averagedCoupledSources = {2};
  in.coupledSourceNames = {{2, "shell"}};
  on.transportCoupling = on.chargeTracking = true;
  std::vector<double> deposit;
  std::map<int, std::string> scorers;
  std::map<int, const TimeTable*> tables;
  SourceSortTargets targets;
  targets.depositDensity = &deposit;
  targets.bodyScorers = &scorers;
  targets.bodyTimeTables = &tables;
  SortSources(in, on, part, mesh, mesh, targets);
  EXPECT_EQ(deposit.size(), mesh.volumeElements.size());
  EXPECT_EQ(scorers, (std::map<int, std::string>{{1, "shell"}}));
  EXPECT_EQ(mesh.nodeBodies.size(), mesh.meshNodeCoords.size());
  EXPECT_EQ(mesh.bodyElements.size(), 2u);
  if (kMyRank == group) {
    EXPECT_TRUE(mesh.elementAnalyticSource.slots.empty());
    return;
  }
  const init_parvector& L = part.layouts[static_cast<std::size_t>(part.auxLayout)];
  EachEntry(mesh.elementAnalyticSource, L, [&](std::uint64_t e, double v) {
    EXPECT_EQ(v, mesh.volumeElements[e].back() == 0 ? 2.0 : 0.0) << "element " << e;
  });
}

}  // namespace
