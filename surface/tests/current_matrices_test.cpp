// The per-step currents and their linearisation: the assembled Jacobian and
// diagonal derivatives against a finite-difference Jacobian of the assembled
// current vector (bulk, surface conduction, field terms, conductors; dense and
// sparse), the same bits on the world as on the control rank alone, and the
// currents of particle-in-cell tallies.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <unordered_map>
#include <vector>

#include "core/tests/CoreTestSupport.h"
#include "surface/NumericalIntegrator.h"
#include "surface/SurfaceGroup.h"
#include "surface/tests/SolverRig.h"

namespace {

using coretest::CapturedLog;
using surfacetest::Mesh;
using tarrow::SurfacePotentials;

// Quadratic in the potential and the normal field, different per element
// (by its area): the solver's own finite differences of it are exact in the
// ranges where it takes them centrally, so any mismatch is a wrong term.
void QuadraticEnvironment(SurfacePotentials& s) {
  s.environmentCurrent = [&s](double V, PROPERTY&, LPROPERTY& l) {
    const double a = l.area * 10.0, E = s.curField;
    return 1e-6 * (a - (0.5 + a) * V + 0.03 * V * V + 0.2 * E - 0.01 * a * E * E + 0.02 * V * E);
  };
}

// Mixed materials on a small sphere: conductors, leaky dielectrics, surface
// conduction between dielectric neighbours.
struct Case {
  PROPERTY metal = surfacetest::Quiet("metal", true), leaky = surfacetest::Quiet("leaky", false),
           tight = surfacetest::Quiet("tight", false);
  Mesh mesh;
  Case() {
    leaky.bulkConductivity = 2e-10;
    leaky.surfaceResistivity = 1e5;
    tight.thickness = 3e-4;
    tight.surfaceResistivity = 3e5;
    mesh = surfacetest::Icosphere(1, 1.0, &leaky);
    for (std::size_t k = 0; k < mesh.materials.size(); ++k)
      if (k % 5 == 0)
        mesh.materials[k] = &metal;
      else if (k % 3 == 0)
        mesh.materials[k] = &tight;
  }
};

// Sets the solution variables, the element potentials and the fields that
// follow from them, then assembles.
std::vector<double> CurrentsAt(SurfacePotentials& s, const std::vector<double>& phi) {
  s.potentials = phi;
  if (tarrow::IsControlRank()) {
    s.UpdatePotentials();
    s.GlobalUpdate2();
  }
  s.UpdateMatrices();
  return s.currents;
}

struct Form {
  const char* name;
  bool sparse;
  int order;
  double full;
};

class CurrentMatrices : public ::testing::TestWithParam<Form> {
 protected:
  void SetUp() override {
    surfacetest::UseGroup(WMPI_COMM_WORLD);
    surfacetest::ResetStatics();
  }
  void TearDown() override { surfacetest::ResetStatics(); }
  // A solver of the case on `comm`, its potentials in the ranges of central
  // differences.
  void Build(SurfacePotentials& s, tarrow::NumericalIntegrator& q, Case& c, WMPI_Handle comm) {
    surfacetest::UseGroup(comm);
    s.run.sparseCoupling = GetParam().sparse;
    s.neighbourOrder = GetParam().order;
    SurfacePotentials::kFullEfield = GetParam().full;
    surfacetest::BuildNetwork(s, c.mesh, q);
    QuadraticEnvironment(s);
    const int N = s.DielectricCount();
    std::mt19937_64 g(3);
    std::uniform_real_distribution<double> u(1.5, 4.0);
    phi.assign(static_cast<std::size_t>(N) + 1, 0.0);
    for (double& p : phi) p = u(g);
  }
  CapturedLog log;
  std::vector<double> phi;
};

TEST_P(CurrentMatrices, JacobianIsTheDerivativeOfTheAssembledCurrents) {
  Case c;
  tarrow::NumericalIntegrator q;
  SurfacePotentials s;
  Build(s, q, c, WMPI_COMM_WORLD);
  const int N = s.DielectricCount();
  ASSERT_GT(N, 10);
  ASSERT_LT(N, s.ElementCount());
  const std::vector<double> I0 = CurrentsAt(s, phi);
  const DenseMatrix A = s.jacobian;
  const CSRFormat As = s.jacobianCSR;
  const std::vector<double> D = s.diagonalDerivative;
  const double h = 1e-3;
  double scale = 0.0;
  for (int l = 0; l <= N; ++l) {
    std::vector<double> up = phi, down = phi;
    up[static_cast<std::size_t>(l)] += h;
    down[static_cast<std::size_t>(l)] -= h;
    const std::vector<double> Iu = CurrentsAt(s, up), Id = CurrentsAt(s, down);
    if (!tarrow::IsControlRank()) continue;
    for (int i = 0; i <= N; ++i) {
      const auto r = static_cast<std::size_t>(i);
      const double fd = (Iu[r] - Id[r]) / (2 * h);
      const double assembled = i == l ? D[r] : (GetParam().sparse ? As.EXT(i, l, 0) : A[r][static_cast<std::size_t>(l)]);
      scale = std::max(scale, std::fabs(fd));
      EXPECT_NEAR(assembled, fd, 1e-7 * std::fabs(fd) + 1e-16) << GetParam().name << " (" << i << ", " << l << ")";
    }
  }
  if (tarrow::IsControlRank()) {
    EXPECT_GT(scale, 1e-7) << "the currents should depend on the potentials";
  }
}

TEST_P(CurrentMatrices, SameOnTheWorldAsOnTheControlRankAlone) {
  Case world, alone;
  tarrow::NumericalIntegrator q, qAlone;
  SurfacePotentials s, t;
  Build(s, q, world, WMPI_COMM_WORLD);
  CurrentsAt(s, phi);
  const WMPI_Handle one = surfacetest::ControlAlone();
  if (one == WMPI_COMM_NULL) return;
  Build(t, qAlone, alone, one);
  CurrentsAt(t, phi);
  EXPECT_EQ(s.currents, t.currents);
  EXPECT_EQ(s.diagonalDerivative, t.diagonalDerivative);
  EXPECT_EQ(s.jacobian, t.jacobian);
  for (int i = 0; GetParam().sparse && i <= s.DielectricCount(); ++i)
    for (int j = 0; j <= s.DielectricCount(); ++j) EXPECT_EQ(s.jacobianCSR.EXT(i, j, 0), t.jacobianCSR.EXT(i, j, 0));
  EXPECT_EQ(s.envFlux, t.envFlux);
  EXPECT_EQ(s.bulkFlux, t.bulkFlux);
}

INSTANTIATE_TEST_SUITE_P(Forms, CurrentMatrices,
                         ::testing::Values(Form{"dense", false, 1, 0.0}, Form{"sparse, dense rows", true, 2, 1.0},
                                           Form{"sparse, order 1", true, 1, 0.0}),
                         [](const auto& info) { return std::string(info.param.sparse ? "Sparse" : "Dense") +
                                                       std::to_string(info.param.order); });

TEST(TallyCurrents, FromTheParticlesThatReachedTheElement) {
  surfacetest::UseGroup(WMPI_COMM_WORLD);
  PROPERTY m = surfacetest::Quiet("m", false);
  m.deltaMax = 2.0;
  m.eMax = 0.4;
  m.range1 = 20.0;
  m.exponent1 = 0.8;
  m.range2 = 100.0;
  m.exponent2 = 1.7;
  m.seyScale = 0.02;
  m.protonYield = 0.5;
  m.protonMax = 80.0;
  m.photoemission = 2e-5;
  m.bulkConductivity = 1e-10;
  tarrow::NumericalIntegrator q;
  q.illumIntensity = {0.5};
  SurfacePotentials s;
  s.quadrature = &q;
  s.bulkFlux.assign(1, 0.0);
  s.allPotentials.assign(1, 0.0);
  LPROPERTY l;
  l.area = 0.25;
  l.illumination = -0.8;
  // One electron of 2 keV and one proton of 10 keV, as charges (C) and
  // kinetic energies (J).
  const double e = keDurava, J = keDurava;
  const std::vector<std::vector<double>> charges = {{-e, e}}, energies = {{2000 * J, 10000 * J}};
  s.run.pic = {&charges, &energies, 2.0, 3.0};
  const double g = 6.0, V = 1.0, f = std::exp(-V / 2);
  const double tally = (-e / g + f * (tarrow::NumericalIntegrator::SEYBaseDeform(m, 2.0) +
                                      tarrow::NumericalIntegrator::BackSBaseForm(m, 2.0)) * e / g +
                        e / g + f * tarrow::NumericalIntegrator::PEYBaseDeform(m, 10.0) * e / g) /
                       l.area;
  const double photo = -f * -0.8 * 0.5 * 2e-5;
  const double bulk = (3.0 - V) * 1e-10 / 1e-4;
  s.picCurrentsOnly = true;
  s.chassisPotential = 3.0;
  EXPECT_NEAR(s.IncCurrent(V, m, l, 3.0, 0), photo + tally + bulk, 1e-12 * std::fabs(bulk));
  EXPECT_NEAR(s.photoCurrent, photo, 1e-20);
  EXPECT_NEAR(s.netCurrent, tally + bulk, 1e-12 * std::fabs(bulk)) << "photoemission is not in the sums";
  EXPECT_NEAR(s.chassisBulkCurrent, -bulk, 1e-12 * std::fabs(bulk));

  // Added to the environment's current, without photo or local terms of its own.
  s.picCurrentsOnly = false;
  s.picCurrentsAdded = true;
  s.grossCurrent = s.netCurrent = 0.0;
  s.incidentCurrent = 1.0;
  EXPECT_NEAR(s.IncCurrent(V, m, l, 3.0, 0), tally, 1e-12 * std::fabs(tally));
  EXPECT_NEAR(s.incidentCurrent, 1.0 + (-e / g + e / g), 1e-12) << "the tallies add to the environment's parts";
  EXPECT_NEAR(s.netCurrent, tally, 1e-12 * std::fabs(tally));
}

// Mesh elements 0 and 1 dielectric, 2 and 3 conductors; 0 and 2 on chassis
// 1, 1 and 3 on chassis 2.
struct TwoChassis {
  PROPERTY metal = surfacetest::Quiet("metal", true), coat = surfacetest::Quiet("coat", false);
  Mesh mesh;
  std::unordered_map<int, int> chassis = {{0, 1}, {1, 2}, {2, 1}, {3, 2}};
  TwoChassis() {
    coat.bulkConductivity = 1e-10;
    for (int k = 0; k < 4; ++k) {
      const double x = 2.0 * k;
      mesh.Triangle(mesh.Node({x, 0, 0}), mesh.Node({x + 1, 0, 0}), mesh.Node({x, 1, 0}), k < 2 ? &coat : &metal);
    }
  }
};

TEST(SharedAssembly, AnElementOfAnotherChassisDrawsItsBulkCurrentFromItsOwnChassis) {
  surfacetest::UseGroup(WMPI_COMM_WORLD);
  CapturedLog log;
  TwoChassis c;
  tarrow::NumericalIntegrator q;
  SurfacePotentials s;
  s.run.sharedMatrix = true;
  s.run.chassisCount = 2;
  s.run.tables.chassis = &c.chassis;
  surfacetest::BuildNetwork(s, c.mesh, q);
  s.environmentCurrent = [](double, PROPERTY&, LPROPERTY&) { return 0.0; };
  s.chassisPotentials = {1.0, 5.0};
  s.chassisOnRow = {1, 0};  // chassis 2 floats on its own
  s.potentials = {0.0, 0.0, 1.0};
  if (tarrow::IsControlRank()) {
    s.UpdatePotentials();
    s.GlobalUpdate2();
  }
  s.UpdateMatrices2();
  if (!tarrow::IsControlRank()) return;
  EXPECT_EQ(s.allPotentials, (std::vector<double>{0.0, 0.0, 1.0, 5.0})) << "conductors at their own chassis";
  const double g = 1e-10 / 1e-4;
  EXPECT_NEAR(s.currents[0], 1.0 * g, 1e-18);
  EXPECT_NEAR(s.currents[1], 5.0 * g, 1e-18) << "its own bulk current";
  const double w0 = c.mesh.records[0].area / s.meanArea;
  EXPECT_NEAR(s.currents[2], -1.0 * g * w0, 1e-18) << "only chassis 1's element returns to the chassis";
  EXPECT_NEAR(s.jacobian[2][0], g * w0, 1e-18);
  EXPECT_EQ(s.jacobian[2][1], 0.0);
  EXPECT_NEAR(s.diagonalDerivative[2], -g * w0, 1e-18);
  EXPECT_NEAR(s.diagonalDerivative[1], 0.0, 1e-30) << "no bulk derivative off the chassis";
  // Element 1's bulk current leaves chassis 2, in amperes.
  const double w1 = c.mesh.records[1].area / s.meanArea;
  ASSERT_EQ(s.chassisCurrents.size(), 2u);
  EXPECT_EQ(s.chassisCurrents[0], 0.0);
  EXPECT_NEAR(s.chassisCurrents[1], -5.0 * g * w1 * s.meanArea, 1e-12 * 5.0 * g * w1 * s.meanArea) << "chassis 2 loses what its element takes";
}

TEST(ReverseAssembly, FieldCouplingsBetweenElementsLeftOutWhileTheFieldSolverImposes) {
  surfacetest::UseGroup(WMPI_COMM_WORLD);
  CapturedLog log;
  Case c;
  tarrow::NumericalIntegrator q;
  SurfacePotentials s;
  s.run.reversePotentials = true;
  surfacetest::BuildNetwork(s, c.mesh, q);
  QuadraticEnvironment(s);
  const int N = s.DielectricCount();
  s.potentials.assign(static_cast<std::size_t>(N) + 1, 2.0);
  if (tarrow::IsControlRank()) {
    s.UpdatePotentials();
    s.allPotentials[0] = 3.5;  // the field solver's value
    s.GlobalUpdate2();
  }
  s.UpdateMatrices();
  if (!tarrow::IsControlRank()) return;
  EXPECT_EQ(s.potentials[0], 3.5) << "taken back from the element potentials";
  double offDiagonal = 0.0;
  for (int i = 0; i < N; ++i)
    for (int l = 0; l < N; ++l)
      if (l != i) offDiagonal += std::fabs(s.jacobian[static_cast<std::size_t>(i)][static_cast<std::size_t>(l)] -
                                           s.conductionCSR.EXT(i, l, 0));
  EXPECT_EQ(offDiagonal, 0.0) << "conduction only";
  EXPECT_NE(s.jacobian[0][static_cast<std::size_t>(N)], 0.0) << "the chassis couplings stay";
}

}  // namespace
