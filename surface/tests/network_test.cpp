// The capacitance network of a solver: the coefficient fill (shared over the
// ranks by columns, the same bits on any number of them), the neighbour
// conductances, K = F C^-1 and the system capacitance checked against the
// sphere, the element order and the tables rewritten in it, and the curvature
// radii and normal fields that follow from K.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/tests/CoreTestSupport.h"
#include "surface/CouplingKernel.h"
#include "surface/SurfaceGroup.h"
#include "surface/tests/SolverRig.h"

namespace {

using coretest::CapturedLog;
using surfacetest::Mesh;
using tarrow::SurfacePotentials;

// The tests call the building steps on every rank and compare matrices on the control rank only.
// The early return for the others has to come after the last step that the ranks share, or the
// control rank would wait for them.
class Network : public ::testing::Test {
 protected:
  void SetUp() override {
    surfacetest::UseGroup(WMPI_COMM_WORLD);
    surfacetest::ResetStatics();
  }
  void TearDown() override { surfacetest::ResetStatics(); }
  static bool Control() { return tarrow::IsControlRank(); }
  CapturedLog log;
  // Declared before the solver that is built with it, and therefore destroyed after it.
  tarrow::NumericalIntegrator q;
  SurfacePotentials s;
};

FemMatrix::Point3 P(const std::vector<double>& v) { return {v[0], v[1], v[2]}; }

// The coefficients of pair (i, j) straight from the kernels, element rows of
// the solver's tables.
void Expected(const SurfacePotentials& s, int i, int j, double& C, double& F) {
  // Reads the tables the solver was built with, so i and j are solver rows. Node numbers count
  // from 1, hence the subtraction.
  const auto vertex = [&](int e, int k) {
    return s.nodesRef->at(static_cast<std::size_t>(s.elementsRef->at(static_cast<std::size_t>(e))[static_cast<std::size_t>(k)] - 1));
  };
  const DenseMatrix ti = {vertex(i, 0), vertex(i, 1), vertex(i, 2)};
  // The order matters: the point and the direction come from triangle i, the three corners between
  // them from triangle j. Swapping i and j gives a different coefficient.
  const FemMatrix::TriangleArg a = {P(MidT(ti)), P(vertex(j, 0)), P(vertex(j, 1)), P(vertex(j, 2)), P(Norm(ti))};
  // An element acting on itself does not go through the pair kernel. C has its own formula and F
  // is the constant 2 pi.
  if (i == j) {
    C = FemMatrix::ElemCii(a);
    F = 2.0 * std::numbers::pi;
  } else {
    tarrow::PairCoefficients(a, C, F);
  }
}

// Compares the combined kernel with the two separate ones on 2000 random triangles from a seeded
// generator. Entry 0 is the point, 1 to 3 are the corners and 4 is the direction.
TEST(CouplingKernel, BothCoefficientsOfAPairInOnePassAsTheKernelsGiveThem) {
  std::mt19937_64 g(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int k = 0; k < 2000; ++k) {
    FemMatrix::TriangleArg a;
    for (int p = 0; p < 4; ++p) a[static_cast<std::size_t>(p)] = {u(g), u(g), 0.3 * u(g)};
    // Every third sample puts the point within about 1e-3 of a corner and at the same height,
    // where the kernels are hardest to evaluate.
    if (k % 3 == 0) a[0] = {a[1][0] + 1e-3 * u(g), a[1][1] + 1e-3 * u(g), a[1][2]};  // close to a vertex
    const double n = std::sqrt(3.0);
    // The components 1, -1, 1 over the square root of 3 make a vector of length 1.
    a[4] = {1 / n, -1 / n, 1 / n};
    double C = 0.0, F = 0.0;
    tarrow::PairCoefficients(a, C, F);
    const double c = FemMatrix::ElemCij(a), f = FemMatrix::ElemFij(a);
    // Both must agree on whether a result is finite. The values are compared only when it is,
    // since a tolerance built from an infinity or a NaN would be meaningless.
    EXPECT_EQ(std::isfinite(C), std::isfinite(c)) << k;
    EXPECT_EQ(std::isfinite(F), std::isfinite(f)) << k;
    if (std::isfinite(c)) {
      EXPECT_NEAR(C, c, 1e-12 * std::fabs(c)) << k;
    }
    if (std::isfinite(f)) {
      // The added 1e-14 keeps the bound from shrinking to nothing when f itself is close to 0.
      EXPECT_NEAR(F, f, 1e-12 * std::fabs(f) + 1e-14) << k;
    }
  }
}

TEST_F(Network, DenseFillIsThePairwiseKernelsOnEveryRankCount) {
  PROPERTY coat = surfacetest::Quiet("coat", false);
  Mesh sphere = surfacetest::Icosphere(2, 1.0, &coat);
  // The last argument false leaves the network unassembled, so that the fill can be run on its own
  // below.
  surfacetest::BuildNetwork(s, sphere, q, false);
  const int M = static_cast<int>(sphere.materials.size());
  s.run.staticTables = true;  // the split and the sizes alone
  s.run.allChassisNetwork = false;
  // Sets the row split and the matrix sizes that FillMatrices writes into, so it has to come
  // first.
  s.CapacitanceMatrixII();
  s.FillMatrices(M);
  EXPECT_FALSE(s.degenerateFound);
  if (!Control()) return;
  // The comparison is of exact bits, and a NaN counts as different. Counting gives one message
  // instead of up to 204800 for the 320 by 320 entries of the two matrices.
  int differing = 0;
  for (int i = 0; i < M; ++i)
    for (int j = 0; j < M; ++j) {
      double C = 0.0, F = 0.0;
      Expected(s, i, j, C, F);
      differing += (s.cMatrix[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] != C) +
                   (s.fMatrix[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] != F);
    }
  EXPECT_EQ(differing, 0) << "entries that differ from the kernels' bits";
}

TEST_F(Network, SparseFormFilledWholeEqualsTheDenseForm) {
  PROPERTY coat = surfacetest::Quiet("coat", false);
  Mesh sphere = surfacetest::Icosphere(1, 1.0, &coat);
  // Building rewrites the mesh tables in row order, so each solver gets a mesh of its own.
  Mesh copy = sphere;
  SurfacePotentials dense;
  surfacetest::BuildNetwork(dense, copy, q);
  s.run.sparseCoupling = true;
  s.neighbourOrder = 2;
  SurfacePotentials::kFullEfield = 1.0;  // every pair sampled: the refill computes all
  surfacetest::BuildNetwork(s, sphere, q);
  EXPECT_EQ(SurfacePotentials::kFullEfield, 1.0) << "the fraction is back after the assembly";
  if (!Control()) return;
  const std::size_t M = sphere.materials.size();
  // Exact equality is expected over all pairs, including those beyond neighbour order 2 that only
  // the full sampling fills in.
  for (std::size_t i = 0; i < M; ++i)
    for (std::size_t j = 0; j < M; ++j)
      EXPECT_EQ(s.fieldCoupling[i][j], dense.fieldCoupling[i][j]) << i << ' ' << j;
}

TEST_F(Network, SphereCouplingAndCapacitance) {
  // 1280 conductor triangles on a sphere of 1 m.
  PROPERTY metal = surfacetest::Quiet("metal", true);
  Mesh sphere = surfacetest::Icosphere(3, 1.0, &metal);
  ASSERT_GE(sphere.materials.size(), 1280u);
  surfacetest::BuildNetwork(s, sphere, q);
  EXPECT_FALSE(s.degenerateFound);
  ASSERT_EQ(s.DielectricCount(), 0);
  if (!Control()) return;
  const std::size_t M = sphere.materials.size();
  // A unit potential everywhere gives the field 1 / R.
  double worst = 0.0;
  // Row i of K times a vector of ones is the field at element i when every element is at 1 V. On a
  // sphere of radius 1 m that is 1 V/m, and the 3 % allows for the flat triangles.
  for (std::size_t i = 0; i < M; ++i) {
    double sum = 0.0;
    for (const double k : s.fieldCoupling[i]) sum += k;
    worst = std::max(worst, std::fabs(sum - 1.0));
  }
  EXPECT_LT(worst, 0.03) << "row sums of K against 1 / R";
  // The chassis node alone: T is 1 x 1, the vacuum capacitance per mean area.
  ASSERT_EQ(s.capacitance.size(), 1u);
  // Entries are per mean element area, so multiplying by it gives farads. The result is compared
  // with 4 pi eps0 R, about 1.11e-10 F for R = 1 m.
  EXPECT_NEAR(s.meanArea * s.capacitance[0][0], 4 * std::numbers::pi * kVacPerm, 0.03 * 4 * std::numbers::pi * kVacPerm);
  EXPECT_EQ(s.capacitance[0][0], s.capDiagonal[0]);
  for (std::size_t r = 0; r < M; ++r) EXPECT_NEAR(s.curvatureRadius[r], 1.0, 0.03) << r;
  // The length is the smaller of the curvature radius and the square root of the area. The mean
  // area is near 4 pi / 1280 = 0.0098 m^2, a side of about 0.1 m against a radius of 1 m.
  for (std::size_t r = 0; r < M; ++r)
    EXPECT_NEAR(s.lengthScale[r], std::sqrt(sphere.records[r].area), 1e-12) << "smaller than the radius";
}

TEST_F(Network, WithoutConductorsTheChassisCouplesThroughItsLayersOnly) {
  PROPERTY coat = surfacetest::Quiet("coat", false);
  Mesh sphere = surfacetest::Icosphere(1, 1.0, &coat);
  surfacetest::BuildNetwork(s, sphere, q);
  if (!Control()) return;
  const int N = s.DielectricCount();
  ASSERT_EQ(N, static_cast<int>(sphere.materials.size()));
  // Capacitance per area of the dielectric layer, about 1.77e-7 F/m^2.
  const double c = kVacPerm * 2.0 / 1e-4;
  double sum = 0.0;
  for (int k = 0; k < N; ++k) {
    const auto r = static_cast<std::size_t>(k);
    // The chassis row is scaled by the area of each element relative to the mean, the chassis
    // column is not. The two couplings of a pair therefore differ by the factor w.
    const double w = sphere.records[r].area / s.meanArea;
    EXPECT_NEAR(s.capToChassis[r], -c, 1e-12 * c) << k;
    EXPECT_NEAR(s.capFromChassis[r], -c * w, 1e-12 * c) << k;
    // The diagonal has the layer plus the vacuum term from K. The chassis diagonal below is made
    // of the layers alone, as no conductor faces the vacuum.
    EXPECT_NEAR(s.capacitance[r][r], c + kVacPerm * s.fieldCoupling[r][r], 1e-12 * c);
    sum += c * w;
  }
  EXPECT_NEAR(s.capDiagonal[static_cast<std::size_t>(N)], sum, 1e-12 * sum);
  // The mean area is the total over N, so the weights add up to N, and the sum for this mesh is 80
  // c.
  EXPECT_NEAR(sum, c * N, 1e-9 * c * N) << "the weights sum to the element count";
}

TEST_F(Network, WrongSignedChassisCouplingsTakeTheirMaterialsMean) {
  // Two records named alike: one of negative permittivity, whose element
  // coupling to the chassis comes out positive, and a sound one.
  PROPERTY metal = surfacetest::Quiet("metal", true), sound = surfacetest::Quiet("odd", false),
           odd = surfacetest::Quiet("odd", false);
  // Turns the layer capacitance negative, and with it the sign of the coupling to the chassis,
  // which is normally below 0.
  odd.dielectricConstant = -2.0;
  Mesh sphere = surfacetest::Icosphere(1, 1.0, &metal);
  sphere.materials[3] = &odd;
  sphere.materials[7] = &sound;
  sphere.materials[11] = &sound;
  surfacetest::BuildNetwork(s, sphere, q);
  if (!Control()) return;
  ASSERT_EQ(s.DielectricCount(), 3);
  // Row order: the dielectric elements in mesh order, 3 (odd) first.
  const double column = 0.5 * (s.capToChassis[1] + s.capToChassis[2]);
  // The mean is taken over the two sound rows alone; the wrong value of row 0 does not enter it.
  const double row = 0.5 * (s.capFromChassis[1] + s.capFromChassis[2]);
  EXPECT_LT(s.capToChassis[1], 0.0);
  EXPECT_DOUBLE_EQ(s.capToChassis[0], column);
  EXPECT_DOUBLE_EQ(s.capFromChassis[0], row);
  // With three dielectric rows 0 to 2, index 3 is the chassis. The corrected couplings must also
  // have reached the full matrix.
  EXPECT_EQ(s.capacitance[0][3], s.capToChassis[0]);
  EXPECT_EQ(s.capacitance[3][0], s.capFromChassis[0]);
  // The messages name the row, 0, and not the mesh position, 3.
  EXPECT_TRUE(log.Has("Case 2 Bad Mesh Element 0 interpreted\n")) << log.str();
  EXPECT_TRUE(log.Has("Case 3 Bad Mesh Element 0 interpreted\n"));
  EXPECT_FALSE(log.Has("Bad Mesh Element 1 interpreted"));
}

TEST_F(Network, InterleavedElementsGoToRowOrderAndTheTablesFollow) {
  // A strip whose conductor and dielectric triangles alternate.
  PROPERTY metal = surfacetest::Quiet("metal", true), coat = surfacetest::Quiet("coat", false);
  Mesh strip;
  for (int k = 0; k <= 4; ++k) {
    strip.Node({static_cast<double>(k), 0.0, 0.0});
    strip.Node({static_cast<double>(k), 1.0, 0.0});
  }
  for (int k = 0; k < 4; ++k) {
    // Each step adds two nodes, so square k has the corners 2k + 1 to 2k + 4, counted from 1. Node
    // a is at the lower left and d at the upper right, and both triangles share the edge from a to
    // d.
    const int a = 2 * k + 1, b = a + 1, c = a + 2, d = a + 3;
    strip.Triangle(a, c, d, k % 2 ? &coat : &metal);
    strip.Triangle(a, d, b, k % 2 ? &metal : &coat);
  }
  // Taken before the build, which reorders the elements, materials and records of strip in place.
  const Mesh original = strip;
  surfacetest::BuildNetwork(s, strip, q);
  ASSERT_EQ(s.DielectricCount(), 4);
  // Mesh elements 1, 2, 5 and 6 are the dielectrics and take rows 0 to 3; the conductors 0, 3, 4
  // and 7 follow as rows 4 to 7. Both groups keep their mesh order.
  const std::vector<int> rows = {4, 0, 1, 5, 6, 2, 3, 7};  // mesh element -> row
  for (int k = 0; k < 8; ++k) {
    const int r = rows[static_cast<std::size_t>(k)];
    EXPECT_EQ(s.meshToSolver.at(k), r);
    EXPECT_EQ(s.solverToMesh.at(r), k);
    EXPECT_EQ(strip.elements[static_cast<std::size_t>(r)], original.elements[static_cast<std::size_t>(k)]);
    EXPECT_EQ(strip.materials[static_cast<std::size_t>(r)], original.materials[static_cast<std::size_t>(k)]);
    EXPECT_EQ(strip.records[static_cast<std::size_t>(r)].maxEnergy, s.run.energyThreshold);
  }
  // Neighbours by row: mesh elements 1 (row 0) and 0 (row 4) share an edge.
  ASSERT_EQ(s.dielectricRecords[0].neighbourConductance.count(4), 1u);
  EXPECT_EQ(s.dielectricRecords[0].neighbourConductance.at(4), 0.0) << "nothing flows to a conductor";
}

TEST_F(Network, NeighbourConductancesAcrossSharedEdges) {
  PROPERTY a = surfacetest::Quiet("a", false), metal = surfacetest::Quiet("metal", true);
  a.surfaceResistivity = 2e13;
  // Two right triangles over the edge (0,0)-(1,1) and a conductor beside.
  Mesh m;
  const int n0 = m.Node({0, 0, 0}), n1 = m.Node({1, 0, 0}), n2 = m.Node({1, 1, 0}), n3 = m.Node({0, 1, 0}),
            n4 = m.Node({2, 0, 0});
  m.Triangle(n0, n1, n2, &a);
  m.Triangle(n0, n2, n3, &a);
  m.Triangle(n1, n4, n2, &metal);
  surfacetest::BuildNetwork(s, m, q, false);
  s.run.staticTables = true;
  s.run.allChassisNetwork = false;
  s.CapacitanceMatrixII();  // the split alone
  // Needs the split from the call before it, because the records it fills are kept separately for
  // dielectrics and conductors and are keyed by row.
  s.MatchNeighbors();
  // Centroids (2/3, 1/3) and (1/3, 2/3) lie 1/(3 sqrt 2) from the edge's middle.
  const double L = std::sqrt(2.0), d = 1.0 / (3.0 * std::sqrt(2.0));
  // Edge length over resistivity times the path between the centroids. The root 2 over twice 1/(3
  // root 2) is 3, and 3 / 2e13 gives 1.5e-13.
  EXPECT_NEAR(s.dielectricRecords[0].neighbourConductance.at(1), L / (2e13 * 2 * d), 1e-27);
  EXPECT_NEAR(s.dielectricRecords[1].neighbourConductance.at(0), L / (2e13 * 2 * d), 1e-27);
  EXPECT_EQ(s.dielectricRecords[0].neighbourConductance.at(2), 0.0);
  EXPECT_EQ(s.conductorRecords[0].neighbourConductance.at(0), 0.0);
  if (Control()) {
    // The matrix holds the conductance per area of the receiving element: 1.5e-13 over 0.5 m^2 is
    // 3e-13, with the same amount negative on the diagonal. A uniform potential thus drives no
    // current.
    const double g = L / (2e13 * 2 * d);
    EXPECT_NEAR(s.conductionCSR.EXT(0, 1, 0), g / m.records[0].area, 1e-30);
    EXPECT_NEAR(s.conductionDiagonal[0], -g / m.records[0].area, 1e-30);
    EXPECT_EQ(s.conductionCSR.EXT(0, 2, 0), 0.0) << "the chassis column stays empty";
  }
  // Negative resistivities conduct nothing, yet the pair stays neighbours.
  a.surfaceResistivity = -1.0;
  // The mesh refers to the material by pointer, so matching again picks up the changed resistivity
  // without a new build.
  s.MatchNeighbors();
  EXPECT_EQ(s.dielectricRecords[0].neighbourConductance.at(1), 0.0);
  s.neighbourOrder = 2;
  EXPECT_TRUE(s.NeighBs(0, 1));
  EXPECT_FALSE(log.Has("issue in matching"));
}

TEST_F(Network, ClosedMeshMatchesQuietlyAndACopiedTriangleIsDegenerate) {
  PROPERTY coat = surfacetest::Quiet("coat", false);
  Mesh sphere = surfacetest::Icosphere(1, 1.0, &coat);
  s.run.staticTables = true;  // its diagnostics are on
  s.run.allChassisNetwork = false;
  surfacetest::BuildNetwork(s, sphere, q, false);
  s.CapacitanceMatrixII();
  s.MatchNeighbors();
  // On a closed surface each edge has a triangle on both sides, so the matching has nothing to
  // report.
  EXPECT_FALSE(log.Has("Poorly Connected")) << log.str();
  EXPECT_FALSE(s.degenerateFound);

  Mesh twice = surfacetest::Icosphere(1, 1.0, &coat);
  // The sphere has elements 0 to 79, so the copy of element 4 becomes number 80. With a single
  // dielectric material the rows keep this order.
  twice.Triangle(twice.elements[4][0], twice.elements[4][1], twice.elements[4][2], &coat);
  SurfacePotentials t;
  t.run = s.run;
  surfacetest::BuildNetwork(t, twice, q, false);
  t.CapacitanceMatrixII();
  t.MatchNeighbors();
  EXPECT_TRUE(t.degenerateFound);
  EXPECT_TRUE(log.Has("Degenerate Elements: 4 and 80 share all three nodes")) << log.str();
}

TEST_F(Network, SliversGiveFixedEntriesAndAreFlagged) {
  PROPERTY coat = surfacetest::Quiet("coat", false);
  Mesh m;
  const int a = m.Node({0, 0, 0}), b = m.Node({1, 0, 0}), c = m.Node({0, 1, 0});
  m.Triangle(a, b, c, &coat);
  // Nearly collinear: Heron's radicand rounds below zero, area 0.
  const int d = m.Node({0, 0, 1}), e = m.Node({1, 0, 1}), f = m.Node({0.5, 1e-13, 1});
  m.Triangle(d, e, f, &coat);
  // The height of 1e-13 vanishes in the squared side lengths, which come out as 1, 0.5 and 0.5.
  // Comparing the test with true also rejects a NaN area, for which the comparison would be false.
  EXPECT_EQ(SurfacePotentials::TriangularArea(m.nodes[3], m.nodes[4], m.nodes[5]) < 1e-12, true);
  // Copied before the first build, for the sparse solver further down.
  Mesh sparse = m;
  surfacetest::BuildNetwork(s, m, q, false);
  s.run.staticTables = true;
  s.run.allChassisNetwork = false;
  s.CapacitanceMatrixII();
  s.FillMatrices(2);
  EXPECT_TRUE(s.degenerateFound);
  if (Control()) {
    // The coefficient in the column of the sliver is set to 0, and its own F entry is 0 instead of
    // 2 pi. The sound element keeps its regular diagonal.
    EXPECT_EQ(s.cMatrix[0][1], 0.0);
    EXPECT_EQ(s.fMatrix[1][1], 0.0);
    EXPECT_GT(s.cMatrix[0][0], 0.0);
    EXPECT_EQ(s.fMatrix[0][0], 2.0 * std::numbers::pi);
  }
  // Logged by the rank whose column holds the sliver; flagged on all.
  if (Rank() == 1 % kWorldSize) {
    EXPECT_TRUE(log.Has("Sliver Element: 0\nElement Vertex Locations:\n")) << log.str();
  }

  SurfacePotentials t;
  t.run.sparseCoupling = true;
  t.run.staticTables = true;
  t.run.allChassisNetwork = false;
  t.neighbourOrder = 1;
  surfacetest::BuildNetwork(t, sparse, q, false);
  t.CapacitanceMatrixII();
  if (!Control()) return;
  t.FillMatricesUM(2);
  EXPECT_TRUE(t.degenerateFound);
  // The sparse fill puts 1 on the diagonal of a sliver in both matrices, unlike the 0 that the
  // dense fill leaves in F.
  EXPECT_EQ(t.cMatrixCSR.EXT(1, 1, 0), 1.0);
  EXPECT_EQ(t.fMatrixCSR.EXT(1, 1, 0), 1.0);
  EXPECT_EQ(t.cMatrixCSR.EXT(0, 1, 0), 0.0) << "order 1: the diagonal alone";
}

TEST_F(Network, LengthScaleOfASmallElementAndFieldSigns) {
  // One element: K = 2 1/m gives radius 0.5; its area 0.04 m^2, side 0.2.
  PROPERTY coat = surfacetest::Quiet("coat", false);
  Mesh m;
  // Two legs of this length enclose 0.08 / 2 = 0.04 m^2, and the root of that is 0.2.
  const double h = std::sqrt(0.08);
  m.Triangle(m.Node({0, 0, 0}), m.Node({h, 0, 0}), m.Node({0, h, 0}), &coat);
  surfacetest::BuildNetwork(s, m, q);
  if (!Control()) return;
  // Replaces the computed K by a known one, so that the radius is simply 1 / 2. The length scale
  // then takes the smaller value, 0.2 from the area.
  s.fieldCoupling = {{2.0}};
  s.RadiusCurvature();
  EXPECT_NEAR(s.curvatureRadius[0], 0.5, 1e-12);
  EXPECT_NEAR(s.lengthScale[0], 0.2, 1e-12);
  s.fieldCoupling = {{-3.0}};
  s.RadiusCurvature();
  // A negative row sum does not give the radius -1/3; the fixed value 0.3 takes its place.
  EXPECT_EQ(s.curvatureRadius[0], 0.3) << "a negative field";
  // The field is K times the potential. At 0 V it is zero and so not negative; at 1 V it is -3 and
  // the flag is set.
  s.allPotentials = {0.0};
  s.GlobalUpdate2();
  EXPECT_EQ(s.allFieldsNegative, 0) << "a field of exactly 0";
  s.allPotentials = {1.0};
  s.GlobalUpdate2();
  EXPECT_EQ(s.allFieldsNegative, 1);
  EXPECT_EQ(s.normalFields[1][0], -3.0);
  EXPECT_EQ(s.normalFields[0][0], 0.0) << "the previous level";
  // Empties the level whose size gives the number of elements. The flag is put back to 0 first, so
  // the 1 can only come from this update: with no element to object, all of them count as
  // negative.
  s.normalFields[0].clear();
  s.allFieldsNegative = 0;
  s.GlobalUpdate2();
  EXPECT_EQ(s.allFieldsNegative, 1) << "no elements";
}

TEST_F(Network, FieldSolverModeGivesTheSelfCouplingInBothForms) {
  // Order 1 in the sparse form: K is diagonal, 2 pi / C(e, e), which the
  // field solver's mode keeps in enVector without building the network.
  PROPERTY coat = surfacetest::Quiet("coat", false);
  Mesh sphere = surfacetest::Icosphere(1, 1.0, &coat);
  // One untouched mesh for each pass of the loop, copied before the build below reorders the
  // first.
  Mesh first = sphere, second = sphere;
  s.run.sparseCoupling = true;
  surfacetest::BuildNetwork(s, sphere, q);
  for (const bool sparse : {true, false}) {
    SurfacePotentials t;
    t.run.sparseCoupling = sparse;
    // Has to be set before the build, which reads it to decide between the whole network and the
    // self couplings alone.
    t.femSolver = true;
    surfacetest::BuildNetwork(t, sparse ? first : second, q);
    ASSERT_EQ(t.enVector.size(), sphere.materials.size()) << sparse;
    EXPECT_TRUE(t.cMatrix.empty() && t.fieldCoupling.empty());
    // Moves on instead of returning, because the other ranks still have to take part in the second
    // build.
    if (!Control()) continue;
    for (int e = 0; e < static_cast<int>(t.enVector.size()); ++e)
      EXPECT_DOUBLE_EQ(t.enVector[static_cast<std::size_t>(e)], s.fieldCouplingCSR.EXT(e, e, 0)) << e;
  }
}

}  // namespace
