// The sheath's continuum collisions on a one-particle store against energy
// losses and tallies worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "plasma/PicConstants.h"
#include "plasma/Sheath.h"
#include "plasma/tests/SheathFixture.h"

namespace tarrow {
namespace {

using test::FixedDraw;

constexpr double kSpeed = 3e6;         // m/s: an electron of about 25.6 eV
constexpr double kWeight = 1e6, kV = 0.01, kDt = 1e-9;

// Two particle species (electrons 0, ions 1) and one background gas (2) of
// 1e20 m^-3; three cells with electrons 2e15 and ions 3e15 m^-3; one electron
// in cell 1 moving along x.
struct Case {
  FixedDraw draws{0.75};  // direction (1, 1, 1)/sqrt(3)
  ONEDPIC o;
  SheathRates rates;
  std::ostringstream out;
  Case() {
    o.Draws = &draws;
    o.Print = &out;
    o.Species.resize(2);
    o.InteriorNodeCount = 2;
    o.GridSpacing = 0.01;
    o.DepositSpacing = kV;
    o.StepInterval = kDt;
    o.NodeElectronDensity.assign(3, 2e15);
    o.NodeIonDensity.assign(3, 3e15);
    o.ParticlePosition = {0.015};
    o.ParticleVelocityX = {kSpeed};
    o.ParticleVelocityY = {0.0};
    o.ParticleVelocityZ = {0.0};
    o.ParticleMass = {keMass};
    o.ParticleWeight = {kWeight};
    o.ParticleSpecies = {0};
    o.ParticleCount = 1;
    rates.particleSpecies = 2;
    rates.allSpecies = 3;
    rates.backgroundDensity = {1e20};
    rates.electronSpecies = 0;
    rates.processes.resize(2);
  }
  void Process(double threshold, int target, std::array<int, 6> record, double sigma) {
    rates.processes[0].push_back({threshold, target, record});
    rates.crossSection = [sigma](std::uint32_t, std::uint32_t, double) { return sigma; };
  }
};

double EnergyEV(double v) {
  const double c2 = clight * clight;
  return (1.0 / std::sqrt(1.0 - v * v / c2) - 1.0) * c2 * keMass * kEVPerJoule;
}

TEST(SheathCollisions, BelowEveryThresholdNothingChangesAndTalliesAreSized) {
  Case k;
  k.Process(30.0, 2, {1, 1, 0, 0, 0, 0}, 1e-20);  // above the particle's 25.6 eV
  k.o.ScatterContinuum(k.rates);
  EXPECT_EQ(k.o.ParticleVelocityX[0], kSpeed);
  EXPECT_EQ(k.o.ParticleVelocityY[0], 0.0);
  ASSERT_EQ(k.o.SpeciesTallyA.size(), 3u);
  ASSERT_EQ(k.o.SpeciesTallyB.size(), 3u);
  for (const auto& row : k.o.SpeciesTallyA) EXPECT_EQ(row, std::vector<double>(3, 0.0));
  EXPECT_TRUE(k.out.str().empty());
}

TEST(SheathCollisions, OneIonisingProcessAgainstItsHandComputedLossAndTallies) {
  struct Row {
    int target;
    double density, sigma;
  };
  const double cap = (kWeight / kV) / kDt;  // every physical particle once per step
  const Row rows[] = {
      {2, 1e20, 1e-20},  // background gas
      {0, 2e15, 1e-16},  // the cell's electrons
      {1, 3e15, 1e-16},  // the cell's ions
      {2, 1e20, 1e-14},  // above the cap: the loss is one threshold
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.target);
    Case k;
    // Ionisation: flag 1, one electron more, one ion (species 2, 1-based) made.
    k.Process(10.0, r.target, {1, 1, 2, 1, 0, 0}, r.sigma);
    k.o.ScatterContinuum(k.rates);
    const double E = EnergyEV(kSpeed);
    const double R = std::min(cap, r.sigma * kSpeed * r.density * kWeight / kV);
    const double loss = kDt * 10.0 * R * kV / kWeight;
    const double K = (E - loss) / E, vNew = std::sqrt(K) * kSpeed, b = 1.0 - K;
    // u = vNew b d + (1 - b) v, rescaled to vNew.
    const double d = 1.0 / std::sqrt(3.0);
    double u[3] = {vNew * b * d + (1.0 - b) * kSpeed, vNew * b * d, vNew * b * d};
    const double un = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    EXPECT_NEAR(k.o.ParticleVelocityX[0], u[0] * vNew / un, 1e-9 * kSpeed);
    EXPECT_NEAR(k.o.ParticleVelocityY[0], u[1] * vNew / un, 1e-9 * kSpeed);
    EXPECT_NEAR(k.o.ParticleVelocityZ[0], u[2] * vNew / un, 1e-9 * kSpeed);
    // The retained fraction scales v^2 (the slow-particle energy).
    const double after = std::hypot(k.o.ParticleVelocityX[0], k.o.ParticleVelocityY[0], k.o.ParticleVelocityZ[0]);
    EXPECT_NEAR(after * after / (kSpeed * kSpeed), 1.0 - loss / E, 1e-12);
    EXPECT_NEAR(k.o.SpeciesTallyA[0][1], R, 1e-9 * R);
    EXPECT_NEAR(k.o.SpeciesTallyB[0][1], 10.0 * R, 1e-9 * R);
    EXPECT_NEAR(k.o.SpeciesTallyA[1][1], R, 1e-9 * R);
    EXPECT_EQ(k.o.SpeciesTallyA[0][0], 0.0);
    EXPECT_EQ(k.o.SpeciesTallyA[2][1], 0.0);
    if (r.sigma == 1e-14) {
      EXPECT_DOUBLE_EQ(loss, 10.0);
    }
  }
}

TEST(SheathCollisions, AttachmentTakesAnElectronAndScatterShapeBendsFurther) {
  Case k;
  k.rates.scatterShape = 0.5;
  k.Process(5.0, 2, {1, -1, 0, 0, 0, 0}, 1e-20);
  k.o.ScatterContinuum(k.rates);
  const double R = 1e-20 * kSpeed * 1e20 * kWeight / kV;
  EXPECT_NEAR(k.o.SpeciesTallyA[0][1], -R, 1e-9 * R);
  EXPECT_EQ(k.o.SpeciesTallyB[0][1], 0.0);
  // b0 = 1 - K; q = (1.5 b0 - 1)/(1 - b0); b = (b0 s (1 - s) + (1 + q) s)/(s q + 1).
  const double E = EnergyEV(kSpeed), loss = kDt * 5.0 * R * kV / kWeight, K = (E - loss) / E;
  const double b0 = 1.0 - K, q = (1.5 * b0 - 1.0) / (1.0 - b0), s = 0.5;
  const double b = (b0 * s * (1.0 - s) + (1.0 + q) * s) / (s * q + 1.0);
  const double vNew = std::sqrt(K) * kSpeed, d = 1.0 / std::sqrt(3.0);
  const double ux = vNew * b * d + (1.0 - b) * kSpeed, uy = vNew * b * d;
  const double un = std::sqrt(ux * ux + 2.0 * uy * uy);
  EXPECT_NEAR(k.o.ParticleVelocityY[0], uy * vNew / un, 1e-9 * kSpeed);
}

TEST(SheathCollisions, NegativeCrossSectionOwnSpeciesAndAnUnloadedObjectChangeNothing) {
  Case k;
  k.rates.scatterShape = 0.3;
  k.Process(10.0, 2, {1, 1, 2, 1, 0, 0}, -1e-20);
  k.o.ScatterContinuum(k.rates);
  EXPECT_DOUBLE_EQ(k.o.ParticleVelocityX[0], kSpeed);
  EXPECT_EQ(k.o.ParticleVelocityY[0], 0.0);
  EXPECT_EQ(k.o.SpeciesTallyA[0][1], 0.0);
  EXPECT_EQ(k.o.SpeciesTallyB[0][1], 0.0);

  Case own;
  own.Process(10.0, 2, {1, 1, 2, 1, 0, 0}, 1e-20);
  own.o.OwnEnvironments = true;
  own.o.ScatterContinuum(own.rates);
  EXPECT_EQ(own.o.ParticleVelocityX[0], kSpeed);
  EXPECT_TRUE(own.o.SpeciesTallyA.empty());
  EXPECT_EQ(own.out.str(),
            "ScatterContinuum: the sheath holds its own species, which no rate table describes; no collisions\n");

  Case bare;
  bare.Process(10.0, 2, {1, 1, 2, 1, 0, 0}, 1e-20);
  bare.o.NodeIonDensity.clear();
  bare.o.ScatterContinuum(bare.rates);
  EXPECT_EQ(bare.o.ParticleVelocityX[0], kSpeed);
  EXPECT_NE(bare.out.str().find("ScatterContinuum: the sheath object holds no species, grid"), std::string::npos);
}

}  // namespace
}  // namespace tarrow
