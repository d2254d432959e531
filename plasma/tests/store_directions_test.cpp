/*
 * Exercises three parts that particle creation relies on: the arrays of the particle store, the
 * drawing of random directions, and random streams tied to a key. The store tests go through the
 * arrays by the same visitor the store offers, so an array added there is covered without a change
 * here. The direction test sorts draws into equal cones and compares the shares, first for the
 * isotropic rule and then for a biased one, which shows that the check can fail. The seeds and
 * keys are fixed, so each run sees the same draws.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

#include "plasma/Directions.h"
#include "plasma/ParticleStore.h"

namespace tarrow {
namespace {

TEST(ParticleStore, GrowsToThreeTimesPastHalfAndFillsNewSlots) {
  ParticleStore s;
  s.SizeFirst(150000);  // 3 x 200000 requested / 4 ranks
  EXPECT_EQ(s.capacity(), 150000u);
  s.x[7] = 2.5;
  // 75000 is exactly half of 150000 and keeps the capacity; one more passes half and gives 3 x
  // 75001 = 225003.
  s.SizeAgain(75000);
  EXPECT_EQ(s.capacity(), 150000u);
  s.SizeAgain(75001);
  EXPECT_EQ(s.capacity(), 225003u);
  EXPECT_EQ(s.x[7], 2.5);
  // The last slot exists only since the growth, so it shows the fill values and not what the first
  // sizing left.
  const std::size_t n = 225002;
  EXPECT_EQ(s.speedFactor[n], 1.0);
  EXPECT_EQ(s.element[n], -1);
  EXPECT_EQ(s.alive[n], 1);
  EXPECT_EQ(s.nodeWeight[3][1].size(), 225003u);
  EXPECT_TRUE(s.responseMatrix[0].empty());  // sized only with the implicit background-field model
}

TEST(ParticleStore, CopySlotMovesEveryArray) {
  ParticleStore s;
  s.SizeFirst(4);
  int tag = 1;
  // Give slot 1 a distinct value in every array, then copy it to slot 3.
  s.ForEachArray([&](auto& a, auto) { a[1] = static_cast<typename std::decay_t<decltype(a)>::value_type>(tag++); });
  s.CopySlot(1, 3);
  int arrays = 0;
  s.ForEachArray([&](auto& a, auto) {
    ++arrays;
    EXPECT_EQ(a[3], a[1]);
  });
  // The tag starts at 1 and rises once per array, so tag - 1 is the number of arrays the first
  // visit reached.
  EXPECT_EQ(arrays, tag - 1);
}

// Directions: the share of 4e5 draws in cones of cos > 0.9 about the six axis
// directions and the eight diagonals is 5 % each for isotropic directions;
// the normalised cube point gives 3.06 % and 6.55 %.
struct ConeCounts {
  double chi2 = 0.0;
  double axisShare = 0.0, diagonalShare = 0.0;
};

// A cone of cos > 0.9 covers (1 - 0.9) / 2 = 5 % of the sphere. The closest axes, an edge
// direction and a diagonal, are 54.7 degrees apart and each cone opens 25.8 degrees, so no
// direction falls in two cones.
template <class Draw>
ConeCounts Cones(Draw draw, int n) {
  std::array<std::array<double, 3>, 14> axes{};
  int k = 0;
  for (int d = 0; d < 3; ++d)
    for (double sgn : {1.0, -1.0}) {
      axes[static_cast<std::size_t>(k)] = {0, 0, 0};
      axes[static_cast<std::size_t>(k++)][static_cast<std::size_t>(d)] = sgn;
    }
  const double r = 1.0 / std::sqrt(3.0);
  for (double a : {r, -r})
    for (double b : {r, -r})
      for (double c : {r, -r}) axes[static_cast<std::size_t>(k++)] = {a, b, c};
  std::array<double, 15> count{};
  for (int i = 0; i < n; ++i) {
    const std::array<double, 3> v = draw();
    // Cell 14 collects the directions outside the 14 cones, 30 % of an isotropic set.
    std::size_t cell = 14;
    for (std::size_t j = 0; j < 14; ++j)
      if (v[0] * axes[j][0] + v[1] * axes[j][1] + v[2] * axes[j][2] > 0.9) cell = j;
    count[cell] += 1.0;
  }
  ConeCounts out;
  for (std::size_t j = 0; j < 15; ++j) {
    const double expected = n * (j < 14 ? 0.05 : 1.0 - 14 * 0.05);
    out.chi2 += (count[j] - expected) * (count[j] - expected) / expected;
  }
  for (std::size_t j = 0; j < 6; ++j) out.axisShare += count[j] / n / 6.0;
  for (std::size_t j = 6; j < 14; ++j) out.diagonalShare += count[j] / n / 8.0;
  return out;
}

TEST(IsotropicDirection, ConesAboutAxesAndDiagonalsHoldFivePercent) {
  std::mt19937_64 engine(5489u);
  EngineDraws draws(engine);
  const int n = 400000;
  const ConeCounts iso = Cones([&] { return IsotropicDirection(draws); }, n);
  // 14 degrees of freedom: P(chi2 > 36.12) = 0.001.
  EXPECT_LT(iso.chi2, 36.12);
  EXPECT_NEAR(iso.axisShare, 0.05, 0.0015);
  EXPECT_NEAR(iso.diagonalShare, 0.05, 0.0015);
  for (const auto& v : {IsotropicDirection(0.0, 0.3, 0.5), IsotropicDirection(0.999, 0.7, 0.1)})
    EXPECT_NEAR(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 1.0, 1e-15);

  // The same check refuses the normalised cube point by a wide margin.
  const ConeCounts cube = Cones(
      [&] {
        // A point drawn in the cube and scaled to length 1 favours the diagonals, because the cube
        // reaches farther towards its corners.
        const double a = 2 * draws.Uniform() - 1, b = 2 * draws.Uniform() - 1, c = 2 * draws.Uniform() - 1;
        const double l = std::sqrt(a * a + b * b + c * c);
        return std::array<double, 3>{a / l, b / l, c / l};
      },
      n);
  EXPECT_GT(cube.chi2, 1000.0);
  EXPECT_NEAR(cube.axisShare, 0.0306, 0.001);
  EXPECT_NEAR(cube.diagonalShare, 0.0655, 0.001);
}

TEST(KeyedDraws, StreamRestartsAtItsKey) {
  KeyedDraws a(11), b(11);
  a.Begin(CreationKey(17, 1, 0, 3));
  const double first = a.Uniform(), second = a.Uniform();
  // Another key and one used draw put b in a different state; Begin must discard both.
  b.Begin(CreationKey(17, 1, 0, 4));
  (void)b.Uniform();
  b.Begin(CreationKey(17, 1, 0, 3));
  EXPECT_EQ(b.Uniform(), first);
  EXPECT_EQ(b.Uniform(), second);
  EXPECT_NE(CreationKey(17, 1, 0, 3), CreationKey(17, 0, 0, 3));
  EXPECT_NE(SplitKey(5, 0), SplitKey(5, 1));
}

}  // namespace
}  // namespace tarrow
