// The surface hand-over members of the field solver over a stand-in surface
// model on the faces of a solved capacitor (0 V at z = 0, 100 V at z = 1, so
// E = -100 V/m along z): the normal fields and mean potentials handed to the
// surface model, the node statistics of the surface carried by the field
// solver, the end of a surface-layer solve on every rank, and the surface
// current sources of a linear environment current.
#include <gtest/gtest.h>

#include <cmath>

#include "fem/tests/BoundaryFaces.h"
#include "fem/tests/RootCase.h"
#include "surface/MeshInitialize.h"
#include "surface/NumericalIntegrator.h"
#include "surface/SurfControl.h"

namespace {

using namespace fieldtest;
using MI = tarrow::MeshInitialize;

constexpr double kPlate = 100.0;

struct SurfaceCase {
  RootCase c;
  BoundaryFaces faces;
  std::vector<int> top, side;  // boundary rows on z = 1 and on x = 0
  PROPERTY dielectric, conductor;
  tarrow::SurfacePotentials& s = c.r.surfControl.wholeSurface;

  SurfaceCase() {
    c.Build(2, [](double, double, double z) { return z < 0.5 ? 0 : 1; }, {{1.0, 0.0}, {1.0, 0.0}}, 0.0, kPlate);
    ReadNew& r = c.r;
    faces = FacesOf(r, c.Owned());
    r.boundaryElements = faces.faces;
    for (std::size_t k = 0; k < faces.faces.size(); ++k) {
      std::vector<int>& f = r.boundaryElements[k];
      const auto X = [&](int i) { return r.meshNodeCoords[static_cast<std::size_t>(f[static_cast<std::size_t>(i)])]; };
      if (std::min({X(0)[2], X(1)[2], X(2)[2]}) > 1 - 1e-12) top.push_back(static_cast<int>(k));
      if (std::max({X(0)[0], X(1)[0], X(2)[0]}) < 1e-12) side.push_back(static_cast<int>(k));
      // Each triangle's (p1 - p0) x (p2 - p0) points out of the cube.
      const std::array<double, 3> u{X(1)[0] - X(0)[0], X(1)[1] - X(0)[1], X(1)[2] - X(0)[2]};
      const std::array<double, 3> v{X(2)[0] - X(0)[0], X(2)[1] - X(0)[1], X(2)[2] - X(0)[2]};
      const std::array<double, 3> n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
      if (n[0] * faces.normals[k][0] + n[1] * faces.normals[k][1] + n[2] * faces.normals[k][2] > 0)
        std::swap(f[1], f[2]);  // the stored normal points inwards
    }
    // The element volumes the mesh set-up would leave.
    r.elementVolumes.clear();
    for (const auto& row : r.volumeElements) {
      const auto P = [&](int k) { return r.meshNodeCoords[static_cast<std::size_t>(row[static_cast<std::size_t>(k)])]; };
      double d[3][3];
      for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) d[i][k] = P(i + 1)[static_cast<std::size_t>(k)] - P(0)[static_cast<std::size_t>(k)];
      const double det = d[0][0] * (d[1][1] * d[2][2] - d[1][2] * d[2][1]) - d[0][1] * (d[1][0] * d[2][2] - d[1][2] * d[2][0]) +
                         d[0][2] * (d[1][0] * d[2][1] - d[1][1] * d[2][0]);
      r.elementVolumes.push_back(std::abs(det) / 6);
    }
    MI::kMeshNodes.clear();
    for (const auto& x : r.meshNodeCoords) MI::kMeshNodes.push_back({x[0], x[1], x[2]});
    conductor.conductor = true;
    c.SetUp();
  }
  ~SurfaceCase() {
    MI::kMeshNodes.clear();
    MI::kMeshElems.clear();
    MI::kMaterialsEle.clear();
    MI::kLMaterialsEle.clear();
  }

  // The surface elements: one per listed boundary row, in order, with its
  // field nodes; `conducts` picks the conductor material.
  void Surface(const std::vector<int>& rows, const std::function<bool(std::size_t)>& conducts = {}) {
    s.surfaceElementIndex.clear();
    s.surfaceElementFieldNodes.clear();
    MI::kMeshElems.clear();
    MI::kMaterialsEle.clear();
    MI::kLMaterialsEle.assign(rows.size(), LPROPERTY{});
    for (std::size_t j = 0; j < rows.size(); ++j) {
      const std::vector<int>& f = c.r.boundaryElements[static_cast<std::size_t>(rows[j])];
      s.surfaceElementIndex[static_cast<int>(j)] = rows[j];
      s.surfaceElementFieldNodes[static_cast<int>(j)] = {f[0], f[1], f[2]};
      MI::kMeshElems.push_back({f[0] + 1, f[1] + 1, f[2] + 1});
      MI::kMaterialsEle.push_back(conducts && conducts(j) ? &conductor : &dielectric);
    }
    s.normalFields.assign(2, std::vector<double>(rows.size(), 7.0));
    s.elementMeanPotential.assign(rows.size(), 0.0);
  }

  void Solve() {
    c.fa.GeneralPotentialSolve(1e-6);
    ASSERT_EQ(c.fa.status.message(), "");
    c.fa.FlushtoMain();
  }
  double Z(int g) const { return c.r.meshNodeCoords[static_cast<std::size_t>(g)][2]; }
};

TEST(SurfaceStep, TheNormalFieldsAndMeanPotentialsOfTheSolutionReachTheSurfaceModel) {
  InDirectory dir("surface_fields");
  SurfaceCase t;
  t.Solve();
  t.Surface(t.top);
  if (kMyRank != kMPIControl) return;
  tarrow::SurfacePotentials& s = t.s;
  const std::size_t n = t.top.size();
  s.normalFields[1].assign(n, 3.0);  // the level solved before
  EXPECT_NEAR(t.c.fa.UpdateSurfaceFields(), -kPlate, 1e-8);
  for (std::size_t j = 0; j < n; ++j) {
    EXPECT_EQ(s.normalFields[0][j], 3.0) << j;  // the previous level kept
    EXPECT_NEAR(s.normalFields[1][j], -kPlate, 1e-8) << j;
    EXPECT_NEAR(s.elementMeanPotential[j], kPlate, 1e-8) << j;
  }
  EXPECT_EQ(s.allFieldsNegative, 1);

  // A remeshed node carries another node's values, except in a conductor
  // element that keeps its own nodes.
  const int moved = t.c.r.boundaryElements[static_cast<std::size_t>(t.top[0])][0];
  int bottom = -1;
  for (std::size_t g = 0; g < t.c.r.meshNodeCoords.size() && bottom < 0; ++g)
    if (t.Z(static_cast<int>(g)) < 1e-12) bottom = static_cast<int>(g);
  t.c.r.surfaceTopNode[moved] = bottom;
  t.Surface(t.top, [](std::size_t j) { return j == 1; });
  t.s.keepConductorNodes = true;
  t.c.fa.UpdateSurfaceFields();
  for (std::size_t j = 0; j < n; ++j) {
    const auto& nodes = t.s.surfaceElementFieldNodes[static_cast<int>(j)];
    const bool uses = std::find(nodes.begin(), nodes.end(), moved) != nodes.end() && j != 1;
    EXPECT_NEAR(s.elementMeanPotential[j], uses ? 2 * kPlate / 3 : kPlate, 1e-8) << j;
  }

  // Turned inwards the triangles see +100 V/m; with the fields off nothing.
  for (auto& e : MI::kMeshElems) std::swap(e[1], e[2]);
  t.c.fa.UpdateSurfaceFields();
  EXPECT_NEAR(s.normalFields[1][0], kPlate, 1e-8);
  EXPECT_EQ(s.allFieldsNegative, 0);
  t.c.r.fieldsOff = true;
  s.allFieldsNegative = 1;
  EXPECT_EQ(t.c.fa.UpdateSurfaceFields(), 0.0);
  for (std::size_t j = 0; j < n; ++j) EXPECT_EQ(s.normalFields[1][j], 0.0);
  EXPECT_EQ(s.allFieldsNegative, 0);  // 0 is not negative
}

TEST(SurfaceStep, TheSurfaceCarriedByTheFieldSolverGetsTheStatisticsOfItsNodes) {
  InDirectory dir("surface_statistics");
  SurfaceCase t;
  t.Solve();
  t.Surface(t.side);
  t.c.r.femSolver = true;
  if (kMyRank != kMPIControl) return;
  double sum = 0, count = 0;
  for (const int r : t.side)
    for (int k = 0; k < 3; ++k) sum += kPlate * t.Z(t.c.r.boundaryElements[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)]), ++count;
  EXPECT_NEAR(t.c.fa.UpdateSurfaceFields(), sum / count, 1e-8);
  EXPECT_NEAR(t.s.potentialLow, 0.0, 1e-8);
  EXPECT_NEAR(t.s.potentialHigh, kPlate, 1e-8);
  EXPECT_NEAR(t.s.potentialMean, sum / count, 1e-8);
  t.Surface({});
  EXPECT_EQ(t.c.fa.UpdateSurfaceFields(), 0.0);  // a mean over no node
}

// After the first solve from 0 V the top plate jumped by 100 V: the gathered
// surface potentials are held to +5 V, every rank gets the ground body's
// mean potential and the control rank's all-negative flag, and the control
// rank keeps E . n per surface node.
TEST(SurfaceStep, TheEndOfASurfaceSolveAgreesOnEveryRank) {
  InDirectory dir("surface_final");
  SurfaceCase t;
  t.Solve();
  t.Surface(t.top);
  ReadNew& r = t.c.r;
  r.femSolver = true;
  r.surfaceChargingOn = true;
  r.groundBoundary = 0;
  const std::size_t N = r.meshNodeCoords.size();
  if (kMyRank == kMPIControl) t.c.fa.potentialOld.fullValues.assign(N, 0.0);
  t.s.allFieldsNegative = kMyRank == kMPIControl ? 1 : 0;
  t.c.fa.CleanSurfaceFinal();

  double sum = 0, count = 0;
  for (const auto& row : r.volumeElements)
    if (row.back() == 0)
      for (std::size_t k = 0; k + 1 < row.size(); ++k) sum += kPlate * t.Z(row[k]), ++count;
  EXPECT_NEAR(r.groundPotential, sum / count, 1e-8);
  EXPECT_EQ(t.s.allFieldsNegative, 1);
  if (kMyRank != kMPIControl) return;
  std::set<int> surfaceNodes;
  for (const int row : t.top)
    for (int k = 0; k < 3; ++k) surfaceNodes.insert(r.boundaryElements[static_cast<std::size_t>(row)][static_cast<std::size_t>(k)]);
  for (std::size_t g = 0; g < N; ++g) {
    const bool on = surfaceNodes.count(static_cast<int>(g)) > 0;
    EXPECT_NEAR(t.c.fa.potential.fullValues[g], on ? 5.0 : kPlate * t.Z(static_cast<int>(g)), 1e-8) << g;
    if (on) {
      EXPECT_NEAR(t.c.fa.surfaceValues.at(static_cast<int>(g)), -kPlate, 1e-8) << g;
    }
  }
}

// A linear environment current I = a phi + c E.n + b: the conductor
// elements at the ground potential feed the ground body over its volume,
// the others their listed volume elements, with the slope a, plus c times
// the field coefficient when the charge limit acts.
TEST(SurfaceStep, SurfaceCurrentsOfALinearEnvironmentCurrentReachEveryRank) {
  InDirectory dir("surface_currents");
  SurfaceCase t;
  t.Solve();
  ReadNew& r = t.c.r;
  t.Surface(t.top, [](std::size_t j) { return j < 2; });
  const double a = 2e-6, cf = 3e-8, b = -1e-5, g0 = 4.0, area = 0.4, volume = 0.5, coefficient = 0.25;
  const double tribo = 1e-7, transport = 2e-7, field = -100.0;
  tarrow::SurfacePotentials& s = t.s;
  s.environmentCurrent = [&](double phi, PROPERTY&, LPROPERTY&) { return a * phi + cf * s.curField + b; };
  t.conductor.triboValue = tribo;
  for (std::size_t j = 0; j < MI::kLMaterialsEle.size(); ++j) {
    MI::kLMaterialsEle[j].area = 1.0 / 32;
    if (j < 2) MI::kLMaterialsEle[j].transportCurrent = transport;
  }
  const std::size_t n = t.top.size();
  s.lengthScale.assign(n, 0.1);
  s.enVector.assign(n, coefficient);
  s.potentials.assign(n + 1, 0.0);
  for (const int row : t.top)
    for (int k = 0; k < 3; ++k) t.c.fa.surfaceValues[r.boundaryElements[static_cast<std::size_t>(row)][static_cast<std::size_t>(k)]] = field;
  // Element 2's current spreads over two volume elements, element 3's goes
  // into one; the others have none listed.
  std::vector<int> upper;
  for (std::size_t e = 0; e < r.volumeElements.size(); ++e)
    if (r.volumeElements[e].back() == 1) upper.push_back(static_cast<int>(e));
  r.layerElementsOfFace[t.top[2]] = {upper[0], upper[1], upper[2]};
  r.layerElementsOfFace[t.top[3]] = {upper[3]};
  r.femSolver = true;
  r.groundBoundary = 0;
  r.groundPotential = g0;
  r.surfDuravaArea = area;
  r.groundVolume = volume;
  t.c.fa.forceFirstPass = false;

  for (const bool lit : {true, false}) {
    r.numericalIntegrator.illumIntensity = {0.0, lit ? 1.0 : 0.0};
    r.numericalIntegrator.illumIndex = 1;
    s.allFieldsNegative = 1;
    t.c.fa.BuildForceSurfaceFEM();
    const std::vector<double>& source = t.c.fa.surfaceCurrentSource;
    const std::vector<double>& slope = t.c.fa.surfaceCurrentSlope;
    ASSERT_EQ(source.size(), r.volumeElements.size());
    // Two conductor triangles of three nodes, a third of the current each.
    const double sum = 2 * (a * g0 + cf * field + b + tribo + transport), sumSlope = 2 * a;
    const double s3 = a * kPlate + cf * field + b, s4 = a + (lit ? cf * coefficient : 0.0);
    for (std::size_t e = 0; e < source.size(); ++e) {
      double want = 0, wantSlope = 0;
      const double v = r.elementVolumes[e] * (e == static_cast<std::size_t>(upper[3]) ? 1.0 : 2.0);
      if (r.volumeElements[e].back() == 0) {
        // Each conductor's current over its own area (1/32), not the whole surface's.
        want = sum / 32 / volume, wantSlope = sumSlope / 32 / volume;
      } else if (e == static_cast<std::size_t>(upper[1]) || e == static_cast<std::size_t>(upper[2]) ||
                 e == static_cast<std::size_t>(upper[3])) {
        want = s3 / 32 / v, wantSlope = s4 / 32 / v;
      }
      EXPECT_NEAR(source[e], want, 1e-12 * std::abs(want) + 1e-300) << "element " << e << (lit ? " lit" : " dark");
      EXPECT_NEAR(slope[e], wantSlope, 1e-9 * std::abs(wantSlope) + 1e-300) << "element " << e << (lit ? " lit" : " dark");
    }
  }
  // Without a ground volume the conductors' current has nowhere to go: the
  // ground body gets nothing rather than a quotient by zero.
  r.groundVolume = 0.0;
  t.c.fa.BuildForceSurfaceFEM();
  for (std::size_t e = 0; e < r.volumeElements.size(); ++e)
    if (r.volumeElements[e].back() == 0) {
      EXPECT_EQ(t.c.fa.surfaceCurrentSource[e], 0.0) << e;
      EXPECT_EQ(t.c.fa.surfaceCurrentSlope[e], 0.0) << e;
    }
}

// The surface-layer solve with the surface carried here: the first solve
// only starts the surface currents (zero), the ones after it build them from
// the surface model before the matrix, and every solve ends with the ground
// potential and the all-negative flag agreed on every rank.
TEST(SurfaceStep, ASurfaceLayerSolveRunsTheSurfaceMembersAroundIt) {
  InDirectory dir("surface_layer_solve");
  SurfaceCase t;
  ReadNew& r = t.c.r;
  t.Surface(t.top);
  const double J = 2e-9;  // A/m^2 into every surface element
  t.s.environmentCurrent = [&](double, PROPERTY&, LPROPERTY&) { return J; };
  const std::size_t n = t.top.size();
  t.s.lengthScale.assign(n, 0.1);
  t.s.enVector.assign(n, 0.0);
  t.s.potentials.assign(n + 1, 0.0);
  std::vector<int> upper;
  for (std::size_t e = 0; e < r.volumeElements.size(); ++e)
    if (r.volumeElements[e].back() == 1) upper.push_back(static_cast<int>(e));
  ASSERT_GE(upper.size(), 2 * n);
  // A two-entry list: all of the element's current goes into the second.
  for (std::size_t k = 0; k < n; ++k) {
    MI::kLMaterialsEle[k].area = t.faces.areas[static_cast<std::size_t>(t.top[k])];
    r.layerElementsOfFace[t.top[k]] = {upper[2 * k], upper[2 * k + 1]};
  }
  r.femSolver = true;
  r.surfaceChargingOn = true;
  r.groundBoundary = 0;
  r.groundVolume = 0.5;
  for (int step = 1; step <= 2; ++step) {
    t.s.allFieldsNegative = kMyRank == kMPIControl ? 1 : 0;
    t.c.fa.GeneralPotentialSolve(1e-6);
    ASSERT_EQ(t.c.fa.status.message(), "");
    EXPECT_FALSE(t.c.fa.forceFirstPass);
    EXPECT_EQ(t.s.allFieldsNegative, 1) << "step " << step;
    // The same ground potential on every rank; before any surface current
    // it is the mean of 100 z over the ground body's element nodes.
    double low = r.groundPotential, high = r.groundPotential;
    WMPI_Allreduce(&r.groundPotential, &low, 1, WMPI_DOUBLE, WMPI_MIN, WMPI_COMM_WORLD);
    WMPI_Allreduce(&r.groundPotential, &high, 1, WMPI_DOUBLE, WMPI_MAX, WMPI_COMM_WORLD);
    EXPECT_EQ(low, high);
    if (step == 1) {
      double sum = 0, count = 0;
      for (const auto& row : r.volumeElements)
        if (row.back() == 0)
          for (std::size_t k = 0; k + 1 < row.size(); ++k) sum += kPlate * t.Z(row[k]), ++count;
      EXPECT_NEAR(r.groundPotential, sum / count, 1e-8);
    }
    std::vector<double> want(r.volumeElements.size(), 0.0);
    if (step == 2)
      for (std::size_t k = 0; k < n; ++k) {
        const auto e = static_cast<std::size_t>(upper[2 * k + 1]);
        want[e] = J * MI::kLMaterialsEle[k].area / r.elementVolumes[e];
      }
    ASSERT_EQ(t.c.fa.surfaceCurrentSource.size(), want.size());
    for (std::size_t e = 0; e < want.size(); ++e)
      EXPECT_NEAR(t.c.fa.surfaceCurrentSource[e], want[e], 1e-12 * want[e]) << "step " << step << " element " << e;
  }
}

TEST(SurfaceStep, TheTriboelectricCurrentFollowsItsTableHeldAtTheEnds) {
  PROPERTY m;
  m.triboValue = 9.0;
  EXPECT_EQ(m.TriboFunc(5.0), 9.0);
  m.hasTriboTable = true;
  EXPECT_EQ(m.TriboFunc(5.0), 9.0);  // no rows: the constant
  m.triboTable = {{1.0, 2.0}, {3.0, 6.0}, {4.0, 0.0}};
  const std::pair<double, double> rows[] = {{0.0, 2.0}, {1.0, 2.0}, {2.0, 4.0}, {3.5, 3.0}, {4.0, 0.0}, {9.0, 0.0}};
  for (const auto& [time, value] : rows) EXPECT_DOUBLE_EQ(m.TriboFunc(time), value) << time;
}

}  // namespace
