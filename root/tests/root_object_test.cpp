// The root object as built before any case is read.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <set>

#include "circuit/CircuitAll.h"
#include "core/tests/RootFixture.h"
#include "fem/FemAll.h"
#include "plasma/FluidNew.h"
#include "root/ProgramRoot.h"
#include "transport/G4Control.h"

// Blocks this program holds from operator new: destruction must give back
// every block construction and the circuit object took.
long gLiveBlocks = 0;

[[gnu::noinline]] void* operator new(std::size_t size) {
  if (void* p = std::malloc(size == 0 ? 1 : size)) {
    ++gLiveBlocks;
    return p;
  }
  throw std::bad_alloc();
}
// Kept out of line, so that the compiler does not pair an inlined free with a
// new-expression it sees elsewhere in this file.
[[gnu::noinline]] void operator delete(void* p) noexcept {
  if (p) --gLiveBlocks;
  std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
  if (p) --gLiveBlocks;
  std::free(p);
}

namespace {

using RootObject = roottest::FreshRoot;

double TetVolume(const std::array<double, 3>& a, const std::array<double, 3>& b,
                 const std::array<double, 3>& c, const std::array<double, 3>& d) {
  const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const double w[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
  return (u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
          u[2] * (v[0] * w[1] - v[1] * w[0])) /
         6.0;
}

TEST_F(RootObject, RandomSourceIsTheStandardEngineSeeded5489) {
  // The standard fixes the 10000th value of a default-seeded engine.
  std::mt19937_64::result_type x = 0;
  for (int i = 0; i < 10000; ++i) x = rn.randomEngine();
  EXPECT_EQ(x, 9981545732273789042ULL);
  EXPECT_EQ(rn.uniformUnit.a(), 0.0);
  EXPECT_EQ(rn.uniformUnit.b(), 1.0);
}

TEST_F(RootObject, ConstructorDefaults) {
  EXPECT_EQ(rn.circuit, nullptr);
  EXPECT_TRUE(rn.picVolumeCheck);
  EXPECT_EQ(rn.surfaceWriteInterval, 1);
  EXPECT_TRUE(rn.backgroundFieldOn);
  EXPECT_EQ(rn.backgroundEpsMin, -1.0);
  EXPECT_EQ(rn.energyThreshold, 0.5);
  EXPECT_EQ(rn.channelConductivity, 1e6);
  EXPECT_EQ(rn.postArcConductivity, 1000.0);
  EXPECT_EQ(rn.esdSmallDt, 1e-9);
  EXPECT_FALSE(rn.esdOn);
  EXPECT_EQ(rn.electronEnvironment, -1);
  EXPECT_EQ(rn.ionEnvironment, -1);
  EXPECT_EQ(rn.fluidIonSpecies, -1);
  EXPECT_EQ(rn.tet10Nodes, 10);
  EXPECT_EQ(rn.gmresRestart, 100);
  EXPECT_EQ(rn.auxLayout, 4);
  EXPECT_TRUE(rn.femAll.avOption);
  EXPECT_TRUE(rn.femAll.tensorOhm);
  EXPECT_TRUE(rn.fluidNew.fluidGlobal);
  EXPECT_FALSE(rn.g4Control.dosePerBody);
  EXPECT_FALSE(rn.surfaceFieldCoupling);
  EXPECT_EQ(rn.eightNodeShape, nullptr);
  EXPECT_EQ(rn.tenNodeShape, nullptr);
  EXPECT_EQ(rn.fourBound, nullptr);
}

TEST_F(RootObject, DestructionFreesTheCircuitObject) {
  // Counts are taken with no assertion in between, as those allocate too.
  const long before = gLiveBlocks;
  auto rn = std::make_unique<ReadNew>();
  const long built = gLiveBlocks;
  rn->circuit = std::make_unique<ReadNew::CircuitAll>();
  const long withCircuit = gLiveBlocks;
  ReadNew::CircuitAll* const circuit = rn->circuit.get();
  rn.reset();
  const long afterWith = gLiveBlocks;
  rn = std::make_unique<ReadNew>();
  rn.reset();
  const long afterWithout = gLiveBlocks;

  EXPECT_NE(circuit, nullptr);
  EXPECT_GT(withCircuit, built) << "the circuit object is allocated apart from the root object";
  EXPECT_EQ(afterWith, before) << "the root object gives back every block, the circuit object's too";
  EXPECT_EQ(afterWithout, before) << "and without a circuit object as well";
}

// Record methods find their own root object, and two root objects share no
// solver: tests build root objects beside RN.
TEST_F(RootObject, RecordsAndSolversBelongToTheirOwnObject) {
  auto a = std::make_unique<ReadNew>();
  auto b = std::make_unique<ReadNew>();
  MeshRecord& mesh = *a;
  EXPECT_EQ(&RootOf(mesh), a.get());
  EXPECT_EQ(&RootOf(static_cast<const RunFileRecord&>(*b)), b.get());
  a->femAll.tensorOhm = false;
  EXPECT_TRUE(b->femAll.tensorOhm);
  EXPECT_TRUE(RN.femAll.tensorOhm);
  EXPECT_NE(&a->surfControl, &b->surfControl);
}

// Splitting a straight-sided ten-node tetrahedron by its edge midpoints gives
// eight tetrahedra of one eighth of its volume each, all of one orientation.
TEST_F(RootObject, Tet10SplitFillsTheParentExactlyOnce) {
  const std::array<std::array<double, 3>, 4> corner = {
      {{0.0, 0.0, 0.0}, {2.0, 0.1, 0.0}, {0.3, 1.7, 0.2}, {0.4, 0.5, 1.9}}};
  const int edges[6][2] = {{0, 1}, {1, 2}, {0, 2}, {0, 3}, {1, 3}, {2, 3}};
  std::array<std::array<double, 3>, 10> p{};
  for (int i = 0; i < 4; ++i) p[i] = corner[i];
  for (int e = 0; e < 6; ++e)
    for (int k = 0; k < 3; ++k) p[4 + e][k] = 0.5 * (corner[edges[e][0]][k] + corner[edges[e][1]][k]);
  const double whole = TetVolume(p[0], p[1], p[2], p[3]);
  ASSERT_EQ(rn.tet10SubTetrahedra.size(), 8u);
  std::set<int> used;
  double sum = 0.0;
  for (const auto& t : rn.tet10SubTetrahedra) {
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(std::set<int>(t.begin(), t.end()).size(), 4u);
    used.insert(t.begin(), t.end());
    const double v = TetVolume(p[t[0]], p[t[1]], p[t[2]], p[t[3]]);
    EXPECT_NEAR(std::fabs(v), whole / 8.0, 1e-12);
    sum += std::fabs(v);
  }
  EXPECT_EQ(used.size(), 10u);
  EXPECT_NEAR(sum, whole, 1e-12);
}

// The program's instance is built before main; the forwarders run on a
// root object of the test's own, leaving RN as it loads.
TEST_F(RootObject, TheInstanceExistsBeforeMainAndForwardersRun) {
  EXPECT_EQ(RN.tetNodes, 4);
  EXPECT_EQ(rn.tetNodes, 4);
  rn.FemAllInit();
  rn.FemSweepsInit();
  rn.FluidNewInit();
  rn.ESDInit();
  rn.PICInit();
  rn.G4Init();
  rn.SurfInit();
  rn.ExtractInit();
  rn.NumIInit();
  rn.RatesInit();
  rn.SurfKinInit();
}

}  // namespace
