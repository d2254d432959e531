// The particle step on a hand-built root over 1 to 4 ranks: a drifting
// hydrogen plasma in a grounded box, set up and stepped through the root
// port. The step-end totals from the element moments equal those from the
// particles, reflecting walls keep every particle through the migrations, and
// the keyed draws give the same totals on any rank count.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "driver/SolverPort.h"
#include "fem/tests/RootCase.h"
#include "mesh/MeshMotion.h"
#include "plasma/ElementLocate.h"
#include "plasma/PIC.h"
#include "plasma/PICStepBinding.h"
#include "root/RootObjectPort.h"

namespace {

using namespace fieldtest;

// Electrons and protons at 1e11 m^-3, 2 eV and 1 eV, drifting at 1e5 m/s in x.
const std::string kPlasma =
    "Particle Environments 1 1 1\n"
    "Env 2 12000 1e5 0 0\n"
    "Density\ndensity 1e11\ntemperature 2\nspecies 1 0 1 1\n"
    "Density\ndensity 1e11\ntemperature 1\nspecies 2 0 1 1\n";

// The six totals of each "By Elements: " / "By Particles: " line of the log.
std::vector<std::vector<double>> Totals(const std::string& log, const std::string& head) {
  std::vector<std::vector<double>> rows;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(head, 0) != 0) continue;
    std::istringstream row(line.substr(head.size()));
    std::vector<double> v(6);
    for (double& x : v) row >> x;
    rows.push_back(v);
  }
  return rows;
}

struct StepRun {
  std::string log;
  double weightBefore = 0.0, weightAfter = 0.0;
  int steps = 0;
  tarrow::RunStatus status;
  std::vector<std::vector<double>> storeTotals;  // after each step
};

enum class Partition { kReversedBlocks, kAllOnRankZero };

// Over every rank: the live particles' weight, charge, kinetic energy and
// momentum.
std::vector<double> StoreTotals(const tarrow::ParticleStore& s) {
  std::vector<double> mine(6, 0.0), all(6, 0.0);
  for (int j = s.firstIndex; j < s.particleCount; ++j) {
    const auto u = static_cast<std::size_t>(j);
    if (!s.alive[u]) continue;
    const double w = s.weight[u], m = s.mass[u];
    mine[0] += w;
    mine[1] += s.durava[u];
    mine[2] += 0.5 * w * m * (s.vx[u] * s.vx[u] + s.vy[u] * s.vy[u] + s.vz[u] * s.vz[u]);
    mine[3] += w * m * s.vx[u], mine[4] += w * m * s.vy[u], mine[5] += w * m * s.vz[u];
  }
  WMPI_Allreduce(mine.data(), all.data(), 6, WMPI_DOUBLE, WMPI_SUM, WMPI_COMM_WORLD);
  return all;
}

double LiveWeight(const tarrow::ParticleStore& s) {
  double w = 0.0;
  for (int j = s.firstIndex; j < s.particleCount; ++j)
    if (s.alive[static_cast<std::size_t>(j)]) w += s.weight[static_cast<std::size_t>(j)];
  double all = 0.0;
  WMPI_Allreduce(&w, &all, 1, WMPI_DOUBLE, WMPI_SUM, WMPI_COMM_WORLD);
  return all;
}

// `loss` at the box walls; the particle partition in blocks of reversed
// element order, so that it differs from the field's, or every element on
// rank 0 (one rank's particle work beside the same field partition).
// `twoBodies`: the elements below x = 0.5 form body 0, the others body 1;
// `beforeSteps` runs on the populated root before the first step.
StepRun Step(double loss, int steps, double dt, Partition partition = Partition::kReversedBlocks, bool twoBodies = false,
             const std::function<void(ReadNew&)>& beforeSteps = {}) {
  InDirectory dir("pic_step");
  dir.Write("environmentsP.dat", kPlasma);
  RootCase c;
  const int bodies = twoBodies ? 2 : 1;
  c.Build(3, [twoBodies](double x, double, double) { return twoBodies && x >= 0.5 ? 1 : 0; },
          std::vector<std::array<double, 2>>(static_cast<std::size_t>(bodies), {1.0, 0.0}), 0.0, 0.0);
  c.SetUp();
  ReadNew& r = c.r;
  for (const auto& row : r.volumeElements) r.elementVolumes.push_back(r.VolTet(row[0], row[1], row[2], row[3]));
  const std::size_t E = r.volumeElements.size();
  r.picRankElements.assign(static_cast<std::size_t>(kWorldSize), {});
  for (std::size_t e = 0; e < E; ++e) {
    const int rank = partition == Partition::kAllOnRankZero
                         ? 0
                         : static_cast<int>((E - 1 - e) * static_cast<std::size_t>(kWorldSize) / E);
    r.picElementRank[static_cast<int>(e)] = rank;
    r.picRankElements[static_cast<std::size_t>(rank)].push_back(static_cast<int>(e));
  }
  r.environmentCount = 2;
  const auto perBody = [bodies](auto value) { return std::vector<decltype(value)>(static_cast<std::size_t>(bodies), value); };
  r.picBodySpecies = perBody(std::vector<int>{1, 2});
  r.picBodyValues = perBody(std::vector<double>{loss, loss});
  r.picBodyModes = perBody(0);
  r.picBodyHasSpecial = perBody(0);
  r.picBodySpecialMask = perBody(std::vector<int>{0, 0});
  r.pic.keyedSeed = 777u;
  std::ostringstream log;
  std::ostream* saved = kGCout;
  kGCout = &log;
  tarrow::driver::SolverPort port = tarrow::driver::RootObjectPort(r);
  StepRun out;
  port.run(tarrow::driver::Call::PICInit);
  port.run(tarrow::driver::Call::InitialDensity);
  port.run(tarrow::driver::Call::CosineCDF);
  out.status = port.status();
  if (out.status.ok()) {
    out.weightBefore = LiveWeight(r.pic.store);
    if (beforeSteps) beforeSteps(r);
    for (int k = 0; k < steps && out.status.ok(); ++k) {
      port.step(tarrow::driver::StepCall::UpdateNew, dt);
      out.status = port.status();
      out.storeTotals.push_back(StoreTotals(r.pic.store));
    }
    out.weightAfter = LiveWeight(r.pic.store);
    out.steps = r.pic.stepCount;
  }
  kGCout = saved;
  out.log = log.str();
  return out;
}

TEST(ParticleStep, ElementAndParticleTotalsAgreeAndReflectingWallsKeepEveryParticle) {
  const StepRun run = Step(0.0, 4, 2e-7);
  ASSERT_TRUE(run.status.ok()) << run.status.message();
  EXPECT_EQ(run.steps, 4);
  const auto elements = Totals(run.log, "By Elements: "), particles = Totals(run.log, "By Particles: ");
  ASSERT_EQ(elements.size(), 4u);
  ASSERT_EQ(particles.size(), 4u);
  for (std::size_t k = 0; k < elements.size(); ++k) {
    // the log has four digits; the net charge of the neutral plasma is
    // rounding, far below one particle's in a million
    EXPECT_NEAR(elements[k][4], particles[k][4], 1e-3 * particles[k][4]) << "step " << k + 1;
    EXPECT_NEAR(elements[k][5], particles[k][5], 1e-6 * particles[k][4] * 1.602e-19) << "step " << k + 1;
    EXPECT_NEAR(particles[k][4], run.weightBefore, 1e-3 * run.weightBefore) << "step " << k + 1;
    // grounded walls and no space charge in the potential: no field, and the
    // walls keep the speed, so the kinetic energy stays
    EXPECT_NEAR(particles[k][0], particles[0][0], 1e-4 * particles[0][0]) << "step " << k + 1;
  }
  EXPECT_NEAR(run.weightAfter, run.weightBefore, 1e-10 * run.weightBefore);
  // more than one sub-step: the electrons cross an edge in less than dt
  EXPECT_NE(run.log.find("Updating PIC for Iteration: 2/"), std::string::npos);
}

TEST(ParticleStep, AbsorbingWallsLoseParticlesAndTheTotalsStillAgree) {
  const StepRun run = Step(1.0, 3, 2e-7);
  ASSERT_TRUE(run.status.ok()) << run.status.message();
  EXPECT_LT(run.weightAfter, run.weightBefore);
  const auto elements = Totals(run.log, "By Elements: "), particles = Totals(run.log, "By Particles: ");
  ASSERT_EQ(elements.size(), 3u);
  for (std::size_t k = 0; k < elements.size(); ++k) {
    EXPECT_NEAR(elements[k][4], particles[k][4], 1e-3 * particles[k][4]) << "step " << k + 1;
    // the faster electrons leave first: a net positive charge, the same both ways
    EXPECT_GT(particles[k][5], 0.0) << "step " << k + 1;
    EXPECT_NEAR(elements[k][5], particles[k][5], 1e-3 * particles[k][5]) << "step " << k + 1;
  }
  EXPECT_NEAR(particles.back()[4], run.weightAfter, 1e-3 * run.weightAfter);
}

// Keyed draws and a refresh that takes each element's particles in key
// order: half-absorbing walls (keyed wall draws, splits refilling the
// emptied elements) give the same totals over 20 steps whichever ranks hold
// the particles.
TEST(ParticleStep, TotalsOverTwentyStepsEqualOneRanksParticleWork) {
  const StepRun one = Step(0.5, 20, 2e-7, Partition::kAllOnRankZero);
  const StepRun spread = Step(0.5, 20, 2e-7, Partition::kReversedBlocks);
  ASSERT_TRUE(one.status.ok()) << one.status.message();
  ASSERT_TRUE(spread.status.ok()) << spread.status.message();
  ASSERT_EQ(one.storeTotals.size(), 20u);
  ASSERT_EQ(spread.storeTotals.size(), 20u);
  EXPECT_LT(one.weightAfter, one.weightBefore);
  const char* names[] = {"weight", "charge", "kinetic energy", "momentum x", "momentum y", "momentum z"};
  for (std::size_t k = 0; k < 20; ++k)
    for (std::size_t q = 0; q < 6; ++q) {
      // momentum and charge sum to near zero: scale by a term's size
      const double scale = q == 1   ? one.storeTotals[k][0] * 1.602e-19
                           : q >= 3 ? std::sqrt(2.0 * one.storeTotals[k][2] * 1.67e-27 * one.storeTotals[k][0])
                                    : one.storeTotals[k][q];
      EXPECT_NEAR(spread.storeTotals[k][q], one.storeTotals[k][q], 1e-12 * scale)
          << names[q] << " after step " << k + 1;
    }
}

// Inside its element to rounding: the sub-tetrahedron weights of the
// deposit lie in [0, 1].
bool InItsElement(const tarrow::PicDomain& d, const tarrow::ParticleStore& s, std::size_t j) {
  const double p[3] = {s.x[j], s.y[j], s.z[j]};
  int nodes[4];
  double w[4];
  if (!tarrow::ElementWeights(d, s.element[j], p, nodes, w)) return false;
  for (double x : w)
    if (x < -1e-9 || x > 1 + 1e-9) return false;
  return true;
}

// Body 0 stretched by 1.2 in x (into body 1, whose elements at the border
// deform) and the particle partition handed back to the field's: every
// particle and the total weight stay, each particle lies in its element on
// its owner, and the steps after it run with agreeing totals.
TEST(ParticleStep, AMeshMotionKeepsEveryParticleInItsElement) {
  double countBefore = 0, countAfter = 0, weightAfterMotion = 0;
  int outside = 0, misplaced = 0;
  const StepRun run = Step(0.0, 2, 2e-7, Partition::kReversedBlocks, true, [&](ReadNew& r) {
    const auto count = [&r] {
      double n = 0, all = 0;
      for (int j = r.pic.store.firstIndex; j < r.pic.store.particleCount; ++j) n += r.pic.store.alive[static_cast<std::size_t>(j)];
      WMPI_Allreduce(&n, &all, 1, WMPI_DOUBLE, WMPI_SUM, WMPI_COMM_WORLD);
      return all;
    };
    countBefore = count();
    r.meshMotionRows = {{0.0, 1.2, 1.0, 1.0}};
    r.meshMotionBoundaries = {0};
    MotionSteps steps;
    // The test mesh has no files: the refill is the volumes again, and the
    // partition stays.
    steps.refill = [&r] {
      r.elementVolumes.clear();
      for (const auto& row : r.volumeElements) r.elementVolumes.push_back(r.VolTet(row[0], row[1], row[2], row[3]));
    };
    steps.meshStruct = [] {};
    steps.fillFaces = [] {};
    steps.divide = [] {};
    steps.particlesOn = true;
    ASSERT_NE(r.motionParticles, nullptr);
    r.motionParticles(r, steps);
    std::string why;
    ASSERT_TRUE(MoveMesh(r, 0, r, r, steps, why)) << why;
    countAfter = count();
    weightAfterMotion = LiveWeight(r.pic.store);
    const tarrow::PicDomain& d = *r.pic.domain;
    const tarrow::ParticleStore& s = r.pic.store;
    for (int j = s.firstIndex; j < s.particleCount; ++j) {
      const auto u = static_cast<std::size_t>(j);
      if (!s.alive[u]) continue;
      if (s.element[u] < 0 || d.ownedPosition[static_cast<std::size_t>(s.element[u])] < 0) ++misplaced;
      else if (!InItsElement(d, s, u)) ++outside;
    }
  });
  ASSERT_TRUE(run.status.ok()) << run.status.message();
  EXPECT_GT(countBefore, 0.0);
  EXPECT_EQ(countAfter, countBefore);
  EXPECT_NEAR(weightAfterMotion, run.weightBefore, 1e-12 * run.weightBefore);
  EXPECT_EQ(misplaced, 0);
  EXPECT_EQ(outside, 0);
  EXPECT_NEAR(run.weightAfter, run.weightBefore, 1e-10 * run.weightBefore);
  const auto elements = Totals(run.log, "By Elements: "), particles = Totals(run.log, "By Particles: ");
  ASSERT_EQ(particles.size(), 2u);
  for (std::size_t k = 0; k < particles.size(); ++k)
    EXPECT_NEAR(elements[k][4], particles[k][4], 1e-3 * particles[k][4]) << "step " << k + 1;
}

}  // namespace

namespace {

// The walls from the case lines: body values, a surface's value in its place
// (-1 keeps the body's), the replacing and barring bodies, diffuse and the
// wall charge.
TEST(PicWallRules, TheCaseLinesGiveEachWallItsRule) {
  ReadNew r;
  r.picBodyValues = {{0.0, 1.0}, {0.25, 0.75}};
  r.picBodyModes = {1, 0};
  r.picBodySpecialMask = {{0, 0}, {1, 0}};
  r.lossSurfacesOn = true;
  r.lossSurfaces = {{{2, 0.5}, {0, -1.0}}, {}};
  r.diffuse = true;
  r.diffuseCoefficient = 0.3;
  r.particlePIC = true;
  const tarrow::WallRules w = tarrow::PicWallRules(r, 2);
  struct Row {
    int body, species, boundary;
    double p;
  };
  const Row rows[] = {
      {0, 0, -1, 0.0},  {0, 1, -1, 1.0},  // the body's values
      {1, 0, 5, 0.25},  {1, 1, 1, 0.75},  // a boundary without a surface line
      {0, 0, 2, 0.5},   {1, 0, 2, 0.5},   // the surface's value on any body
      {0, 0, 0, 0.0},   {1, 0, 0, 0.25},  // -1 keeps the body's
      {0, 1, 2, 1.0},                     // the line is the species'
  };
  for (const Row& row : rows)
    EXPECT_EQ(tarrow::LossProbability(w, row.body, row.species, row.boundary), row.p)
        << "body " << row.body << " species " << row.species << " boundary " << row.boundary;
  EXPECT_EQ(w.bodyReplace, (std::vector<char>{1, 0}));
  EXPECT_EQ(w.bodyBarrier, (std::vector<std::vector<char>>{{0, 0}, {1, 0}}));
  EXPECT_TRUE(w.diffuseOn);
  EXPECT_FALSE(w.diffuseAzimuthal);
  EXPECT_EQ(w.diffuseProbability, 0.3);
  EXPECT_TRUE(w.particlePIC);
  // no "PIC_Loss_Surface" line: no surface values at all
  r.lossSurfacesOn = false;
  EXPECT_TRUE(tarrow::PicWallRules(r, 2).surfaceLoss.empty());
}

}  // namespace
