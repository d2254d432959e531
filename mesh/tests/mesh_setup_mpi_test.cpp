// The mesh set-up on 1-4 ranks: the element layout exchanges every ghost,
// also of an element whose owner holds none of its nodes, and every table
// is the one a single process builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "fem/FemAll.h"
#include "mesh/tests/SetUpMeshes.h"
#include "root/ReadNew.h"

namespace {

using QuietLog = setuptest::Log;

// Parts handed to the set-up in place of the partitioner's.
std::vector<int> givenNodeParts, givenCellParts;
tarrow::platform::MeshPartition GivenParts(const std::vector<int>&, int, int, int) {
  tarrow::platform::MeshPartition p;
  p.ok = true;
  p.nodeParts = givenNodeParts;
  p.cellParts = givenCellParts;
  return p;
}

TEST(ElementLayout, EveryGhostReceivesItsElementAndAddsCountTheCopies) {
  QuietLog log;
  auto rn = std::make_unique<ReadNew>();
  setuptest::WorldGroup(*rn);
  const int P = kWorldSize;
  setuptest::MixedBox(*rn, 3);
  const auto N = rn->meshNodeCoords.size();
  // Slabs in x; every element's tetrahedra go to the rank after the one
  // owning its first node, so some owners hold none of their element's nodes.
  givenNodeParts.assign(N, 0);
  for (std::size_t v = 0; v < N; ++v)
    givenNodeParts[v] = std::min(P - 1, static_cast<int>(rn->meshNodeCoords[v][0] / 3.2 * P));
  givenCellParts.clear();
  for (const auto& t : rn->partitionTets) givenCellParts.push_back((givenNodeParts[static_cast<std::size_t>(t[0])] + 1) % P);
  rn->meshPartitioner = GivenParts;
  rn->MeshStruct(false);
  ASSERT_FALSE(rn->callFileError) << log.text.str();

  const auto E = rn->volumeElements.size();
  // Copies of each element: the other ranks holding one of its nodes.
  std::vector<int> copies(E, 0);
  bool ownerWithoutNodes = false;
  for (std::size_t e = 0; e < E; ++e) {
    std::set<int> ranks;
    const auto& row = rn->volumeElements[e];
    for (std::size_t j = 0; j + 1 < row.size(); ++j) ranks.insert(givenNodeParts[static_cast<std::size_t>(row[j])]);
    const int owner = rn->elementParts[e];
    ownerWithoutNodes = ownerWithoutNodes || (P > 1 && !ranks.count(owner));
    ranks.erase(owner);
    copies[e] = static_cast<int>(ranks.size());
  }
  if (P > 1) {
    EXPECT_TRUE(ownerWithoutNodes) << "the case this test is for";
  }

  const init_parvector& L = rn->layouts[static_cast<std::size_t>(rn->auxLayout)];
  parvector<double> v(L);
  const auto me = static_cast<std::size_t>(kMyRank);
  const auto& own = rn->rankElements[me];
  ASSERT_EQ(v.slots[me].size(), own.size());
  for (std::size_t k = 0; k < own.size(); ++k) v.slots[me][k] = own[k];
  rn->SendRecv(v);
  std::size_t ghosts = 0;
  for (int q = 0; q < P; ++q) {
    if (q == kMyRank) continue;
    for (const auto& [e, pos] : L.slotMaps[static_cast<std::size_t>(q)]) {
      EXPECT_EQ(v.slots[static_cast<std::size_t>(q)][pos], static_cast<double>(e)) << "ghost of rank " << q;
      EXPECT_EQ(rn->elementParts[e], q);
      ++ghosts;
    }
  }
  // Each foreign element around an owned node is a ghost here, once.
  std::set<int> expected;
  for (const auto& around : rn->nodeElements)
    for (int e : around)
      if (rn->elementParts[static_cast<std::size_t>(e)] != kMyRank) expected.insert(e);
  EXPECT_EQ(ghosts, expected.size());

  for (auto& slot : v.slots) std::fill(slot.begin(), slot.end(), 1.0);
  rn->SendRecvAdd(v);
  for (std::size_t k = 0; k < own.size(); ++k)
    EXPECT_EQ(v.slots[me][k], 1.0 + copies[static_cast<std::size_t>(own[k])]) << "element " << own[k];
  for (int q = 0; q < P; ++q)
    if (q != kMyRank) {
      for (const auto& [e, pos] : L.slotMaps[static_cast<std::size_t>(q)])
        EXPECT_EQ(v.slots[static_cast<std::size_t>(q)][pos], 1.0 + copies[e]);
    }
}

// Per-node values of the owned rows placed by node and summed over the
// group: the whole table by node on every rank.
std::vector<double> ByNode(const ReadNew& rn, const std::vector<double>& rows) {
  std::vector<double> all(rn.meshNodeCoords.size(), 0.0);
  const auto& own = rn.rankNodes[static_cast<std::size_t>(kMyRank)];
  for (std::size_t i = 0; i < own.size(); ++i) all[static_cast<std::size_t>(own[i])] = rows[i];
  rn.MinimalMerge(all);
  return all;
}

// A digest of a per-row int list, by node.
std::vector<double> ListsByNode(const ReadNew& rn, const std::vector<std::vector<int>>& lists) {
  std::vector<double> rows;
  for (const auto& list : lists) {
    double h = static_cast<double>(list.size());
    for (std::size_t k = 0; k < list.size(); ++k) h = h * 3.0 + list[k] * static_cast<double>(k + 1);
    rows.push_back(h);
  }
  return ByNode(rn, rows);
}

struct Tables {
  std::vector<double> minSpacing, interior, volumes, factors, spacing, weights, neighbours, elements, positions;
  std::vector<double> elementVolumes, boundaryAreas;
  std::vector<std::array<double, 3>> normals;
  std::vector<int> parents;
  std::unordered_map<int, int> lastElement, elementBoundary, circuits;
  double meanRowLength = 0;
  std::vector<double> basisIntegrals;
};

Tables Collect(const ReadNew& rn) {
  const auto me = static_cast<std::size_t>(kMyRank);
  Tables t;
  t.minSpacing = ByNode(rn, rn.nodeMinSpacing);
  t.interior = ByNode(rn, rn.interiorMinSpacing.slots[me]);
  t.volumes = ByNode(rn, rn.nodeVolumes.slots[me]);
  t.factors = ByNode(rn, rn.nodeFactors.slots[me]);
  t.spacing = ByNode(rn, rn.nodeSpacing.slots[me]);
  t.weights = ByNode(rn, rn.operatorWeights);
  t.neighbours = ListsByNode(rn, rn.nodeNeighbours);
  t.elements = ListsByNode(rn, rn.nodeElements);
  t.positions = ListsByNode(rn, rn.ownedNodeElementPositions);
  // The integral of each basis function over its element patch, by node.
  std::vector<double> basis(rn.rankNodes[me].size(), 0.0);
  for (std::size_t i = 0; i < basis.size(); ++i)
    for (std::size_t p = rn.rowTermIndex.rowStart[i]; p < rn.rowTermIndex.rowStart[i + 1]; ++p) basis[i] += rn.rowBasisIntegrals[p];
  t.basisIntegrals = ByNode(rn, basis);
  t.elementVolumes = rn.elementVolumes;
  t.boundaryAreas = rn.boundaryAreas;
  t.normals = rn.boundaryNormals;
  t.parents = rn.boundaryParents;
  t.lastElement = rn.nodeLastElement;
  t.elementBoundary = rn.elementBoundaryNumber;
  t.circuits = rn.circuitBoundaryIndex;
  t.meanRowLength = rn.meanRowLength;
  return t;
}

void ExpectSame(const Tables& a, const Tables& b, const std::string& what) {
  // Bitwise: the same operations in the same order whatever the partition.
  EXPECT_EQ(a.minSpacing, b.minSpacing) << what;
  EXPECT_EQ(a.interior, b.interior) << what;
  EXPECT_EQ(a.volumes, b.volumes) << what;
  EXPECT_EQ(a.factors, b.factors) << what;
  EXPECT_EQ(a.spacing, b.spacing) << what;
  EXPECT_EQ(a.weights, b.weights) << what;
  EXPECT_EQ(a.neighbours, b.neighbours) << what;
  EXPECT_EQ(a.elements, b.elements) << what;
  EXPECT_EQ(a.positions, b.positions) << what;
  EXPECT_EQ(a.basisIntegrals, b.basisIntegrals) << what;
  EXPECT_EQ(a.elementVolumes, b.elementVolumes) << what;
  EXPECT_EQ(a.boundaryAreas, b.boundaryAreas) << what;
  EXPECT_EQ(a.normals, b.normals) << what;
  EXPECT_EQ(a.parents, b.parents) << what;
  if (kMyRank == kMPIControl) {
    EXPECT_EQ(a.lastElement, b.lastElement) << what;
  }
  EXPECT_EQ(a.elementBoundary, b.elementBoundary) << what;
  EXPECT_EQ(a.circuits, b.circuits) << what;
  EXPECT_EQ(a.meanRowLength, b.meanRowLength) << what;
}

void Case(ReadNew& rn) {
  setuptest::MixedBox(rn, 4);
  rn.femAll.moverFieldSet = true;
  rn.circuitModel = true;
  rn.boundaryKinds[3] = BoundaryKind{{"Circuit", 1.0}};
  rn.boundaryKinds[5] = BoundaryKind{{"NGSpiceType", 1.0}};
  rn.circuitDefinitions.resize(2);
}

TEST(MeshStruct, EveryTableIsTheOneProcessResult) {
  QuietLog log;
  // The one-process reference, built on every rank alone.
  Tables reference;
  {
    const int rank = kMyRank, size = kWorldSize;
    WMPI_Comm_rank(WMPI_COMM_WORLD, &kMyRank);
    WMPI_Handle world = WMPI_GROUP_NULL, alone = WMPI_GROUP_NULL, self = WMPI_COMM_NULL;
    WMPI_Comm_group(WMPI_COMM_WORLD, &world);
    WMPI_Group_incl(world, 1, &kMyRank, &alone);
    WMPI_Comm_create(WMPI_COMM_WORLD, alone, &self);
    kMyRank = 0;
    kWorldSize = 1;
    auto one = std::make_unique<ReadNew>();
    one->comm = self;
    one->rankCount = 1;
    Case(*one);
    one->MeshStruct(false);
    ASSERT_FALSE(one->callFileError) << log.text.str();
    reference = Collect(*one);
    kMyRank = rank;
    kWorldSize = size;
  }
  auto rn = std::make_unique<ReadNew>();
  setuptest::WorldGroup(*rn);
  Case(*rn);
  rn->MeshStruct(false);
  ASSERT_FALSE(rn->callFileError) << log.text.str();
  if (kWorldSize > 1) {
    std::set<int> parts(rn->ownerRank.begin(), rn->ownerRank.end());
    EXPECT_EQ(parts.size(), static_cast<std::size_t>(kWorldSize)) << "every rank owns nodes";
  }
  ExpectSame(Collect(*rn), reference, std::to_string(kWorldSize) + " ranks");
  EXPECT_EQ(rn->circuitBoundaryIndex, (std::unordered_map<int, int>{{3, 0}, {5, 1}}));
  // Every boundary face of the box has its parent, whichever rank found it.
  for (std::size_t b = 0; b < rn->boundaryParents.size(); ++b) {
    EXPECT_GE(rn->boundaryParents[b], 0) << "boundary element " << b;
    const int first = rn->boundaryElements[b][0];
    EXPECT_EQ(rn->boundaryOwnerRank.at(static_cast<int>(b)), rn->ownerRank[static_cast<std::size_t>(first)]);
  }
  const auto ownersBefore = rn->ownerRank;
  rn->MeshStruct(false);
  EXPECT_EQ(rn->ownerRank, ownersBefore);
  ExpectSame(Collect(*rn), reference, "second set-up");
}

}  // namespace

namespace {

TEST(MeshStructPIC, ParticlePartitionOfTheKeptTetrahedra) {
  QuietLog log;
  auto rn = std::make_unique<ReadNew>();
  setuptest::WorldGroup(*rn);
  setuptest::MixedBox(*rn, 4);
  rn->MeshStruct(false);
  ASSERT_FALSE(rn->callFileError) << log.text.str();
  // Both tables are emptied first, whatever they held.
  rn->picElementRank = {{999999, 3}};
  rn->picRankElements.assign(9, {1, 2});
  rn->MeshStructPIC({});
  const auto E = rn->volumeElements.size();
  ASSERT_EQ(rn->picElementRank.size(), E);
  ASSERT_EQ(rn->picRankElements.size(), static_cast<std::size_t>(kWorldSize));
  // Every node lies in a tetrahedron, so the particle partition is the field-solver one.
  for (std::size_t e = 0; e < E; ++e) EXPECT_EQ(rn->picElementRank.at(static_cast<int>(e)), rn->elementParts[e]);
  EXPECT_EQ(rn->picRankElements, rn->rankElements);

  // Leave out the lower body: its elements go to rank 0, the rest are split
  // over the nodes of the upper body alone.
  std::unordered_set<int> lower;
  for (std::size_t e = 0; e < E; ++e)
    if (rn->volumeElements[e].back() == 0) lower.insert(static_cast<int>(e));
  rn->MeshStructPIC(lower);
  std::set<int> upperRanks;
  std::size_t listed = 0;
  for (std::size_t r = 0; r < rn->picRankElements.size(); ++r) {
    const auto& list = rn->picRankElements[r];
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
    listed += list.size();
    for (int e : list) {
      EXPECT_EQ(rn->picElementRank.at(e), static_cast<int>(r));
      if (lower.count(e)) EXPECT_EQ(r, 0u) << "element " << e;
      else upperRanks.insert(static_cast<int>(r));
    }
  }
  EXPECT_EQ(listed, E);
  EXPECT_EQ(upperRanks.size(), static_cast<std::size_t>(kWorldSize)) << "the kept elements reach every rank";
  EXPECT_FALSE(rn->callFileError);
}

// A group of all ranks but the last: the last one builds the replicated
// tables as the members do and owns nothing.
TEST(MeshStruct, ARankOutsideTheGroupOwnsNothingAndAgrees) {
  if (kWorldSize < 2) GTEST_SKIP() << "needs a rank outside the group";
  QuietLog log;
  auto rn = std::make_unique<ReadNew>();
  setuptest::WorldGroup(*rn);
  std::vector<int> members(static_cast<std::size_t>(kWorldSize - 1));
  for (int r = 0; r + 1 < kWorldSize; ++r) members[static_cast<std::size_t>(r)] = r;
  WMPI_Handle world = WMPI_GROUP_NULL, group = WMPI_GROUP_NULL, comm = WMPI_COMM_NULL;
  WMPI_Comm_group(WMPI_COMM_WORLD, &world);
  WMPI_Group_incl(world, kWorldSize - 1, members.data(), &group);
  WMPI_Comm_create(WMPI_COMM_WORLD, group, &comm);
  rn->comm = comm;
  rn->rankCount = kWorldSize - 1;
  setuptest::MixedBox(*rn, 4);
  rn->MeshStruct(false);
  ASSERT_FALSE(rn->callFileError) << log.text.str();
  const bool outside = kMyRank == kWorldSize - 1;
  EXPECT_EQ(comm == WMPI_COMM_NULL, outside);
  // The replicated tables, compared across all world ranks.
  std::vector<double> mine;
  for (const auto& n : rn->boundaryNormals) mine.insert(mine.end(), n.begin(), n.end());
  for (int p : rn->boundaryParents) mine.push_back(p);
  for (const auto& [b, r] : rn->boundaryOwnerRank) mine.push_back(b * 8.0 + r);
  for (int r : rn->elementParts) mine.push_back(r);
  mine.insert(mine.end(), rn->elementVolumes.begin(), rn->elementVolumes.end());
  std::vector<double> low = mine, high = mine;
  WMPI_Allreduce(mine.data(), low.data(), static_cast<int>(mine.size()), WMPI_DOUBLE, WMPI_MIN, WMPI_COMM_WORLD);
  WMPI_Allreduce(mine.data(), high.data(), static_cast<int>(mine.size()), WMPI_DOUBLE, WMPI_MAX, WMPI_COMM_WORLD);
  EXPECT_EQ(low, high);
  if (outside) {
    EXPECT_TRUE(rn->nodeElements.empty());
    EXPECT_TRUE(rn->rankElements[static_cast<std::size_t>(kMyRank)].empty());
    EXPECT_EQ(std::count(rn->ownerRank.begin(), rn->ownerRank.end(), kMyRank), 0);
  } else {
    EXPECT_FALSE(rn->nodeElements.empty());
  }
}

}  // namespace

namespace {

// Each rank a different partition: none of them may go on with its own.
tarrow::platform::MeshPartition PartsOfThisRank(const std::vector<int>&, int, int nodes, int parts) {
  tarrow::platform::MeshPartition p;
  p.ok = true;
  p.nodeParts.assign(static_cast<std::size_t>(nodes), kMyRank % parts);
  return p;
}

TEST(MeshStruct, RanksThatDisagreeOnThePartitionAllStop) {
  if (kWorldSize < 2) GTEST_SKIP() << "needs two ranks";
  QuietLog log;
  auto rn = std::make_unique<ReadNew>();
  setuptest::WorldGroup(*rn);
  setuptest::MixedBox(*rn, 2);
  rn->partitionTets.clear();  // no cells: the partition is the node parts alone
  rn->partitionTetElement.clear();
  rn->meshPartitioner = PartsOfThisRank;
  rn->MeshStruct(false);
  EXPECT_TRUE(rn->callFileError);
  EXPECT_NE(log.text.str().find("the ranks of the field-solver group disagree on it"), std::string::npos)
      << log.text.str();
  EXPECT_EQ(log.Count("Step 2/6"), 0u);
}

}  // namespace

namespace {

// Fewer nodes than ranks can use: members that own nothing go through
// every step with empty rows.
TEST(MeshStruct, MembersWithoutNodesRunThrough) {
  QuietLog log;
  auto rn = std::make_unique<ReadNew>();
  setuptest::WorldGroup(*rn);
  rn->meshNodeCoords = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  rn->volumeElements = {{0, 1, 2, 3, 0}};
  setuptest::AddPartitionTet(*rn, 0, {0, 1, 2, 3});
  rn->boundaryElements = {{0, 2, 1, 0}, {0, 1, 3, 0}, {0, 3, 2, 0}, {1, 2, 3, 0}};
  rn->meshBoundaryNodes = {0, 1, 2, 3};
  rn->bodySources = {{0, 1}};
  rn->boundaryKinds.assign(1, BoundaryKind{{"Potential", 0.0}});
  rn->MeshStruct(false);
  ASSERT_FALSE(rn->callFileError) << log.text.str();
  double owned = static_cast<double>(rn->rankNodes[static_cast<std::size_t>(kMyRank)].size());
  rn->MergeDoubleToZero(owned);
  EXPECT_EQ(owned, 4.0);
  for (int b = 0; b < 4; ++b) EXPECT_EQ(rn->boundaryParents[static_cast<std::size_t>(b)], 0);
  EXPECT_DOUBLE_EQ(rn->elementVolumes[0], 1.0 / 6.0);
  EXPECT_DOUBLE_EQ(rn->meanRowLength, 4.0 + 1.0);
}

}  // namespace
