#include <gtest/gtest.h>

#include <boost/math/special_functions/beta.hpp>

#include <array>
#include <cmath>
#include <random>

#include "plasma/ElementMoments.h"
#include "plasma/PicConstants.h"
#include "plasma/Samplers.h"
#include "plasma/tests/TetBox.h"

namespace tarrow {
namespace {

TEST(RandomMaxwell, RangeAndMeanAtThreeWidths) {
  std::mt19937_64 engine(5489u);
  EngineDraws draws(engine);
  struct Case {
    double width, low, high, mean;
  } cases[] = {{0.1, 0.0382213, 4.889719, 1.488}, {0.5, 0.0, 1e9, 1.207}, {0.99, 0.864847, 1.148550, 1.006}};
  for (const Case& c : cases) {
    double sum = 0.0, lo = 1e9, hi = 0.0;
    const int n = 200000;
    for (int i = 0; i < n; ++i) {
      const double x = RandomMaxwell(c.width, draws);
      sum += x;
      lo = std::min(lo, x);
      hi = std::max(hi, x);
    }
    EXPECT_GE(lo, c.low) << c.width;
    EXPECT_LT(hi, c.high) << c.width;
    EXPECT_NEAR(sum / n, c.mean, 0.005) << c.width;
  }
}

// E / kT of a kappa distribution is (kappa - 3/2) times a beta-prime variate
// B'(3/2, kappa - 1/2): its distribution function is the regularised
// incomplete beta, its mean 3/2 at every kappa (finite variance above 5/2).
TEST(RandomKappa, DistributionAndMeanEnergyOfTheKappaLaw) {
  std::mt19937_64 engine(2024u);
  EngineDraws draws(engine);
  struct Case {
    double kappa;
    bool meanDefined;  // variance finite, so the sample mean can be checked
  } cases[] = {{1.8, false}, {3.0, true}, {5.0, true}, {10.0, true}, {1e6, true}};
  const double thresholds[] = {0.3, 1.5, 5.0};
  const int n = 200000;
  for (const Case& c : cases) {
    double sum = 0.0, sumSq = 0.0;
    int below[3] = {0, 0, 0};
    for (int i = 0; i < n; ++i) {
      const double x = RandomKappa(c.kappa, draws);
      ASSERT_GT(x, 0.0) << c.kappa;
      sum += x;
      sumSq += x * x;
      for (int t = 0; t < 3; ++t) below[t] += x < thresholds[t];
    }
    for (int t = 0; t < 3; ++t) {
      const double y = thresholds[t] / (c.kappa - 1.5);
      const double p = boost::math::ibeta(1.5, c.kappa - 0.5, y / (1.0 + y));
      EXPECT_NEAR(below[t] / double(n), p, 5.0 * std::sqrt(p * (1 - p) / n)) << c.kappa << " " << thresholds[t];
    }
    if (c.meanDefined) {
      const double mean = sum / n, sd = std::sqrt(sumSq / n - mean * mean);
      EXPECT_NEAR(mean, 1.5, 5.0 * sd / std::sqrt(n)) << c.kappa;
    }
  }
  // Far from the kappa law's regime the Maxwellian's variance 3/2 returns.
  {
    double sum = 0.0, sumSq = 0.0;
    for (int i = 0; i < n; ++i) {
      const double x = RandomKappa(1e6, draws);
      sum += x;
      sumSq += x * x;
    }
    EXPECT_NEAR(sumSq / n - (sum / n) * (sum / n), 1.5, 0.03);
  }
  for (double bad : {1.5, 1.0, 0.0, -2.0, std::nan(""), HUGE_VAL}) EXPECT_TRUE(std::isnan(RandomKappa(bad, draws))) << bad;
}

TEST(EnergySpeed, RelativisticAndCapped) {
  EXPECT_NEAR(EnergySpeed(keMass, keDurava), std::sqrt(2 * keDurava / keMass), 1e-5 * std::sqrt(2 * keDurava / keMass));
  EXPECT_EQ(EnergySpeed(keMass, 1e-10), kSpeedCap);
  EXPECT_EQ(EnergySpeed(keMass, 0.0), kZeroEnergySpeed);
}

// The points of one tetrahedron over eight cells of equal volume: which
// barycentric weight is largest, and whether it exceeds 1/2 (the corner
// tetrahedra of the midpoint subdivision).
TEST(ElementRandom, UniformOverEightEqualCellsOfATetrahedron) {
  const test::TetBox b(1, 1, 1, 0.01);
  const PicDomain d = MakePicDomain(b.Mesh(), std::vector<int>(b.elements.size(), 0), 0, {});
  std::mt19937_64 engine(42u);
  EngineDraws draws(engine);
  const int e = 2, n = 80000;
  const auto& el = b.elements[e];
  const auto P = [&](int k) { return b.nodes[static_cast<std::size_t>(el[static_cast<std::size_t>(k)])]; };
  std::array<double, 8> count{};
  for (int i = 0; i < n; ++i) {
    const auto q = ElementRandom(d, e, draws);
    // Barycentric weights by solving with the three edge vectors.
    const auto p0 = P(0);
    double m[3][3], r[3];
    for (int a = 0; a < 3; ++a) {
      for (int k = 0; k < 3; ++k) m[a][k] = P(k + 1)[static_cast<std::size_t>(a)] - p0[static_cast<std::size_t>(a)];
      r[a] = q[static_cast<std::size_t>(a)] - p0[static_cast<std::size_t>(a)];
    }
    const auto det3 = [](double A[3][3]) {
      return A[0][0] * (A[1][1] * A[2][2] - A[1][2] * A[2][1]) - A[0][1] * (A[1][0] * A[2][2] - A[1][2] * A[2][0]) +
             A[0][2] * (A[1][0] * A[2][1] - A[1][1] * A[2][0]);
    };
    const double D = det3(m);
    double w[4];
    for (int k = 0; k < 3; ++k) {
      double A[3][3];
      for (int a = 0; a < 3; ++a)
        for (int c = 0; c < 3; ++c) A[a][c] = c == k ? r[a] : m[a][c];
      w[k + 1] = det3(A) / D;
    }
    w[0] = 1 - w[1] - w[2] - w[3];
    int big = 0;
    for (int k = 1; k < 4; ++k)
      if (w[k] > w[big]) big = k;
    ASSERT_GT(w[0], 0.0);
    count[static_cast<std::size_t>(2 * big + (w[big] > 0.5 ? 1 : 0))] += 1;
  }
  double chi2 = 0.0;
  for (double c : count) chi2 += (c - n / 8.0) * (c - n / 8.0) / (n / 8.0);
  EXPECT_LT(chi2, 24.32);  // 7 degrees of freedom, P = 0.001
}

TEST(ElementUpdate, TablesOfTwoSpeciesAndTheirSum) {
  const test::TetBox b(1, 1, 1, 0.1);
  const PicDomain d = MakePicDomain(b.Mesh(), std::vector<int>(b.elements.size(), 0), 0, {});
  ParticleStore s;
  s.SizeFirst(8);
  const double V = b.volumes[0];
  const double v = 0.6 * clight;  // relativistic: (gamma - 1) m c^2, not m v^2 / 2
  struct P {
    int env;
    double w, vx;
    int element;
    int alive;
  } ps[] = {{0, 2.0, 0.0, 0, 1}, {0, 3.0, v, 0, 1}, {1, 5.0, -1e5, 0, 1}, {1, 7.0, 0.0, 0, 0}, {1, 1.0, 0.0, -1, 1}};
  for (std::size_t j = 0; j < 5; ++j) {
    s.environment[j] = ps[j].env;
    s.weight[j] = ps[j].w;
    s.vx[j] = ps[j].vx;
    s.element[j] = ps[j].element;
    s.alive[j] = ps[j].alive;
    s.mass[j] = ps[j].env == 0 ? keMass : kpMass;
    s.durava[j] = ps[j].w * (ps[j].env == 0 ? -keDurava : keDurava);
  }
  s.particleCount = 5;
  ElementMoments m;
  m.Shape(2, d.ownedElements.size());
  ElementUpdate(d, s, 1.5, true, m);
  const double gamma = 1.0 / std::sqrt(1.0 - 0.36);
  EXPECT_DOUBLE_EQ(m.density[1][0], 5.0 / V);
  EXPECT_DOUBLE_EQ(m.density[2][0], 5.0 / V);  // the dead slot and the lost particle count nowhere
  EXPECT_DOUBLE_EQ(m.density[0][0], m.density[1][0] + m.density[2][0]);
  EXPECT_DOUBLE_EQ(m.energy[1][0], (gamma - 1.0) * keMass * clightSq * 3.0);
  EXPECT_DOUBLE_EQ(m.momentumX[0][0], m.momentumX[1][0] + m.momentumX[2][0]);
  EXPECT_DOUBLE_EQ(m.count[0][0], 10.0);
  EXPECT_DOUBLE_EQ(m.temperature[1][0], m.energy[1][0] / (5.0 * 1.5));
  EXPECT_NEAR(m.duravaDensity[0], 0.0, 1e-12 * 5.0 * keDurava / V);  // -5 e + 5 e
  EXPECT_EQ(m.density[0][1], 0.0);
  EXPECT_EQ(m.temperature[0][1], 0.0);  // no particles: temperature 0

  // Debye length 7.43 mm at 1 eV and 1e12 m^-3: one electron of 1 eV kinetic
  // energy (mean reduced energy 1) and weight 1e12 V.
  ParticleStore one;
  one.SizeFirst(1);
  const double gamma1 = 1.0 + keDurava / (keMass * clightSq);
  one.vx[0] = clight * std::sqrt(1.0 - 1.0 / (gamma1 * gamma1));
  one.mass[0] = keMass;
  one.weight[0] = 1e12 * V;
  one.element[0] = 0;
  one.particleCount = 1;
  ElementMoments debye;
  debye.Shape(1, d.ownedElements.size());
  ElementUpdate(d, one, 1.0, true, debye);
  EXPECT_NEAR(debye.temperature[1][0], keDurava, 1e-9 * keDurava);
  EXPECT_NEAR(1.0 / std::sqrt(debye.invDebyeSq[0]), 7.43e-3, 1e-8);
  // An element without particles takes the floors: 7430 m.
  EXPECT_NEAR(1.0 / std::sqrt(debye.invDebyeSq[1]), 7430.0, 1e-6);
}

}  // namespace
}  // namespace tarrow

namespace tarrow {
namespace {

// Node Debye lengths are the arithmetic mean of the element lengths around
// the node (not the length of the mean inverse square); a node without
// elements gets 0.
TEST(NodeDebyeLengths, MeanOfTheElementLengthsAroundEachNode) {
  // Elements 0..3 with lengths 1 mm, 2 mm, 4 mm, 7.43 mm.
  const std::vector<double> inv = {1e6, 2.5e5, 6.25e4, 1.0 / (7.43e-3 * 7.43e-3)};
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> pairs;
    std::vector<double> expected;  // per node, m
  } cases[] = {
      {"one element per node", {{0, 3}, {1, 0}}, {7.43e-3, 1e-3}},
      {"two and three elements", {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 2}}, {1.5e-3, 7e-3 / 3}},
      {"a node without elements", {{1, 2}}, {0.0, 4e-3}},
  };
  for (const Case& c : cases) {
    std::vector<double> node(2, -1.0);
    NodeDebyeLengths(c.pairs, inv, node);
    for (std::size_t k = 0; k < 2; ++k) EXPECT_NEAR(node[k], c.expected[k], 1e-15) << c.name << " node " << k;
  }
}

}  // namespace
}  // namespace tarrow
