// The charge tracking of one field step on a hand-built root object over 1-4
// ranks: a charge injected in the middle of a vacuum gap between two plates
// at 0 V, like every other face of the cube. The line the step appends to "durava_tracking.dat" holds the field
// time, the supplied charge, the boundary-flux and volume charges that match
// it, and one charge per body.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "fem/tests/BoundaryFaces.h"
#include "fem/tests/RootCase.h"

namespace {

using namespace fieldtest;

const auto kCore = [](double x, double y, double z) {
  const auto in = [](double t) { return t > 1.0 / 3 && t < 2.0 / 3; };
  return in(x) && in(y) && in(z) ? 1 : 0;
};

// Both recoveries of the field. The flux reads the recovered field at the
// faces: the lumped field within 2 % on this coarse mesh, the consistent
// projection, which undershoots at the boundary, within 15 %. The volume
// charge is the solve's own discrete Gauss law.
class TrackingStep : public ::testing::TestWithParam<bool> {};

TEST_P(TrackingStep, ChargeInjectedInVacuumIsReadBackFromFluxAndVolume) {
  const bool lumped = GetParam();
  InDirectory dir(lumped ? "tracking_lumped" : "tracking_consistent");
  RootCase c;
  c.Build(6, kCore, {{1.0, 0.0}, {1.0, 0.0}}, 0.0, 0.0);
  ReadNew& r = c.r;
  // Every face of the cube at 0 V: the whole boundary is an electrode.
  const auto onFace = [](const std::array<double, 3>& x, double& v) {
    v = 0.0;
    return std::min({x[0], x[1], x[2]}) < 1e-12 || std::max({x[0], x[1], x[2]}) > 1 - 1e-12;
  };
  FixOwned(r, r, onFace, r.dirichletNodes, r.dirichletPositions, r.dirichletValues);
  r.eFixedNodes = r.dirichletNodes;
  r.eFixedRows = r.dirichletPositions;
  for (std::size_t g = 0; g < r.meshNodeCoords.size(); ++g) {
    double v = 0;
    if (onFace(r.meshNodeCoords[g], v)) r.nodeBoundary[static_cast<int>(g)] = 0;
  }
  r.vuzUvorizTracking = true;
  r.lumpedMatrices = lumped;
  const BoundaryFaces b = FacesOf(r, c.Owned());
  r.boundaryElements = b.faces;
  r.boundaryNormals = b.normals;
  r.boundaryAreas = b.areas;
  r.rankBoundaries.assign(static_cast<std::size_t>(kWorldSize), {});
  r.rankBoundaries[static_cast<std::size_t>(kMyRank)] = b.handled;
  r.meshBoundaryNodes.clear();
  for (std::size_t g = 0; g < b.onBoundary.size(); ++g)
    if (b.onBoundary[g]) r.meshBoundaryNodes.insert(static_cast<int>(g));
  r.nodeBodies.Build(r.volumeElements, r.meshNodeCoords.size());
  r.maxBodyIndex = 1;
  const double q = 3e-9, dt = 1e-6;  // C/(m^3 s) in the core of volume 1/27
  std::vector<double> perElement;
  for (const auto& row : r.volumeElements) perElement.push_back(row.back() == 1 ? q : 0.0);
  r.elementAnalyticSource = parvector<double>(perElement, r.layouts[static_cast<std::size_t>(r.auxLayout)]);
  c.SetUp();
  ASSERT_EQ(c.fa.status.message(), "");
  c.fa.GeneralPotentialSolve(dt);
  ASSERT_EQ(c.fa.status.message(), "");
  const double Q = q * dt / 27;
  EXPECT_NEAR(c.fa.sourceTotal, Q, 1e-12 * Q);
  if (kMyRank != kMPIControl) return;
  std::ifstream in("durava_tracking.dat");
  std::string line, more;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_FALSE(std::getline(in, more)) << "one line per solve";
  EXPECT_EQ(line.rfind("1e-06 ", 0), 0u) << line;
  std::istringstream fields(line);
  std::vector<double> v;
  for (double x; fields >> x;) v.push_back(x);
  ASSERT_EQ(v.size(), 6u) << line;  // time, supplied, flux, volume, two bodies
  EXPECT_NEAR(v[1], Q, 1e-5 * Q);
  EXPECT_NEAR(v[2], Q, (lumped ? 0.03 : 0.2) * Q) << "boundary flux";
  EXPECT_NEAR(v[3], Q, 1e-5 * Q) << "volume";
  EXPECT_GT(v[5], 0.5 * Q) << "core body";
}

INSTANTIATE_TEST_SUITE_P(Recoveries, TrackingStep, ::testing::Bool());

}  // namespace
