// The particle sources on a hand-built root over 1 to 4 ranks: the electrons
// every emitting surface makes in one call add up, over the ranks, to the
// law's current through the boundary's area (each face emits once, by the
// rank holding its element); secondary emission follows the impacts put on a
// face, and nothing is made without one.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "driver/SolverPort.h"
#include "fem/tests/RootCase.h"
#include "plasma/Emission.h"
#include "plasma/PIC.h"
#include "plasma/PICDrawsBinding.h"
#include "plasma/PICFieldBinding.h"
#include "plasma/PICPostStepBinding.h"
#include "plasma/PICSourceBinding.h"
#include "root/RootObjectPort.h"
#include "surface/NumericalIntegrator.h"
#include "surface/SurfControl.h"
#include "surface/tests/SurfaceFixtures.h"

namespace {

using namespace fieldtest;

// A plasma at rest: the sources need particles only for the element densities.
const std::string kPlasma =
    "Particle Environments 1 1 1\nEnv 2 4000 0 0 0\n"
    "Density\ndensity 2e10\ntemperature 1\nspecies 1 0 1 1\n"
    "Density\ndensity 2e10\ntemperature 1\nspecies 2 0 1 1\n";

constexpr int kInjection = 20;

struct Made {
  double weight = 0.0, count = 0.0;
};

// The electrons from slot `from` on, summed over the ranks.
Made Sum(const tarrow::ParticleStore& s, int from, int env) {
  std::array<double, 2> v{};
  for (int j = from; j < s.particleCount; ++j)
    if (s.environment[static_cast<std::size_t>(j)] == env) v[0] += s.weight[static_cast<std::size_t>(j)], v[1] += 1.0;
  std::array<double, 2> all{};
  WMPI_Allreduce(v.data(), all.data(), 2, WMPI_DOUBLE, WMPI_SUM, WMPI_COMM_WORLD);
  return {all[0], all[1]};
}

// Boundary b's area and face count from the node coordinates.
std::pair<double, int> AreaOf(const ReadNew& r, int b) {
  double A = 0.0;
  int faces = 0;
  for (const auto& row : r.boundaryElements) {
    if (row.size() != 4 || row.back() != b - 1) continue;
    const auto& p = r.meshNodeCoords[static_cast<std::size_t>(row[0])];
    const auto& q = r.meshNodeCoords[static_cast<std::size_t>(row[1])];
    const auto& s = r.meshNodeCoords[static_cast<std::size_t>(row[2])];
    const std::array<double, 3> u{q[0] - p[0], q[1] - p[1], q[2] - p[2]}, v{s[0] - p[0], s[1] - p[1], s[2] - p[2]};
    const std::array<double, 3> c{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    A += 0.5 * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    ++faces;
  }
  return {A, faces};
}

// A root with the plasma loaded and the node arrays built.
struct SourceRoot {
  InDirectory dir{"pic_sources"};
  RootCase c;
  ReadNew& r = c.r;
  tarrow::driver::SolverPort port;
  std::ostringstream log;
  std::ostream* saved = kGCout;

  SourceRoot() {
    dir.Write("environmentsP.dat", kPlasma);
    c.Build(3, [](double, double, double) { return 0; }, {{1.0, 0.0}}, 0.0, 0.0);
    c.SetUp();
    for (const auto& row : r.volumeElements) r.elementVolumes.push_back(r.VolTet(row[0], row[1], row[2], row[3]));
    PlateFaces();
    r.environmentCount = 2;
    r.picBodySpecies = {{1, 2}};
    r.picBodyValues = {{1.0, 1.0}};
    r.picBodyModes = {0};
    r.picBodyHasSpecial = {0};
    r.picBodySpecialMask = {{0, 0}};
    r.pic.keyedSeed = 99u;
    kGCout = &log;
    port = tarrow::driver::RootObjectPort(r);
    port.run(tarrow::driver::Call::PICInit);
    port.run(tarrow::driver::Call::InitialDensity);
    port.run(tarrow::driver::Call::CosineCDF);
    tarrow::PicNodeArraysFor(r);
    r.pic.refresh.injectionNumber = kInjection;
  }
  ~SourceRoot() { kGCout = saved; }

  // The faces of the z = 0 plate as boundary 1 (index 0), normals into the box.
  void PlateFaces() {
    static const int kFace[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
    for (std::size_t e = 0; e < r.volumeElements.size(); ++e) {
      const auto& row = r.volumeElements[e];
      for (const auto& f : kFace) {
        bool low = true;
        for (int a : f) low = low && r.meshNodeCoords[static_cast<std::size_t>(row[a])][2] < 1e-12;
        if (!low) continue;
        r.boundaryElements.push_back({row[f[0]], row[f[1]], row[f[2]], 0});
        r.boundaryParents.push_back(static_cast<int>(e));
        r.boundaryNormals.push_back({0.0, 0.0, 1.0});
        r.boundaryAreas.push_back(AreaOfFace(r.boundaryElements.back()));
      }
    }
  }
  double AreaOfFace(const std::vector<int>& row) const {
    const auto& p = r.meshNodeCoords[static_cast<std::size_t>(row[0])];
    const auto& q = r.meshNodeCoords[static_cast<std::size_t>(row[1])];
    const auto& s = r.meshNodeCoords[static_cast<std::size_t>(row[2])];
    const std::array<double, 3> u{q[0] - p[0], q[1] - p[1], q[2] - p[2]}, v{s[0] - p[0], s[1] - p[1], s[2] - p[2]};
    const std::array<double, 3> c{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    return 0.5 * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
  }
};

TEST(ParticleSources, EmittingSurfacesMakeTheLawsCurrentOverTheBoundaryOnEveryRankCount) {
  SourceRoot f;
  ASSERT_TRUE(f.port.status().ok()) << f.port.status().message();
  ReadNew& r = f.r;
  const int env = r.pic.model.electronEnvironment;
  ASSERT_EQ(env, 0);
  const auto [A, faces] = AreaOf(r, 1);
  ASSERT_GT(faces, 0);
  ASSERT_NEAR(A, 1.0, 1e-12);  // the z = 0 plate of the unit cube
  const double dt = 1e-12, T = 1500.0 / kKelvinPerEV;
  const double gap = r.pic.nodeMinEdges.empty() ? 0.0 : r.pic.nodeMinEdges[0];

  struct Row {
    const char* what;
    std::function<void()> arrange;
    double electrons;  // expected over the boundary
    double dt = 1e-12;
  };
  const std::vector<Row> rows = {
      {"thermionic, no cap", [&] { r.thermionicSurfaces[1] = {2.0, T, 0.5}; r.thermionicThreshold = 1e300; },
       5.148e5 * A * dt / keDurava},
      {"thermionic, capped at 50 per face", [&] { r.thermionicSurfaces[1] = {2.0, T, 0.5}; r.thermionicThreshold = 50.0; },
       50.0 * faces},
      {"field emission at 3 V/nm", [&] {
         r.fieldEmissionSurfaces[1] = {4.5, 4.5};
         for (auto& e : r.pic.nodeArrays.E[2]) e = 3e9;
       },
       3.82e5 * A * 1e-21 / keDurava, 1e-21},  // below the cap of 1000 per face
      {"space-charge limit at 1 kV", [&] {
         CaseInputRecord::SclSurface s;
         s.firstValue = 1e12, s.secondValue = 1000.0, s.second = 2;
         r.sclSurfaces[1] = s;
       },
       tarrow::ChildLangmuirCurrent(1000.0, gap) * A * dt / keDurava},
  };
  for (const Row& row : rows) {
    r.thermionicSurfaces.clear(), r.fieldEmissionSurfaces.clear(), r.sclSurfaces.clear();
    for (auto& e : r.pic.nodeArrays.E[2]) e = 0.0;
    row.arrange();
    const int from = r.pic.store.particleCount;
    tarrow::PicDraws draws(r);
    tarrow::PicEmissionSources(r, row.dt, draws);
    const Made m = Sum(r.pic.store, from, env);
    EXPECT_NEAR(m.weight / row.electrons, 1.0, 3e-3) << row.what;
    EXPECT_EQ(m.count, kInjection * faces) << row.what;
    r.pic.store.particleCount = from;
  }
  // U <= 0: a field that cancels the source voltage over the gap.
  r.thermionicSurfaces.clear(), r.fieldEmissionSurfaces.clear();
  for (auto& e : r.pic.nodeArrays.E[2]) e = -2000.0 / gap;  // the stored normals may face either way
  CaseInputRecord::SclSurface s;
  s.secondValue = 1000.0;
  r.sclSurfaces[1] = s;
  const int from = r.pic.store.particleCount;
  tarrow::PicDraws draws(r);
  tarrow::PicEmissionSources(r, dt, draws);
  for (auto& e : r.pic.nodeArrays.E[2]) e = 2000.0 / gap;
  tarrow::PicEmissionSources(r, dt, draws);
  // One of the two signs stops the face: at most the faces of one call emit.
  EXPECT_LE(Sum(r.pic.store, from, env).count, kInjection * faces);
}

TEST(ParticleSources, SecondaryEmissionFollowsTheImpactsInKeV) {
  SourceRoot f;
  ASSERT_TRUE(f.port.status().ok()) << f.port.status().message();
  ReadNew& r = f.r;
  PROPERTY m = surfacetest::Material(2.0, 0.4);
  r.materials = {m};
  r.seySurfacesOn = true;
  r.seySurfaces = {{1, 0}};
  auto& T = r.pic.tallies;
  T.seyImpactEnergy.assign(r.boundaryElements.size(), {});
  T.seyImpactWeight.assign(r.boundaryElements.size(), {});
  const int env = r.pic.model.electronEnvironment;
  const int from = r.pic.store.particleCount;
  tarrow::PicDraws draws(r);
  tarrow::PicSecondaryEmission(r, draws);
  EXPECT_EQ(Sum(r.pic.store, from, env).count, 0.0);  // no impact, no emission

  // One electron impact of 300 eV and weight 1e6 on the first face of boundary 1.
  int face = -1;
  for (std::size_t k = 0; k < r.boundaryElements.size() && face < 0; ++k)
    if (r.boundaryElements[k].back() == 0) face = static_cast<int>(k);
  ASSERT_GE(face, 0);
  T.seyImpactEnergy[static_cast<std::size_t>(face)] = {-300.0};
  T.seyImpactWeight[static_cast<std::size_t>(face)] = {1e6};
  tarrow::PicSecondaryEmission(r, draws);
  const double expected = tarrow::NumericalIntegrator::SEYBaseDeform(m, 0.3) * 1e6;
  ASSERT_GT(expected, 0.0);
  const Made made = Sum(r.pic.store, from, env);
  EXPECT_NEAR(made.weight / expected, 1.0, 1e-12);
  EXPECT_EQ(made.count, kInjection);
  EXPECT_TRUE(T.seyImpactEnergy[static_cast<std::size_t>(face)].empty());  // emptied after the call
}

}  // namespace

namespace {

// Per owned element of the plate, the weight (over the new particles) and
// whether every new particle there moves at `u`.
struct Refill {
  std::vector<double> weight;
  bool allAtU = true;
};
Refill NewWeights(const ReadNew& r, int from, int env, const std::array<double, 3>* u) {
  const tarrow::PicDomain& d = *r.pic.domain;
  Refill out;
  out.weight.assign(d.ownedElements.size(), 0.0);
  const tarrow::ParticleStore& s = r.pic.store;
  for (int j = from; j < s.particleCount; ++j) {
    const auto k = static_cast<std::size_t>(j);
    if (s.environment[k] != env) continue;
    out.weight[static_cast<std::size_t>(d.ownedPosition[static_cast<std::size_t>(s.element[k])])] += s.weight[k];
    if (u && (s.vx[k] != (*u)[0] || s.vy[k] != (*u)[1] || s.vz[k] != (*u)[2])) out.allAtU = false;
  }
  return out;
}

TEST(ParticleSources, DensitySurfacesRefillTheirElementsToTheTargetWithTheLinesVelocity) {
  SourceRoot f;
  ASSERT_TRUE(f.port.status().ok()) << f.port.status().message();
  ReadNew& r = f.r;
  const tarrow::PicDomain& d = *r.pic.domain;
  const double target = 3e11;
  const std::array<double, 3> u{1e4, -2e4, 5e3};
  struct Row {
    const char* what;
    bool fixed, velocity;
  };
  for (const Row& row : {Row{"fixed target with a velocity", true, true}, Row{"deficit, Maxwellian", false, false}}) {
    r.picDensitySurfaces = true;
    r.densitySurfaceSpecies = {{1, true}};
    r.densitySurfaceKind = {{1, {{1, row.fixed}}}};
    r.densitySurfaceTables = {{1, {{{0.0, target}, {1.0, target}}}}};
    r.densitySurfaceParams = {{1, {{row.velocity ? u[0] : -1e10, u[1], u[2]}}}};
    r.densitySurfaceIndex = {{1, {{1, 0}}}};
    r.pic.densitySurfaces = {};
    tarrow::PicDraws draws(r);
    std::vector<char> plate(d.ownedElements.size(), 0);
    for (std::size_t k = 0; k < r.boundaryParents.size(); ++k) {
      const int p = d.ownedPosition[static_cast<std::size_t>(r.boundaryParents[k])];
      if (p >= 0) plate[static_cast<std::size_t>(p)] = 1;
    }
    // Two calls: the line's velocity is stored by the first and kept by the second.
    for (int call = 0; call < 2; ++call) {
      const int from = r.pic.store.particleCount;
      tarrow::PicDensitySurfaces(r, draws);
      const Refill got = NewWeights(r, from, 0, row.velocity ? &u : nullptr);
      for (std::size_t k = 0; k < plate.size(); ++k) {
        const double V = r.elementVolumes[static_cast<std::size_t>(d.ownedElements[k])];
        const double n = r.pic.moments.density[1][k];
        const double want = plate[k] ? (row.fixed ? target : std::max(target - n, 0.0)) : 0.0;
        EXPECT_NEAR(got.weight[k] / V, want, 1e-12 * target) << row.what << " call " << call << " element " << k;
      }
      EXPECT_TRUE(got.allAtU) << row.what << " call " << call;
      r.pic.store.particleCount = from;
    }
    // Only the fixed elements take out the particles that reach them, and
    // every rank knows all of them: a particle may reach one before it
    // migrates to the element's rank.
    std::vector<char> parent(r.pic.densitySurfaces.bound[0].size(), 0);
    if (row.fixed)
      for (const int p : r.boundaryParents) parent[static_cast<std::size_t>(p)] = 1;
    EXPECT_EQ(r.pic.densitySurfaces.bound[0], parent) << row.what;
  }
}

// The kinetic surfaces' node sources, each set by its node's owner alone: an
// element takes the mean of its nodes' values as new particles of the
// species (ghosts refreshed first), in an even count; a sink makes none;
// every source is zero afterwards.
TEST(ParticleSources, ChemistrySourcesAddTheMeanOfTheElementsNodes) {
  SourceRoot f;
  ASSERT_TRUE(f.port.status().ok()) << f.port.status().message();
  ReadNew& r = f.r;
  const tarrow::PicDomain& d = *r.pic.domain;
  tarrow::PicChemistryShape(r);
  auto& sources = r.pic.surfaceChemistrySource;
  ASSERT_EQ(sources.size(), 2u);
  double maxV = 0.0;
  for (double V : r.elementVolumes) maxV = std::max(maxV, V);
  const double unit = 1e-3 * 2e10 * maxV;
  const auto me = static_cast<std::size_t>(kMyRank);
  const init_parvector& L = r.layouts.at(static_cast<std::size_t>(r.nodeLayout));
  for (const auto& [node, position] : L.ownedPos) {
    sources[0].slots[me][position] = unit * static_cast<double>(node + 1);
    sources[1].slots[me][position] = -unit * static_cast<double>(node + 1);
  }
  tarrow::PicDraws draws(r);
  const int from = r.pic.store.particleCount;
  tarrow::PicChemistrySources(r, draws);
  const Refill electrons = NewWeights(r, from, 0, nullptr), ions = NewWeights(r, from, 1, nullptr);
  std::vector<int> made(d.ownedElements.size(), 0);
  for (int j = from; j < r.pic.store.particleCount; ++j)
    ++made[static_cast<std::size_t>(d.ownedPosition[static_cast<std::size_t>(r.pic.store.element[static_cast<std::size_t>(j)])])];
  for (std::size_t k = 0; k < d.ownedElements.size(); ++k) {
    const auto& row = r.volumeElements[static_cast<std::size_t>(d.ownedElements[k])];
    double mean = 0.0;
    for (std::size_t a = 0; a + 1 < row.size(); ++a) mean += unit * static_cast<double>(row[a] + 1);
    mean /= static_cast<double>(row.size() - 1);
    const double nV = r.pic.moments.density[1][k] * r.elementVolumes[static_cast<std::size_t>(d.ownedElements[k])];
    const double want = nV <= 0.0 || mean / nV > 1e-6 ? mean : 0.0;
    EXPECT_NEAR(electrons.weight[k], want, 1e-12 * want) << "element " << k;
    EXPECT_EQ(ions.weight[k], 0.0) << "element " << k;
    EXPECT_EQ(made[k] % 2, 0) << "element " << k;
    EXPECT_GE(made[k], want > 0.0 ? 2 : 0) << "element " << k;
  }
  for (const auto& v : sources)
    for (const auto& part : v.slots)
      for (double x : part) EXPECT_EQ(x, 0.0);
}

}  // namespace

namespace {

// Every rank's hits on each surface element, in rank order on every rank,
// and the solvers' factor from charge to current set to the step length.
TEST(ParticleSources, SurfaceHitsAreJoinedInRankOrderAsTheyHappened) {
  SourceRoot f;
  ASSERT_TRUE(f.port.status().ok()) << f.port.status().message();
  ReadNew& r = f.r;
  r.surfaceChargingOn = true;
  constexpr std::size_t kElements = 3;
  auto& t = r.pic.tallies;
  t.surfaceHitCharge.assign(kElements, {});
  t.surfaceHitEnergy.assign(kElements, {});
  // Rank q puts q + 1 hits on element q % 3, of charge -(q + 1) e and energy (q + 1) J / k.
  const auto hitsOf = [](int q) { return q + 1; };
  t.surfaceHitCharge[static_cast<std::size_t>(kMyRank) % kElements].clear();
  for (int k = 1; k <= hitsOf(kMyRank); ++k) {
    t.surfaceHitCharge[static_cast<std::size_t>(kMyRank) % kElements].push_back(-(kMyRank + 1) * keDurava);
    t.surfaceHitEnergy[static_cast<std::size_t>(kMyRank) % kElements].push_back((kMyRank + 1.0) / k);
  }
  tarrow::PicJoinSurfaceHits(r, 2.5e-8);
  for (std::size_t e = 0; e < kElements; ++e) {
    std::vector<double> q, E;
    for (int rank = 0; rank < kWorldSize; ++rank)
      if (static_cast<std::size_t>(rank) % kElements == e)
        for (int k = 1; k <= hitsOf(rank); ++k) q.push_back(-(rank + 1) * keDurava), E.push_back((rank + 1.0) / k);
    EXPECT_EQ(r.pic.surfaceHitDurava[e], q) << "element " << e;
    EXPECT_EQ(r.pic.surfaceHitEnergy[e], E) << "element " << e;
    EXPECT_TRUE(t.surfaceHitCharge[e].empty() && t.surfaceHitEnergy[e].empty());
  }
  EXPECT_EQ(r.surfControl.wholeSurface.run.pic.scale1, 2.5e-8);
}

}  // namespace
