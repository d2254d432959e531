// The per-owned-node element integrals on one process: every kind through
// the shared interface gives the dispatch's values, unknown kinds log and give
// zeros, the tables are rebuilt whole and stay near their payload, and a
// missing partition entry is an error, never a silent default, raised before
// any table changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "core/Globals.h"
#include "core/tests/CoreTestSupport.h"
#include "mesh/PairTraces.h"
#include "mesh/tests/BaseTermsSupport.h"
#include "root/ReadNew.h"

namespace {

using namespace basetest;

// Node 0 at a corner of one element of each kind and of a five-node element;
// node 1 in the cube only; node 27 in nothing.
struct Mixed {
  MeshRecord m;
  FemMatrix f;
  Mixed() {
    m.meshNodeCoords = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    for (double x : {-1.0, -2.0, -1.5}) m.meshNodeCoords.push_back({x, 0, 0});        // 8-10
    for (double z : {-1.0, -2.0, -0.5}) m.meshNodeCoords.push_back({0.3, 0.2, z});    // 11-13
    for (int t = 0; t < 13; ++t) m.meshNodeCoords.push_back({0.1 * t, -1.0 - t, 0.5});  // 14-26
    m.meshNodeCoords.push_back({9, 9, 9});                                              // 27
    m.volumeElements = {
        {0, 1, 2, 3, 4, 5, 6, 7, 0},              // hexahedron
        {0, 8, 3, 4, 9, 7, 0},                    // wedge
        {11, 0, 12, 13, 0},                       // tetrahedron, node 0 at position 1
        {0, 14, 15, 16, 17, 18, 19, 20, 21, 22, 1},  // ten-node (straightness not needed here)
        {0, 23, 24, 25, 26, 0},                   // five nodes: no kind
    };
    OnePart(f, m);
    f.rankNodes[0] = {0, 1, 27};
    OwnedRows(m, f.rankNodes[0]);
    BuildShapes(m);
  }
};

std::string UnknownElementLog(int nodes) {
  std::string text = "problem in element (code 51e)\n";
  const std::string j = "volume element not recognized (code 18j)\n", l = "volume element not recognized (code 18l)\n";
  for (int k = 0; k < nodes; ++k) {
    for (int ab = 0; ab < 9; ++ab) text += j;
    text += l + j + j + j;
  }
  return text;
}

TEST(BaseTerms, EveryKindGivesTheDispatchValues) {
  Mixed x;
  MeshRecord& m = x.m;
  {
    coretest::CapturedLog log;
    FillBaseTermTables(x.f, 0, m);
    EXPECT_EQ(log.str(), UnknownElementLog(5));
  }
  const RowTermIndex& ix = m.rowTermIndex;
  ASSERT_EQ(ix.Rows(), 3u);
  ASSERT_EQ(ix.Elements(0), 5u);
  EXPECT_EQ(ix.Elements(1), 1u);
  EXPECT_EQ(ix.Elements(2), 0u);  // a node in no element has empty rows

  coretest::CapturedLog quiet;  // the dispatch logs again for the five-node element
  const GradGradRows gradGrad = m.rowGradGradTerms.Rows();
  for (std::size_t i = 0; i < 2; ++i)
    for (std::size_t j = 0; j < ix.Elements(i); ++j) {
      const std::size_t pair = ix.Pair(i, j);
      const int e = m.nodeElements[i][j], p = m.ownedNodeElementPositions[i][j];
      EXPECT_EQ(m.rowBasisIntegrals[pair], m.BasisVol(e, p));
      EXPECT_EQ(m.rowElementOwners[pair], 0u);
      EXPECT_EQ(m.rowElementSlots[pair], static_cast<std::uint64_t>(e));
      ASSERT_EQ(ix.Nodes(pair), m.volumeElements[e].size() - 1);
      const PairGradGrad G = gradGrad.Pair(pair);
      for (std::size_t k = 0; k < ix.Nodes(pair); ++k) {
        const std::size_t q = ix.Entry(pair, k);
        const int kk = static_cast<int>(k);
        EXPECT_EQ(m.rowMassTerms[q], m.DbasisVolI(p, kk, e));
        for (int d = 0; d < 3; ++d) EXPECT_EQ(m.rowBasisGradTerms[d][q], m.BasisDVol(p, kk, d, e));
        // Bit for bit the query's value, whether formed by the reader or stored.
        auto D = [&](int a, int b) { return m.DbasisVoldx(p, kk, a, b, e); };
        for (int ab = 0; ab < 9; ++ab) EXPECT_EQ(G.Term(k, ab / 3, ab % 3), D(ab / 3, ab % 3)) << e << " " << ab;
        EXPECT_EQ(G.Trace(k), D(0, 0) + D(1, 1) + D(2, 2)) << e;
        EXPECT_EQ(m.rowNodeOwners[q], 0u);
        EXPECT_EQ(m.rowNodeSlots[q], static_cast<std::uint64_t>(m.volumeElements[e][k]));
      }
      // The hot loops' walk: every entry once, in order, with the same trace.
      std::size_t next = 0;
      ForEachTrace(G, ix.Nodes(pair), [&](std::size_t k, double trace) {
        EXPECT_EQ(k, next++);
        EXPECT_EQ(trace, G.Trace(k)) << e;
      });
      EXPECT_EQ(next, ix.Nodes(pair)) << e;
    }
  // The unit cube: ∫N_p = 1/8, ∫N_p^2 = 1/27; the tetrahedron (volume V):
  // V/4, V/10 on the diagonal and V/20 off it.
  EXPECT_NEAR(m.rowBasisIntegrals[ix.Pair(0, 0)], 0.125, 1e-15);
  EXPECT_NEAR(m.rowMassTerms[ix.Entry(0, 0, 0)], 1.0 / 27, 1e-15);
  const double V = m.VolTet(11, 0, 12, 13);
  EXPECT_NEAR(m.rowBasisIntegrals[ix.Pair(0, 2)], V / 4, 1e-15);
  EXPECT_NEAR(m.rowMassTerms[ix.Entry(0, 2, 1)], V / 10, 1e-15);
  EXPECT_NEAR(m.rowMassTerms[ix.Entry(0, 2, 3)], V / 20, 1e-15);
  // The five-node element: zeros, its owners and slots filled all the same.
  const std::size_t unknown = ix.Pair(0, 4);
  EXPECT_EQ(m.rowBasisIntegrals[unknown], 0.0);
  for (std::size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(m.rowMassTerms[ix.Entry(unknown, k)], 0.0);
    EXPECT_EQ(m.rowNodeSlots[ix.Entry(unknown, k)], static_cast<std::uint64_t>(m.volumeElements[4][k]));
  }
}

TEST(BaseTerms, SecondCallKeepsNothingOfTheOldMesh) {
  MeshRecord m;
  FemMatrix f;
  Box(m, 8, 2);
  FillOnOnePart(m, f);
  EXPECT_EQ(m.rowTermIndex.Rows(), 27u);
  EXPECT_EQ(m.rowMassTerms.size(), 8u * 8 * 8);  // 8 cells x 8 corners x 8 nodes

  Box(m, 4, 1);
  FillOnOnePart(m, f);
  EXPECT_EQ(m.rowTermIndex.Rows(), 8u);
  EXPECT_EQ(m.rowBasisIntegrals.size(), 6u * 4);
  EXPECT_EQ(m.rowMassTerms.size(), 6u * 4 * 4);
  EXPECT_EQ(m.rowGradGradTerms.size(), m.rowMassTerms.size());
  EXPECT_TRUE(m.rowGradGradTerms.stored.empty()) << "the hexahedra's blocks outlived their mesh";
  EXPECT_EQ(m.rowMassTerms.capacity(), m.rowMassTerms.size());
  double volume = 0;
  for (double v : m.rowBasisIntegrals) volume += v;
  EXPECT_NEAR(volume, 1.0, 1e-14);  // the unit cube, once
}

// The tetrahedra's blocks point into their shape object: a reader must not
// form them from an object the tables were not filled from.
TEST(BaseTerms, FormedBlocksNeedTheShapeObjectTheyWereFilledFrom) {
  MeshRecord m;
  FemMatrix f;
  Box(m, 4, 2);
  FillOnOnePart(m, f);
  EXPECT_NO_THROW(m.rowGradGradTerms.Rows());
  m.fourNodeShape = std::make_unique<FourNode>(m.meshNodeCoords, ConnectivityTable{m.tetElements.front()});
  EXPECT_THROW(m.rowGradGradTerms.Rows(), std::logic_error);
  m.fourNodeShape.reset();
  EXPECT_THROW(m.rowGradGradTerms.Rows(), std::logic_error);

  Box(m, 8, 2);  // hexahedra only: every block stored, no shape object needed
  FillOnOnePart(m, f);
  m.fourNodeShape.reset();
  EXPECT_NO_THROW(m.rowGradGradTerms.Rows());
}

TEST(BaseTerms, MissingEntriesAreErrorsNotDefaults) {
  struct Case {
    const char* what;
    void (*spoil)(Mixed&);
    const char* named;
  } cases[] = {
      {"element owner", [](Mixed& x) { x.f.elementOwnerRank.erase(2); }, "elementOwnerRank"},
      {"element slot", [](Mixed& x) { x.f.layouts[4].slotMaps[0].erase(1); }, "element layout"},
      {"node owner", [](Mixed& x) { x.f.ownerRank[12] = -1; }, "ownerRank"},
      {"node slot", [](Mixed& x) { x.f.layouts[0].slotMaps[0].erase(7); }, "node layout"},
      {"kind index", [](Mixed& x) { x.m.sixNodeIndex.clear(); }, "sixNodeIndex"},
      {"shape object", [](Mixed& x) { x.m.tenNodeShape.reset(); }, "no shape object"},
      {"position", [](Mixed& x) { x.m.ownedNodeElementPositions[0][1] = 6; }, "position 6"},
      {"element rows", [](Mixed& x) { x.m.nodeElements.pop_back(); }, "element rows"},
  };
  for (const Case& c : cases) {
    Mixed x;
    coretest::CapturedLog log;
    FillBaseTermTables(x.f, 0, x.m);  // the tables of the last sound set-up, marked
    std::fill(x.m.rowMassTerms.begin(), x.m.rowMassTerms.end(), -1.0);
    std::fill(x.m.rowNodeSlots.begin(), x.m.rowNodeSlots.end(), 99u);
    const std::vector<std::uint64_t> pairStart = x.m.rowTermIndex.pairStart;
    const std::vector<double> mass = x.m.rowMassTerms;
    const std::vector<std::uint64_t> slotsBefore = x.m.rowNodeSlots;
    c.spoil(x);
    const std::size_t owners = x.f.ownerRank.size(), slots = x.f.layouts[0].slotMaps[0].size();
    try {
      FillBaseTermTables(x.f, 0, x.m);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const std::logic_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos) << c.what << ": " << error.what();
    }
    EXPECT_EQ(x.f.ownerRank.size(), owners) << c.what;
    EXPECT_EQ(x.f.layouts[0].slotMaps[0].size(), slots) << c.what;
    // Nothing half-written: the error comes before any table changes.
    EXPECT_EQ(x.m.rowTermIndex.pairStart, pairStart) << c.what;
    EXPECT_EQ(x.m.rowMassTerms, mass) << c.what;
    EXPECT_EQ(x.m.rowNodeSlots, slotsBefore) << c.what;
  }
}

// Nine tables of m (32 + 48 n_e) bytes per owned node, m tetrahedra of n_e
// nodes around it (their gradient products are formed, not stored); the
// addressing adds one word per element row.
TEST(BaseTerms, TablesStayNearTheirPayload) {
  MeshRecord m;
  FemMatrix f;
  Box(m, 4, 4, 0.2);
  FillOnOnePart(m, f);
  std::size_t payload = 0;
  for (const auto& row : m.nodeElements) payload += row.size() * (32 + 48 * 4);
  auto bytes = [](const auto& v) { return v.capacity() * sizeof(v[0]); };
  std::size_t held = bytes(m.rowBasisIntegrals) + bytes(m.rowMassTerms) + bytes(m.rowGradGradTerms.pairCode) +
                     bytes(m.rowGradGradTerms.stored) +
                     bytes(m.rowNodeOwners) + bytes(m.rowNodeSlots) + bytes(m.rowElementOwners) +
                     bytes(m.rowElementSlots) + bytes(m.rowTermIndex.rowStart) + bytes(m.rowTermIndex.pairStart);
  for (const auto& t : m.rowBasisGradTerms) held += bytes(t);
  EXPECT_LE(static_cast<double>(held), 1.25 * static_cast<double>(payload));
  EXPECT_GE(held, payload);
}

// On elements with planar faces the volume split into tetrahedra and the
// quadrature agree (the wedge's rule to its nine digits).
TEST(ElementVolumes, MatchTheBasisIntegralsOnPlanarFaces) {
  for (int kind : {8, 6, 4, 10}) {
    MeshRecord m;
    FemMatrix f;
    Box(m, kind, 2);
    for (auto& x : m.meshNodeCoords) x = {1.5 * x[0] + 0.3 * x[1], 0.8 * x[1] - 0.2 * x[2], x[2] + 0.4 * x[0]};
    FillOnOnePart(m, f);
    for (int e = 0; e < static_cast<int>(m.volumeElements.size()); ++e) {
      double sum = 0;
      for (int a = 0; a < kind; ++a) sum += m.BasisVol(e, a);
      EXPECT_NEAR(m.VolBElement(e), sum, (kind == 6 ? 3e-9 : 1e-14) * sum) << kind << "-node element " << e;
    }
  }
}

TEST(VolumeReport, PerBodyVolumesAndTheTotal) {
  auto rn = std::make_unique<ReadNew>();
  rn->bodySources = {{0, 1}, {0, 2}};
  rn->meshNodeCoords = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  rn->volumeElements = {{0, 1, 2, 3, 4, 5, 6, 7, 0}, {0, 1, 3, 4, 1}, {0, 1, 3, 4, 5}};  // body 5: no record
  std::ostringstream text;
  std::ostream* saved = kGCout;
  kGCout = &text;
  rn->PrintVolumeInformation();
  kGCout = saved;
  const std::string stars = "*************************************";
  EXPECT_EQ(text.str(), "\n" + stars + "\nSystem Volume Information\nTotal\tB1\tB2\n1.33333\t1.0000e+00\t1.6667e-01\n" +
                            stars + "\n\n");
  ASSERT_EQ(rn->bodyVolumes.size(), 3u);
  EXPECT_NEAR(rn->bodyVolumes[0], 4.0 / 3, 1e-15);
  EXPECT_NEAR(rn->bodyVolumes[1], 1.0, 1e-15);
  EXPECT_NEAR(rn->bodyVolumes[2], 1.0 / 6, 1e-15);
}

}  // namespace
