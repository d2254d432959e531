// The source containers' clean and merge on every rank count: each rank adds
// the contributions of its elements into owned and ghost entries alike, and
// after the merge every owner holds the same sum whatever the partition.
#include <gtest/gtest.h>

#include <numeric>

#include "core/Globals.h"
#include "linalg/FemMatrix.h"
#include "linalg/tests/TestLayouts.h"
#include "plasma/RateContinuum.h"
#include "plasma/Rates.h"

namespace tarrow {
namespace {

using World = testlayout::WorldGroup;

// A contribution that differs per element, node and container.
double Contribution(std::size_t e, int node, std::size_t container) {
  return 1.0 + 0.5 * static_cast<double>(e) + 0.01 * node + 100.0 * static_cast<double>(container);
}

std::vector<parvector<double>*> All(Rates& r) {
  std::vector<parvector<double>*> v;
  for (auto* c : {&r.fluidSpeciesSource, &r.fluidEnergySource, &r.fluidCollisionFrequency, &r.picSpeciesSource,
                  &r.picEnergySource, &r.picCollisionFrequency})
    for (auto& x : *c) v.push_back(&x);
  for (auto* c : {&r.fluidMomentumSource, &r.picMomentumSource})
    for (auto& s : *c)
      for (auto& x : s) v.push_back(&x);
  return v;
}

TEST(RateContainers, MergedSumsAreTheSameOnEveryRankCount) {
  World w;
  for (const bool roundRobin : {false, true}) {
    testlayout::Mesh mesh = testlayout::QuadGrid(7, 5);
    roundRobin ? testlayout::OwnRoundRobin(mesh, kWorldSize) : testlayout::OwnSlabs(mesh, kWorldSize);
    testlayout::SetupGroup(w.m, mesh, kWorldSize);
    testlayout::BuildLayout(w.m, mesh, 1, 0);
    const init_parvector& L = w.m.layouts[0];
    Rates r;
    r.CleanContainers(L, L, 2, 3);
    ASSERT_EQ(r.fluidMomentumSource.size(), 2u);
    ASSERT_EQ(r.picMomentumSource[2].size(), 3u);
    std::vector<parvector<double>*> all = All(r);
    ASSERT_EQ(all.size(), 6u * 2 + 6u * 3);  // three scalars and three momentum axes per species
    // Each element is handled by the owner of its first node.
    for (std::size_t e = 0; e < mesh.elements.size(); ++e) {
      if (mesh.owner[static_cast<std::size_t>(mesh.elements[e][0])] != kMyRank) continue;
      for (int n : mesh.elements[e]) {
        const auto owner = static_cast<std::size_t>(mesh.owner[static_cast<std::size_t>(n)]);
        const auto slot = L.slotMaps[owner].at(static_cast<std::uint64_t>(n));
        for (std::size_t c = 0; c < all.size(); ++c) all[c]->slots[owner][slot] += Contribution(e, n, c);
      }
    }
    r.MergeContainers(w.m);
    for (const auto& [g, p] : L.ownedPos)
      for (std::size_t c = 0; c < all.size(); ++c) {
        double want = 0.0;
        for (std::size_t e = 0; e < mesh.elements.size(); ++e)
          for (int n : mesh.elements[e])
            if (static_cast<std::uint64_t>(n) == g) want += Contribution(e, n, c);
        EXPECT_DOUBLE_EQ(all[c]->slots[static_cast<std::size_t>(kMyRank)][p], want) << "node " << g << " container " << c;
      }
    // A new phase starts from zeros.
    r.CleanContainers(L, L, 2, 3);
    for (auto* c : All(r))
      for (const auto& slot : c->slots)
        for (double x : slot) EXPECT_EQ(x, 0.0);
  }
}

TEST(RateContainers, NoSpeciesNoContainersNoExchange) {
  World w;
  testlayout::Mesh mesh = testlayout::QuadGrid(3, 3);
  testlayout::OwnSlabs(mesh, kWorldSize);
  testlayout::SetupGroup(w.m, mesh, kWorldSize);
  testlayout::BuildLayout(w.m, mesh, 1, 0);
  Rates r;
  r.CleanContainers(w.m.layouts[0], w.m.layouts[0], 0, 0);
  EXPECT_TRUE(All(r).empty());
  // A rank that exchanged would wait here for its partners forever.
  if (kMyRank == 0) r.MergeContainers(w.m);
}

// A collision phase on fluid members: the analytic rates in the element form
// spread each element's rate over its nodes (ghosts included) by their
// element counts; after the merge every owned node holds the sum the global
// mesh gives, whatever the partition.
TEST(RateContainers, FluidCollisionPhaseIsTheSameOnEveryRankCount) {
  World w;
  for (const bool roundRobin : {false, true}) {
    testlayout::Mesh mesh = testlayout::QuadGrid(6, 5);
    roundRobin ? testlayout::OwnRoundRobin(mesh, kWorldSize) : testlayout::OwnSlabs(mesh, kWorldSize);
    testlayout::SetupGroup(w.m, mesh, kWorldSize);
    testlayout::BuildLayout(w.m, mesh, 1, 0);
    const init_parvector& L = w.m.layouts[0];
    const auto N = static_cast<std::size_t>(mesh.nodeCount);
    std::vector<double> count(N, 0.0), T(N), rho(N), zero(N, 0.0);
    for (const auto& e : mesh.elements)
      for (int n : e) count[static_cast<std::size_t>(n)] += 1.0;
    for (std::size_t n = 0; n < N; ++n) T[n] = 1000.0 + 37.0 * n, rho[n] = (1e15 + 3e13 * n) * kpMass;
    std::vector<std::vector<parvector<double>>> solutions(5);
    solutions[0] = {parvector<double>(T, L)};
    solutions[1] = {parvector<double>(rho, L)};
    for (std::size_t c = 2; c < 5; ++c) solutions[c] = {parvector<double>(zero, L)};
    std::vector<std::vector<ElementNode>> elementNodes;
    std::vector<std::size_t> mine;
    for (std::size_t e = 0; e < mesh.elements.size(); ++e) {
      if (mesh.owner[static_cast<std::size_t>(mesh.elements[e][0])] != kMyRank) continue;
      mine.push_back(e);
      auto& nodes = elementNodes.emplace_back();
      for (int n : mesh.elements[e]) {
        const int o = mesh.owner[static_cast<std::size_t>(n)];
        nodes.push_back({o, static_cast<int>(L.slotMaps[static_cast<std::size_t>(o)].at(static_cast<std::uint64_t>(n))),
                         count[static_cast<std::size_t>(n)]});
      }
    }
    Rates r;
    r.analyticBackgroundDensity = {1e16};
    r.analyticParameters = {{1e-14, 0.5}};
    FinalStates fs(kFinalStatePairs, {0, 0});
    fs[1] = {1, -1};
    r.analyticFinalStates = {fs};
    r.analyticPartner = {1000};
    r.analyticReactant = {5000};
    r.analyticEnergy = {10.0};
    r.analyticElastic = {false};
    ElementFluidMeans(solutions, elementNodes, r);
    r.CleanContainers(L, L, 1, 0);
    const std::vector<SMAX> species;
    const std::vector<double> mass{kpMass}, volumes;
    const std::vector<int> owned;
    const CollisionView base{r, species, mass, {}, volumes, owned};
    const ContinuumView cv{base, {}, &solutions, nullptr, &elementNodes, 1e-9};
    ScatterAnalytic(cv, Placement::kElement, static_cast<int>(mine.size()), -1, false, r);
    r.MergeContainers(w.m);
    // The same from the global mesh.
    std::vector<double> wantN(N, 0.0), wantE(N, 0.0);
    for (const auto& e : mesh.elements) {
      double Tb = 0.0, nb = 0.0;
      for (int n : e) Tb += T[static_cast<std::size_t>(n)] / e.size(), nb += rho[static_cast<std::size_t>(n)] / kpMass / e.size();
      const double rate = 1e16 * nb * 1e-14 * std::sqrt(Tb / 300.0);
      for (int n : e) {
        wantN[static_cast<std::size_t>(n)] -= rate / count[static_cast<std::size_t>(n)];
        wantE[static_cast<std::size_t>(n)] -= (2.0 / 3.0) * 10.0 * rate / (nb * count[static_cast<std::size_t>(n)]);
      }
    }
    for (const auto& [g, p] : L.ownedPos) {
      EXPECT_NEAR(r.fluidSpeciesSource[0].slots[static_cast<std::size_t>(kMyRank)][p], wantN[g], 1e-12 * std::abs(wantN[g])) << g;
      EXPECT_NEAR(r.fluidEnergySource[0].slots[static_cast<std::size_t>(kMyRank)][p], wantE[g], 1e-12 * std::abs(wantE[g])) << g;
    }
  }
}

}  // namespace
}  // namespace tarrow
