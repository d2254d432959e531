// The chassis network: a resistor pair relaxes as exp(-t / tau) with
// tau = R Cj Cl / (Cj + Cl) and keeps its charge, a pair with chassis 1
// leaves chassis 1 where it is, an overshooting step equalises, biases hold,
// out-of-range resistors carry nothing; and the two chassis input files.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/tests/CoreTestSupport.h"
#include "surface/ChassisNetwork.h"

namespace {

using tarrow::ChassisNetwork;

// n chassis at the given potentials and capacitances, each with its own
// solver vectors: two element entries, then the chassis.
struct Network {
  Network(std::vector<double> V, std::vector<double> C) : potentials(std::move(V)), vectors(potentials.size()) {
    const std::size_t n = potentials.size();
    net.resistance.assign(n, std::vector<double>(n, 1e12));
    net.bias.assign(n, ChassisNetwork::kNoBias);
    for (std::size_t j = 0; j < n; ++j) {
      tarrow::ChassisState s;
      s.potential = &potentials[j];
      s.capacitance = C[j];
      for (int k = 0; k < 4; ++k) {
        vectors[j][k] = {10.0 + k, 20.0 + k, potentials[j]};
        s.history[k] = s.elementVectors[k] = &vectors[j][k];
      }
      s.rows = {0, 1};
      net.chassis.push_back(s);
    }
  }
  std::vector<double> potentials;
  std::vector<std::array<std::vector<double>, 4>> vectors;
  ChassisNetwork net;
};

TEST(GroundCurrents, APairRelaxesWithItsTimeConstantAndKeepsItsCharge) {
  const double R = 1e3, C2 = 1e-9, C3 = 3e-9, tau = R * C2 * C3 / (C2 + C3);
  Network n({0.0, 100.0, -50.0}, {1e-9, C2, C3});
  n.net.resistance[1][2] = R;
  const double charge = C2 * 100.0 + C3 * -50.0;
  const double dt = tau / 2000.0;
  const int steps = 6000;
  for (int s = 0; s < steps; ++s) n.net.GroundCurrents(dt);
  const double T = steps * dt;
  EXPECT_NEAR((n.potentials[1] - n.potentials[2]) / 150.0, std::exp(-T / tau), 1e-3 * std::exp(-T / tau));
  EXPECT_NEAR(C2 * n.potentials[1] + C3 * n.potentials[2], charge, 1e-12 * std::fabs(charge) + 1e-24);
  EXPECT_EQ(n.potentials[0], 0.0);
  EXPECT_EQ(n.vectors[1][0].back(), n.potentials[1]);  // the solver's chassis entry follows
  EXPECT_EQ(n.vectors[1][1][0], 11.0);                  // elements do not move
}

TEST(GroundCurrents, APairWithChassisOneMovesOnlyTheOther) {
  const double R = 1e3, C1 = 2e-9, C2 = 1e-9, tau = R * C1 * C2 / (C1 + C2);
  Network n({7.0, 107.0}, {C1, C2});
  n.net.resistance[0][1] = R;
  const double dt = tau / 2000.0;
  for (int s = 0; s < 4000; ++s) n.net.GroundCurrents(dt);
  EXPECT_EQ(n.potentials[0], 7.0);
  EXPECT_NEAR((n.potentials[1] - 7.0) / 100.0, std::exp(-2.0), 1e-3 * std::exp(-2.0));
}

TEST(GroundCurrents, AnOvershootingStepEqualises) {
  Network a({0.0, 100.0}, {1e-9, 1e-9});
  a.net.resistance[0][1] = 1.0;
  a.net.GroundCurrents(1e-6);
  EXPECT_EQ(a.potentials[0], 0.0);
  EXPECT_EQ(a.potentials[1], 0.0);

  Network b({0.0, 100.0, 10.0}, {1e-9, 1e-9, 3e-9});
  b.net.resistance[1][2] = 1.0;
  b.net.GroundCurrents(1e-6);
  const double mean = (1e-9 * 100.0 + 3e-9 * 10.0) / 4e-9;
  EXPECT_NEAR(b.potentials[1], mean, 1e-12);
  EXPECT_NEAR(b.potentials[2], mean, 1e-12);
}

TEST(GroundCurrents, ResistorsOutOfRangeCarryNothing) {
  for (double R : {1e12, 1e13, 5e-9, 0.0}) {
    Network n({0.0, 100.0, 50.0}, {1e-9, 1e-9, 1e-9});
    n.net.resistance[0][1] = n.net.resistance[1][2] = R;
    n.net.GroundCurrents(1e-9);
    EXPECT_EQ(n.potentials, (std::vector<double>{0.0, 100.0, 50.0})) << R;
  }
}

TEST(PotentialBias, HoldsBiasedChassisRelativeToChassisOne) {
  Network n({3.0, 100.0}, {1e-9, 1e-9});
  n.net.bias[1] = 5.0;
  n.net.resistance[0][1] = 1.0;  // ignored: chassis 2 is biased
  n.net.GroundCurrents(1e-6);
  EXPECT_EQ(n.potentials[1], 100.0);
  n.net.PotentialBias(1);
  EXPECT_DOUBLE_EQ(n.potentials[1], 8.0);
  EXPECT_EQ(n.vectors[1][0][0], 10.0);  // a chassis shift leaves the elements
  EXPECT_DOUBLE_EQ(n.vectors[1][0].back(), 8.0);
  EXPECT_DOUBLE_EQ(n.vectors[1][2].back(), 100.0 - 92.0);

  // At set-up the shift is rigid, and an absolute bias of chassis 1 is taken
  // first, so chassis 2 follows it.
  Network s({3.0, 100.0}, {1e-9, 1e-9});
  s.net.bias = {-2.0, 5.0};
  s.net.PotentialBias(0);
  EXPECT_DOUBLE_EQ(s.potentials[0], -2.0);
  EXPECT_DOUBLE_EQ(s.potentials[1], 3.0);
  EXPECT_DOUBLE_EQ(s.vectors[0][0][0], 10.0 - 5.0);
  EXPECT_DOUBLE_EQ(s.vectors[1][3][1], 23.0 - 97.0);
}

TEST(ChassisFiles, ElementsChassis) {
  struct Case {
    const char* text;
    int count;
    std::vector<int> ordinals;
    const char* problem;
  };
  const Case cases[] = {
      {"e 1\ne 2\ne 2\ne 1 extra\n", 2, {0, 0, 1, 1}, ""},
      {"e 1\ne 3\n", 3, {}, "elements_chassis.dat: chassis 2 has no element"},
      {"e 1\ne 0\n", 1, {}, "elements_chassis.dat line 2: a line needs"},
      {"e 1\ne 1.5\n", 1, {}, "elements_chassis.dat line 2: a line needs"},
      {"e 1\ne\n", 1, {}, "elements_chassis.dat line 2: a line needs"},
  };
  for (const Case& c : cases) {
    coretest::ScratchDir dir;
    dir.Write("elements_chassis.dat", c.text);
    std::unordered_map<int, int> of;
    int count = 1;
    std::vector<int> ordinals;
    const std::string problem = tarrow::ChassisCheck(of, count, ordinals).message();
    EXPECT_EQ(problem.substr(0, std::string(c.problem).size()), c.problem) << problem;
    if (problem.empty()) {
      EXPECT_EQ(count, c.count);
      EXPECT_EQ(ordinals, c.ordinals);
      EXPECT_EQ(of.at(1), 2);
    }
  }
  coretest::ScratchDir dir;
  dir.Write("mesh.dat", "a\nb\nc\n1 TR3 / 1/ 6 S1 1 2 3\n2 TR3 / 1/ 6 S1 1 2 3\n");
  std::unordered_map<int, int> of;
  int count = 4;
  std::vector<int> ordinals;
  EXPECT_EQ(tarrow::ChassisCheck(of, count, ordinals).message(), "");
  EXPECT_EQ(count, 1);
  EXPECT_EQ(of, (std::unordered_map<int, int>{{0, 1}, {1, 1}}));
  EXPECT_TRUE(ordinals.empty());
}

TEST(ChassisFiles, ChassisDefined) {
  coretest::ScratchDir dir;
  std::vector<std::vector<double>> R;
  std::vector<double> bias;
  EXPECT_EQ(tarrow::ReadChassisDefined(2, R, bias).message(), "");  // no file
  EXPECT_EQ(R, (std::vector<std::vector<double>>{{1e6, 1e6}, {1e6, 1e6}}));
  EXPECT_EQ(bias, (std::vector<double>{-1e20, -1e20}));

  dir.Write("chassis_defined.dat", "Chassis\nOne\n0 250 0\nTwo\n250 0 -12.5\nThree\n1 2\n");
  EXPECT_EQ(tarrow::ReadChassisDefined(2, R, bias).message(), "");
  EXPECT_EQ(R[0][1], 250.0);
  EXPECT_EQ(bias, (std::vector<double>{-1e20, -12.5}));  // a bias of 0 is no bias
  dir.Write("chassis_defined.dat", "Chassis\nOne\n0 250\nTwo\n250 0\n");
  EXPECT_EQ(tarrow::ReadChassisDefined(2, R, bias).message(), "");
  EXPECT_EQ(bias, (std::vector<double>{-1e20, -1e20}));  // no bias value at all

  for (const char* bad : {"Chassis\nOne\n0 abc 0\nTwo\n0 0 0\n", "Chassis\nOne\n0 -1 0\nTwo\n0 0 0\n",
                          "Chassis\nOne\n0\nTwo\n0 0 0\n"}) {
    dir.Write("chassis_defined.dat", bad);
    EXPECT_EQ(tarrow::ReadChassisDefined(2, R, bias).message().substr(0, 26), "chassis_defined.dat line 3") << bad;
  }
}

}  // namespace
