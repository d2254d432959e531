// The charge balance on a vacuum cube over 1-4 ranks: a charge injected in
// its middle, the cube's faces held at 0 V. Gauss's law read from the
// boundary flux and from the volume Laplacian must both give the injected
// charge; a uniform potential gives no charge at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fem/FieldRecovery.h"
#include "fem/SourceAssembly.h"
#include "fem/Tracking.h"
#include "fem/tests/BoundaryFaces.h"
#include "fem/tests/ElementLayout.h"

namespace {

using namespace fieldtest;

// Per mesh node the bodies of its elements (the charge tracking's node sets).
struct Bodies {
  std::vector<std::set<int>> sets;
  const std::set<int>& operator[](std::size_t n) const { return sets[n]; }
};

struct Tracked {
  Case c;
  BoundaryFaces b;
  Bodies bodies;

  void Build(int n, const std::function<int(double, double, double)>& body) {
    c.Build(n, body, 5);
    CompleteElementLayout(c);
    b = FacesOf(c.m, c.Owned());
    bodies.sets.assign(c.m.meshNodeCoords.size(), {});
    for (const auto& row : c.m.volumeElements)
      for (std::size_t k = 0; k + 1 < row.size(); ++k) bodies.sets[static_cast<std::size_t>(row[k])].insert(row.back());
  }

  // Charges of fields 3 onward for the potential that `solve` leaves.
  std::vector<double> Charges(const parvector<double>& potential) {
    const tarrow::FieldDomain fm = c.Mesh();
    std::vector<parvector<double>> grad;
    tarrow::LumpedRecovery(fm, potential, tarrow::NodalVolumes(fm), grad);
    for (auto& g : grad) c.f.SendRecv(g);
    std::vector<double> sums = tarrow::TrackingSums(fm, {b.faces, b.normals, b.areas, b.handled, b.onBoundary}, grad, bodies,
                                                    c.m.maxBodyIndex < 0 ? 1 : c.m.maxBodyIndex);
    for (double& s : sums) c.f.MergeDoubleToZero(s);
    return tarrow::TrackingCharges(sums);
  }
};

const auto kCore = [](double x, double y, double z) {
  const auto in = [](double t) { return t > 1.0 / 3 && t < 2.0 / 3; };
  return in(x) && in(y) && in(z) ? 1 : 0;
};

TEST(Tracking, ChargeInjectedInVacuumIsSeenByTheFluxAndByTheVolume) {
  Tracked t;
  t.Build(6, kCore);
  t.c.m.maxBodyIndex = 1;
  t.c.Fix([](const std::array<double, 3>& x, double& v) {
    v = 0.0;
    return std::min({x[0], x[1], x[2]}) < 1e-9 || std::max({x[0], x[1], x[2]}) > 1 - 1e-9;
  });
  const tarrow::FieldDomain fm = t.c.Mesh();
  const Materials mat = MakeMaterials(t.c, {kEps0, kEps0}, {0.0, 0.0});
  tarrow::MatrixConfig rec;
  rec.Select(tarrow::Formulation::kPotential);
  rec.boundaryNodes = &t.c.fixedNodes;
  rec.boundaryIndex = &t.c.fixedRows;
  tarrow::StartBuild(rec, fm);
  tarrow::AddPotentialTerms(rec, fm, {mat.sigmaE, mat.epsE, mat.sigmaN, mat.weight, 1.0});
  tarrow::FixRows(rec, fm);
  ASSERT_FALSE(tarrow::ScaleDiagonal(rec, fm));

  const double q = 2e-9, dt = 1.0;  // C/(m^3 s): 2e-9 / 27 C in the core over the step
  const parvector<double> source = t.c.PerBody({0.0, q});
  tarrow::SourceInputs in;
  in.dt = dt;
  in.analyticSource = &source;
  std::vector<double> b(t.c.Owned().size(), 0.0);
  double supplied = tarrow::AddSources(fm, in, b);
  t.c.f.MergeDoubleToZero(supplied);
  ASSERT_NEAR(supplied, q * dt / 27, 1e-12 * q);
  tarrow::SetFixedValues(rec, b, t.c.fixedValues);
  parvector<double> potential = t.c.NodeZeros();
  rec.solution = &potential;
  ASSERT_TRUE(tarrow::SolveScaled(rec, t.c.f, b).converged());

  const std::vector<double> charge = t.Charges(potential);
  ASSERT_EQ(charge.size(), 4u);  // fields 3, 4 and one per body
  // The volume sum is the discrete Gauss law of the solve itself; the flux
  // reads the one-sided field at the faces, within 2 % on this mesh.
  EXPECT_NEAR(charge[0], supplied, 0.04 * supplied) << "boundary flux";
  EXPECT_NEAR(charge[1], supplied, 1e-9 * supplied) << "volume";
  EXPECT_GT(charge[3], 0.5 * supplied) << "core body";
}

// A segment (two nodes, then its boundary index) has no area to carry flux,
// whatever its row holds after the nodes.
TEST(Tracking, TwoNodeBoundaryElementsAddNoFlux) {
  Tracked t;
  t.Build(3, kCore);
  parvector<double> potential(t.c.Nodes());
  const init_parvector& L = t.c.Nodes();
  for (std::size_t r = 0; r < L.slotMaps.size(); ++r)
    for (const auto& [g, p] : L.slotMaps[r]) potential.slots[r][p] = t.c.X(static_cast<int>(g))[2];
  const std::vector<double> before = t.Charges(potential);
  const int first = t.c.Owned().empty() ? 0 : t.c.Owned()[0];
  t.b.faces.push_back({first, first, 0});
  t.b.normals.push_back({0, 0, 1});
  t.b.areas.push_back(5.0);
  if (!t.c.Owned().empty()) t.b.handled.push_back(static_cast<int>(t.b.faces.size()) - 1);
  EXPECT_EQ(t.Charges(potential), before);
}

TEST(Tracking, UniformPotentialHoldsNoCharge) {
  Tracked t;
  t.Build(3, kCore);
  parvector<double> potential(t.c.Nodes());
  for (auto& slot : potential.slots) std::fill(slot.begin(), slot.end(), 4.0);
  for (double q : t.Charges(potential)) EXPECT_NEAR(q, 0.0, 1e-25);
}

}  // namespace
