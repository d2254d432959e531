// Element permittivity and the conductivity with discharge-path raises on a
// two-body cube over 1-4 ranks: every owned and ghost entry must equal a
// serial walk of the whole mesh, whatever the partition.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "fem/MaterialUpdate.h"
#include "fem/tests/ElementLayout.h"

namespace {

using namespace fieldtest;
using Record = std::array<double, 8>;

// Two materials: the lower half of the cube (body 0) and the upper half.
const std::vector<Record> kMaterials = {
    {2 * kEps0, 1e-12, 1e7, 0, 0, 0, 1e6, 1e3},
    {5 * kEps0, 3e-10, 1e7, 0, 0, 0, 4e5, 2e4},
};
const std::vector<std::vector<int>> kBodies = {{0, 1}, {0, 2}};

struct Fields {
  parvector<double> sigma, elementSigma, aux, arc, raise;
  tarrow::ConductivityFields Out() { return {sigma, elementSigma, aux, arc}; }
};

struct MaterialCase : ::testing::Test {
  Case c;
  void SetUp() override {
    c.Build(3, [](double, double, double z) { return z < 0.5 ? 0 : 1; }, 7);
    CompleteElementLayout(c);
  }
  // This rank's owned positions of the global nodes that `pick` selects.
  std::set<int> Positions(const std::function<bool(const std::array<double, 3>&)>& pick) const {
    std::set<int> out;
    for (std::size_t p = 0; p < c.Owned().size(); ++p)
      if (pick(c.X(c.Owned()[p]))) out.insert(static_cast<int>(p));
    return out;
  }
  tarrow::MaterialSource Source(const std::unordered_map<int, double>* sigmaOverride = nullptr,
                                const std::unordered_map<int, double>* epsOverride = nullptr) const {
    return {kMaterials, kBodies, sigmaOverride, epsOverride};
  }
  const Record& Mat(int e) const { return kMaterials[static_cast<std::size_t>(c.m.volumeElements[static_cast<std::size_t>(e)].back())]; }

  // Every entry this rank holds, owned and ghost, against a global table.
  void ExpectEveryEntry(const parvector<double>& v, const init_parvector& L, const std::vector<double>& global,
                        const char* what) const {
    for (std::size_t r = 0; r < L.slotMaps.size(); ++r)
      for (const auto& [g, p] : L.slotMaps[r]) {
        const double want = global.at(g);
        EXPECT_NEAR(v.slots[r][p], want, 1e-12 * std::abs(want)) << what << " item " << g << " held for rank " << r;
      }
  }
};

// The serial walk: node by node, its elements in element order.
struct Reference {
  std::vector<double> sigma, elementSigma, arc;
};

Reference Walk(const MeshRecord& m, const std::vector<bool>& onPath, const std::vector<bool>& everOnPath, bool soften,
               bool arcReset) {
  Reference ref;
  const std::size_t N = m.meshNodeCoords.size();
  ref.sigma.assign(N, 0.0);
  ref.arc.assign(N, 0.0);
  for (const auto& row : m.volumeElements) ref.elementSigma.push_back(kMaterials[static_cast<std::size_t>(row.back())][1]);
  for (std::size_t g = 0; g < N; ++g)
    for (std::size_t e = 0; e < m.volumeElements.size(); ++e) {
      const auto& row = m.volumeElements[e];
      if (std::find(row.begin(), row.end() - 1, static_cast<int>(g)) == row.end() - 1) continue;
      const Record& mat = kMaterials[static_cast<std::size_t>(row.back())];
      const bool marked = (!soften && onPath[g]) || everOnPath[g];
      const double v = !soften && onPath[g] ? mat[6] : everOnPath[g] ? mat[7] : mat[1];
      if (v > ref.sigma[g]) {
        ref.sigma[g] = v;
        if (marked) ref.elementSigma[e] += v / static_cast<double>(row.size() - 1);
      }
      ref.arc[g] = marked && !(arcReset && !onPath[g] && everOnPath[g]) ? 1.0 : 0.0;
    }
  return ref;
}

TEST_F(MaterialCase, PermittivityComesFromEachElementsMaterialOrItsOverride) {
  const std::unordered_map<int, double> override{{5, 9 * kEps0}};
  parvector<double> eps;
  tarrow::FillPermittivity(c.Mesh(), Source(nullptr, &override), eps);
  std::vector<double> want;
  for (std::size_t e = 0; e < c.m.volumeElements.size(); ++e) want.push_back(e == 5 ? 9 * kEps0 : Mat(static_cast<int>(e))[0]);
  ExpectEveryEntry(eps, c.Elements(), want, "permittivity");
}

TEST_F(MaterialCase, WithoutPathsTheNodeTakesTheLargestConductivityOfItsElements) {
  // Element 5 is overridden: it holds the override, its nodes still see its material.
  const std::unordered_map<int, double> override{{5, 7.0}};
  Fields f;
  auto out = f.Out();
  tarrow::FillConductivity(c.Mesh(), Source(&override), {{}, {}, false, false}, out, f.raise);
  const std::size_t N = c.m.meshNodeCoords.size();
  const Reference ref = Walk(c.m, std::vector<bool>(N), std::vector<bool>(N), false, false);
  std::vector<double> elementWant = ref.elementSigma;
  elementWant[5] = 7.0;
  ExpectEveryEntry(f.elementSigma, c.Elements(), elementWant, "element sigma");
  ExpectEveryEntry(f.sigma, c.Nodes(), ref.sigma, "nodal sigma");
  ExpectEveryEntry(f.arc, c.Nodes(), std::vector<double>(N, 0.0), "arc");
  ExpectEveryEntry(f.aux, c.Nodes(), std::vector<double>(N, 0.0), "weight");
}

// The four discharge members on one table of cases. The paths cross the
// slabs of every rank count, so raises land in ghost entries.
TEST_F(MaterialCase, DischargeMembersMatchTheSerialWalkOnEveryPartition) {
  const auto current = [](const std::array<double, 3>& x) { return x[0] < 0.4 && x[1] > 0.3; };
  const auto earlier = [](const std::array<double, 3>& x) { return x[1] < 0.7 && x[2] > 0.3; };
  const std::size_t N = c.m.meshNodeCoords.size();
  std::vector<bool> onPath(N), everOnPath(N);
  for (std::size_t g = 0; g < N; ++g) {
    onPath[g] = current(c.X(static_cast<int>(g)));
    everOnPath[g] = earlier(c.X(static_cast<int>(g))) || onPath[g];
  }
  const std::set<int> dis = Positions(current);
  const std::set<int> ever = Positions([&](const std::array<double, 3>& x) { return earlier(x) || current(x); });
  struct Row {
    const char* member;
    bool soften, arcReset;
  };
  for (const Row& row : {Row{"update", false, false}, Row{"update, arc reset", false, true},
                         Row{"soften", true, false}, Row{"soften, arc reset", true, true}}) {
    SCOPED_TRACE(row.member);
    Fields f;
    auto out = f.Out();
    tarrow::FillConductivity(c.Mesh(), Source(), {dis, ever, row.soften, row.arcReset}, out, f.raise);
    const Reference ref = Walk(c.m, onPath, everOnPath, row.soften, row.arcReset);
    ExpectEveryEntry(f.elementSigma, c.Elements(), ref.elementSigma, "element sigma");
    ExpectEveryEntry(f.sigma, c.Nodes(), ref.sigma, "nodal sigma");
    ExpectEveryEntry(f.arc, c.Nodes(), ref.arc, "arc");
    ExpectEveryEntry(f.aux, c.Nodes(), std::vector<double>(N, 0.0), "weight");
  }
}

// One marked node of one material: its first element in element order gains
// the channel conductivity over its node count, no other element changes.
TEST_F(MaterialCase, OneDischargeNodeRaisesOnlyItsFirstElement) {
  // A node of the bottom face: all its elements are of the lower body.
  int node = -1;
  for (std::size_t g = 0; g < c.m.meshNodeCoords.size(); ++g) {
    const auto& x = c.m.meshNodeCoords[g];
    if (std::abs(x[0] - 1.0 / 3) < 1e-9 && std::abs(x[1] - 1.0 / 3) < 1e-9 && x[2] < 1e-9) node = static_cast<int>(g);
  }
  ASSERT_GE(node, 0);
  const auto pick = [&](const std::array<double, 3>& x) { return x == c.X(node); };
  Fields f;
  auto out = f.Out();
  tarrow::FillConductivity(c.Mesh(), Source(), {Positions(pick), {}, false, false}, out, f.raise);
  std::vector<double> want;
  int first = -1;
  for (std::size_t e = 0; e < c.m.volumeElements.size(); ++e) {
    const auto& row = c.m.volumeElements[e];
    want.push_back(Mat(static_cast<int>(e))[1]);
    if (first < 0 && std::find(row.begin(), row.end() - 1, node) != row.end() - 1) first = static_cast<int>(e);
  }
  ASSERT_GE(first, 0);
  want[static_cast<std::size_t>(first)] += kMaterials[0][6] / 4;
  ExpectEveryEntry(f.elementSigma, c.Elements(), want, "element sigma");
  const auto at = c.Nodes().ownedPos.find(static_cast<std::uint64_t>(node));
  if (at != c.Nodes().ownedPos.end()) {
    EXPECT_EQ(f.sigma.slots[static_cast<std::size_t>(kMyRank)][at->second], kMaterials[0][6]);
    EXPECT_EQ(f.arc.slots[static_cast<std::size_t>(kMyRank)][at->second], 1.0);
  }
}

}  // namespace
