// The plasma, implicit particle and surface-layer formulations of the field
// solve on a hand-built root object over 1-4 ranks, with the particle
// mover's deposits, the environment species and the surface currents faked:
// each against a closed form of its physics (Debye screening, the charged
// slab, the implicit relaxation of E by a plasma current, the linearised
// surface current) rather than against its own formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <utility>
#include <vector>

#include "fem/FieldAssembly.h"
#include "fem/SourceAssembly.h"
#include "fem/tests/PoissonLine.h"
#include "fem/tests/RootCase.h"
#include "surface/SurfControl.h"

namespace {

using namespace fieldtest;

constexpr double kE = keDurava;
const auto kOneBody = [](double, double, double) { return 0; };

struct Plasma : RootCase {
  std::size_t N = 0;
  const init_parvector& Nodes() const { return r.layouts[static_cast<std::size_t>(r.nodeLayout)]; }
  const init_parvector& Elements() const { return r.layouts[static_cast<std::size_t>(r.auxLayout)]; }
  parvector<double> Nodal(const std::function<double(int)>& f) const {
    std::vector<double> v(r.meshNodeCoords.size());
    for (std::size_t g = 0; g < v.size(); ++g) v[g] = f(static_cast<int>(g));
    return parvector<double>(v, Nodes());
  }
  parvector<double> PerElement(const std::function<double(std::size_t)>& f) const {
    std::vector<double> v(r.volumeElements.size());
    for (std::size_t e = 0; e < v.size(); ++e) v[e] = f(e);
    return parvector<double>(v, Elements());
  }
  // The mesh set-up's node tables: the mean volume and the number of the
  // elements around each node, so that a b / 4 is the node's control volume.
  std::vector<double> controlVolume;
  double ElementVolume(std::size_t e) const {
    const auto& row = r.volumeElements[e];
    const auto& a = r.meshNodeCoords[static_cast<std::size_t>(row[0])];
    std::array<std::array<double, 3>, 3> d{};
    for (std::size_t k = 0; k < 3; ++k)
      for (std::size_t x = 0; x < 3; ++x) d[k][x] = r.meshNodeCoords[static_cast<std::size_t>(row[k + 1])][x] - a[x];
    return std::abs(d[0][0] * (d[1][1] * d[2][2] - d[1][2] * d[2][1]) - d[0][1] * (d[1][0] * d[2][2] - d[1][2] * d[2][0]) +
                    d[0][2] * (d[1][0] * d[2][1] - d[1][1] * d[2][0])) /
           6.0;
  }
  void NodeTables() {
    std::vector<double> volume(r.meshNodeCoords.size(), 0.0), count(volume.size(), 0.0);
    for (std::size_t e = 0; e < r.volumeElements.size(); ++e)
      for (std::size_t k = 0; k < 4; ++k) {
        const auto g = static_cast<std::size_t>(r.volumeElements[e][k]);
        volume[g] += ElementVolume(e);
        count[g] += 1.0;
      }
    controlVolume.assign(volume.size(), 0.0);
    for (std::size_t g = 0; g < volume.size(); ++g) {
      controlVolume[g] = volume[g] / 4.0;
      volume[g] /= count[g];
    }
    r.nodeVolumes = parvector<double>(volume, Nodes());
    r.nodeFactors = parvector<double>(count, Nodes());
  }
  std::string StepLogged(double dt) {
    std::ostringstream log;
    std::ostream* saved = kGCout;
    kGCout = &log;
    Step(dt);
    kGCout = saved;
    return log.str();
  }
};

// Ions whose Debye length is L in the nonlinear model, or Boltzmann
// electrons against an equal ion density, screen a plate potential far below
// their temperature over L: between plates at V0 and V1 the potential is
// (V0 sinh((1 - z)/L) + V1 sinh(z/L)) / sinh(1/L). The nonlinear model is
// linearised about the present potential, so it reaches the profile over the
// steps. The error falls with the square of the element size.
TEST(PlasmaFormulation, PlasmaScreeningIsTheDebyeProfileInTheLinearLimit) {
  const double T = 1.0, L = 0.25, V0 = 1e-3, V1 = 4e-4;
  const double n0 = kEps0 * T / (kE * L * L);
  // The nonlinear model's Debye length is 7.43 m sqrt(T / 1 eV) / sqrt(n / 1e6 m^-3).
  const double nDebye = 1e6 * T * (7.43 / L) * (7.43 / L);
  const auto profile = [&](double z) { return (V0 * std::sinh((1 - z) / L) + V1 * std::sinh(z / L)) / std::sinh(1 / L); };
  for (const bool barometric : {true, false}) {
    SCOPED_TRACE(barometric ? "barometric" : "nonlinear");
    std::vector<double> errors;
    for (int cubes : {5, 10}) {
      InDirectory dir("screening_" + std::to_string(cubes));
      Plasma c;
      c.Build(cubes, kOneBody, {{1.0, 0.0}}, V0, V1);
      c.r.picEnabled = true;
      (barometric ? c.r.picBarometric : c.r.picNonlinear) = true;
      c.r.surfControl.wholeSurface.environments = barometric ? std::vector<SMAX>{SMAX{n0, T, 1}, SMAX{n0, T, 2}}
                                                             : std::vector<SMAX>{SMAX{nDebye, T, 2}};
      c.r.wakeDensities.assign(c.r.surfControl.wholeSurface.environments.size(), c.Nodal([](int) { return 1.0; }));
      c.SetUp();
      c.r.elementPicNonlinearFlag = c.PerElement([](std::size_t) { return 1.0; });
      ASSERT_EQ(c.fa.status.message(), "");
      for (int k = 0; k < (barometric ? 3 : 30); ++k) c.Step(1e-9);
      ASSERT_EQ(c.fa.status.message(), "");
      EXPECT_TRUE(barometric ? c.fa.potentialConfig.barometricForm : c.fa.potentialConfig.nonlinearForm);
      double error = 0.0;
      for (std::size_t p = 0; p < c.Owned().size(); ++p)
        error = std::max(error, std::abs(c.Own(c.fa.potential, p) - profile(c.Z(p))));
      c.r.MaxDoubleToZero(error);
      errors.push_back(error / V0);
    }
    EXPECT_LT(errors[1], 0.005);
    EXPECT_LT(errors[1], 0.35 * errors[0]) << errors[0] << " -> " << errors[1];
  }
}

// Ions at a potential near their temperature screen less than linearly: the
// nonlinear model's charge -eps0 phi / (L^2 (1 + sqrt(4 pi) |phi / T|^1.5))
// (below |phi| = 0.43 T, where its field-dependent part stays off). Taken
// about the present potential step by step, the potential converges to the
// solution of -eps0 phi'' = m(z) rho(phi) between the plates, second order in
// the element size, against a fine 1-D reference; m is the mask of the
// elements that carry the charge (the whole slab, or its lower half, where
// the upper half must stay unscreened although the matrix takes the slope
// everywhere).
TEST(PlasmaFormulation, NonlinearScreeningConvergesToThePoissonSolution) {
  const double T = 1.0, L = 0.25, V0 = 0.4, V1 = 0.1;
  const double nDebye = 1e6 * T * (7.43 / L) * (7.43 / L);
  const double a = std::sqrt(4 * std::numbers::pi);
  const auto P = [&](double phi) { return std::pow(std::abs(phi / T), 1.5); };
  const int fine = 2000;
  // The charge fills z < top; the kink of the potential at a mask edge costs accuracy.
  for (const auto& [top, limit] : {std::pair{1.0, 0.005}, std::pair{0.5, 0.015}}) {
    SCOPED_TRACE(top);
    // The node on the mask's edge holds half its charge, as the elements share it.
    const auto m = [&](double z) { return z < top - 1e-9 ? 1.0 : z < top + 1e-9 ? 0.5 : 0.0; };
    double z = 0.0;
    const std::vector<double> reference = PoissonLine(
        fine, V0, V1, [&](double phi) { return -m(z) * phi / (L * L * (1 + a * P(phi))); },
        [&](double phi) {
          return -m(z) * (1 + a * P(phi) - 1.5 * a * P(phi)) / (L * L * (1 + a * P(phi)) * (1 + a * P(phi)));
        },
        z);
    std::vector<double> errors;
    for (int cubes : {4, 8}) {
      InDirectory dir("nonlinear_" + std::to_string(cubes));
      Plasma c;
      c.Build(cubes, kOneBody, {{1.0, 0.0}}, V0, V1);
      c.r.picEnabled = c.r.picNonlinear = true;
      c.r.surfControl.wholeSurface.environments = {SMAX{nDebye, T, 2}};
      c.r.wakeDensities.assign(1, c.Nodal([](int) { return 1.0; }));
      c.SetUp();
      c.r.elementPicNonlinearFlag = c.PerElement([&](std::size_t e) {
        double zc = 0.0;
        for (int g : c.r.volumeElements[e]) zc += c.r.meshNodeCoords[static_cast<std::size_t>(g)][2] / 4;
        return zc < top ? 1.0 : 0.0;
      });
      for (int k = 0; k < 40; ++k) c.Step(1e-9);
      ASSERT_EQ(c.fa.status.message(), "");
      double error = 0.0;
      for (std::size_t p = 0; p < c.Owned().size(); ++p) {
        const auto j = static_cast<std::size_t>(std::lround(c.Z(p) * fine));
        error = std::max(error, std::abs(c.Own(c.fa.potential, p) - reference[j]));
      }
      c.r.MaxDoubleToZero(error);
      errors.push_back(error / V0);
    }
    EXPECT_LT(errors[1], limit);
    EXPECT_LT(errors[1], 0.35 * errors[0]) << errors[0] << " -> " << errors[1];
  }
}

// The plasma matrices are the permittivity term plus the screening slope on
// the diagonal: since the stiffness rows of a free node sum to zero, a free
// row sums to the slope times the node's basis integral. At zero potential
// and field the slope is e n / T for Boltzmann electrons and eps0 n / L^2
// (L the Debye length) for the nonlinear screening.
TEST(PlasmaFormulation, PlasmaMatrixRowsSumToTheSlopeTimesTheNodeVolume) {
  const double T = 2.0, n0 = 1e9;
  const double debye = std::sqrt(kEps0 * T / (kE * n0));
  for (const bool barometric : {true, false}) {
    SCOPED_TRACE(barometric ? "barometric" : "nonlinear");
    InDirectory dir("plasma_rows");
    Plasma c;
    c.Build(3, kOneBody, {{2.0, 1e-3}});
    c.r.picEnabled = true;
    (barometric ? c.r.picBarometric : c.r.picNonlinear) = true;
    c.r.surfControl.wholeSurface.environments = {SMAX{n0, T, 1}, SMAX{n0, T, 2}};
    c.r.wakeDensities.assign(2, c.Nodal([](int) { return 1.0; }));
    c.SetUp();
    tarrow::MatrixConfig rec;
    rec.Select(barometric ? tarrow::Formulation::kBarometric : tarrow::Formulation::kNonlinear);
    rec.boundaryNodes = &c.r.dirichletNodes;
    rec.boundaryIndex = &c.r.dirichletPositions;
    c.fa.dt = 1e-3;  // no conduction term enters, whatever the step
    c.fa.BuildGeneralMatrix(rec);
    ASSERT_EQ(c.fa.status.message(), "");
    // Both species screen in the nonlinear model; only the electrons are Boltzmann.
    const double slope = barometric ? kE * n0 / T : 2 * kEps0 / (debye * debye);
    std::set<int> fixed(c.r.dirichletPositions.begin(), c.r.dirichletPositions.end());
    for (std::size_t p = 0; p < c.Owned().size(); ++p) {
      double sum = 0.0;
      for (double v : rec.matrix.rowValues[p]) sum += v;
      const double expected = fixed.count(static_cast<int>(p)) ? 1.0 : c.fa.nodalVolume[p] * slope;
      // The Debye length's prefactor is rounded to 7.43 m at 1 eV and 1e6 m^-3.
      EXPECT_NEAR(sum, expected, (barometric ? 1e-9 : 2e-3) * expected) << c.Owned()[p];
    }
  }
}

// Surface-layer mode: a surface current I(phi) = j0 + k (phi - phi_old),
// linearised about the present potential, charges a vacuum slab between
// grounded plates. The change D = phi - phi_old obeys
// -eps D'' = dt (j0 + k D), D(0) = D(1) = 0, whatever phi_old is: a cosh
// profile for a falling current (k < 0), a cos profile for a rising one.
TEST(PlasmaFormulation, SurfaceLayerStepFollowsTheLinearisedCurrent) {
  InDirectory dir("surface_layer");
  Plasma c;
  c.Build(10, kOneBody, {{1.0, 0.0}}, 0.0, 0.0);
  c.SetUp();
  const double eps = kEps0, dt = 1e-3, j0 = 1e-12;
  const tarrow::FieldDomain fm{c.r, c.r, kMyRank};
  const std::size_t E = c.r.volumeElements.size();
  for (const double mu2 : {-9.0, 4.0}) {  // dt k / eps: k < 0 and k > 0
    SCOPED_TRACE(mu2);
    const double k = mu2 * eps / dt;
    const auto change = [&](double z) {
      if (mu2 < 0) {
        const double m = std::sqrt(-mu2);
        return dt * j0 / (eps * -mu2) * (1 - std::cosh(m * (z - 0.5)) / std::cosh(m / 2));
      }
      const double v = std::sqrt(mu2);
      return dt * j0 / (eps * mu2) * (std::cos(v * (z - 0.5)) / std::cos(v / 2) - 1);
    };
    const std::vector<double> source(E, j0), slope(E, k);
    const parvector<double> old = c.Nodal([&](int g) {
      return 0.3 * dt * j0 / eps * std::sin(std::numbers::pi * c.r.meshNodeCoords[static_cast<std::size_t>(g)][2]);
    });
    tarrow::MatrixConfig rec;
    rec.Select(tarrow::Formulation::kAdaptive);
    rec.boundaryNodes = &c.r.dirichletNodes;
    rec.boundaryIndex = &c.r.dirichletPositions;
    parvector<double> phi = old;
    rec.solution = &phi;
    tarrow::StartBuild(rec, fm);
    tarrow::AddPotentialTerms(rec, fm, {c.fa.elementSigma, c.fa.elementPermittivity, c.fa.sigma, c.fa.sigmaAux, dt});
    tarrow::AddSlopeDiagonal(rec, fm, slope, dt);
    tarrow::FixRows(rec, fm);
    ASSERT_FALSE(tarrow::ScaleDiagonal(rec, fm));
    std::vector<double> b(c.Owned().size(), 0.0);
    tarrow::SourceInputs in;
    in.dt = dt;
    in.potentialOld = &old;
    in.permittivity = &c.fa.elementPermittivity;
    in.surfaceSource = &source;
    in.surfaceSlope = &slope;
    in.potential = &old;
    tarrow::AddSources(fm, in, b);
    tarrow::SetFixedValues(rec, b, std::vector<double>(c.r.dirichletNodes.size(), 0.0));
    ASSERT_TRUE(tarrow::SolveScaled(rec, c.r, b).converged());
    double error = 0.0, scale = 0.0;
    for (std::size_t p = 0; p < c.Owned().size(); ++p) {
      const double d = c.Own(phi, p) - c.Own(old, p);
      error = std::max(error, std::abs(d - change(c.Z(p))));
      scale = std::max(scale, std::abs(change(c.Z(p))));
    }
    c.r.MaxDoubleToZero(error);
    c.r.MaxDoubleToZero(scale);
    EXPECT_LT(error, 0.01 * scale);
  }
}

// The implicit particle models' potential takes the mover's deposit as its
// charge: a uniform charge density rho between grounded plates gives
// phi = rho z (1 - z) / (2 eps0), from the second field step on (the first
// deposit of a run is not yet a charge). ECSim deposits a density; CCLF a
// charge per node, divided by the node's control volume.
TEST(PlasmaFormulation, ImplicitModelsSolveTheChargedSlab) {
  const double rho = 1e-9;
  for (const bool ecsim : {true, false}) {
    SCOPED_TRACE(ecsim ? "ECSim" : "CCLF");
    InDirectory dir(ecsim ? "ecsim_slab" : "cclf_slab");
    Plasma c;
    c.Build(8, kOneBody, {{1.0, 0.0}}, 0.0, 0.0);
    c.r.picEnabled = true;
    (ecsim ? c.r.ecsimModel : c.r.cclfModel) = true;
    c.NodeTables();
    c.r.nodeDuravaDensity =
        c.Nodal([&](int g) { return ecsim ? rho : rho * c.controlVolume[static_cast<std::size_t>(g)]; });
    c.r.nodeDuravaDensityOld = c.r.nodeDuravaDensity;
    // No plasma response: the E-field system is the identity on the old field.
    c.r.nodeCurrent.assign(3, c.Nodal([](int) { return 0.0; }));
    c.fa.speciesMoments.assign(16, c.PerElement([](std::size_t) { return 0.0; }));
    c.SetUp();
    ASSERT_EQ(c.fa.status.message(), "");
    for (int k = 0; k < 2; ++k) c.Step(1e-9);
    ASSERT_EQ(c.fa.status.message(), "");
    double error = 0.0, fieldError = 0.0;
    const double peak = rho / (8 * kEps0);
    for (std::size_t p = 0; p < c.Owned().size(); ++p) {
      const double z = c.Z(p);
      error = std::max(error, std::abs(c.Own(c.fa.potential, p) - rho * z * (1 - z) / (2 * kEps0)));
      // Gauss's law of the slab, away from the faces, where the lumped
      // gradient is one-sided.
      const auto& x = c.r.meshNodeCoords[static_cast<std::size_t>(c.Owned()[p])];
      const auto inside = [](double v) { return v > 0.1 && v < 0.9; };
      if (inside(x[0]) && inside(x[1]) && inside(z)) fieldError = std::max(fieldError, std::abs(c.Own(c.fa.eField[2], p) - rho * (z - 0.5) / kEps0));
    }
    c.r.MaxDoubleToZero(error);
    c.r.MaxDoubleToZero(fieldError);
    EXPECT_LT(error, 1e-6 * peak);
    EXPECT_LT(fieldError, 1e-6 * rho / kEps0);
  }
}

// The mover's response of a uniform cold plasma: per element the consistent
// mass pattern (V/10 on the diagonal, V/20 off it) times a 3 x 3 response
// s[r][c], so that the couplings of a node, over its control volume, sum to
// s. The E-field system then is the Crank-Nicolson step of
// eps0 dE/dt = -(s E + j) at every node, for a uniform field and current
// density j: E_new = (I + A)^-1 ((I - A) E_old - dt j / eps0), A = dt s / (2 eps0),
// which relaxes to the Ohmic balance E = -s^-1 j.
using Matrix3 = std::array<std::array<double, 3>, 3>;
using Vector3 = std::array<double, 3>;

Vector3 Solve3(Matrix3 a, Vector3 b) {
  for (std::size_t k = 0; k < 3; ++k)
    for (std::size_t i = k + 1; i < 3; ++i) {
      const double f = a[i][k] / a[k][k];
      for (std::size_t j = k; j < 3; ++j) a[i][j] -= f * a[k][j];
      b[i] -= f * b[k];
    }
  Vector3 x{};
  for (std::size_t i = 3; i-- > 0;) {
    double v = b[i];
    for (std::size_t j = i + 1; j < 3; ++j) v -= a[i][j] * x[j];
    x[i] = v / a[i][i];
  }
  return x;
}

void PlasmaResponse(Plasma& c, const Matrix3& s, const Vector3& j) {
  c.NodeTables();
  c.fa.speciesMoments.clear();
  for (std::size_t p = 0; p < 16; ++p)
    c.fa.speciesMoments.push_back(
        c.PerElement([&](std::size_t e) { return s[0][0] * c.ElementVolume(e) * (p / 4 == p % 4 ? 0.1 : 0.05); }));
  c.fa.speciesMomentSets.Fill(c.r, [&](std::size_t e, std::size_t p, std::size_t rc) {
    return s[rc / 3][rc % 3] * c.ElementVolume(e) * (p / 4 == p % 4 ? 0.1 : 0.05);
  });
  c.r.nodeCurrent.clear();
  for (std::size_t k = 0; k < 3; ++k)
    c.r.nodeCurrent.push_back(c.Nodal([&, k](int g) { return j[k] * c.controlVolume[static_cast<std::size_t>(g)]; }));
  c.r.nodeDuravaDensity = c.Nodal([](int) { return 0.0; });
  c.r.nodeDuravaDensityOld = c.r.nodeDuravaDensity;
}

TEST(PlasmaFormulation, ImplicitFieldRelaxesByThePlasmaCurrent) {
  const double dt = 1e-9, a = 0.1;  // A = a s / s0
  const double s0 = 2 * kEps0 * a / dt;
  struct Row {
    const char* name;
    bool tensor, smoothed;
    Matrix3 s;
  };
  // The coupled form with a response that mixes the components (its row and
  // column order matter), the scalar form with an isotropic one, and the
  // smoothed scalar form with a plasma length far above the node spacing,
  // where the smoothing is the identity.
  const Matrix3 isotropic{{{s0, 0, 0}, {0, s0, 0}, {0, 0, s0}}};
  const std::vector<Row> rows{
      {"scalar", false, false, isotropic},
      {"smoothed", false, true, isotropic},
      {"tensor", true, false, {{{s0, 0.3 * s0, 0}, {-0.2 * s0, 0.8 * s0, 0.1 * s0}, {0, 0.4 * s0, 1.5 * s0}}}}};
  const Vector3 j{3e-3, -1e-3, 2e-3}, E0{5.0, -2.0, 1.0};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    InDirectory dir(std::string("relax_") + row.name);
    Plasma c;
    c.Build(3, kOneBody, {{1.0, 0.0}}, 0.0, 0.0);
    if (row.tensor) testlayout::BuildLayout(c.r, c.tm, 3, 2);  // as the mesh set-up does for it
    c.r.picEnabled = c.r.ecsimModel = true;
    c.r.ecsimBackgroundModel = row.tensor;
    c.r.plasmaDiagnostic = true;  // no fixed nodes: the field stays uniform
    c.fa.moverFieldSet = row.smoothed;
    c.SetUp();
    PlasmaResponse(c, row.s, j);
    for (std::size_t k = 0; k < 3; ++k) c.fa.eField[k].resize(E0[k]);
    if (row.smoothed) {
      for (std::size_t k = 0; k < 3; ++k) c.fa.eFieldMover[k].resize(E0[k]);
      c.r.nodeSpacing = c.Nodal([](int) { return 0.1; });
      c.r.nodeDebyeLength = c.Nodal([](int) { return 1e12; });
      c.r.operatorWeights.clear();
      for (std::size_t p = 0; p < c.Owned().size(); ++p)
        c.r.operatorWeights.push_back(4.0 / (c.Own(c.r.nodeVolumes, p) * c.Own(c.r.nodeFactors, p)));
    }
    Matrix3 plus{}, minus{};
    for (std::size_t r = 0; r < 3; ++r)
      for (std::size_t k = 0; k < 3; ++k) {
        plus[r][k] = (r == k) + dt * row.s[r][k] / (2 * kEps0);
        minus[r][k] = (r == k) - dt * row.s[r][k] / (2 * kEps0);
      }
    Vector3 E = E0;
    for (int step = 0; step < 40; ++step) {
      c.Step(dt);
      ASSERT_EQ(c.fa.status.message(), "");
      Vector3 b{};
      for (std::size_t r = 0; r < 3; ++r) {
        b[r] = -dt * j[r] / kEps0;
        for (std::size_t k = 0; k < 3; ++k) b[r] += minus[r][k] * E[k];
      }
      E = Solve3(plus, b);
      double error = 0.0;
      for (std::size_t p = 0; p < c.Owned().size(); ++p)
        for (std::size_t k = 0; k < 3; ++k) error = std::max(error, std::abs(c.Own(c.fa.eField[k], p) - E[k]));
      c.r.MaxDoubleToZero(error);
      ASSERT_LT(error, 1e-9 * 5.0) << "step " << step;
    }
    // The Ohmic balance: the plasma current cancels the driving one.
    const Vector3 balance = Solve3(row.s, {-j[0], -j[1], -j[2]});
    for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(E[k], balance[k], 0.02 * std::abs(balance[k]) + 1e-12);
    EXPECT_EQ(c.fa.efieldConfig.components, row.tensor ? 3 : 1);
    EXPECT_EQ(c.fa.efieldConfig.solution == nullptr, !row.tensor);
  }
}

// Which solves an ECSim step runs, in which order: the potential first by
// default, after the field with "ScalarInit", never with "Diagnostic".
TEST(PlasmaFormulation, EcsimStepSolvesInTheOrderOfItsSwitches) {
  struct Row {
    bool scalarFirst, diagnostic;
    std::vector<std::string> order;
  };
  const std::string P = "Starting Potential Solver\n", E = "Starting E-Fields Solver\n";
  for (const Row& row : {Row{true, false, {P, E}}, Row{false, false, {E, P}}, Row{true, true, {E}},
                         Row{false, true, {E}}}) {
    SCOPED_TRACE(std::to_string(row.scalarFirst) + std::to_string(row.diagnostic));
    InDirectory dir("ecsim_order");
    Plasma c;
    c.Build(2, kOneBody, {{1.0, 0.0}}, 0.0, 1.0);
    c.r.picEnabled = c.r.ecsimModel = true;
    c.r.ecsimFullInit = row.scalarFirst;
    c.r.plasmaDiagnostic = row.diagnostic;
    c.SetUp();
    PlasmaResponse(c, {{{1e-3, 0, 0}, {0, 1e-3, 0}, {0, 0, 1e-3}}}, {0, 0, 0});
    const std::string log = c.StepLogged(1e-9);
    ASSERT_EQ(c.fa.status.message(), "");
    std::vector<std::string> seen;
    for (std::size_t at = 0; (at = log.find("Starting ", at)) != std::string::npos; ++at)
      seen.push_back(log.substr(at, log.find('\n', at) - at + 1));
    EXPECT_EQ(seen, row.order);
    const std::size_t component = log.find("\nComponent: 1\n");
    EXPECT_NE(component, std::string::npos);
    EXPECT_LT(component, log.find("\nComponent: 2\n"));
    EXPECT_LT(log.find("\nComponent: 2\n"), log.find("\nComponent: 3\n"));
  }
}

}  // namespace
