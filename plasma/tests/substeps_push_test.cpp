// The step frame (sub-step count, dispatch) and the push kernels against
// closed forms: energy gain in a potential, gyration period, relativistic
// drift addition, the speed cap.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <utility>
#include <vector>

#include "plasma/Push.h"
#include "plasma/SubSteps.h"

namespace tarrow {
namespace {

constexpr double kProtonMass = 1.67262192369e-27;
constexpr double kE = 1.602176634e-19;

TEST(CountSubSteps, SpeedRuleCapAndFixedStep) {
  // The rule lists the cap on the count (0 for none), whether the sub-step is fixed, that fixed
  // sub-step in s, the edge length in m and, where given, the light limit in s.
  struct Row {
    const char* what;
    double dt, speed;
    SubStepRule rule;
    int m;
  };
  // Without a fixed step the sub-step is the edge's crossing time, but no shorter than dt / cap.
  // With speed 1e5 and edge 0.01 it is 1e-7 s, so 5.5e-7 s needs 5.5, rounded up to 6. With speed
  // 1e9 the crossing takes 1e-12 s and the cap decides; rounding in dt / (dt / 25) can then land
  // just above 25 and give 26.
  const Row rows[] = {
      {"cap decides, dt / (dt / 25) rounds up", 5e-8, 1e9, {25, false, 1e-15, 1e-3}, 26},
      {"cap 7 rounds up", 1e-9, 1e9, {7, false, 1e-15, 1e-3}, 8},
      {"cap decides exactly", 1e-8, 1e9, {25, false, 1e-15, 1e-3}, 25},
      {"speed rule: one edge per sub-step", 5e-7, 1e5, {25, false, 1e-15, 0.01}, 5},
      {"speed rule rounds up", 5.5e-7, 1e5, {25, false, 1e-15, 0.01}, 6},
      {"nothing moves", 1e-6, 0.0, {25, false, 1e-15, 0.01}, 1},
      {"fixed step longer than dt", 1e-7, 1e9, {25, true, 1e-6, 1e-3}, 1},
      {"fixed step", 1e-7, 1e9, {25, true, 1e-8, 1e-3}, 10},
      {"no cap, at rest", 1e-7, 0.0, {0, false, 1e-15, 0.0}, 1},
      {"no cap, the edge decides", 1e-7, 1e5, {0, false, 1e-15, 1e-3}, 10},
      {"the light limit shortens the edge's sub-step", 1e-7, 1e5, {0, false, 1e-15, 1e-3, 2.5e-9}, 40},
      {"the light limit with nothing moving", 1e-7, 0.0, {0, false, 1e-15, 1e-3, 2.5e-9}, 40},
      {"the cap's sub-step within the light limit", 1e-7, 1e9, {25, false, 1e-15, 1e-3, 1e-8}, 26},
      {"a fixed sub-step within the light limit", 1e-7, 1e9, {25, true, 1e-9, 1e-3, 2e-9}, 100},
  };
  for (const Row& r : rows) {
    const SubSteps s = CountSubSteps(r.dt, r.speed, r.rule);
    ASSERT_TRUE(s.status.ok()) << r.what << ": " << s.status.message();
    EXPECT_EQ(s.count, r.m) << r.what;
    // The sub-step is dt divided by the rounded count, so the sub-steps together cover dt and none
    // is left over.
    EXPECT_EQ(s.dt, r.dt / r.m) << r.what;
  }
}

TEST(CountSubSteps, StepsWithoutAFiniteCountNameTheirCaseLines) {
  struct Row {
    double dt, speed;
    SubStepRule rule;
    const char* names;
  };
  // The first three rows have no usable step: dt is zero or negative, or a zero edge without a cap
  // gives a sub-step of zero. In the last two the light limit of 1e-10 s is below dt / 25 = 4e-9 s
  // and below the fixed 1e-9 s; the message must give the value that would do, here 1e-7 / 1e-10 =
  // 1000 sub-steps.
  const Row rows[] = {
      {0.0, 1e5, {25, false, 1e-15, 1e-3}, "PIC_Max_Iterations"},
      {-1e-9, 1e5, {25, true, 1e-9, 1e-3}, "PIC_Fixed_DT"},
      {1e-7, 1e5, {0, false, 1e-15, 0.0}, "PIC_Max_Iterations"},
      {1e-7, 1e5, {25, false, 1e-15, 1e-3, 1e-10}, "raise \"PIC_Max_Iterations\" to at least 1000"},
      {1e-7, 1e5, {25, true, 1e-9, 1e-3, 1e-10}, "set \"PIC_Fixed_DT\" to at most 1e-10 s"},
  };
  for (const Row& r : rows) {
    const SubSteps s = CountSubSteps(r.dt, r.speed, r.rule);
    EXPECT_FALSE(s.status.ok());
    EXPECT_NE(s.status.message().find(r.names), std::string::npos) << s.status.message();
    // A count of 0 goes with the failed status, so a loop over the count would run no pass.
    EXPECT_EQ(s.count, 0);
  }
}

// Before any pass the statistics say nothing; the loaded speeds decide.
TEST(CountSubSteps, FirstStepFollowsTheLoadedSpeeds) {
  ParticleStore s;
  s.SizeFirst(8);
  const double speeds[] = {1e4, 3e5, 2e3};
  const int species[] = {0, 1, 1};
  for (int j = 0; j < 3; ++j) {
    // The factors 0.6 and 0.8 make the length of the velocity equal to speeds[j], since 0.36 +
    // 0.64 = 1.
    s.vx[j] = 0.6 * speeds[j];
    s.vy[j] = 0.8 * speeds[j];
    s.environment[j] = species[j];
  }
  s.particleCount = 3;
  s.alive[3] = 1;  // beyond particleCount: not a particle
  s.vx[3] = 1e8;
  SpeedStats stats;
  MeasureSpeeds(s, 2, stats);
  EXPECT_DOUBLE_EQ(stats.maxSpeed[0], 1e4);
  EXPECT_DOUBLE_EQ(stats.maxSpeed[1], 3e5);
  EXPECT_DOUBLE_EQ(stats.minSpeed[1], 2e3);
  // The fastest species sets the step for both: 0.03 m at 3e5 m/s takes 1e-7 s, which fits 10
  // times into 1e-6 s.
  const SubSteps m = CountSubSteps(1e-6, std::max(stats.maxSpeed[0], stats.maxSpeed[1]), {25, false, 1e-15, 0.03});
  EXPECT_EQ(m.count, 10);
}

TEST(MoverDispatch, EveryReachableSettingSelectsItsPass) {
  // The code adds 32 for background, 16 for ecsim, 8 for cclf, 4 for the implicit response, 2 for
  // standard and 1 for drift: ECSim with both is 32 + 16 + 4 + 1 = 53. PIC_Source adds nothing, so
  // the standard rows with and without it share a code and differ in pass and family. In the pass
  // name the fourth digit marks drift and the fifth the background field.
  struct Row {
    const char* what;
    MoverSwitches s;
    int code;
    const char* pass;
    PassFamily family;
  };
  // {background, ecsim, cclf, implicit response, standard, drift, PIC_Source}
  const Row rows[] = {
      {"CCLF", {false, false, true, false, false, false, false}, 8, "01000", PassFamily::kElectromagnetic},
      {"CCLF drift", {false, false, true, false, false, true, false}, 9, "01010", PassFamily::kElectromagnetic},
      {"CCLF background", {true, false, true, false, false, false, false}, 40, "01001", PassFamily::kElectromagnetic},
      {"CCLF both", {true, false, true, false, false, true, false}, 41, "01011", PassFamily::kElectromagnetic},
      {"ECSim", {false, true, false, false, false, false, false}, 16, "10000", PassFamily::kExplicit},
      {"ECSim drift", {false, true, false, false, false, true, false}, 17, "10010", PassFamily::kExplicit},
      {"ECSim background", {true, true, false, true, false, false, false}, 52, "10101", PassFamily::kImplicit},
      {"ECSim both", {true, true, false, true, false, true, false}, 53, "10111", PassFamily::kImplicit},
      {"standard, source", {false, false, false, false, true, false, true}, 2, "01000", PassFamily::kElectromagnetic},
      {"standard, source, drift", {false, false, false, false, true, true, true}, 3, "01010",
       PassFamily::kElectromagnetic},
      {"standard, source, background", {true, false, false, false, true, false, true}, 34, "01001",
       PassFamily::kElectromagnetic},
      {"standard, source, both", {true, false, false, false, true, true, true}, 35, "01011",
       PassFamily::kElectromagnetic},
      {"standard", {false, false, false, false, true, false, false}, 2, "10000", PassFamily::kExplicit},
      {"standard drift", {false, false, false, false, true, true, false}, 3, "10010", PassFamily::kExplicit},
      {"standard background", {true, false, false, false, true, false, false}, 34, "10001", PassFamily::kExplicit},
      {"standard both", {true, false, false, false, true, true, false}, 35, "10011", PassFamily::kExplicit},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(SwitchCode(r.s), r.code) << r.what;
    const MoverFlags f = PassFor(r.s);
    EXPECT_EQ(f.Name(), r.pass) << r.what;
    EXPECT_EQ(FamilyOf(f), r.family) << r.what;
  }
}

// One proton pushed by move then kick through a uniform field E0 along x
// (potential -E0 x): its kinetic energy gains q E0 (x1 - x0), with an error
// of the order of dt that halves with dt.
double EnergyError(double dt) {
  ParticleStore s;
  s.SizeFirst(2);
  s.particleCount = 1;
  s.mass[0] = kProtonMass;
  s.weight[0] = 3.0;
  // The slot holds the charge of all 3 protons it stands for. The kick divides by the weight, so
  // the motion is that of a single proton.
  s.durava[0] = 3.0 * kE;
  s.vx[0] = 2e4;
  s.vy[0] = 1e4;
  const Vec3 E{100.0, 0.0, 0.0}, B{};
  SpeedStats st;
  st.Reset(1);
  const double x0 = s.x[0];
  const double k0 = 0.5 * kProtonMass * (s.vx[0] * s.vx[0] + s.vy[0] * s.vy[0]);
  const double T = 2e-6;
  // Rounding to the nearest integer keeps both runs at the same end time, 200 steps of 1e-8 s or
  // 400 of 5e-9 s, even if the quotient falls just below a whole number.
  const int n = static_cast<int>(std::lround(T / dt));
  for (int i = 0; i < n; ++i) {
    // The move uses the velocity from before the kick, so the field's work over a step is m v dv
    // while the kinetic energy grows by m v dv + m dv^2 / 2. The extra term, summed over T / dt
    // steps, is proportional to dt; swapping the two calls would change the sign of the error.
    MoveParticle(s, 0, dt, nullptr, st);
    KickParticle<false>(s, 0, E, B, dt, st);
  }
  const double k1 = 0.5 * kProtonMass * (s.vx[0] * s.vx[0] + s.vy[0] * s.vy[0]);
  const double gain = kE * E[0] * (s.x[0] - x0);
  return (k1 - k0 - gain) / gain;
}

TEST(ParticlePush, ProtonInALinearPotentialGainsQDeltaPhiToFirstOrder) {
  const double e1 = EnergyError(1e-8), e2 = EnergyError(5e-9);
  EXPECT_LT(std::fabs(e1), 0.05);
  EXPECT_NEAR(e1 / e2, 2.0, 0.05);  // first order in dt
}

// The explicit Lorentz kick turns a positive charge towards v x B and, by
// design of this first-order kick, lengthens v by sqrt(1 + (k dt B)^2).
TEST(ParticlePush, GyrationTurnsTowardsVCrossBWithTheCyclotronPeriod) {
  const double Bz = 0.1, qm = kE / kProtonMass;
  const double period = 2.0 * std::numbers::pi / (qm * Bz);
  // At 2000 steps per turn each kick turns the velocity by about 0.00314 rad. The kicks lengthen
  // it by about 1 % over the turn, which leaves the angle per step unchanged.
  const double dt = period / 2000.0;
  ParticleStore s;
  s.SizeFirst(2);
  s.particleCount = 1;
  s.mass[0] = kProtonMass;
  s.weight[0] = 1.0;
  s.durava[0] = kE;
  s.vx[0] = 1e5;
  SpeedStats st;
  st.Reset(1);
  const Vec3 E{}, B{0.0, 0.0, Bz};
  KickParticle<true>(s, 0, E, B, dt, st);
  EXPECT_LT(s.vy[0], 0.0);  // v x B = (0, -vx Bz, 0)
  const double a = qm * dt * Bz;
  EXPECT_NEAR(std::hypot(s.vx[0], s.vy[0]) / 1e5, std::sqrt(1.0 + a * a), 1e-12);
  // Turn until the velocity angle passes 2 pi; interpolate the crossing.
  double angle = std::atan2(-s.vy[0], s.vx[0]), t = dt;
  double last = angle;
  while (true) {
    KickParticle<true>(s, 0, E, B, dt, st);
    double now = std::atan2(-s.vy[0], s.vx[0]);
    if (now < 0) now += 2.0 * std::numbers::pi;
    if (now < last) {  // wrapped past 2 pi
      // The share of the step before the crossing: from 6.281 to 0.001 the angle advances 0.0032
      // in all, 0.0022 of it before 2 pi, so about 0.69 dt is added.
      const double frac = (2.0 * std::numbers::pi - last) / (now + 2.0 * std::numbers::pi - last);
      t += frac * dt;
      break;
    }
    last = now;
    t += dt;
  }
  EXPECT_NEAR(t / period, 1.0, 1e-3);
}

// The kick takes one factor dt q / (weight m) per particle: its velocity
// change differs from the quotient ((E dt) (q / weight)) / m by rounding
// only, for electrons, protons and heavy ions of either sign, weights from 1
// to 1e9, fields across twenty decades, with and without v x B.
TEST(ParticlePush, OneFactorKickMatchesTheQuotientKick) {
  struct Row {
    double q, weight, mass;
  };
  const Row rows[] = {{-kE, 1.0, 9.1093837e-31}, {kE, 1e3, kProtonMass}, {-3 * kE, 1e9, 40 * kProtonMass},
                      {2 * kE, 7.5, 4 * kProtonMass}};
  // At 6e11 V/m the electron would gain about 1e12 m/s in one kick, so the cap takes over and the
  // loop skips that case; the heavy ion of the third row gains about 4e7 m/s and is still
  // compared.
  const double fields[] = {1e-8, 3.7, -2e4, 6e11};
  const Vec3 B{0.3, -0.2, 0.5};
  for (const Row& r : rows)
    for (double e0 : fields)
      for (const bool magnetic : {false, true}) {
        ParticleStore s;
        s.SizeFirst(2);
        s.particleCount = 1;
        s.mass[0] = r.mass, s.weight[0] = r.weight, s.durava[0] = r.q * r.weight;
        const Vec3 v0{1e3, -2e4, 5e2}, E{e0, -0.6 * e0, 0.25 * e0};
        s.vx[0] = v0[0], s.vy[0] = v0[1], s.vz[0] = v0[2];
        const double dt = 1e-11;
        SpeedStats st;
        st.Reset(1);
        if (magnetic) {
          KickParticle<true>(s, 0, E, B, dt, st);
        } else {
          KickParticle<false>(s, 0, E, {}, dt, st);
        }
        // The reference is built from the start velocity v0. The kick must likewise take v x B
        // from the old components, not from ones it has just updated.
        const double qw = s.durava[0] / s.weight[0], k = (qw / r.mass) * dt;
        const Vec3 old = magnetic ? Vec3{k * (E[0] + v0[1] * B[2] - v0[2] * B[1]), k * (E[1] + v0[2] * B[0] - v0[0] * B[2]),
                                         k * (E[2] + v0[0] * B[1] - v0[1] * B[0])}
                                  : Vec3{((E[0] * dt) * qw) / r.mass, ((E[1] * dt) * qw) / r.mass,
                                         ((E[2] * dt) * qw) / r.mass};
        const Vec3 now{s.vx[0], s.vy[0], s.vz[0]};
        if (std::hypot(v0[0] + old[0], v0[1] + old[1], v0[2] + old[2]) >= kSpeedCap) continue;  // capped: no change to compare
        // The first term allows for rounding in the change itself, the second for rounding in the
        // stored sum: at 1e-8 V/m the change is tiny beside v0, and now - v0 cannot resolve it
        // better than the last digits of v0.
        for (std::size_t c = 0; c < 3; ++c)
          EXPECT_NEAR(now[c] - v0[c], old[c], 1e-14 * std::fabs(old[c]) + 4e-16 * std::fabs(v0[c]))
              << "q " << r.q << " E " << e0 << " magnetic " << magnetic << " component " << c;
      }
}

TEST(ParticlePush, DriftAdditionIsRelativisticAndOnce) {
  struct Row {
    Vec3 t, u, expect;
  };
  const double c = clight;
  // 0.5 c and 0.3 c add to 0.8 c / 1.15, about 0.696 c, well apart from the plain sum of 0.8 c.
  const double a = 0.5 * c, b = 0.3 * c;
  const Row rows[] = {
      {{0, 0, 0}, {1e5, 2e5, 0}, {1e5, 2e5, 0}},
      {{a, 0, 0}, {b, 0, 0}, {(a + b) / (1 + a * b / (c * c)), 0, 0}},
      {{0, 0, -a}, {0, 0, -b}, {0, 0, -(a + b) / (1 + a * b / (c * c))}},
      {{3e4, 0, 1e4}, {0, 0, 0}, {3e4, 0, 1e4}},  // no drift: the velocity stays
  };
  for (const Row& r : rows) {
    // The drift mark is not set here: a freshly sized slot must already be pending, or the first
    // move would leave the drift out.
    ParticleStore s;
    s.SizeFirst(2);
    s.particleCount = 1;
    s.vx[0] = r.t[0];
    s.vy[0] = r.t[1];
    s.vz[0] = r.t[2];
    const Drift d(r.u);
    SpeedStats st;
    st.Reset(1);
    MoveParticle(s, 0, 1e-9, &d, st);
    EXPECT_NEAR(s.vx[0], r.expect[0], 1e-9 * c);
    EXPECT_NEAR(s.vy[0], r.expect[1], 1e-9 * c);
    EXPECT_NEAR(s.vz[0], r.expect[2], 1e-9 * c);
    EXPECT_EQ(s.driftPending[0], 0);
    EXPECT_DOUBLE_EQ(s.x[0], s.vx[0] * 1e-9);  // the advance uses the drifted velocity
    const double vx = s.vx[0];
    // The first move cleared the mark, so the second one advances the position without adding the
    // drift again. Both moves are counted as pushes.
    MoveParticle(s, 0, 1e-9, &d, st);
    EXPECT_EQ(s.vx[0], vx);  // once
    EXPECT_EQ(st.pushCount[0], 2.0);
  }
}

TEST(ParticlePush, SpeedCapKeepsDirectionAndRecordsTheUncappedSpeed) {
  struct Row {
    double v0, push;  // start speed along (0.6, 0, 0.8), kick along it (m/s per step)
    bool capped;
  };
  // The third row would reach 2.9e8 + 2e7 = 3.1e8 m/s and is held at the cap. The last starts
  // exactly at the cap without a push and must stay there.
  const Row rows[] = {{0.0, 0.0, false}, {1e6, 1e5, false}, {2.9e8, 2e7, true}, {kSpeedCap, 0.0, true}};
  for (const Row& r : rows) {
    ParticleStore s;
    s.SizeFirst(2);
    s.particleCount = 1;
    s.mass[0] = 1.0;
    s.weight[0] = 1.0;
    s.durava[0] = 1.0;
    s.vx[0] = 0.6 * r.v0;
    s.vz[0] = 0.8 * r.v0;
    SpeedStats st;
    st.Reset(1);
    // With mass, weight, charge and time step all 1, the field's value is also the velocity change
    // in m/s.
    const Vec3 E{0.6 * r.push, 0.0, 0.8 * r.push};
    KickParticle<false>(s, 0, E, {}, 1.0, st);
    const double v = std::sqrt(s.vx[0] * s.vx[0] + s.vz[0] * s.vz[0]);
    const double uncapped = r.v0 + r.push;
    EXPECT_NEAR(st.maxSpeed[0], uncapped, 1e-7 * (uncapped + 1));
    EXPECT_NEAR(v, r.capped ? kSpeedCap : uncapped, 1e-7 * (uncapped + 1));
    // The first row stays at rest and has no direction to compare.
    if (v > 0) {
      EXPECT_NEAR(s.vx[0] / v, 0.6, 1e-12);
    }
    EXPECT_EQ(s.particleField[0][0], E[0]);
    // With one particle pushed once the sum equals the maximum, so the sum takes the speed before
    // the cap as well.
    EXPECT_EQ(st.sumSpeed[0], st.maxSpeed[0]);
  }
}

}  // namespace
}  // namespace tarrow

namespace tarrow {
namespace {

TEST(RunParticleStep, LogsTheSpeedsAndRunsEverySubStep) {
  std::ostringstream log;
  // Puts a number in the stream's default format before the step, which writes its own numbers in
  // scientific form with four decimals and must then restore the format.
  log << 1.5;
  StepFrame frame;
  std::vector<std::pair<double, bool>> seen;  // subStepTotal, lastSubStep per pass
  // The second environment has the values of one without particles: a maximum of 0 and a minimum
  // still at 1e12. Its line is logged all the same.
  const double maxSpeed[] = {302130.0, 0.0}, minSpeed[] = {1.0, 1e12};
  // An edge of 0.01 m at 1e5 m/s gives sub-steps of 1e-7 s, so the pass is called 5 times. It
  // reads the frame as it stands during the call.
  const RunStatus s = RunParticleStep(5e-7, 1e5, {25, false, 1e-15, 0.01}, maxSpeed, minSpeed, frame, log, [&] {
    seen.push_back({frame.subStepTotal, frame.lastSubStep});
    return RunStatus{};
  });
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(frame.subStepCount, 5);
  EXPECT_EQ(frame.stepCount, 1);
  ASSERT_EQ(seen.size(), 5u);
  for (std::size_t k = 0; k < 5; ++k) {
    // The total is raised before the pass runs, so the first pass already sees 1, and only the
    // fifth sees the last-sub-step flag set.
    EXPECT_EQ(seen[k].first, static_cast<double>(k + 1));
    EXPECT_EQ(seen[k].second, k == 4);
  }
  const std::string text = log.str();
  EXPECT_NE(text.find("PIC Velocity Update: \nEnvironment: 1 3.0213e+05 1.0000e+00\nEnvironment: 2 0.0000e+00 1.0000e+12\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Updating PIC for Iteration: 5/5\n"), std::string::npos);
  log.str("");
  log << 2.25;  // later output keeps its own format
  EXPECT_EQ(log.str(), "2.25");

  // A pass that fails ends the step there; a step without a count runs none.
  int passes = 0;
  // The same inputs again ask for 5 sub-steps, but the first failure must end the loop and hand
  // back the pass's own message.
  const RunStatus failed = RunParticleStep(5e-7, 1e5, {25, false, 1e-15, 0.01}, maxSpeed, minSpeed, frame, log, [&] {
    ++passes;
    return RunStatus::Failed("no field");
  });
  EXPECT_EQ(failed.message(), "no field");
  EXPECT_EQ(passes, 1);
  // A dt of 0 has no sub-step count, so the step fails before its loop and the pass counter stays
  // at 1 from the call above.
  const RunStatus none = RunParticleStep(0.0, 1e5, {25, false, 1e-15, 0.01}, maxSpeed, minSpeed, frame, log, [&] {
    ++passes;
    return RunStatus{};
  });
  EXPECT_FALSE(none.ok());
  EXPECT_EQ(passes, 1);
}

}  // namespace
}  // namespace tarrow
