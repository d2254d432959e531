// A space-charge-limited ion diode on the sheath's own field solve and push:
// cold ions born at rest in front of the plasma-side cell fall onto a wall
// 100 V below; the wall current and the potential are the planar diode's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "fem/CounterRandom.h"
#include "plasma/Sheath.h"
#include "plasma/tests/SheathFixture.h"
#include "plasma/tests/SheathStore.h"

namespace tarrow {
namespace {

// Appends `count` ions at rest, spread over the tenth of a cell below x.
void EmitAtRest(ONEDPIC& o, DrawSource& draws, double x, std::uint32_t count, double w, double m) {
  for (std::uint32_t i = 0; i < count; ++i)
    test::Append(o, {x - 0.1 * o.GridSpacing * draws.Uniform(), 0.0, keDurava, m, w, 1.0, 0});
}

TEST(SheathChildLangmuir, ColdIonDiodeCarriesTheSpaceChargeLimitedCurrent) {
  constexpr std::uint32_t kCells = 40;  // the diode; one more cell beyond is the plasma side
  constexpr double V = 100.0, d = 0.01, dt = 5e-10;
  constexpr int kSettle = 3000, kMeasure = 2000;
  const double M = kpMass;
  const double Jcl = 4.0 * kVacPerm / 9.0 * std::sqrt(2.0 * keDurava / M) * std::pow(V, 1.5) / (d * d);

  KeyedDraws draws(17);
  ONEDPIC o;
  o.Draws = &draws;
  o.Species = {test::Species(1e12, 0.0, 2, 1.0)};
  o.InteriorNodeCount = kCells;
  o.ParticleCount = 0;  // no supply: the emitter below is the only source
  o.BulkDistance = 1.0;
  o.Kinetic = true;
  o.FirstStepLength = dt;
  ASSERT_TRUE(o.FirstPIC().ok());
  const double dx = d / kCells;
  o.CellSize = o.FieldSpacing = o.GridSpacing = o.DepositSpacing = dx;
  o.DomainLength = (kCells + 1) * dx;
  o.SurfacePotential = -V;
  o.PlasmaPotential = 0.0;
  o.PotentialCap = V;
  o.SubStep = dt;

  // The emitter gives what the field in front of it draws: the charge that
  // would cancel the field beyond it, so the current is the space-charge
  // limit's and nothing is imposed.
  constexpr std::uint32_t kPerStep = 20;
  constexpr double kAlpha = 0.3;  // a part per step: the whole amount overshoots and rings
  double collected = 0.0;
  std::vector<double> phi(kCells + 2, 0.0);
  o.PotentialSolve1();
  for (int step = 0; step < kSettle + kMeasure; ++step) {
    const double drawn = std::max(0.0, -o.Potential[kCells] / dx) * kVacPerm * kAlpha;  // C/m^2
    EmitAtRest(o, draws, d, kPerStep, drawn / (keDurava * kPerStep), M);
    o.PotentialSolve1();
    o.EfieldSolve1();
    o.PICSolve(dt);
    if (step < kSettle) continue;
    collected += o.Ledger[0].wall;
    for (std::size_t i = 0; i < phi.size(); ++i) phi[i] += o.Potential[i] / kMeasure;
  }
  const double J = keDurava * collected / (kMeasure * dt);
  EXPECT_NEAR(J / Jcl, 1.0, 0.1) << "J = " << J << " A/m2, Child-Langmuir " << Jcl;
  // phi = -V ((d - x)/d)^(4/3) from the emitter plane to the wall.
  for (std::uint32_t i = 0; i <= kCells; i += 5) {
    const double x = i * dx, expected = -V * std::pow((d - x) / d, 4.0 / 3.0);
    EXPECT_NEAR(phi[i], expected, 0.05 * V) << "node " << i;
  }
}

}  // namespace
}  // namespace tarrow
