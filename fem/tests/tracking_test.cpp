// The charge balance on a vacuum cube over 1-4 ranks: a charge injected in
// its middle, the cube's faces held at 0 V. Gauss's law read from the
// boundary flux and from the volume Laplacian must both give the injected
// charge; a uniform potential gives no charge at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "fem/FieldRecovery.h"
#include "fem/SourceAssembly.h"
#include "fem/Tracking.h"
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
  std::vector<std::vector<int>> faces;  // three nodes, boundary index
  std::vector<std::array<double, 3>> normals;
  std::vector<double> areas;
  std::vector<int> handled;
  std::vector<unsigned char> onBoundary;
  Bodies bodies;

  // The faces of one element only, with normals towards the element's
  // fourth node; a rank sums the faces whose first node it owns.
  void Build(int n, const std::function<int(double, double, double)>& body) {
    c.Build(n, body, 5);
    CompleteElementLayout(c);
    std::map<std::array<int, 3>, std::pair<int, int>> seen;  // sorted face -> (element, count)
    for (std::size_t e = 0; e < c.m.volumeElements.size(); ++e) {
      const auto& row = c.m.volumeElements[e];
      for (int skip = 0; skip < 4; ++skip) {
        std::array<int, 3> f{};
        for (int k = 0, j = 0; k < 4; ++k)
          if (k != skip) f[static_cast<std::size_t>(j++)] = row[static_cast<std::size_t>(k)];
        std::sort(f.begin(), f.end());
        auto& s = seen[f];
        s.first = static_cast<int>(e);
        ++s.second;
      }
    }
    onBoundary.assign(c.m.meshNodeCoords.size(), 0);
    const std::set<int> mine(c.Owned().begin(), c.Owned().end());
    for (const auto& [f, s] : seen) {
      if (s.second != 1) continue;
      const auto& row = c.m.volumeElements[static_cast<std::size_t>(s.first)];
      int apex = -1;
      for (std::size_t k = 0; k < 4; ++k)
        if (std::find(f.begin(), f.end(), row[k]) == f.end()) apex = row[k];
      const auto& a = c.X(f[0]);
      const auto& b = c.X(f[1]);
      const auto& d = c.X(f[2]);
      const auto& p = c.X(apex);
      std::array<double, 3> u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v{d[0] - a[0], d[1] - a[1], d[2] - a[2]};
      std::array<double, 3> nrm{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
      const double len = std::sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]);
      const double side = nrm[0] * (p[0] - a[0]) + nrm[1] * (p[1] - a[1]) + nrm[2] * (p[2] - a[2]);
      for (double& x : nrm) x *= (side > 0 ? 1.0 : -1.0) / len;
      if (mine.count(f[0])) handled.push_back(static_cast<int>(faces.size()));
      faces.push_back({f[0], f[1], f[2], 0});
      normals.push_back(nrm);
      areas.push_back(len / 2);
      for (int node : f) onBoundary[static_cast<std::size_t>(node)] = 1;
    }
    bodies.sets.assign(c.m.meshNodeCoords.size(), {});
    for (const auto& row : c.m.volumeElements)
      for (std::size_t k = 0; k + 1 < row.size(); ++k) bodies.sets[static_cast<std::size_t>(row[k])].insert(row.back());
  }

  // Charges of fields 3 onward for the potential that `solve` leaves.
  std::vector<double> Charges(const parvector<double>& potential) {
    const tarrow::FieldMesh fm = c.Mesh();
    std::vector<parvector<double>> grad;
    tarrow::LumpedRecovery(fm, potential, tarrow::NodalVolumes(fm), grad);
    for (auto& g : grad) c.f.SendRecv(g);
    std::vector<double> sums = tarrow::TrackingSums(fm, {faces, normals, areas, handled, onBoundary}, grad, bodies,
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
  const tarrow::FieldMesh fm = t.c.Mesh();
  const Materials mat = MakeMaterials(t.c, {kEps0, kEps0}, {0.0, 0.0});
  tarrow::MatrixConfig rec;
  rec.potentialForm = true;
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

TEST(Tracking, UniformPotentialHoldsNoCharge) {
  Tracked t;
  t.Build(3, kCore);
  parvector<double> potential(t.c.Nodes());
  for (auto& slot : potential.slots) std::fill(slot.begin(), slot.end(), 4.0);
  for (double q : t.Charges(potential)) EXPECT_NEAR(q, 0.0, 1e-25);
}

}  // namespace
