#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "plasma/Eedf.h"
#include "plasma/PicConstants.h"

namespace tarrow {
namespace {

// The speed whose kinetic energy is `ev` for an electron-mass particle,
// from the relativistic relation, independent of the code's form.
double SpeedOf(double ev, double mass) {
  const double g = ev / kEVPerJoule / (mass * clightSq);  // gamma - 1
  return std::sqrt(clightSq * g * (g + 2.0)) / (1.0 + g);
}

TEST(Eedf, BinsByEnergyWithTheUpperEdgeInTheLastBin) {
  const EedfRange r{2.0, 12.0, 5};
  struct Case {
    double ev;
    int bin;
  } const cases[] = {{2.0, 0}, {3.999, 0}, {4.0, 1}, {11.9, 4}, {12.0, 4}, {1.999, -1}, {12.001, -1}, {NAN, -1}};
  for (const Case& c : cases) EXPECT_EQ(EedfBin(c.ev, r), c.bin) << c.ev;
  EXPECT_EQ(EedfBin(5.0, {2.0, 2.0, 5}), -1);
  EXPECT_EQ(EedfBin(5.0, {2.0, 12.0, 0}), -1);
}

TEST(Eedf, KineticEnergyKeepsItsDigitsAtLowAndHighSpeed) {
  const double me = 9.1093837e-31;
  for (double ev : {1e-6, 1.0, 1e3, 1e6}) EXPECT_NEAR(KineticEnergyEv(me, std::pow(SpeedOf(ev, me), 2)), ev, 1e-9 * ev);
}

TEST(Eedf, CountsWeightTimesSpeedFactorOfLiveParticlesInTheMesh) {
  const double me = 9.1093837e-31, mp = 1.67262192e-27;
  // energies 3, 11.5 (last bin), 1 (below), 13 (above), 5 (lost), 5 (hole),
  // 7 (a proton: every environment counts)
  const double ev[] = {3.0, 11.5, 1.0, 13.0, 5.0, 5.0, 7.0};
  const double mass[] = {me, me, me, me, me, me, mp};
  std::vector<int> alive = {1, 1, 1, 1, 1, 0, 1}, element = {0, 2, 1, 1, -1, 3, 4};
  std::vector<double> vx, vy, vz, m, w = {1.0, 2.0, 4.0, 8.0, 16.0, 32.0, 64.0}, f = {0.5, 1.5, 1, 1, 1, 1, 2.0};
  for (int j = 0; j < 7; ++j) {
    // the speed split over the axes, so that all three components count
    const double v = SpeedOf(ev[j], mass[j]) / std::sqrt(3.0);
    vx.push_back(v), vy.push_back(-v), vz.push_back(v), m.push_back(mass[j]);
  }
  const EedfRange r{2.0, 12.0, 5};
  std::vector<double> h(5, 0.0);
  TallyEedf({alive, element, vx, vy, vz, m, w, f, 0, 7}, r, h);
  EXPECT_EQ(h, (std::vector<double>{0.5, 0.0, 128.0, 0.0, 3.0}));
  // Slots below `first` are not particles.
  std::fill(h.begin(), h.end(), 0.0);
  TallyEedf({alive, element, vx, vy, vz, m, w, f, 1, 7}, r, h);
  EXPECT_EQ(h, (std::vector<double>{0.0, 0.0, 128.0, 0.0, 3.0}));
}

TEST(Eedf, BlockHasTheBannerTimeAndLowerEdges) {
  std::ostringstream out;
  const std::vector<double> h = {1.5, 0.0};
  WriteEedfBlock(out, 2.5e-7, {0.0, 10.0, 2}, h);
  EXPECT_EQ(out.str(),
            "\n******************************\n***** Simulation Update ******\n******************************\n"
            "\nCurrent time: 2.50000000000e-07\n"
            "0.00000000000e+00 1.50000000000e+00\n5.00000000000e+00 0.00000000000e+00\n\n");
}

}  // namespace
}  // namespace tarrow
