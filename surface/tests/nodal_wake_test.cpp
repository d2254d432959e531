// The root object's wake factors at the field-mesh nodes around a plate, each
// rank evaluating its own nodes: on every rank count the control rank holds,
// node by node, the factor of the surface model at that node (floored at
// 0.001), so the field does not depend on the rank count.
#include <gtest/gtest.h>

#include <algorithm>

#include "root/ReadNew.h"
#include "core/tests/CoreTestSupport.h"
#include "core/tests/RootFixture.h"
#include "linalg/tests/TestLayouts.h"
#include "platform/mpi_wrapper/wmpi.h"
#include "surface/SurfControl.h"
#include "surface/tests/SurfaceFixtures.h"
#include "surface/tests/SurfaceMesh.h"

namespace {

class NodalWake : public roottest::FreshRoot {
 protected:
  void SetUp() override {
    WMPI_Comm_rank(WMPI_COMM_WORLD, &kMyRank);
    WMPI_Comm_size(WMPI_COMM_WORLD, &kWorldSize);
    kFEMComm = WMPI_COMM_WORLD;
    // Field nodes on a vertical 9 x 7 grid through the plate, upstream and
    // downstream of it.
    nodes = testlayout::QuadGrid(9, 7);
    testlayout::OwnSlabs(nodes, kWorldSize);
    testlayout::SetupGroup(rn, nodes, kWorldSize);
    testlayout::BuildLayout(rn, nodes, 1, 0);
    for (int n = 0; n < nodes.nodeCount; ++n) rn.meshNodeCoords.push_back({(n % 9 - 4) * 0.6, 0.1, (n / 9 - 3) * 0.5});
    plate.Square(-1.5, 1.5, -1.5, 1.5, 0.0);
    tarrow::SurfacePotentials& s = rn.surfControl.wholeSurface;
    plate.Bind(s);
    s.EstablishBounds();
    s.environments = {surfacetest::Species(1e6, 0.02, 2), surfacetest::Species(1e6, 10.0, 1)};
    s.wakeOn = true;
    s.wakeFactors = {1, 1};
    s.globalVelocity = {0.0, 0.0, 7.5e3};
    rn.picNonlinear = true;
  }
  testlayout::Mesh nodes;
  surfacetest::SurfaceMesh plate;
};

TEST_F(NodalWake, FactorsOfEveryNodeOnTheControlRank) {
  coretest::CapturedLog log;
  rn.NodalWakeReduce();
  ASSERT_EQ(rn.wakeDensities.size(), 2u);
  if (kMyRank != kMPIControl) return;
  const tarrow::SurfacePotentials& s = rn.surfControl.wholeSurface;
  int shadowed = 0;
  for (int j = 0; j < 2; ++j) {
    const std::vector<double>& full = rn.wakeDensities[static_cast<std::size_t>(j)].fullValues;
    ASSERT_EQ(full.size(), rn.meshNodeCoords.size());
    for (std::size_t g = 0; g < full.size(); ++g) {
      const auto& p = rn.meshNodeCoords[g];
      EXPECT_EQ(full[g], std::max(s.WakeDensity({p[0], p[1], p[2]}, j), 0.001)) << "species " << j << " node " << g;
      if (full[g] < 0.5) ++shadowed;
    }
  }
  EXPECT_GT(shadowed, 0);  // the cold protons behind the plate
}

}  // namespace
