// The field solver moved onto a new mesh after its set-up: every field on the
// new partition, and the capacitor solved again exactly on it.
#include <gtest/gtest.h>

#include "fem/tests/RootCase.h"

namespace {

using namespace fieldtest;

const auto kOneBody = [](double, double, double) { return 0; };

TEST(ResizeMatrices, ASolveAfterItFindsTheCapacitorOnTheNewMesh) {
  InDirectory dir("resize_matrices");
  RootCase c;
  c.Build(3, kOneBody, {{3.0, 1e-12}});
  c.SetUp();
  c.fa.GeneralPotentialSolve(1e-6);
  ASSERT_EQ(c.fa.status.message(), "");

  // The remeshing leaves a finer mesh and a new partition behind.
  c.Build(4, kOneBody, {{3.0, 1e-12}});
  for (auto& b : c.r.patternBuilds) ++b;
  c.fa.ResizeMatrices();
  ASSERT_EQ(c.fa.status.message(), "");
  const std::size_t n = c.Owned().size();
  const auto me = static_cast<std::size_t>(kMyRank);
  EXPECT_EQ(c.fa.globalNodeCount, 125u);
  EXPECT_EQ(c.fa.ownedNodeCount, n);
  EXPECT_EQ(c.fa.nodalVolume.size(), n);
  for (const parvector<double>* v : {&c.fa.potential, &c.fa.nodalWork, &c.fa.divE, &c.fa.divEOld, &c.fa.sigma,
                                     &c.fa.bFieldOld[0], &c.fa.eField[2], &c.fa.gradPotential[3]})
    EXPECT_EQ(v->slots[me].size(), n);
  EXPECT_TRUE(c.fa.refreshMaterial);
  EXPECT_TRUE(c.fa.potentialConfig.needsBuild);

  c.fa.GeneralPotentialSolve(1e-6);
  ASSERT_EQ(c.fa.status.message(), "");
  for (std::size_t p = 0; p < n; ++p) {
    EXPECT_NEAR(c.Own(c.fa.potential, p), c.Z(p), 1e-9) << "node " << c.Owned()[p];
    EXPECT_NEAR(c.Own(c.fa.eField[2], p), -1.0, 1e-8);
  }
}

}  // namespace
