// Illumination factors of a small scene under a sun travelling down -z, on
// every rank count: each rank ray-tests its own elements, and all end with the
// factors the geometry gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Globals.h"
#include "core/tests/CoreTestSupport.h"
#include "platform/mpi_wrapper/wmpi.h"
#include "surface/NumericalIntegrator.h"
#include "surface/tests/SurfaceMesh.h"

namespace {

constexpr double kDark = 1e-6;

class Illumination : public ::testing::Test {
 protected:
  void SetUp() override {
    WMPI_Comm_rank(WMPI_COMM_WORLD, &kMyRank);
    WMPI_Comm_size(WMPI_COMM_WORLD, &kWorldSize);
    mesh.Square(0, 1, 0, 1, 0.0);            // 0, 1: under the occluder
    mesh.Square(2, 3, 0, 1, 0.0);            // 2, 3: open sky
    mesh.Square(-0.5, 1.5, -0.5, 1.5, 1.0);  // 4, 5: the occluder
    mesh.Triangle({5, 0, 0}, {6, 1, 0}, {6, 0, 0});  // 6: faces down
    mesh.Triangle({8, 0, 0}, {8, 1, 0}, {8, 0, 1});  // 7: vertical, normal +x
    mesh.Triangle({10, 0, 0}, {11, 0, 0}, {10, 1, 0});  // 8: under a far roof
    mesh.Triangle({9, -1, 2e4}, {12, 3, 2e4}, {12, -1, 2e4});  // 9: that roof, 20000 up, facing down
    mesh.Bind(s);
    s.comm = WMPI_COMM_WORLD;
    s.rankCount = kWorldSize;
    s.roundRobinCount = static_cast<int>(mesh.materials.size());
    s.ParallelDivideSumsS(0);
    s.quadrature = &q;
    q.illumIntensity = {1.0, 0.0};
    q.sunX = {0.0, 0.0}, q.sunY = {0.0, 0.0}, q.sunZ = {-1.0, -1.0};
    s.DetermineCapacitance(false, 1, {}, false);  // normals and centroids
  }
  void TearDown() override { tarrow::SurfacePotentials::kShading = true; }

  std::vector<double> Factors() const {
    std::vector<double> f;
    for (const LPROPERTY& r : mesh.records) f.push_back(r.illumination);
    return f;
  }
  // Every rank holds the same factors.
  static void ExpectAgreed(const std::vector<double>& f) {
    std::vector<double> lowest = f, highest = f;
    const int n = static_cast<int>(f.size());
    WMPI_Allreduce(lowest.data(), lowest.data(), n, WMPI_DOUBLE, WMPI_MIN, WMPI_COMM_WORLD);
    WMPI_Allreduce(highest.data(), highest.data(), n, WMPI_DOUBLE, WMPI_MAX, WMPI_COMM_WORLD);
    EXPECT_EQ(lowest, f);
    EXPECT_EQ(highest, f);
  }

  coretest::CapturedLog log;
  surfacetest::SurfaceMesh mesh;
  tarrow::SurfacePotentials s;
  tarrow::NumericalIntegrator q;
};

TEST_F(Illumination, FactorsOfTheSceneOnEveryRankCount) {
  s.DetermineIllum();
  const std::vector<double> f = Factors();
  const std::vector<double> expected = {kDark, kDark, -1.0, -1.0, -1.0, -1.0, kDark, 0.0, -1.0, kDark};
  EXPECT_EQ(f, expected);
  ExpectAgreed(f);
}

TEST_F(Illumination, WithoutShadingAndWithoutSun) {
  tarrow::SurfacePotentials::kShading = false;
  s.DetermineIllum();
  EXPECT_EQ(Factors(), (std::vector<double>{-1.0, -1.0, -1.0, -1.0, -1.0, -1.0, kDark, 0.0, -1.0, kDark}));
  q.illumIndex = 1;  // a period of intensity 0
  s.DetermineIllum();
  EXPECT_EQ(Factors(), std::vector<double>(10, kDark));
}

TEST_F(Illumination, CopiedIntoTheSolversRowRecords) {
  s.DetermineIllum();
  s.itemCountA = 6;  // dielectric rows 0-5, conductor rows 6-9
  s.dielectricRecords.resize(6);
  s.conductorRecords.resize(4);
  s.UpdateIllum();
  for (std::size_t j = 0; j < 10; ++j) {
    const LPROPERTY& r = j < 6 ? s.dielectricRecords[j] : s.conductorRecords[j - 6];
    EXPECT_EQ(r.illumination, mesh.records[j].illumination) << j;
  }
  s.conductorRecords.resize(3);
  EXPECT_THROW(s.UpdateIllum(), std::logic_error);
}

}  // namespace
