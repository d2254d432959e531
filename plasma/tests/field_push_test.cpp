// The implicit and electromagnetic velocity updates against closed forms:
// the limits they share with the explicit kick, gyration in a uniform B
// (sense, angle per step, speed, period and radius) and the E x B drift.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "plasma/FieldPush.h"

namespace tarrow {
namespace {

constexpr double kE = 1.602176634e-19, kMe = 9.1093837015e-31, kMp = 1.67262192369e-27;

enum class Model { kImplicit, kElectromagnetic };
const char* Name(Model m) { return m == Model::kImplicit ? "implicit" : "electromagnetic"; }

struct One {
  ParticleStore s;
  SpeedStats stats;
  One(double q, double m, double w, const Vec3& v) {
    s.withResponse = true;
    s.SizeFirst(1);
    s.particleCount = 1;
    s.alive[0] = 1, s.environment[0] = 0, s.element[0] = 0;
    s.durava[0] = q * w, s.mass[0] = m, s.weight[0] = w;
    s.vx[0] = v[0], s.vy[0] = v[1], s.vz[0] = v[2];
    stats.Reset(1);
  }
  Vec3 V() const { return {s.vx[0], s.vy[0], s.vz[0]}; }
  // One velocity update of `model` by E and B over dt; the implicit model
  // takes its response as the deposit leaves it.
  void Update(Model model, const Vec3& E, const Vec3& B, double dt) {
    if (model == Model::kImplicit) {
      double M[9];
      ResponseMatrix(dt * s.durava[0], 2.0 * s.mass[0] * s.weight[0], B, M);
      for (std::size_t k = 0; k < 9; ++k) s.responseMatrix[k][0] = M[k];
      UpdateVel(s, 0, E, dt);
      RecordSpeed(s, 0, stats);
    } else {
      RotationKick(s, 0, E, B, dt, stats);
    }
  }
};

double Norm(const Vec3& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

TEST(FieldPush, LimitsSharedWithTheExplicitKickAndTheRotation) {
  const double dt = 1e-9;
  const Vec3 E{120.0, -40.0, 7.0}, zero{};
  struct Row {
    const char* what;
    double q;
    Vec3 v, E, B, expect;  // expect: the velocity after the update
  };
  const double k = kE / kMe * dt;
  const Row rows[] = {
      {"B = 0: the explicit kick", -kE, {1e5, 2e5, -3e4}, E, zero,
       {1e5 - k * E[0], 2e5 - k * E[1], -3e4 - k * E[2]}},
      {"E = 0, v along B: unchanged", -kE, {0.0, 3e5, 0.0}, zero, {0.0, 2e-3, 0.0}, {0.0, 3e5, 0.0}},
      {"E along B: only the parallel push", -kE, {0.0, 3e5, 0.0}, {0.0, 50.0, 0.0}, {0.0, 2e-3, 0.0},
       {0.0, 3e5 - k * 50.0, 0.0}},
      {"neutral: unchanged", 0.0, {1e5, 2e5, -3e4}, E, {1e-3, 2e-3, -4e-3}, {1e5, 2e5, -3e4}},
  };
  for (Model model : {Model::kImplicit, Model::kElectromagnetic})
    for (const Row& r : rows) {
      One p(r.q, kMe, 3.0, r.v);
      p.Update(model, r.E, r.B, dt);
      for (std::size_t c = 0; c < 3; ++c)
        EXPECT_NEAR(p.V()[c], r.expect[c], 1e-12 * Norm(r.expect)) << Name(model) << ": " << r.what << " c " << c;
      EXPECT_NEAR(p.stats.maxSpeed[0], Norm(r.expect), 1e-12 * Norm(r.expect)) << Name(model) << ": " << r.what;
    }
  // With B = 0 both equal the explicit kick itself.
  One a(-kE, kMe, 2.0, {1e5, 2e5, -3e4}), b = a, c = a;
  a.Update(Model::kImplicit, E, zero, dt);
  b.Update(Model::kElectromagnetic, E, zero, dt);
  KickParticle<false>(c.s, 0, E, zero, dt, c.stats);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(a.V()[i], c.V()[i], 1e-15 * Norm(c.V()));
    EXPECT_NEAR(b.V()[i], c.V()[i], 1e-15 * Norm(c.V()));
  }

  const Vec3 r = RotateVector({1, 0, 0}, {0, 0, 1}, 1.0, 0.5);
  EXPECT_EQ(r, (Vec3{0.5, 0.5, 0.0}));
  EXPECT_EQ(RotateVector({0.3, -2, 5}, {1, 2, 3}, 0.0, 1.0), (Vec3{0.3, -2, 5}));
}

// Both updates take q dt / (weight m) as one factor per particle; against
// the quotients they replaced (q / weight, then / m, then the field) over
// charges, weights and fields of many magnitudes, with and without B, the
// velocity change agrees to rounding.
TEST(FieldPush, OneFactorUpdatesMatchTheQuotientForms) {
  struct Row {
    double q, weight, mass;
  };
  const Row rows[] = {{-kE, 1.0, kMe}, {kE, 1e3, kMp}, {-3 * kE, 1e9, 40 * kMp}, {2 * kE, 7.5, 4 * kMp}};
  const double fields[] = {1e-8, 3.7, -2e4, 6e11};
  const double dt = 1e-11;
  const Vec3 v0{1e3, -2e4, 5e2};
  for (Model model : {Model::kImplicit, Model::kElectromagnetic})
    for (const Row& r : rows)
      for (double e0 : fields)
        for (const Vec3& B : {Vec3{}, Vec3{0.3, -0.2, 0.5}}) {
          const Vec3 E{e0, -0.6 * e0, 0.25 * e0};
          One p(r.q, r.mass, r.weight, v0);
          p.Update(model, E, B, dt);
          const double qw = p.s.durava[0] / r.weight;
          Vec3 old;
          if (model == Model::kImplicit) {
            double M[9];
            ResponseMatrix(dt * p.s.durava[0], 2.0 * r.mass * r.weight, B, M);
            double v[3];
            for (std::size_t c = 0; c < 3; ++c) v[c] = v0[c] + ((E[c] * dt) * qw) / (2.0 * r.mass);
            for (std::size_t c = 0; c < 3; ++c)
              old[c] = 2.0 * ((M[3 * c] * v[0] + M[3 * c + 1] * v[1]) + M[3 * c + 2] * v[2]) - v0[c];
          } else {
            const double a = 0.5 * (dt * (qw / r.mass));
            const double d = 1.0 / (((B[0] * B[0] + B[1] * B[1]) + B[2] * B[2]) * (a * a) + 1.0);
            const Vec3 mid = RotateVector({v0[0] + a * E[0], v0[1] + a * E[1], v0[2] + a * E[2]}, B, -a, d);
            for (std::size_t c = 0; c < 3; ++c) old[c] = 2.0 * mid[c] - v0[c];
          }
          if (Norm(old) >= kSpeedCap) continue;  // capped: no change to compare
          const double change = Norm({old[0] - v0[0], old[1] - v0[1], old[2] - v0[2]});
          for (std::size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(p.V()[c], old[c], 1e-14 * change + 4e-16 * Norm(v0))
                << Name(model) << " q " << r.q << " E " << e0 << " |B| " << Norm(B) << " c " << c;
        }
}

// q > 0, B = z, v = x, q dt |B| / m = 0.1: the time-centred kick turns v by
// 2 atan(0.05) = 0.0999 rad towards v x B (-y) and keeps |v| = 1. A kick
// of the form v' = v + H E - (H / 2) (v' x B) would turn +0.05 rad the
// other way and lose 0.25 % of the energy per step.
TEST(FieldPush, MagneticKickTurnsTowardsVCrossBAndKeepsTheSpeed) {
  const double m = kMp, B = 0.1 * kMp / kE, dt = 1.0;
  const Vec3 Bv{0, 0, B};
  for (Model model : {Model::kImplicit, Model::kElectromagnetic}) {
    One p(kE, m, 1.0, {1, 0, 0});
    p.Update(model, {}, Bv, dt);
    const Vec3 v = p.V();
    EXPECT_NEAR(Norm(v), 1.0, 1e-15) << Name(model);
    EXPECT_NEAR(std::atan2(v[1], v[0]), -2.0 * std::atan(0.05), 1e-15) << Name(model);
    EXPECT_NEAR(std::atan2(v[1], v[0]), -0.0999, 1e-4) << Name(model);
  }
  // That form, for contrast: rV + H rE with a = H / 2.
  const double H = 0.1 / B, a = 0.5 * H, d = 1.0 / (B * B * a * a + 1.0);
  const Vec3 w = RotateVector({1, 0, 0}, Bv, a, d);
  EXPECT_NEAR(std::atan2(w[1], w[0]), std::atan(0.05), 1e-12);
  EXPECT_NEAR(Norm(w) * Norm(w), 1.0 / 1.0025, 1e-12);
}

// One electron and one proton in B = 1 mT, E = 0, at omega dt = 0.05: the
// angle per step 2 atan(omega dt / 2) about B, clockwise for a positive
// charge (towards v x B); the speed kept; over 100 periods the period
// 2 pi m / (|q| B) and the radius m v / (|q| B) of the time-centred
// positions, within (omega dt)^2 / 12.
TEST(FieldPush, GyrationInAUniformFieldHasTheCyclotronSensePeriodAndRadius) {
  const double Bz = 1e-3, speed = 2e5;
  struct Species {
    const char* name;
    double q, m;
  };
  for (Model model : {Model::kImplicit, Model::kElectromagnetic})
    for (const Species& sp : {Species{"electron", -kE, kMe}, Species{"proton", kE, kMp}}) {
      SCOPED_TRACE(std::string(Name(model)) + " " + sp.name);
      const double omega = std::fabs(sp.q) * Bz / sp.m, dt = 0.05 / omega;
      const double turn = 2.0 * std::atan(0.5 * omega * dt), sense = sp.q > 0 ? -1.0 : 1.0;
      One p(sp.q, sp.m, 1e3, {speed, 0.0, 0.0});
      const int steps = static_cast<int>(std::ceil(100.0 * 2.0 * std::numbers::pi / turn));
      double angle = 0.0, x = 0.0, y = 0.0, worst = 0.0;
      std::vector<std::array<double, 2>> mid;
      mid.reserve(static_cast<std::size_t>(steps));
      for (int n = 0; n < steps; ++n) {
        const Vec3 v0 = p.V();
        p.Update(model, {}, {0, 0, Bz}, dt);
        const Vec3 v1 = p.V();
        const double step = std::atan2(v0[0] * v1[1] - v0[1] * v1[0], v0[0] * v1[0] + v0[1] * v1[1]);
        worst = std::max(worst, std::fabs(step - sense * turn));
        EXPECT_NEAR(Norm(v1), Norm(v0), 1e-12 * speed);
        angle += step;
        const double nx = x + v1[0] * dt, ny = y + v1[1] * dt;
        mid.push_back({0.5 * (x + nx), 0.5 * (y + ny)});
        x = nx, y = ny;
      }
      EXPECT_LT(worst, 1e-12);
      EXPECT_NEAR(p.V()[2], 0.0, 1e-12 * speed);
      const double period = 2.0 * std::numbers::pi * steps * dt / std::fabs(angle);
      const double bound = (omega * dt) * (omega * dt) / 12.0;
      EXPECT_NEAR(period * omega / (2.0 * std::numbers::pi), 1.0, bound);
      // The centre from the positions of whole turns, then their distance.
      const auto whole = static_cast<std::size_t>(std::floor(std::fabs(angle) / (2.0 * std::numbers::pi)) *
                                                  (2.0 * std::numbers::pi) / turn);
      double cx = 0.0, cy = 0.0;
      for (std::size_t n = 0; n < whole; ++n) cx += mid[n][0], cy += mid[n][1];
      cx /= static_cast<double>(whole), cy /= static_cast<double>(whole);
      const double radius = speed / omega;
      EXPECT_NEAR(cy, sense * radius, bound * radius);  // a positive charge's centre lies along v x B
      for (std::size_t n = 0; n < mid.size(); n += 97)
        EXPECT_NEAR(std::hypot(mid[n][0] - cx, mid[n][1] - cy) / radius, 1.0, bound);
    }
}

// Crossed E = E x and B = B z: the mean velocity over whole turns is the
// drift E x B / B^2 = -(E / B) y. dt is chosen so that a turn takes exactly
// 64 steps, and the particle starts at rest.
TEST(FieldPush, CrossedFieldsDriftAtEOverB) {
  const double Bz = 2e-3, Ex = 300.0, drift = Ex / Bz;
  for (Model model : {Model::kImplicit, Model::kElectromagnetic})
    for (const double q : {-kE, kE}) {
      SCOPED_TRACE(std::string(Name(model)) + (q > 0 ? " proton" : " electron"));
      const double m = q > 0 ? kMp : kMe, omega = kE * Bz / m;
      const double dt = 2.0 * std::tan(std::numbers::pi / 64.0) / omega;
      One p(q, m, 1.0, {0, 0, 0});
      Vec3 sum{};
      const int steps = 64 * 50;
      for (int n = 0; n < steps; ++n) {
        p.Update(model, {Ex, 0, 0}, {0, 0, Bz}, dt);
        for (std::size_t c = 0; c < 3; ++c) sum[c] += p.V()[c];
      }
      EXPECT_NEAR(sum[0] / steps, 0.0, 1e-3 * drift);
      EXPECT_NEAR(sum[1] / steps, -drift, 1e-3 * drift);
      EXPECT_NEAR(sum[2] / steps, 0.0, 1e-3 * drift);
    }
}

// The charge-conserving deposit's straight-move test without the root gives
// the root's answer: across the boundary ulp by ulp, and at the far values.
TEST(FieldPush, StraightMoveIsTheRootTest) {
  const auto root = [](double m) { return std::sqrt(m) <= 1e-12; };
  int straight = 0, bent = 0;
  double m = 1e-24;
  for (int k = 0; k < 64; ++k) m = std::nextafter(m, 0.0);
  for (int k = 0; k < 128; ++k, m = std::nextafter(m, 1.0)) {
    EXPECT_EQ(StraightMove(m), root(m)) << m;
    (root(m) ? straight : bent) += 1;
  }
  EXPECT_GT(straight, 0);  // the sweep crossed the boundary
  EXPECT_GT(bent, 0);
  for (double far : {0.0, 1e-300, 1e-25, 1e-23, 1.0, HUGE_VAL, std::nan("")})
    EXPECT_EQ(StraightMove(far), root(far)) << far;
}

}  // namespace
}  // namespace tarrow
