// The implicit and electromagnetic passes' field hooks on a hand-built root
// over 1 to 4 ranks, with a particle partition (reversed element blocks)
// unlike the field's: the couplings reach the rows as one rank deposits
// them, the Ampere and Faraday halves change the fields by dt times the
// analytic curls at every node with ghosts equal to owners, and the
// charge-conserving deposit reaches the owners whole and continuous.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

#include "core/Globals.h"
#include "fem/tests/RootCase.h"
#include "plasma/Creation.h"
#include "plasma/FieldPasses.h"
#include "plasma/FieldPush.h"
#include "plasma/Migration.h"
#include "plasma/PIC.h"
#include "plasma/PICFieldBinding.h"
#include "plasma/PICPassFieldBinding.h"
#include "plasma/PicConstants.h"
#include "plasma/SubSteps.h"
#include "plasma/tests/RankBox.h"
#include "plasma/tests/ThermalBox.h"

namespace {

using namespace fieldtest;

constexpr double kQ = 1.602176634e-19, kMe = 9.1093837015e-31;
const auto kOneBody = [](double, double, double) { return 0; };

// A cube between plates with the particle model's tables: element volumes,
// the nodes' mean element volume and element count, a particle partition in
// reversed element blocks, and this rank's sub-tetrahedra.
struct Hooked : RootCase {
  std::vector<double> controlVolume;  // per mesh node, from the whole mesh

  void Particles() {
    const std::size_t E = r.volumeElements.size(), N = r.meshNodeCoords.size();
    r.elementVolumes.resize(E);
    std::vector<double> sum(N, 0.0), count(N, 0.0);
    for (std::size_t e = 0; e < E; ++e) {
      const auto& row = r.volumeElements[e];
      r.elementVolumes[e] = r.VolTet(row[0], row[1], row[2], row[3]);
      for (std::size_t k = 0; k < 4; ++k) {
        const auto g = static_cast<std::size_t>(r.volumeElements[e][k]);
        sum[g] += r.elementVolumes[e];
        count[g] += 1.0;
      }
    }
    controlVolume.assign(N, 0.0);
    std::vector<double> mean(N, 0.0);
    for (std::size_t g = 0; g < N; ++g) controlVolume[g] = sum[g] / 4.0, mean[g] = sum[g] / count[g];
    const init_parvector& nodes = r.layouts[static_cast<std::size_t>(r.nodeLayout)];
    r.nodeVolumes = parvector<double>(mean, nodes);
    r.nodeFactors = parvector<double>(count, nodes);
    std::vector<int> particleRank(E);
    for (std::size_t e = 0; e < E; ++e) particleRank[e] = static_cast<int>((E - 1 - e) * kWorldSize / E);
    const tarrow::PicMesh mesh{r.meshNodeCoords, r.volumeElements, r.elementVolumes, r.boundaryElements,
                               r.boundaryParents};
    r.pic.domain = std::make_unique<tarrow::PicDomain>(tarrow::MakePicDomain(mesh, particleRank, kMyRank, {}));
    FillSubTetTable(r.meshNodeCoords, r.volumeElements, r.pic.domain->ownedElements, r.subTetLists);
    tarrow::PicNodeArraysFor(r);
  }
  // Every owned and ghost slot of `v` from f(global node).
  void Set(parvector<double>& v, const std::function<double(const std::array<double, 3>&)>& f) const {
    const init_parvector& nodes = r.layouts[static_cast<std::size_t>(r.nodeLayout)];
    for (std::size_t k = 0; k < nodes.slotMaps.size(); ++k)
      for (const auto& [g, pos] : nodes.slotMaps[k]) v.slots[k][pos] = f(r.meshNodeCoords[g]);
  }
  // The owners' values of v by mesh node, on every rank.
  std::vector<double> Global(const parvector<double>& v) const {
    const std::size_t N = r.meshNodeCoords.size();
    std::vector<double> mine(N, 0.0), all(N, 0.0);
    for (std::size_t i = 0; i < Owned().size(); ++i) mine[static_cast<std::size_t>(Owned()[i])] = Own(v, i);
    WMPI_Allreduce(mine.data(), all.data(), static_cast<int>(N), WMPI_DOUBLE, WMPI_SUM, WMPI_COMM_WORLD);
    return all;
  }
  // Largest difference of any ghost copy of v from its owner's value.
  double GhostGap(const parvector<double>& v) const {
    const std::vector<double> owner = Global(v);
    const init_parvector& nodes = r.layouts[static_cast<std::size_t>(r.nodeLayout)];
    double gap = 0.0;
    for (std::size_t k = 0; k < nodes.slotMaps.size(); ++k)
      for (const auto& [g, pos] : nodes.slotMaps[k]) gap = std::max(gap, std::abs(v.slots[k][pos] - owner[g]));
    return gap;
  }
};

bool Inside(const std::array<double, 3>& x) {
  for (double v : x)
    if (v < 1e-9 || v > 1.0 - 1e-9) return false;
  return true;
}

double Max(double x) {
  double s = 0.0;
  WMPI_Allreduce(&x, &s, 1, WMPI_DOUBLE, WMPI_MAX, WMPI_COMM_WORLD);
  return s;
}

using tarrow::test::Solve;
using tarrow::test::Drawn;
using tarrow::test::Sum;
using tarrow::test::ThermalBox;

// The particles of `box` in this rank's particle elements, placed in `s`.
void Place(const ReadNew& r, const std::vector<Drawn>& box, tarrow::ParticleStore& s) {
  const tarrow::PicDomain& d = *r.pic.domain;
  s.SizeFirst(box.size() + 8);
  for (const Drawn& p : box) {
    if (d.ownedPosition[static_cast<std::size_t>(p.element)] < 0) continue;
    const auto j = static_cast<std::size_t>(s.particleCount++);
    s.alive[j] = 1, s.element[j] = p.element, s.environment[j] = 0;
    s.x[j] = p.p[0], s.y[j] = p.p[1], s.z[j] = p.p[2];
    s.vx[j] = p.v[0], s.vy[j] = p.v[1], s.vz[j] = p.v[2];
    s.durava[j] = -kQ * p.w, s.weight[j] = p.w, s.mass[j] = kMe;
  }
}

// A pass over the root's pass arrays: walls that take a particle (none is
// drawn), the background fields given.
struct RootPass {
  tarrow::WallRules walls;
  tarrow::AngleTable cosine = tarrow::CosineCDF();
  struct NoDraws final : tarrow::DrawSource {
    double Uniform() override { return 0.5; }
  } draws;
  std::vector<double> collected;
  tarrow::PassView view;
  RootPass(ReadNew& r, tarrow::FieldPassView& field, const tarrow::Vec3& backgroundB)
      : walls(Walls()), collected(r.volumeElements.size(), 0.0), view(Make(r, backgroundB)) {
    view.field = &field;
  }
  RootPass(const RootPass&) = delete;

 private:
  static tarrow::WallRules Walls() {
    tarrow::WallRules w;
    w.bodyLoss = {{1.0}};
    return w;
  }
  tarrow::PassView Make(ReadNew& r, const tarrow::Vec3& backgroundB) {
    tarrow::PicNodeArrays& a = r.pic.nodeArrays;
    const std::span<const int> slot = r.pic.nodeLinks.localSlot;
    return {*r.pic.domain,
            r.subTetLists,
            {slot, a.controlVolume, a.density, {a.current[0], a.current[1], a.current[2]}, {}},
            {slot, {a.E[0], a.E[1], a.E[2]}, {a.Eold[0], a.Eold[1], a.Eold[2]}, 0.5, {}, backgroundB},
            walls,
            cosine,
            draws,
            collected};
  }
};

// The implicit hook on a particle partition unlike the field's: after it,
// every coupling along the rank's rows equals what one rank deposits with
// the whole mesh (to 1e-12), the deposited charge and current reach the
// owners whole, and the coupled field solve runs on them.
TEST(PicImplicitFieldStep, CouplingsReachTheRowsAsOneRankDepositsThem) {
  InDirectory dir("pic_implicit_hook");
  Hooked c;
  c.Build(3, kOneBody, {{1.0, 0.0}}, 0.0, 1.0);
  testlayout::BuildLayout(c.r, c.tm, 3, 2);  // the coupled E-field system's layout
  ReadNew& r = c.r;
  r.picEnabled = r.ecsimModel = r.ecsimBackgroundModel = true;
  c.SetUp();
  ASSERT_EQ(c.fa.status.message(), "");
  c.Particles();
  // A nodal B that varies across the mesh, on every copy.
  for (std::size_t k = 0; k < 3; ++k)
    c.Set(c.fa.bField[k], [k](const std::array<double, 3>& x) { return 1e-3 * (1.0 + x[k]) * (k == 1 ? -1.0 : 1.0); });
  tarrow::FieldPassView& view = tarrow::PicImplicitSetUp(r);
  tarrow::ParticleStore& s = r.pic.store;
  EXPECT_TRUE(s.withResponse);
  const std::size_t stride = view.couplingStride;
  ASSERT_EQ(stride, 144u);
  const std::vector<Drawn> box = ThermalBox(r, 3, 4e5, 11, 0.1);
  Place(r, box, s);
  const double dt = 2e-9;
  tarrow::PicNodeArrays& a = r.pic.nodeArrays;
  const tarrow::NodeDeposit out{r.pic.nodeLinks.localSlot, a.controlVolume, a.density,
                                {a.current[0], a.current[1], a.current[2]}, {}};
  const tarrow::PicDomain& d = *r.pic.domain;
  double q = 0.0, jx = 0.0;
  for (int i = 0; i < s.particleCount; ++i) {
    const auto j = static_cast<std::size_t>(i);
    const int pos = d.ownedPosition[static_cast<std::size_t>(s.element[j])];
    ASSERT_TRUE(tarrow::ScatterImplicit(s, j, r.subTetLists[static_cast<std::size_t>(pos)], pos, 4, dt, {},
                                        view.magnetic, out, view.couplings, stride));
  }
  for (double v : a.current[0]) jx += v;
  for (std::size_t k = 0; k < a.density.size(); ++k) q += a.density[k] * a.controlVolume[k];
  const double qAll = Sum(q), jAll = Sum(jx);
  const tarrow::RunStatus st = tarrow::PicImplicitFieldStep(r, dt);
  ASSERT_TRUE(st.ok()) << st.message();

  // The serial deposit of the whole box, with the same B.
  const std::size_t N = r.meshNodeCoords.size();
  std::vector<std::vector<double>> B(3);
  for (std::size_t k = 0; k < 3; ++k) B[k] = c.Global(c.fa.bField[k]);
  std::vector<int> every(r.volumeElements.size()), slot(N);
  for (std::size_t e = 0; e < every.size(); ++e) every[e] = static_cast<int>(e);
  for (std::size_t n = 0; n < N; ++n) slot[n] = static_cast<int>(n);
  SubTetTable all;
  FillSubTetTable(r.meshNodeCoords, r.volumeElements, every, all);
  std::vector<double> V(N, 1.0), rho(N), cx(N), cy(N), cz(N), serial(stride * every.size(), 0.0);
  tarrow::ParticleStore one;
  one.withResponse = true;
  one.SizeFirst(box.size());
  for (const Drawn& p : box) {
    const auto j = static_cast<std::size_t>(one.particleCount++);
    one.x[j] = p.p[0], one.y[j] = p.p[1], one.z[j] = p.p[2];
    one.vx[j] = p.v[0], one.vy[j] = p.v[1], one.vz[j] = p.v[2];
    one.durava[j] = -kQ * p.w, one.weight[j] = p.w, one.mass[j] = kMe, one.element[j] = p.element;
    ASSERT_TRUE(tarrow::ScatterImplicit(one, j, all[static_cast<std::size_t>(p.element)], p.element, 4, dt, {},
                                        {{B[0], B[1], B[2]}, {B[0], B[1], B[2]}}, {slot, V, rho, {cx, cy, cz}, {}},
                                        serial, stride));
  }
  tarrow::TensorMoments expect;
  expect.Fill(r, [&](std::size_t e, std::size_t pair, std::size_t rc) { return serial[stride * e + 9 * pair + rc]; });
  const std::vector<double>& filled = c.fa.speciesMomentSets.values;
  ASSERT_EQ(filled.size(), expect.values.size());
  double scale = 0.0, gap = 0.0;
  for (std::size_t k = 0; k < filled.size(); ++k) {
    scale = std::max(scale, std::abs(expect.values[k]));
    gap = std::max(gap, std::abs(filled[k] - expect.values[k]));
  }
  ASSERT_GT(Max(scale), 0.0);
  EXPECT_LE(gap, 1e-12 * scale);

  const std::vector<double> rhoN = c.Global(r.nodeDuravaDensity), jN = c.Global(r.nodeCurrent[0]);
  double qN = 0.0, jSum = 0.0;
  for (std::size_t n = 0; n < N; ++n) qN += rhoN[n] * c.controlVolume[n], jSum += jN[n];
  EXPECT_NEAR(qN, qAll, 1e-12 * std::abs(qAll));
  EXPECT_NEAR(jSum, jAll, 1e-12 * std::abs(jAll) + 1e-30);
  EXPECT_EQ(c.fa.stepCount, 1);
  // The local slots hold the owners' solved field.
  const std::vector<double> ez = c.Global(c.fa.eField[2]);
  for (std::size_t k = 0; k < r.pic.nodeLinks.localNodes.size(); ++k)
    ASSERT_EQ(a.E[2][k], ez[static_cast<std::size_t>(r.pic.nodeLinks.localNodes[k])]);
}

// A cold uniform electron plasma moving along z across B = 3.2e-4 T x,
// through the implicit pass with the bound hook and the coupled E-field
// solve (ECSim with "Diagnostic": Ampere's law alone, no fixed rows): one
// particle per element at its centroid with the element's share, so that
// every node holds the density n = 1e12 m^-3. Uniform, the plasma's Hall
// current drives E_y as its z current drives E_z: the motion is that of
// the linear system dv/dt = (q/m)(E + v x B), eps0 dE/dt = -q n v, whose
// frequencies are the cut-offs (+-omega_ce + sqrt(omega_ce^2 + 4
// omega_pe^2)) / 2, and the implicit scheme is its time-centred step. The
// mean velocity follows that step's solution, and kinetic plus field energy
// is kept.
TEST(PicImplicitFieldStep, AMagnetisedColdPlasmaFollowsTheTimeCentredLinearSolution) {
  InDirectory dir("pic_implicit_upper_hybrid");
  Hooked c;
  const double L = 0.12, n0 = 1e12, Bx = 3.2e-4;
  c.Build(4, kOneBody, {{1.0, 0.0}}, 0.0, 0.0, true, L);
  testlayout::BuildLayout(c.r, c.tm, 3, 2);
  ReadNew& r = c.r;
  r.picEnabled = r.ecsimModel = r.ecsimBackgroundModel = r.plasmaDiagnostic = true;
  c.SetUp();
  ASSERT_EQ(c.fa.status.message(), "");
  c.Particles();
  tarrow::FieldPassView& field = tarrow::PicImplicitSetUp(r);
  const double wpe = std::sqrt(n0 * kQ * kQ / (kVacPerm * kMe)), wce = kQ * Bx / kMe;
  const double wR = 0.5 * (wce + std::sqrt(wce * wce + 4.0 * wpe * wpe)), period = 2.0 * std::numbers::pi / wR;
  const double u = 8e-5 * wR;  // an amplitude of about 8e-5 m, 1/375 of the spacing: linear
  const tarrow::PicDomain& d = *r.pic.domain;
  tarrow::ParticleStore& s = r.pic.store;
  s.SizeFirst(4 * d.ownedElements.size() + 8);
  for (const int e : d.ownedElements) {
    const auto j = static_cast<std::size_t>(s.particleCount++);
    const auto& row = r.volumeElements[static_cast<std::size_t>(e)];
    double x[3] = {0, 0, 0};
    for (std::size_t k = 0; k < 4; ++k)
      for (std::size_t i = 0; i < 3; ++i) x[i] += 0.25 * r.meshNodeCoords[static_cast<std::size_t>(row[k])][i];
    const double w = n0 * r.elementVolumes[static_cast<std::size_t>(e)];
    s.alive[j] = 1, s.element[j] = e, s.environment[j] = 0;
    s.x[j] = x[0], s.y[j] = x[1], s.z[j] = x[2];
    s.vz[j] = u;
    s.durava[j] = -kQ * w, s.weight[j] = w, s.mass[j] = kMe;
  }
  RootPass pass(r, field, {Bx, 0.0, 0.0});
  tarrow::PassView& view = pass.view;
  const double dt = period / 100.0;
  tarrow::RunStatus status;
  tarrow::PassHooks hooks;
  hooks.migrate = [&] { tarrow::MigrateParticles(d, s, 1, WMPI_COMM_WORLD); };
  hooks.fieldStep = [&] { status = tarrow::PicImplicitFieldStep(r, dt); };
  const auto energy = [&] {
    double kinetic = 0.0, count = 0.0;
    for (int i = 0; i < s.particleCount; ++i) {
      const auto j = static_cast<std::size_t>(i);
      if (!s.alive[j]) continue;
      kinetic += 0.5 * s.mass[j] * s.weight[j] * (s.vx[j] * s.vx[j] + s.vy[j] * s.vy[j] + s.vz[j] * s.vz[j]);
      count += 1.0;
    }
    double fieldEnergy = 0.0;
    for (std::size_t p = 0; p < c.Owned().size(); ++p) {
      double e2 = 0.0;
      for (std::size_t k = 0; k < 3; ++k) e2 += c.Own(c.fa.eField[k], p) * c.Own(c.fa.eField[k], p);
      fieldEnergy += 0.5 * kVacPerm * e2 * c.controlVolume[static_cast<std::size_t>(c.Owned()[p])];
    }
    return std::array<double, 2>{Sum(kinetic + fieldEnergy), Sum(count)};
  };
  const auto mean = [&](const tarrow::SlotArray<double>& v) {
    double sum = 0.0, w = 0.0;
    for (int i = 0; i < s.particleCount; ++i) {
      const auto j = static_cast<std::size_t>(i);
      if (s.alive[j]) sum += v[j] * s.weight[j], w += s.weight[j];
    }
    return Sum(sum) / Sum(w);
  };
  // The time-centred step of (v_y, v_z, E_y, E_z): x' = (I - A dt/2)^-1 (I + A dt/2) x.
  const double k = -kQ / kMe, f = kQ * n0 / kVacPerm;
  const double A[4][4] = {{0, k * Bx, k, 0}, {-k * Bx, 0, 0, k}, {f, 0, 0, 0}, {0, f, 0, 0}};
  std::vector<double> minus(16), x{0.0, u, 0.0, 0.0};
  const auto step = [&](const std::vector<double>& y) {
    std::vector<double> rhs(4, 0.0);
    for (std::size_t i = 0; i < 4; ++i) {
      rhs[i] = y[i];
      for (std::size_t j = 0; j < 4; ++j) rhs[i] += 0.5 * dt * A[i][j] * y[j];
    }
    return Solve(minus, rhs);
  };
  tarrow::SpeedStats stats;
  stats.Reset(1);
  const tarrow::MoverFlags flags = tarrow::PassFor({true, true, false, true, false, false, false});
  ASSERT_EQ(flags.Name(), "10101");
  for (std::size_t i = 0; i < 4; ++i)
    for (std::size_t j = 0; j < 4; ++j) minus[4 * i + j] = (i == j) - 0.5 * dt * A[i][j];
  const double W0 = energy()[0];
  double drift = 0.0, gapV = 0.0, gapE = 0.0, turned = 0.0;
  for (int n = 1; n <= 300; ++n) {
    ASSERT_TRUE(tarrow::RunPass(flags, view, s, dt, nullptr, stats, hooks).ok());
    ASSERT_TRUE(status.ok()) << status.message();
    x = step(x);
    gapV = std::max({gapV, std::abs(mean(s.vy) - x[0]), std::abs(mean(s.vz) - x[1])});
    // The field's uniform part: its mean over the control volumes.
    double ey = 0.0, ez = 0.0;
    for (std::size_t p = 0; p < c.Owned().size(); ++p) {
      const double V = c.controlVolume[static_cast<std::size_t>(c.Owned()[p])];
      ey += V * c.Own(c.fa.eField[1], p), ez += V * c.Own(c.fa.eField[2], p);
    }
    gapE = std::max({gapE, std::abs(Sum(ey) / (L * L * L) - x[2]), std::abs(Sum(ez) / (L * L * L) - x[3])});
    turned = std::max(turned, std::abs(x[0]));
    const auto [W, live] = energy();
    drift = std::max(drift, std::abs(W - W0) / W0);
    ASSERT_EQ(live, static_cast<double>(r.volumeElements.size())) << "step " << n;
  }
  const double Emax = kMe * wR * u / kQ;  // the scale of the field
  EXPECT_GT(turned, 0.3 * u) << "the magnetic field turned the motion";
  EXPECT_LT(gapV, 1e-3 * u) << "mean velocity against the time-centred solution";
  EXPECT_LT(gapE, 1e-3 * Emax) << "mean E against the time-centred solution";
  EXPECT_LT(drift, 1e-9) << "kinetic plus field energy";
  if (kMyRank == 0)
    std::printf("magnetised plasma, %g periods of omega_R: velocity gap %.3g u, field gap %.3g, energy change %.3g\n",
                300 * dt / period, gapV / u, gapE / Emax, drift);
}

// The Ampere half and the Faraday hook on linear fields, whose nodal curls
// are exact: B = b (-y, x, 0) + B0 gives curl B = (0, 0, 2 b), so E_z grows by
// 2 b c^2 dt, and a uniform current density j lowers E by dt j / eps0 at
// every node; then E = e (-y, x, 0) + E0 lowers B_z by 2 e dt, and a uniform
// E leaves B. After the exchanges every ghost equals its owner.
TEST(PicLeapfrogHooks, AmpereAndFaradayHalvesGiveDtTimesTheCurlsEverywhere) {
  InDirectory dir("pic_leapfrog_halves");
  Hooked c;
  c.Build(3, kOneBody, {{1.0, 0.0}}, 0.0, 1.0);
  ReadNew& r = c.r;
  c.SetUp();
  ASSERT_EQ(c.fa.status.message(), "");
  c.Particles();
  const double b = 2e-9, e = 40.0, dt = 1e-10;
  const std::array<double, 3> j{3e-3, -1e-3, 2e-3};  // A/m^2
  const std::array<double, 3> E0{5.0, -2.0, 1.0}, B0{1e-6, -2e-6, 3e-6};
  for (const bool uniform : {true, false}) {
    SCOPED_TRACE(uniform ? "uniform fields" : "rotating fields");
    const double bb = uniform ? 0.0 : b, ee = uniform ? 0.0 : e;
    c.Set(c.fa.bField[0], [&](const auto& x) { return B0[0] - bb * x[1]; });
    c.Set(c.fa.bField[1], [&](const auto& x) { return B0[1] + bb * x[0]; });
    c.Set(c.fa.bField[2], [&](const auto&) { return B0[2]; });
    for (std::size_t k = 0; k < 3; ++k) c.Set(c.fa.eField[k], [&](const auto&) { return E0[k]; });
    tarrow::PicLeapfrogSetUp(r);
    // The deposit's current sums at the owners: j V per node.
    r.nodeCurrent.assign(3, parvector<double>(r.layouts[static_cast<std::size_t>(r.nodeLayout)]));
    for (std::size_t k = 0; k < 3; ++k)
      for (std::size_t p = 0; p < c.Owned().size(); ++p)
        r.nodeCurrent[k].slots[static_cast<std::size_t>(kMyRank)][p] =
            j[k] * c.controlVolume[static_cast<std::size_t>(c.Owned()[p])];
    tarrow::FrogLoop(r, dt);
    double gapE = 0.0, gapGhost = 0.0, gapOld = 0.0;
    for (std::size_t k = 0; k < 3; ++k) {
      const double want = E0[k] + dt * (-j[k] / kVacPerm + (k == 2 ? 2.0 * bb * tarrow::clightSq : 0.0));
      // The weak curl leaves out the boundary integral: exact inside only.
      for (std::size_t p = 0; p < c.Owned().size(); ++p)
        if (Inside(r.meshNodeCoords[static_cast<std::size_t>(c.Owned()[p])]))
          gapE = std::max(gapE, std::abs(c.Own(c.fa.eField[k], p) - want));
      gapGhost = std::max(gapGhost, c.GhostGap(c.fa.eField[k]));
      const std::vector<double> B = c.Global(c.fa.bField[k]), Bold = c.Global(c.fa.bFieldOld[k]);
      for (std::size_t n = 0; n < B.size(); ++n) gapOld = std::max(gapOld, std::abs(B[n] - Bold[n]));
    }
    EXPECT_LT(Max(gapE), 1e-9 * (std::abs(dt * 2.0 * b * tarrow::clightSq) + 5.0));
    EXPECT_EQ(Max(gapGhost), 0.0);
    EXPECT_EQ(Max(gapOld), 0.0) << "B old takes B before the curl";

    // Faraday: E from the owners into the local slots, then the hook.
    c.Set(c.fa.eField[0], [&](const auto& x) { return E0[0] - ee * x[1]; });
    c.Set(c.fa.eField[1], [&](const auto& x) { return E0[1] + ee * x[0]; });
    c.Set(c.fa.eField[2], [&](const auto&) { return E0[2]; });
    tarrow::PicLeapfrogSetUp(r);
    std::array<std::vector<double>, 3> before;
    for (std::size_t k = 0; k < 3; ++k) before[k] = c.Global(c.fa.bField[k]);
    tarrow::PicFaraday(r, dt);
    double gapB = 0.0;
    gapGhost = 0.0;
    for (std::size_t k = 0; k < 3; ++k) {
      const std::vector<double> B = c.Global(c.fa.bField[k]);
      for (std::size_t n = 0; n < B.size(); ++n)
        gapB = std::max(gapB, std::abs(B[n] - (before[k][n] - (k == 2 ? 2.0 * ee * dt : 0.0))));
      gapGhost = std::max(gapGhost, c.GhostGap(c.fa.bField[k]));
      const tarrow::PicFieldHookState& h = *r.pic.fieldHooks;
      for (std::size_t s = 0; s < r.pic.nodeLinks.localNodes.size(); ++s)
        gapGhost = std::max(gapGhost, std::abs(h.B[k][s] - B[static_cast<std::size_t>(r.pic.nodeLinks.localNodes[s])]));
    }
    EXPECT_LT(Max(gapB), 1e-12 * (2.0 * e * dt + 1e-6)) << "dB/dt = -curl E";
    EXPECT_EQ(Max(gapGhost), 0.0) << "ghosts and the pass's slots equal the owners";
  }
}

// The two curls of the leapfrog in vacuum on a mesh of unequal tetrahedra
// (interior nodes displaced), at the light limit of the sub-step: with no
// charge the field energy sum V (eps0 |E|^2 + |B|^2 / mu0) / 2 stays
// bounded over many light crossings of a cell, as the continuous field's
// stays constant. A curl
// that is not the adjoint of the other (e.g. the plain mean of the element
// curls) lets some modes grow at about c / h.
TEST(PicLeapfrogHooks, VacuumFieldEnergyStaysBoundedOnAnIrregularMesh) {
  InDirectory dir("pic_leapfrog_vacuum");
  Hooked c;
  const int n = 4;
  c.Build(n, kOneBody, {{1.0, 0.0}}, 0.0, 0.0);
  ReadNew& r = c.r;
  const double h = 1.0 / n;
  for (std::size_t g = 0; g < r.meshNodeCoords.size(); ++g) {
    auto& x = r.meshNodeCoords[g];
    if (!Inside(x)) continue;
    for (std::size_t k = 0; k < 3; ++k) x[k] += 0.3 * h * std::sin(12.9898 * static_cast<double>(g) + 78.233 * static_cast<double>(k + 1));
  }
  c.SetUp();
  ASSERT_EQ(c.fa.status.message(), "");
  c.Particles();
  r.nodeCurrent.assign(3, parvector<double>(r.layouts[static_cast<std::size_t>(r.nodeLayout)]));
  // A rough start: every node its own B, E = 0.
  for (std::size_t k = 0; k < 3; ++k) {
    c.Set(c.fa.bField[k], [k](const auto& x) { return 1e-6 * std::sin(37.0 * x[0] + 53.0 * x[1] + 71.0 * x[2] + 1.7 * static_cast<double>(k)); });
    c.Set(c.fa.eField[k], [](const auto&) { return 0.0; });
  }
  const double mu0 = 1.0 / (kVacPerm * tarrow::clightSq);
  const auto energy = [&] {
    double w = 0.0;
    for (std::size_t p = 0; p < c.Owned().size(); ++p) {
      const double V = c.controlVolume[static_cast<std::size_t>(c.Owned()[p])];
      for (std::size_t k = 0; k < 3; ++k) {
        const double e = c.Own(c.fa.eField[k], p), b = c.Own(c.fa.bField[k], p);
        w += 0.5 * V * (kVacPerm * e * e + b * b / mu0);
      }
    }
    return Sum(w);
  };
  double edge = 1.0;
  for (const auto& e : r.volumeElements)
    for (std::size_t a = 0; a < 4; ++a)
      for (std::size_t b = a + 1; b < 4; ++b) {
        const auto& p = r.meshNodeCoords[static_cast<std::size_t>(e[a])];
        const auto& q = r.meshNodeCoords[static_cast<std::size_t>(e[b])];
        edge = std::min(edge, std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]));
      }
  tarrow::PicLeapfrogSetUp(r);
  // The longest sub-step the particle step allows an electromagnetic run.
  const double dt = tarrow::LightLimit(edge);
  const double w0 = energy();
  double largest = w0;
  for (int step = 0; step < 1000; ++step) {
    tarrow::FrogLoop(r, dt);
    tarrow::PicLeapfrogSetUp(r);  // the new E into the pass's slots
    tarrow::PicFaraday(r, dt);
    largest = std::max(largest, energy());
  }
  if (kMyRank == 0) std::printf("vacuum leapfrog: largest field energy %.4g of the first's\n", largest / w0);
  EXPECT_LT(largest / w0, 1.5) << "the leapfrog's field energy grew";
}

// The electromagnetic pass through the bound hooks, with the field solve of
// the run's formulation: a thermal electron cloud drifting across the
// particle partition (reversed blocks, unlike the field's). In every
// sub-step the owners' node charges sum to the live particles' charge and,
// with CCLF, (Q - Q_old) / dt + flux divergence = 0 at every owned node;
// with "PIC_Source" Q_old is the previous sub-step's Q.
TEST(PicLeapfrogFieldStep, ChargeAndContinuityReachTheOwnersEverySubStep) {
  for (const bool cclf : {true, false}) {
    SCOPED_TRACE(cclf ? "CCLF" : "PIC_Source");
    InDirectory dir(cclf ? "pic_leapfrog_cclf" : "pic_leapfrog_source");
    Hooked c;
    c.Build(4, kOneBody, {{1.0, 0.0}}, 0.0, 0.0);
    ReadNew& r = c.r;
    r.picEnabled = true;
    (cclf ? r.cclfModel : r.picSource) = true;
    const init_parvector& nodes = r.layouts[static_cast<std::size_t>(r.nodeLayout)];
    r.nodeDuravaDensity = parvector<double>(nodes);
    r.nodeDuravaDensityOld = parvector<double>(nodes);
    r.nodeCurrent.assign(3, parvector<double>(nodes));
    c.SetUp();
    ASSERT_EQ(c.fa.status.message(), "");
    c.Particles();
    for (std::size_t k = 0; k < 3; ++k) c.Set(c.fa.bField[k], [k](const auto&) { return k == 2 ? 2e-4 : 0.0; });
    tarrow::FieldPassView& field = tarrow::PicLeapfrogSetUp(r);
    // Away from the walls by more than the cloud moves.
    std::vector<Drawn> box;
    for (const Drawn& p : ThermalBox(r, 3, 3e5, 11, 0.1))
      if (std::min({p.p[0], p.p[1], p.p[2]}) > 0.3 && std::max({p.p[0], p.p[1], p.p[2]}) < 0.7) box.push_back(p);
    ASSERT_GT(box.size(), 20u);
    for (Drawn& p : box)
      for (double& v : p.v) v += 3e7;
    tarrow::ParticleStore& s = r.pic.store;
    Place(r, box, s);
    const tarrow::PicDomain& d = *r.pic.domain;
    RootPass pass(r, field, {});
    tarrow::PassView& view = pass.view;
    // Within the light limit (c dt a quarter of the 0.25 m edge); 0.024 of
    // the spacing per axis and sub-step at the drift.
    const double dt = 2e-10;
    const int subSteps = 20;
    const tarrow::PicFieldHookState& h = *r.pic.fieldHooks;
    const std::size_t N = r.meshNodeCoords.size();
    std::vector<double> previous(N, 0.0);
    double worstCharge = 0.0, worstContinuity = 0.0, worstCopy = 0.0;
    int steps = 0, faradays = 0;
    tarrow::RunStatus status;
    tarrow::PassHooks hooks;
    double sent = 0.0;
    hooks.migrate = [&] { sent += tarrow::MigrateParticles(d, s, 1, WMPI_COMM_WORLD).sent; };
    hooks.fieldStep = [&] {
      status = tarrow::PicLeapfrogFieldStep(r, dt);
      ++steps;
      double live = 0.0;
      for (int i = 0; i < s.particleCount; ++i)
        if (s.alive[static_cast<std::size_t>(i)] && s.element[static_cast<std::size_t>(i)] >= 0)
          live += s.durava[static_cast<std::size_t>(i)];
      live = Sum(live);
      const std::vector<double> Q = c.Global(r.nodeDuravaDensity), Q0 = c.Global(r.nodeDuravaDensityOld);
      double total = 0.0;
      for (double v : Q) total += v;
      worstCharge = std::max(worstCharge, std::abs(total - live) / std::abs(live));
      if (cclf) {
        double scale = 0.0, gap = 0.0;
        for (std::size_t p = 0; p < c.Owned().size(); ++p) {
          const auto g = static_cast<std::size_t>(c.Owned()[p]);
          scale = std::max(scale, std::abs(h.fluxOwned[p]));
          gap = std::max(gap, std::abs((Q[g] - Q0[g]) / dt + h.fluxOwned[p]));
        }
        worstContinuity = std::max(worstContinuity, Max(gap) / Max(scale));
      } else {
        for (std::size_t n = 0; n < N; ++n) worstCopy = std::max(worstCopy, std::abs(Q0[n] - previous[n]));
      }
      previous = Q;
    };
    hooks.faraday = [&] {
      ++faradays;
      tarrow::PicFaraday(r, dt);
    };
    tarrow::SpeedStats stats;
    stats.Reset(1);
    const tarrow::MoverFlags flags = tarrow::PassFor({false, false, true, false, false, false, false});
    for (int k = 0; k < subSteps; ++k) {
      ASSERT_TRUE(tarrow::RunPass(flags, view, s, dt, nullptr, stats, hooks).ok());
      ASSERT_TRUE(status.ok()) << status.message();
    }
    EXPECT_EQ(steps, subSteps);
    EXPECT_EQ(faradays, subSteps);
    EXPECT_EQ(c.fa.stepCount, subSteps);
    EXPECT_LT(worstCharge, 1e-12);
    if (cclf) {
      EXPECT_LT(worstContinuity, 1e-9);
    }
    EXPECT_EQ(worstCopy, 0.0) << "the previous sub-step's node charges";
    double live = 0.0;
    for (int i = 0; i < s.particleCount; ++i)
      if (s.alive[static_cast<std::size_t>(i)]) live += 1.0;
    EXPECT_EQ(Sum(live), static_cast<double>(box.size())) << "none reached a wall";
    if (kWorldSize > 1) {
      EXPECT_GT(Sum(sent), 0.0) << "the cloud crossed partitions";
    }
  }
}

}  // namespace
