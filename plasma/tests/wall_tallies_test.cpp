#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "plasma/PicConstants.h"
#include "plasma/WallTallies.h"
#include "plasma/tests/TetBox.h"

namespace tarrow {
namespace {

using test::TetBox;

// A 2 x 2 x 2 box of side 0.5 (every boundary triangle has area 1/8) with one
// surface element per boundary triangle of the face x = 0 (boundary 0).
struct Wall {
  TetBox b{2, 2, 2, 0.5};
  PicDomain d = MakePicDomain(b.Mesh(), std::vector<int>(b.elements.size(), 0), 0, {});
  std::vector<double> areas = std::vector<double>(b.boundary.size(), 0.125);
  std::vector<char> sey = std::vector<char>(b.boundary.size(), 1);
  std::vector<char> charging = {1, 0, 0, 0, 0, 0};
  std::vector<int> slot = std::vector<int>(b.boundary.size(), -1);
  WallTallyModel model;
  WallTallies t;
  ParticleStore s;

  Wall() {
    int surfaces = 0;
    for (std::size_t k = 0; k < b.boundary.size(); ++k)
      if (b.boundary[k].back() == 0) slot[k] = surfaces++;
    model = {true, true, true, 5, areas, sey, charging, slot, {}};
    t.Size(2, b.nodes.size(), b.boundary.size(), static_cast<std::size_t>(surfaces));
    s.SizeFirst(64);
  }
  // The (element, face) pairs on boundary `index`.
  std::vector<std::pair<int, int>> FacesOn(int index) const {
    std::vector<std::pair<int, int>> out;
    for (int e = 0; e < static_cast<int>(b.elements.size()); ++e) {
      const auto faces = d.faces.FacesOf(e);
      for (int f = 0; f < static_cast<int>(faces.size()); ++f) {
        const int k = faces[static_cast<std::size_t>(f)].boundaryElement;
        if (k >= 0 && b.boundary[static_cast<std::size_t>(k)].back() == index) out.push_back({e, f});
      }
    }
    return out;
  }
  void Hit(std::size_t j, std::pair<int, int> face, double charge, int species, double speed = 1e5) {
    s.hitElement[j] = face.first;
    s.hitFace[j] = face.second;
    s.durava[j] = charge;
    s.environment[j] = species;
    s.mass[j] = keMass;
    s.weight[j] = 3.0;
    s.vx[j] = speed;
    s.vy[j] = s.vz[j] = 0.0;
  }
  double Sum(const std::vector<double>& v) const {
    double x = 0.0;
    for (double a : v) x += a;
    return x;
  }
};

// The charge that crossed the walls in a sub-step comes back as the integral
// of the tallied current density over the wall: every boundary triangle has
// area A, so sum over nodes of the tally x A x dt = the charge (each hit
// spreads q / (3 A dt) over three nodes). Entry 0 is the sum of the species'.
TEST(FluxEval, TalliedCurrentIntegratesToTheChargeThatCrossed) {
  Wall w;
  std::mt19937_64 engine(7);
  std::vector<std::pair<int, int>> faces;
  for (int index = 0; index < 6; ++index)
    for (auto f : w.FacesOn(index)) faces.push_back(f);
  ASSERT_EQ(faces.size(), 6u * 8u);
  const double dt = 2e-9;
  double charge[2] = {0.0, 0.0};
  for (std::size_t j = 0; j < 40; ++j) {
    const int species = static_cast<int>(j % 2);
    const double q = (species == 0 ? -1.0 : 1.0) * 1e-15 * (1.0 + static_cast<double>(engine() % 7));
    w.Hit(j, faces[engine() % faces.size()], q, species);
    FluxEval(w.d, w.s, j, dt, 10, w.model, w.t);
    charge[species] += q;
  }
  for (int sp = 0; sp < 2; ++sp)
    EXPECT_NEAR(w.Sum(w.t.fluxTally[static_cast<std::size_t>(sp) + 1]) * 0.125 * dt, charge[sp], 1e-12 * std::abs(charge[sp]));
  EXPECT_NEAR(w.Sum(w.t.fluxTally[0]) * 0.125 * dt, charge[0] + charge[1], 1e-12 * std::abs(charge[0]));
  // One hit: its three nodes each get q / (3 A dt).
  Wall one;
  const auto f = one.FacesOn(3).front();
  one.Hit(0, f, 6e-15, 0);
  FluxEval(one.d, one.s, 0, dt, 0, one.model, one.t);
  const auto& nodes = one.b.boundary[static_cast<std::size_t>(one.d.faces.FacesOf(f.first)[static_cast<std::size_t>(f.second)].boundaryElement)];
  for (std::size_t a = 0; a + 1 < nodes.size(); ++a)
    EXPECT_DOUBLE_EQ(one.t.fluxTally[0][static_cast<std::size_t>(nodes[a])], 6e-15 / (3 * 0.125 * dt));
}

// When the flux is tallied, and what a hit on a surface-charging wall does.
TEST(FluxEval, OutputStepsSurfaceHitsAndFacesWithoutABoundaryElement) {
  struct Case {
    const char* name;
    int boundary;          // boundary index hit; -1 an interior face
    std::int64_t step, every;
    bool fluxOn, charging;
    bool tallied;
    WallOutcome outcome;
  } cases[] = {
      {"output step, charging wall", 0, 10, 5, true, true, true, WallOutcome::kSurfaceHit},
      {"other step", 0, 11, 5, true, true, false, WallOutcome::kSurfaceHit},
      {"flux off", 0, 10, 5, false, true, false, WallOutcome::kSurfaceHit},
      {"interval below 1", 0, 10, 0, true, true, false, WallOutcome::kSurfaceHit},
      {"surface charging off", 0, 10, 5, true, false, true, WallOutcome::kNone},
      {"wall without the charging key", 2, 10, 5, true, true, true, WallOutcome::kNone},
      {"interior face", -1, 10, 5, true, true, false, WallOutcome::kNone},
  };
  for (const Case& c : cases) {
    Wall w;
    w.model.fluxOn = c.fluxOn;
    w.model.surfaceChargingOn = c.charging;
    w.model.fluxDragEvery = c.every;
    std::pair<int, int> face{0, 0};
    if (c.boundary >= 0) {
      face = w.FacesOn(c.boundary).front();
    } else {
      for (int f = 0; f < 4; ++f)
        if (w.d.faces.FacesOf(13)[static_cast<std::size_t>(f)].boundaryElement < 0) face = {13, f};
    }
    w.Hit(5, face, -1e-15, 1);
    EXPECT_EQ(FluxEval(w.d, w.s, 5, 1e-9, c.step, w.model, w.t), c.outcome) << c.name;
    EXPECT_EQ(w.Sum(w.t.fluxTally[0]) != 0.0, c.tallied) << c.name;
    // The hit keeps the particle's charge and kinetic energy as it was.
    std::size_t hits = 0;
    const double v2 = w.s.vx[5] * w.s.vx[5] + w.s.vy[5] * w.s.vy[5] + w.s.vz[5] * w.s.vz[5];
    // m c^2 (gamma - 1) by its series: the slow particle's beta^2 is 1e-7.
    const double b = v2 / clightSq, kinetic = 0.5 * w.s.mass[5] * v2 * (1.0 + 0.75 * b + 0.625 * b * b);
    for (std::size_t e = 0; e < w.t.surfaceHitCharge.size(); ++e) {
      hits += w.t.surfaceHitCharge[e].size();
      ASSERT_EQ(w.t.surfaceHitEnergy[e].size(), w.t.surfaceHitCharge[e].size()) << c.name;
      for (std::size_t i = 0; i < w.t.surfaceHitCharge[e].size(); ++i) {
        EXPECT_EQ(w.t.surfaceHitCharge[e][i], w.s.durava[5]) << c.name;
        EXPECT_NEAR(w.t.surfaceHitEnergy[e][i], kinetic, 1e-12 * kinetic) << c.name;
      }
    }
    EXPECT_EQ(hits, c.outcome == WallOutcome::kSurfaceHit ? 1u : 0u) << c.name;
  }
}

// Emission impacts: the relativistic kinetic energy in eV, signed by the
// charge, and the weight, on the boundary element crossed; none when
// emission is off or the element keeps no impacts.
TEST(FluxEval, EmissionImpactsKeepSignedRelativisticEnergyAndWeight) {
  Wall w;
  const auto face = w.FacesOn(1).front();
  const auto k = static_cast<std::size_t>(w.d.faces.FacesOf(face.first)[static_cast<std::size_t>(face.second)].boundaryElement);
  w.Hit(0, face, -keDurava, 0, 0.5 * clight);
  FluxEval(w.d, w.s, 0, 1e-9, 1, w.model, w.t);
  w.Hit(1, face, keDurava, 1, 0.5 * clight);
  FluxEval(w.d, w.s, 1, 1e-9, 1, w.model, w.t);
  // (1 / sqrt(1 - 1/4) - 1) x the electron rest energy 510998.95 eV.
  const double expected = (2.0 / std::sqrt(3.0) - 1.0) * 510998.95;
  ASSERT_EQ(w.t.seyImpactEnergy[k].size(), 2u);
  EXPECT_NEAR(w.t.seyImpactEnergy[k][0], -expected, 1e-6 * expected);
  EXPECT_NEAR(w.t.seyImpactEnergy[k][1], expected, 1e-6 * expected);
  EXPECT_EQ(w.t.seyImpactWeight[k], (std::vector<double>{3.0, 3.0}));
  w.sey[k] = 0;
  FluxEval(w.d, w.s, 0, 1e-9, 1, w.model, w.t);
  w.model.seyOn = false;
  w.sey[k] = 1;
  FluxEval(w.d, w.s, 0, 1e-9, 1, w.model, w.t);
  EXPECT_EQ(w.t.seyImpactEnergy[k].size(), 2u);
}

}  // namespace
}  // namespace tarrow
