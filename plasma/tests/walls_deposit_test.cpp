// Walls (loss rule, specular and diffuse reflection, the half step back, the
// "ParticlePIC" charge) and the deposit and gather on sub-tetrahedra.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <string>

#include "mesh/SubTetrahedra.h"
#include "plasma/ChunkedWalk.h"
#include "plasma/Deposit.h"
#include "plasma/ElementWalk.h"
#include "plasma/FieldPush.h"
#include "plasma/MoverPass.h"
#include "plasma/NodeGroups.h"
#include "plasma/WallTallies.h"
#include "plasma/Walls.h"
#include "plasma/tests/TetBox.h"

namespace tarrow {
namespace {

double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

class FixedDraws final : public DrawSource {
 public:
  explicit FixedDraws(double u) : u_(u) {}
  double Uniform() override { return u_; }

 private:
  double u_;
};

class Mt final : public DrawSource {
 public:
  double Uniform() override { return std::uniform_real_distribution<double>(0.0, 1.0)(g_); }

 private:
  std::mt19937_64 g_{7};
};

TEST(WallRules, LossProbabilityTable) {
  WallRules w;
  w.bodyLoss = {{0.0, 1.0}, {0.3, 0.3}};
  w.surfaceLoss = {{0.7, -1.0}, {}};
  struct Row {
    int body, species, boundary;
    double p;
  };
  const Row rows[] = {
      {0, 0, -1, 0.0}, {0, 1, -1, 1.0}, {1, 0, 0, 0.7},  // the surface overrides the body
      {1, 0, 1, 0.3},                                     // -1 keeps the body's
      {1, 0, 5, 0.3},                                     // no entry
      {1, 1, 0, 0.3},                                     // the species has no surface values
      {0, 0, 0, 0.7},
  };
  for (const Row& r : rows) EXPECT_EQ(LossProbability(w, r.body, r.species, r.boundary), r.p);
}

TEST(WallReflection, SpecularReversesTheNormalPartOnly) {
  const Vec3 n{0.0, 0.6, 0.8};
  const Vec3 v{1.0, -2.0, -3.0};
  const Vec3 r = SpecularReflect(v, n);
  EXPECT_NEAR(Dot(r, n), -Dot(v, n), 1e-15);
  const Vec3 tv{v[0] - Dot(v, n) * n[0], v[1] - Dot(v, n) * n[1], v[2] - Dot(v, n) * n[2]};
  const Vec3 tr{r[0] - Dot(r, n) * n[0], r[1] - Dot(r, n) * n[1], r[2] - Dot(r, n) * n[2]};
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(tr[c], tv[c], 1e-15);
}

// Diffuse: the speed stays and the velocity points back into the plasma, for
// oblique and normal incidence, also on the normal (0, -1, 0), to which the
// axis (0, 1, 0) of a rule by components would be parallel.
TEST(WallReflection, DiffuseKeepsTheSpeedAndReturnsIntoThePlasma) {
  const AngleTable cosine = CosineCDF();
  Mt draws;
  const Vec3 normals[] = {{0, -1, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0.6, -0.8, 0}, {-0.48, 0.6, 0.64}};
  for (const Vec3& n : normals) {
    const Vec3 incoming[] = {{-3 * n[0], -3 * n[1], -3 * n[2]}, {1.0 - n[0], 2.0 - 5 * n[1], -n[2] - 0.5}};
    for (Vec3 v : incoming) {
      if (Dot(v, n) > 0) continue;
      double cosSum = 0.0;
      const int draws_n = 4000;
      for (int i = 0; i < draws_n; ++i) {
        const Vec3 r = DiffuseReflect(v, n, i % 2 == 0, cosine, draws);
        ASSERT_NEAR(std::sqrt(Dot(r, r)), std::sqrt(Dot(v, v)), 1e-12 * std::sqrt(Dot(v, v)));
        ASSERT_GE(Dot(r, n), -1e-12 * std::sqrt(Dot(v, v)));
        cosSum += Dot(r, n) / std::sqrt(Dot(r, r));
      }
      // The cosine law's mean cos theta is pi / 4.
      EXPECT_NEAR(cosSum / draws_n, M_PI / 4.0, 0.02);
    }
  }
}

// A 2 x 1 x 1 box of cubes; body 1 (x > 1) bars the particles, so its
// elements lie behind the wall x = 1 of body 0.
struct WallBox {
  test::TetBox box;
  PicDomain d;
  WallRules rules;
  explicit WallBox(double side = 1.0) : box(2, 1, 1, side), d(Make(box)) {
    rules.bodyLoss = {{0.0}, {0.0}};
    rules.bodyReplace = {0, 0};
    rules.bodyBarrier = {{0}, {1}};
    rules.surfaceLoss = {};
    rules.particlePIC = true;
  }
  static PicDomain Make(test::TetBox& b) {
    for (std::size_t e = 0; e < b.elements.size(); ++e)
      if (b.nodes[static_cast<std::size_t>(b.elements[e][0])][0] >= b.h) b.elements[e].back() = 1;
    return MakePicDomain(b.Mesh(), std::vector<int>(b.elements.size(), 0), 0, {0, 1});
  }
  int ElementAt(const double* p) const {
    for (int e = 0; e < static_cast<int>(box.elements.size()); ++e)
      if (InsideElement(d.faces, e, p)) return e;
    return -1;
  }
};

void Place(ParticleStore& s, std::size_t j, const double* from, const Vec3& v, double dt, int e) {
  s.oldX[j] = from[0];
  s.oldY[j] = from[1];
  s.oldZ[j] = from[2];
  s.x[j] = from[0] + v[0] * dt;
  s.y[j] = from[1] + v[1] * dt;
  s.z[j] = from[2] + v[2] * dt;
  s.vx[j] = v[0];
  s.vy[j] = v[1];
  s.vz[j] = v[2];
  s.element[j] = e;
  s.previousElement[j] = e;
  s.alive[j] = 1;
  s.durava[j] = -2e-12;
}

TEST(WallEvent, ReflectionLossAndTheChargeBehindTheFace) {
  struct Row {
    const char* what;
    double loss;
    bool replace;
    WallFate fate;
  };
  const Row rows[] = {{"p = 0 reflects", 0.0, false, WallFate::kReflected},
                      {"p = 1 loses", 1.0, false, WallFate::kLost},
                      {"p = 0 on a replacing body", 0.0, true, WallFate::kReplace}};
  const AngleTable cosine = CosineCDF();
  // A side of 0.01 leaves the faces' area vectors far from unit length.
  for (const double L : {1.0, 0.01})
  for (const Row& r : rows) {
    SCOPED_TRACE(L);
    WallBox w(L);
    w.rules.bodyLoss[0][0] = r.loss;
    w.rules.bodyReplace[0] = r.replace;
    ParticleStore s;
    s.SizeFirst(4);
    s.particleCount = 1;
    const double from[3] = {0.8 * L, 0.3 * L, 0.6 * L};
    const Vec3 v{1.0 * L, 0.1 * L, 0.0};
    const double dt = 0.4;  // ends at x = 1.2, behind the wall
    Place(s, 0, from, v, dt, w.ElementAt(from));
    std::vector<double> collected(w.box.elements.size(), 0.0);
    FixedDraws draws(0.5);
    WallFate fate = WallFate::kReflected;
    const ReflectionHook hook = [&](std::size_t j) {
      fate = WallEvent(w.d, s, j, dt, w.rules, cosine, draws, collected);
    };
    ElemTracking(w.d, s, 0, WallMode::kReflect, hook);
    EXPECT_EQ(fate, r.fate) << r.what;
    EXPECT_NEAR(s.hitPointX[0], L, 1e-12) << r.what;
    const int behind = s.hitBoundary[0];
    ASSERT_GE(behind, 0);
    EXPECT_EQ(w.d.BodyOf(behind), 1);
    double total = 0.0;
    for (double c : collected) total += c;
    if (r.fate == WallFate::kReflected) {
      EXPECT_NEAR(s.vx[0], -L, 1e-15) << r.what;
      EXPECT_NEAR(s.vy[0], 0.1 * L, 1e-15) << r.what;
      EXPECT_NEAR(s.x[0], L * (1.0 - 0.5 * dt), 1e-12);  // half a step back from the hit point
      const double p[3] = {s.x[0], s.y[0], s.z[0]};
      EXPECT_EQ(s.element[0], w.ElementAt(p));
      EXPECT_EQ(s.alive[0], 1);
      EXPECT_EQ(total, 0.0);
    } else if (r.fate == WallFate::kLost) {
      EXPECT_EQ(s.element[0], -1);
      EXPECT_EQ(s.alive[0], 0);
      EXPECT_DOUBLE_EQ(collected[static_cast<std::size_t>(behind)], -2e-12 / w.box.volumes[0]);
      EXPECT_DOUBLE_EQ(total, collected[static_cast<std::size_t>(behind)]);
    } else {
      EXPECT_EQ(s.alive[0], 1);
      EXPECT_EQ(total, 0.0);
    }
  }
}

// A particle lost at a wall that the surface model carries: its charge goes
// once into the surface element's hits and not also, with "ParticlePIC",
// into the element behind the face; at the other walls it stays there.
TEST(WallEvent, TheSurfaceOrTheFieldTakesTheLostChargeNeverBoth) {
  const AngleTable cosine = CosineCDF();
  for (const bool charging : {false, true}) {
    SCOPED_TRACE(charging);
    WallBox w;
    w.rules.bodyLoss[0][0] = 1.0;
    // Every barred face record names boundary element 0, whose
    // surface element is slot 0.
    const std::vector<int> barred(w.d.faces.faces.size(), 0);
    const std::vector<char> chargingBoundary(6, 1);  // the box sides
    std::vector<int> slot(w.box.boundary.size(), -1);
    slot[0] = 0;
    WallTallyModel model;
    model.surfaceChargingOn = charging;
    model.chargingBoundary = chargingBoundary;
    model.surfaceSlot = slot;
    model.barredFaceBoundary = barred;
    WallTallies t;
    t.Size(0, 0, w.box.boundary.size(), 1);
    const std::vector<char> taken = SurfaceTakenFaces(w.d, model, 1);
    w.rules.surfaceTaken = taken;
    ParticleStore s;
    s.SizeFirst(4);
    s.particleCount = 1;
    const double from[3] = {0.8, 0.3, 0.6};
    const double dt = 0.4;
    Place(s, 0, from, {1.0, 0.1, 0.0}, dt, w.ElementAt(from));
    std::vector<double> collected(w.box.elements.size(), 0.0);
    FixedDraws draws(0.5);
    WallOutcome outcome = WallOutcome::kNone;
    ElemTracking(w.d, s, 0, WallMode::kReflect, [&](std::size_t j) {
      if (WallEvent(w.d, s, j, dt, w.rules, cosine, draws, collected) == WallFate::kLost)
        outcome = FluxEval(w.d, s, j, dt, 0, model, t);
    });
    double field = 0.0;
    for (std::size_t e = 0; e < collected.size(); ++e) field += collected[e] * w.box.volumes[e];
    const double surface = t.surfaceHitCharge[0].empty() ? 0.0 : t.surfaceHitCharge[0][0];
    EXPECT_EQ(outcome, charging ? WallOutcome::kSurfaceHit : WallOutcome::kNone);
    EXPECT_EQ(t.surfaceHitCharge[0].size(), charging ? 1u : 0u);
    if (charging) EXPECT_EQ(field, 0.0);
    else EXPECT_DOUBLE_EQ(field, -2e-12);
    EXPECT_DOUBLE_EQ(field + surface, -2e-12);
  }
}

// A reflection whose half step leaves again stays at its start of push.
TEST(WallEvent, HalfStepThatLeavesAgainGoesBackToTheStart) {
  WallBox w;
  ParticleStore s;
  s.SizeFirst(4);
  s.particleCount = 1;
  const double from[3] = {0.05, 0.02, 0.5};
  const Vec3 v{-1.0, -0.9, 0.0};
  const double dt = 0.4;  // through x = 0; back half a step crosses y = 0
  Place(s, 0, from, v, dt, w.ElementAt(from));
  std::vector<double> collected(w.box.elements.size(), 0.0);
  FixedDraws draws(0.5);
  const AngleTable cosine = CosineCDF();
  ElemTracking(w.d, s, 0, WallMode::kReflect,
               [&](std::size_t j) { WallEvent(w.d, s, j, dt, w.rules, cosine, draws, collected); });
  EXPECT_EQ(s.element[0], s.previousElement[0]);
  EXPECT_DOUBLE_EQ(s.x[0], from[0]);
  EXPECT_DOUBLE_EQ(s.y[0], from[1]);
  EXPECT_GT(s.vy[0], 0.0);  // the new velocity (reflected at y = 0) stays
  EXPECT_EQ(s.vx[0], -1.0);
}

std::vector<std::array<double, 3>> Cube() {
  std::vector<std::array<double, 3>> c;
  for (int b = 0; b < 8; ++b) c.push_back({double(b & 1), double((b >> 1) & 1), double((b >> 2) & 1)});
  return c;
}

// A standard-numbered hexahedron: bottom 0 1 3 2... as the mesh numbers it.
const std::vector<std::vector<int>> kHex = {{0, 1, 3, 2, 4, 5, 7, 6, 0}};

TEST(SubTetLocate, WeightsSumToOneAndRebuildThePoint) {
  const auto coords = Cube();
  SubTetTable table;
  ASSERT_EQ(FillSubTetTable(coords, kHex, {0}, table), 0u);
  ASSERT_EQ(table[0].size(), 6u);
  std::mt19937_64 g(3);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int i = 0; i < 2000; ++i) {
    const double p[3] = {u(g), u(g), u(g)};
    double w[4];
    const int t = LocateInSubTets(table[0], p, w);
    ASSERT_GE(t, 0);
    double sum = 0.0, q[3] = {0, 0, 0};
    for (int k = 0; k < 4; ++k) {
      EXPECT_GE(w[k], -1e-14);
      sum += w[k];
      for (int c = 0; c < 3; ++c) q[c] += w[k] * coords[static_cast<std::size_t>(table[0][t].vertexNodes[k])][c];
    }
    EXPECT_NEAR(sum, 1.0, 1e-14);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(q[c], p[c], 1e-13);
  }
}

// Just outside every sub-tetrahedron (rounding at a corner): the candidate
// with the largest smallest weight, its weights whole.
TEST(SubTetLocate, OutsideEveryRangeTestTakesTheBestCandidate) {
  const auto coords = Cube();
  SubTetTable table;
  FillSubTetTable(coords, kHex, {0}, table);
  const double p[3] = {-1e-12, 0.3, 0.4};
  double w[4];
  const int t = LocateInSubTets(table[0], p, w);
  ASSERT_GE(t, 0);
  double best = -1e300;
  for (const TE4SubStruct& r : table[0]) {
    double c[4];
    r.Weights(p, c);
    EXPECT_FALSE(c[0] >= 0 && c[0] <= 1 && c[1] >= 0 && c[1] <= 1 && c[2] >= 0 && c[2] <= 1 && c[3] >= 0);
    best = std::max(best, std::min({c[0], c[1], c[2], c[3]}));
  }
  EXPECT_EQ(std::min({w[0], w[1], w[2], w[3]}), best);
  EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 1.0, 1e-15);
  EXPECT_GT(best, -1e-11);
}

// A 3 x 2 x 2 box of 1 cm cubes on one rank, with its sub-tetrahedra.
struct SmallBox {
  test::TetBox b{3, 2, 2, 0.01};
  PicDomain d = MakePicDomain(b.Mesh(), std::vector<int>(b.elements.size(), 0), 0, {});
  SubTetTable table;
  SmallBox() { FillSubTetTable(b.nodes, b.elements, d.ownedElements, table); }
};

// The explicit deposit divides each node's charge by V_n once after the
// pass: against the per-particle quotient w q / V_n it differs by rounding
// only (1e-14 of the node's summed |w q| / V_n), keeps the total charge, and
// a node without charge stays 0 even with no volume.
TEST(ExplicitDeposit, OneDivisionPerNodeMatchesTheQuotientPerParticle) {
  const SmallBox box;
  const test::TetBox& b = box.b;
  const SubTetTable& table = box.table;
  const std::size_t nn = b.nodes.size();
  std::mt19937_64 g(11);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<int> slot(nn);
  std::vector<double> V(nn + 1, 0.0);  // the last slot: no volume, no particle
  for (std::size_t i = 0; i < nn; ++i) slot[i] = static_cast<int>(nn - 1 - i);
  for (std::size_t e = 0; e < b.elements.size(); ++e)
    for (int k = 0; k < 4; ++k) V[static_cast<std::size_t>(slot[static_cast<std::size_t>(b.elements[e][k])])] += b.volumes[e] / 4;
  for (std::size_t i = 0; i < nn; ++i) V[i] *= 0.5 + u(g);  // volumes unlike one another
  std::vector<double> rho(nn + 1, 0.0), cx(nn + 1), cy(nn + 1), cz(nn + 1), quotient(nn + 1, 0.0), scale(nn + 1, 0.0);
  const NodeDeposit out{slot, V, rho, {cx, cy, cz}, {}};
  constexpr int kPerElement = 40;
  ParticleStore s;
  s.SizeFirst(b.elements.size() * kPerElement);
  double q = 0.0;
  for (std::size_t e = 0; e < b.elements.size(); ++e)
    for (int k = 0; k < kPerElement; ++k) {
      const auto j = static_cast<std::size_t>(s.particleCount++);
      double l[4] = {u(g), u(g), u(g), u(g)}, p[3] = {0, 0, 0};
      const double sum = l[0] + l[1] + l[2] + l[3];
      for (int v = 0; v < 4; ++v)
        for (int c = 0; c < 3; ++c) p[c] += l[v] / sum * b.nodes[static_cast<std::size_t>(b.elements[e][v])][c];
      s.x[j] = p[0], s.y[j] = p[1], s.z[j] = p[2];
      s.durava[j] = (u(g) < 0.5 ? -1.0 : 1.0) * 1.602e-16 * (1.0 + 9.0 * u(g));
      s.weight[j] = 1e3, s.mass[j] = 9.1e-31, s.element[j] = static_cast<int>(e), s.alive[j] = 1;
      ASSERT_TRUE(ScatterExplicit(s, j, table[e], static_cast<int>(e), 4, 1e-9, out));
      q += s.durava[j];
      for (std::size_t n = 0; n < 4; ++n) {
        const auto i = static_cast<std::size_t>(slot[static_cast<std::size_t>(s.nodeIndex[n][0][j])]);
        const double wq = s.nodeWeight[n][0][j] * s.durava[j];
        quotient[i] += wq / V[i];
        scale[i] += std::fabs(wq) / V[i];
      }
    }
  ChargeToDensity(out);
  double total = 0.0, qa = 0.0;
  for (std::size_t i = 0; i < nn; ++i) {
    EXPECT_NEAR(rho[i], quotient[i], 1e-14 * scale[i]) << "slot " << i;
    total += rho[i] * V[i], qa += scale[i] * V[i];
  }
  EXPECT_NEAR(total, q, 1e-14 * qa);
  EXPECT_EQ(rho[nn], 0.0);
}

TEST(FieldGather, UniformNodalFieldGivesItPlusTheBackground) {
  const auto coords = Cube();
  SubTetTable table;
  FillSubTetTable(coords, kHex, {0}, table);
  ParticleStore s;
  s.SizeFirst(2);
  s.particleCount = 1;
  s.durava[0] = 1e-15;
  s.weight[0] = 1.0;
  s.mass[0] = 1e-30;
  s.x[0] = 0.2;
  s.y[0] = 0.7;
  s.z[0] = 0.9;
  std::vector<int> slot(8);
  for (int i = 0; i < 8; ++i) slot[static_cast<std::size_t>(i)] = 7 - i;
  std::vector<double> V(8, 1.0), rho(8, 0.0), cx(8), cy(8), cz(8);
  ASSERT_TRUE(ScatterExplicit(s, 0, table[0], 0, 8, 1e-9, {slot, V, rho, {cx, cy, cz}, {}}));
  std::vector<double> ex(8, 3.0), ey(8, -2.0), ez(8, 0.5), ox(8, 1.0), oy(8, -2.0), oz(8, 4.5);
  NodalFields f{slot, {ex, ey, ez}, {ox, oy, oz}, 0.5, {10.0, 20.0, 30.0}, {0.1, 0.2, 0.3}};
  Vec3 E{-7, -7, -7}, B{-7, -7, -7};
  GatherField<false>(s, 0, f, E, B);
  EXPECT_EQ(E, (Vec3{-7, -7, -7}));
  EXPECT_EQ(B, (Vec3{-7, -7, -7}));
  GatherField<true>(s, 0, f, E, B);
  EXPECT_NEAR(E[0], 2.0 + 10.0, 1e-13);
  EXPECT_NEAR(E[1], -2.0 + 20.0, 1e-13);
  EXPECT_NEAR(E[2], 2.5 + 30.0, 1e-13);
  EXPECT_EQ(B, (Vec3{0.1, 0.2, 0.3}));
}

// A particle ending its move in an element beside its species' density
// surface leaves in that move and is not counted as pushed; other species
// and other elements go on.
TEST(ExplicitPass, DensityBoundaryElementsRemoveTheirSpecies) {
  const test::TetBox b(3, 1, 1);
  const PicDomain d = MakePicDomain(b.Mesh(), std::vector<int>(b.elements.size(), 0), 0, {});
  SubTetTable table;
  FillSubTetTable(b.nodes, b.elements, d.ownedElements, table);
  const auto at = [&](const double* p) {
    for (int e = 0; e < static_cast<int>(b.elements.size()); ++e)
      if (InsideElement(d.faces, e, p)) return e;
    return -1;
  };
  // Species 0 is removed in the last cube; species 1 nowhere.
  std::vector<std::vector<char>> bound(2, std::vector<char>(b.elements.size(), 0));
  for (std::size_t e = 12; e < 18; ++e) bound[0][e] = 1;
  ParticleStore s;
  s.SizeFirst(8);
  const double from[3][3] = {{1.5, 0.3, 0.6}, {1.5, 0.3, 0.6}, {0.5, 0.3, 0.6}};
  const int species[3] = {0, 1, 0};
  for (int j = 0; j < 3; ++j) {
    const auto k = static_cast<std::size_t>(s.particleCount++);
    s.x[k] = from[j][0], s.y[k] = from[j][1], s.z[k] = from[j][2];
    s.vx[k] = 1e6;  // 1 m in the pass: the first two end in the last cube
    s.alive[k] = 1, s.element[k] = at(from[j]), s.environment[k] = species[j];
    s.mass[k] = 1.0, s.weight[k] = 1.0, s.durava[k] = 0.0;
  }
  const std::size_t nn = b.nodes.size();
  std::vector<int> slot(nn);
  for (std::size_t i = 0; i < nn; ++i) slot[i] = static_cast<int>(i);
  std::vector<double> V(nn, 1.0), rho(nn), cx(nn), cy(nn), cz(nn), zero(nn, 0.0), collected(b.elements.size());
  WallRules walls;
  walls.bodyLoss = {{0.0, 0.0}};
  const AngleTable cosine = CosineCDF();
  FixedDraws draws(0.5);
  PassView view{d, table, {slot, V, rho, {cx, cy, cz}, {}}, {slot, {zero, zero, zero}, {zero, zero, zero}, 0.5, {}, {}},
                walls, cosine, draws, collected};
  view.densityBound = &bound;
  SpeedStats stats;
  stats.Reset(2);
  ASSERT_TRUE(RunPass(PassFor({false, false, false, false, true, false, false}), view, s, 1e-6, nullptr, stats, {}).ok());
  EXPECT_EQ(s.alive[0], 0);
  EXPECT_EQ(s.alive[1], 1);
  EXPECT_EQ(s.alive[2], 1);
  EXPECT_EQ(stats.pushCount[0], 1.0);
  EXPECT_EQ(stats.pushCount[1], 1.0);
}

// perElement particles alive in each element of b at random points, with
// velocity components uniform in +-1e5 m/s: a few cells per pass of 2e-8 s
// in the small boxes below, so most stay, many cross faces, some reach the
// walls.
ParticleStore Scattered(const test::TetBox& b, int perElement, std::mt19937_64& g) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  ParticleStore s;
  s.SizeFirst(b.elements.size() * static_cast<std::size_t>(perElement));
  for (std::size_t e = 0; e < b.elements.size(); ++e)
    for (int k = 0; k < perElement; ++k) {
      double l[4] = {u(g), u(g), u(g), u(g)}, sum = l[0] + l[1] + l[2] + l[3], p[3] = {0, 0, 0};
      for (std::size_t v = 0; v < 4; ++v)
        for (std::size_t c = 0; c < 3; ++c) p[c] += l[v] / sum * b.nodes[static_cast<std::size_t>(b.elements[e][v])][c];
      const auto j = static_cast<std::size_t>(s.particleCount++);
      s.x[j] = p[0], s.y[j] = p[1], s.z[j] = p[2];
      s.vx[j] = 2e5 * (u(g) - 0.5), s.vy[j] = 2e5 * (u(g) - 0.5), s.vz[j] = 2e5 * (u(g) - 0.5);
      s.alive[j] = 1, s.element[j] = static_cast<int>(e);
    }
  return s;
}

// Whether a and e hold the same bits; an empty array has no storage to
// compare (memcmp must not see null).
template <class A>
::testing::AssertionResult SameBits(const A& a, const A& e) {
  if (a.size() != e.size()) return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << e.size();
  if (a.empty() || std::memcmp(a.data(), e.data(), a.size() * sizeof(a[0])) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the bits differ";
}

// The speed statistics of the two builds, bit for bit.
void ExpectSameStatistics(const SpeedStats& two, const SpeedStats& four, const std::string& what) {
  for (auto m : {&SpeedStats::pushCount, &SpeedStats::maxSpeed, &SpeedStats::minSpeed, &SpeedStats::sumSpeed})
    EXPECT_TRUE(SameBits(two.*m, four.*m)) << "speed statistics " << what;
}

// That passes from `start` to `s` moved particles across faces (over 500)
// and into the walls (over 20).
void ExpectMovedAndHit(const ParticleStore& start, const ParticleStore& s) {
  int moved = 0, hit = 0;
  for (std::size_t j = 0; j < start.x.size() && j < static_cast<std::size_t>(start.particleCount); ++j) {
    moved += s.element[j] != start.element[j];
    hit += s.hitElement[j] >= 0;
  }
  EXPECT_GT(moved, 500);
  EXPECT_GT(hit, 20);
}

// Three passes of `flags` over s in the build `wide` picks, the statistics
// reset first.
void ThreePasses(PassView& view, const MoverFlags& flags, ParticleStore& s, const Drift* drift, SpeedStats& stats,
                 bool wide) {
  view.wide = wide;
  stats.Reset(1);
  for (int pass = 0; pass < 3; ++pass) {
    view.passNumber = static_cast<std::uint64_t>(pass);
    EXPECT_TRUE(RunPass(flags, view, s, 2e-8, drift, stats, {}).ok());
  }
}

// The explicit pass in the AVX2 build gives the baseline build's bits: every
// per-particle array, the deposit, the element matrix and the speed
// statistics after passes with walls (diffuse draws), tracking across
// elements, the drift and the background term, for each set of pass choices.
TEST(ExplicitPass, AvxBuildGivesTheBaselineBits) {
  if (!WideLanes()) GTEST_SKIP() << "this processor has no AVX2";
  const test::TetBox b(4, 3, 3, 0.01);
  const PicDomain d = MakePicDomain(b.Mesh(), std::vector<int>(b.elements.size(), 0), 0, {});
  SubTetTable table;
  FillSubTetTable(b.nodes, b.elements, d.ownedElements, table);
  const std::size_t nn = b.nodes.size();
  std::vector<int> slot(nn);
  for (std::size_t i = 0; i < nn; ++i) slot[i] = static_cast<int>(nn - 1 - i);
  std::mt19937_64 g(3u);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> V(nn), Ex(nn), Ey(nn), Ez(nn), Ox(nn), Oy(nn), Oz(nn);
  for (std::size_t i = 0; i < nn; ++i) {
    V[i] = 1e-7 * (0.5 + u(g));
    Ex[i] = 3e3 * (u(g) - 0.5), Ey[i] = 2e3 * (u(g) - 0.5), Ez[i] = 1e3 * u(g);
    Ox[i] = 1e3 * u(g), Oy[i] = -2e3 * u(g), Oz[i] = 5e2 * (u(g) - 0.5);
  }
  ParticleStore start = Scattered(b, 9, g);
  for (std::size_t j = 0; j < static_cast<std::size_t>(start.particleCount); ++j) {
    const auto k = j % 9;
    start.driftPending[j] = k % 2;
    start.mass[j] = k % 3 ? 9.109e-31 : 1.67e-27, start.weight[j] = 1e3 * static_cast<double>(1 + k);
    start.durava[j] = k % 3 ? -1.6e-16 : 1.6e-16;
  }
  WallRules walls;
  walls.bodyLoss = {{0.0}};
  walls.diffuseOn = walls.diffuseAzimuthal = true;
  walls.diffuseProbability = 0.5;
  const AngleTable cosine = CosineCDF();
  const Drift drift({4e4, -1e4, 2e4});
  struct Case {
    bool blended, drift, background, matrix;
  } cases[] = {{false, false, false, false}, {true, false, false, false}, {true, true, false, false},
               {true, false, true, false},   {true, true, true, true},     {false, true, true, false}};
  struct Run {
    ParticleStore s;
    std::vector<double> rho, cx, cy, cz, matrix;
    SpeedStats stats;
  };
  for (const Case& c : cases) {
    const auto run = [&](bool wide) {
      Run r{start, std::vector<double>(nn), std::vector<double>(nn), std::vector<double>(nn), std::vector<double>(nn),
            std::vector<double>(c.matrix ? kElementMatrixBlock * d.ownedElements.size() : 0), {}};
      std::vector<double> collected(b.elements.size());
      Mt draws;
      PassView view{d,     table,  {slot, V, r.rho, {r.cx, r.cy, r.cz}, r.matrix},
                    {slot, {Ex, Ey, Ez}, {Ox, Oy, Oz}, 0.4, {1e2, -3e2, 5e1}, {1e-4, 2e-4, -3e-4}},
                    walls, cosine, draws, collected};
      ThreePasses(view, {c.blended, false, false, c.drift, c.background}, r.s, c.drift ? &drift : nullptr, r.stats,
                  wide);
      return r;
    };
    const Run two = run(false), four = run(true);
    const std::string what = " blended " + std::to_string(c.blended) + " drift " + std::to_string(c.drift) +
                             " background " + std::to_string(c.background);
    int arrays = 0;
    ParticleStore::Zip(
        [&](auto, const auto& a, const auto& e) {
          EXPECT_TRUE(SameBits(a, e)) << "store array" << what;
          ++arrays;
        },
        two.s, four.s);
    EXPECT_GT(arrays, 30);
    EXPECT_TRUE(SameBits(two.rho, four.rho)) << "density" << what;
    for (auto m : {&Run::cx, &Run::cy, &Run::cz, &Run::matrix})
      EXPECT_TRUE(SameBits(two.*m, four.*m)) << "current or matrix" << what;
    ExpectSameStatistics(two.stats, four.stats, what);
    ExpectMovedAndHit(start, four.s);
  }
}


// The implicit pass in the AVX2 build gives the baseline build's bits: every
// per-particle array (the response rows among them), the charge, the current, the
// couplings (at the tetrahedra's stride and at the widest) and the speed
// statistics after passes that move particles across faces and into the
// walls, with a nodal B that varies over the box, blended or not, drifting
// or not.
TEST(ImplicitPass, AvxBuildGivesTheBaselineBits) {
  if (!WideLanes()) GTEST_SKIP() << "this processor has no AVX2";
  const test::TetBox b(4, 3, 3, 0.01);
  const PicDomain d = MakePicDomain(b.Mesh(), std::vector<int>(b.elements.size(), 0), 0, {});
  SubTetTable table;
  FillSubTetTable(b.nodes, b.elements, d.ownedElements, table);
  const std::size_t nn = b.nodes.size(), ne = d.ownedElements.size();
  std::vector<int> slot(nn);
  for (std::size_t i = 0; i < nn; ++i) slot[i] = static_cast<int>(nn - 1 - i);
  std::mt19937_64 g(11u);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<std::vector<double>> node(9, std::vector<double>(nn));
  for (std::size_t i = 0; i < nn; ++i) {
    for (std::size_t k = 0; k < 3; ++k) node[k][i] = 2e3 * (u(g) - 0.5), node[3 + k][i] = 1e3 * (u(g) - 0.5);
    for (std::size_t k = 6; k < 9; ++k) node[k][i] = 5e-4 * (u(g) - 0.5);
  }
  std::vector<double> V(nn);
  for (double& v : V) v = 1e-7 * (0.5 + u(g));
  ParticleStore start = Scattered(b, 9, g);
  start.withResponse = true;
  start.responseMatrix.Assign(start.capacity());
  for (std::size_t j = 0; j < static_cast<std::size_t>(start.particleCount); ++j) {
    const auto k = j % 9;
    start.mass[j] = k % 3 ? 9.109e-31 : 1.67e-27, start.weight[j] = 1e3 * static_cast<double>(1 + k);
    start.durava[j] = k % 3 ? -1.6e-16 : 1.6e-16;
  }
  WallRules walls;
  walls.bodyLoss = {{0.0}};
  walls.diffuseOn = true;
  walls.diffuseProbability = 0.5;
  const AngleTable cosine = CosineCDF();
  const Drift drift({4e4, -1e4, 2e4});
  struct Case {
    bool blended, drift;
    std::size_t stride;
  } cases[] = {{true, false, CouplingStride(4)}, {false, true, CouplingStride(4)}, {true, true, kCouplingBlock}};
  struct Run {
    ParticleStore s;
    std::vector<double> rho, cx, cy, cz, couplings;
    SpeedStats stats;
  };
  for (const Case& c : cases) {
    const auto run = [&](bool wide) {
      Run r{start, std::vector<double>(nn), std::vector<double>(nn), std::vector<double>(nn), std::vector<double>(nn),
            std::vector<double>(c.stride * ne), {}};
      std::vector<double> collected(b.elements.size());
      Mt draws;
      FieldPassView field{{{node[6], node[7], node[8]}, {node[6], node[7], node[8]}}, r.couplings, {}, false};
      field.couplingStride = c.stride;
      PassView view{d,     table,  {slot, V, r.rho, {r.cx, r.cy, r.cz}, {}},
                    {slot, {node[0], node[1], node[2]}, {node[3], node[4], node[5]}, 0.4, {1e2, -3e2, 5e1},
                     {1e-4, 2e-4, -3e-4}},
                    walls, cosine, draws, collected};
      view.field = &field;
      ThreePasses(view, {c.blended, false, true, c.drift, true}, r.s, c.drift ? &drift : nullptr, r.stats, wide);
      return r;
    };
    const Run two = run(false), four = run(true);
    const std::string what = " blended " + std::to_string(c.blended) + " drift " + std::to_string(c.drift) +
                             " stride " + std::to_string(c.stride);
    ParticleStore::Zip([&](auto, const auto& a, const auto& e) { EXPECT_TRUE(SameBits(a, e)) << "store array" << what; },
                       two.s, four.s);
    for (auto m : {&Run::rho, &Run::cx, &Run::cy, &Run::cz, &Run::couplings})
      EXPECT_TRUE(SameBits(two.*m, four.*m)) << "node array" << what;
    ExpectSameStatistics(two.stats, four.stats, what);
    // The case deposited couplings and current.
    EXPECT_GT(*std::max_element(four.couplings.begin(), four.couplings.end()), 0.0);
    EXPECT_GT(*std::max_element(four.cx.begin(), four.cx.end()), 0.0);
    ExpectMovedAndHit(start, four.s);
  }
}

// The explicit pass through its node groups against the pass on the node
// arrays with the per-particle kernels (ScatterExplicit, GatherField): the
// same bits in every array, two passes in a row with the groups kept (or
// made per pass) and the field changed between them.
TEST(ExplicitPass, NodeGroupsGiveThePerArrayBits) {
  const SmallBox box;
  const test::TetBox& b = box.b;
  const PicDomain& d = box.d;
  const SubTetTable& table = box.table;
  const std::size_t nn = b.nodes.size(), ne = b.elements.size();
  std::vector<int> slot(nn);
  for (std::size_t i = 0; i < nn; ++i) slot[i] = static_cast<int>((i * 7) % nn);  // 7 and nn coprime
  ASSERT_NE(nn % 7, 0u);
  std::mt19937_64 g(19u);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> V(nn);
  std::array<std::vector<double>, 6> field;  // E then Eold
  for (auto& c : field) c.resize(nn);
  for (std::size_t i = 0; i < nn; ++i) {
    V[i] = 1e-7 * (0.5 + u(g));
    for (auto& c : field) c[i] = 4e3 * (u(g) - 0.5);
  }
  ParticleStore start = Scattered(b, 12, g);
  for (std::size_t j = 0; j < static_cast<std::size_t>(start.particleCount); ++j) {
    const auto k = j % 12;
    start.mass[j] = k % 3 ? 9.109e-31 : 1.67e-27, start.weight[j] = 1e3 * static_cast<double>(1 + k);
    start.durava[j] = (k % 2 ? -1.6e-16 : 1.6e-16) * (0.5 + u(g));
  }
  WallRules walls;
  walls.bodyLoss = {{0.0}};
  walls.diffuseOn = true;
  walls.diffuseProbability = 0.5;
  const AngleTable cosine = CosineCDF();
  const double dt = 2e-8;
  struct Run {
    ParticleStore s;
    std::vector<double> rho, cx, cy, cz, matrix;
    SpeedStats stats;
  };
  struct Case {
    bool blended, background, matrix, wide, kept;
  } cases[] = {{true, false, false, false, true}, {true, false, false, true, true}, {true, true, true, true, true},
               {true, true, false, false, false}, {false, true, true, true, true}, {false, false, false, false, true}};
  for (const Case& c : cases) {
    if (c.wide && !WideLanes()) continue;
    // grouped: the pass; otherwise the same pass on the arrays, kernel by kernel.
    const auto run = [&](bool grouped) {
      Run r{start, std::vector<double>(nn), std::vector<double>(nn), std::vector<double>(nn), std::vector<double>(nn),
            std::vector<double>(c.matrix ? kElementMatrixBlock * ne : 0), {}};
      auto E = field;
      std::vector<double> collected(ne);
      Mt draws;
      NodeGroups kept;
      PassView v{d,     table,  {slot, V, r.rho, {r.cx, r.cy, r.cz}, r.matrix},
                 {slot, {E[0], E[1], E[2]}, {E[3], E[4], E[5]}, 0.3, {1e2, -3e2, 5e1}, {1e-4, 2e-4, -3e-4}},
                 walls, cosine, draws, collected};
      v.wide = c.wide;
      if (c.kept) v.groups = &kept;
      r.stats.Reset(1);
      for (int pass = 0; pass < 2; ++pass) {
        v.passNumber = static_cast<std::uint64_t>(pass);
        if (grouped) {
          EXPECT_TRUE(RunPass({c.blended, false, false, false, c.background}, v, r.s, dt, nullptr, r.stats, {}).ok());
        } else {
          r.stats.Reset(1);
          MovePhase(v, r.s, dt, nullptr, r.stats, {});
          for (auto* a : {&r.rho, &r.cx, &r.cy, &r.cz, &r.matrix}) std::fill(a->begin(), a->end(), 0.0);
          const int end = r.s.particleCount;
          ForEachDeposited(d, r.s, table, [&](std::size_t j, int pos) {
            EXPECT_TRUE(ScatterExplicit(r.s, j, table[static_cast<std::size_t>(pos)], pos, 4, dt, v.deposit));
          });
          ChargeToDensity(v.deposit);
          for (std::size_t j = static_cast<std::size_t>(r.s.firstIndex); j < static_cast<std::size_t>(end); ++j) {
            if (!r.s.alive[j]) continue;
            Vec3 Ej{}, Bj{};
            if (c.blended) GatherField<true>(r.s, j, v.fields, Ej, Bj);
            if (c.background)
              KickParticle<true>(r.s, j, Ej, Bj, dt, r.stats);
            else
              KickParticle<false>(r.s, j, Ej, Bj, dt, r.stats);
          }
        }
        // The next pass's field is another: a blend kept from this one would show.
        for (auto& a : E)
          for (double& x : a) x = -0.7 * x + 1e2;
      }
      return r;
    };
    const Run arrays = run(false), groups = run(true);
    const auto same = [&](const auto& a, const auto& e, const char* what) {
      ASSERT_EQ(a.size(), e.size()) << what;
      if (a.empty()) return;
      EXPECT_EQ(std::memcmp(a.data(), e.data(), a.size() * sizeof(a[0])), 0)
          << what << " blended " << c.blended << " background " << c.background << " matrix " << c.matrix
          << " wide " << c.wide << " kept " << c.kept;
    };
    ParticleStore::Zip([&](auto, const auto& a, const auto& e) { same(a, e, "store array"); }, arrays.s, groups.s);
    same(arrays.rho, groups.rho, "density");
    for (auto m : {&Run::cx, &Run::cy, &Run::cz, &Run::matrix}) same(arrays.*m, groups.*m, "current or matrix");
    for (auto m : {&SpeedStats::pushCount, &SpeedStats::maxSpeed, &SpeedStats::minSpeed, &SpeedStats::sumSpeed})
      same(arrays.stats.*m, groups.stats.*m, "speed statistics");
    // The deposit is not empty and the field reached the particles.
    double charge = 0.0, turned = 0.0;
    for (double x : groups.rho) charge += std::fabs(x);
    for (std::size_t j = 0; j < groups.s.x.size() && j < static_cast<std::size_t>(start.particleCount); ++j)
      turned += groups.s.vx[j] != start.vx[j];
    EXPECT_GT(charge, 0.0);
    if (c.blended) {
      EXPECT_GT(turned, 0.5 * static_cast<double>(start.particleCount));
    }
  }
}

// The move phase walks a chunk's leavers after the chunk's moves: the bits of
// the loop that moves, walks and removes slot by slot. The walls lose some
// particles and reflect others diffusely from one engine stream, and the
// lost charge sums into its element: a wall event out of slot order changes
// the draws every later one sees and the rounding of those sums. Dead slots,
// a density surface and a store of several chunks and a partial one.
TEST(MovePhase, ChunkedWalksGiveTheSlotBySlotBits) {
  const SmallBox box;
  const PicDomain& d = box.d;
  const std::size_t nn = box.b.nodes.size(), ne = box.b.elements.size();
  std::vector<double> V(nn, 1e-7), zero(nn, 0.0), rho(nn), cx(nn), cy(nn), cz(nn);
  std::vector<int> slot(nn);
  std::iota(slot.begin(), slot.end(), 0);
  std::mt19937_64 g(23u);
  ParticleStore start = Scattered(box.b, 11, g);
  ASSERT_GT(start.particleCount, 3 * kMoveChunk);
  ASSERT_NE(start.particleCount % kMoveChunk, 0);
  for (std::size_t j = 0; j < static_cast<std::size_t>(start.particleCount); ++j) {
    start.environment[j] = static_cast<int>(j % 2);
    start.mass[j] = j % 2 ? 1.67e-27 : 9.109e-31, start.weight[j] = 1e3, start.durava[j] = j % 2 ? 1.6e-16 : -1.6e-16;
    start.key[j] = j;
    if (j % 13 == 5) start.alive[j] = 0;
  }
  std::vector<std::vector<char>> bound(2, std::vector<char>(ne, 0));
  for (std::size_t e = 0; e < ne; e += 5) bound[1][e] = 1;
  WallRules walls;
  walls.bodyLoss = {{0.3, 0.2}};
  walls.diffuseOn = walls.diffuseAzimuthal = true;
  walls.diffuseProbability = 0.5;
  walls.particlePIC = true;
  const AngleTable cosine = CosineCDF();
  const double dt = 2e-8;
  struct Run {
    ParticleStore s;
    std::vector<double> collected;
    SpeedStats stats;
    std::vector<std::size_t> absorbed;
    double nextDraw = 0.0;
  };
  const auto run = [&](bool chunked) {
    Run r{start, std::vector<double>(ne), {}, {}};
    Mt draws;
    PassView v{d,     box.table, {slot, V, rho, {cx, cy, cz}, {}},
               {slot, {zero, zero, zero}, {zero, zero, zero}, 0.5, {}, {}},
               walls, cosine, draws, r.collected};
    v.densityBound = &bound;
    r.stats.Reset(2);
    PassHooks hooks;
    hooks.absorbed = [&](std::size_t j) { r.absorbed.push_back(j); };
    ParticleStore& s = r.s;
    const ReflectionHook wall = [&](std::size_t j) {
      if (WallEvent(d, s, j, dt, walls, cosine, draws, r.collected) != WallFate::kLost) return;
      r.stats.pushCount[static_cast<std::size_t>(s.environment[j])] -= 1.0;
      r.absorbed.push_back(j);
    };
    for (int pass = 0; pass < 3; ++pass) {
      if (chunked) {
        MovePhase(v, s, dt, nullptr, r.stats, hooks);
        continue;
      }
      for (std::size_t j = 0; j < static_cast<std::size_t>(s.particleCount); ++j) {
        if (!s.alive[j]) continue;
        MoveParticle(s, j, dt, nullptr, r.stats);
        if (s.element[j] >= 0) ElemTracking(d, s, j, WallMode::kReflect, wall);
        const int e = s.element[j];
        if (s.alive[j] && e >= 0 && bound[static_cast<std::size_t>(s.environment[j])][static_cast<std::size_t>(e)]) {
          r.stats.pushCount[static_cast<std::size_t>(s.environment[j])] -= 1.0;
          s.alive[j] = 0;
        }
      }
    }
    r.nextDraw = draws.Uniform();
    return r;
  };
  const Run fused = run(false), chunked = run(true);
  const auto same = [&](const auto& a, const auto& e, const char* what) {
    ASSERT_EQ(a.size(), e.size()) << what;
    if (a.empty()) return;
    EXPECT_EQ(std::memcmp(a.data(), e.data(), a.size() * sizeof(a[0])), 0) << what;
  };
  ParticleStore::Zip([&](auto, const auto& a, const auto& e) { same(a, e, "store array"); }, fused.s, chunked.s);
  same(fused.collected, chunked.collected, "collected charge");
  same(fused.absorbed, chunked.absorbed, "absorbed slots");
  for (auto m : {&SpeedStats::pushCount, &SpeedStats::maxSpeed, &SpeedStats::minSpeed, &SpeedStats::sumSpeed})
    same(fused.stats.*m, chunked.stats.*m, "speed statistics");
  EXPECT_EQ(fused.nextDraw, chunked.nextDraw);
  // Walls took particles, reflected others, and many crossed faces.
  int moved = 0, hit = 0;
  for (std::size_t j = 0; j < static_cast<std::size_t>(start.particleCount); ++j) {
    moved += chunked.s.element[j] != start.element[j];
    hit += chunked.s.alive[j] && chunked.s.hitElement[j] >= 0;
  }
  EXPECT_GT(chunked.absorbed.size(), 10u);
  EXPECT_GT(hit, 10);
  EXPECT_GT(moved, kMoveChunk);
}

}  // namespace
}  // namespace tarrow
