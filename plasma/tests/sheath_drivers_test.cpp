// The sheath's step variants on tiny hand-filled stores: bookkeeping without
// motion, the sub-stepped speed-limited push, the predictor-corrector push,
// the periodic implicit step and the fixed-length implicit run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "fem/CounterRandom.h"
#include "plasma/Sheath.h"
#include "plasma/tests/SheathFixture.h"
#include "plasma/tests/SheathStore.h"

namespace tarrow {
namespace {

using test::Electron;
using test::Proton;

// Four cells, no supply (no particles per cell), no wall potential.
ONEDPIC TinySheath(DrawSource& draws) {
  test::SheathPlasma p;
  p.budget = 0;
  p.interior = 3;
  ONEDPIC o = test::KineticSheath(p, draws, 1e-9);
  test::SetStep(o, p, 1e-9);
  return o;
}

int CountLines(const std::string& text, const std::string& start) {
  std::istringstream in(text);
  int k = 0;
  for (std::string line; std::getline(in, line);) k += line.rfind(start, 0) == 0;
  return k;
}

TEST(SheathFlush, DropsTheWallAndTheLastCellAndDepositsTheWeightedEnergy) {
  KeyedDraws draws(3);
  ONEDPIC o = TinySheath(draws);
  const double dx = o.GridSpacing, L = o.DomainLength, V = o.DepositSpacing;
  ASSERT_DOUBLE_EQ(L, 4 * dx);
  test::SetStore(o, {Electron(0.0, 1e5), Electron(0.5 * dx, 2e5, 3.0, 0.5), Proton(1.5 * dx, -1e3, 2.0),
                     Electron(L - dx, 1e5), Proton(L - 0.5 * dx, 1e3), Electron(2.5 * dx, -1e5, 4.0)});
  o.ArrivalVelocityX = o.ArrivalVelocityY = o.ArrivalVelocityZ = {1.0};
  o.ArrivalDurava = o.ArrivalMass = o.ArrivalWeight = {1.0};
  o.ArrivalSpecies = {0};
  const double before = ONEDPIC::tintegral1;
  o.Flush();
  EXPECT_GT(ONEDPIC::tintegral1, before);
  ASSERT_EQ(o.ParticleCount, 3u);
  // Cell by cell: the electron of cell 0, the proton of cell 1, the electron of cell 2.
  EXPECT_EQ(o.ParticlePosition[0], 0.5 * dx);
  EXPECT_EQ(o.ParticlePosition[1], 1.5 * dx);
  EXPECT_EQ(o.ParticlePosition[2], 2.5 * dx);
  EXPECT_EQ(o.ParticleVelocityX[1], -1e3);
  EXPECT_DOUBLE_EQ(o.NodeElectronDensity[0], 0.5 * 3.0 / V);
  // The energy density carries the weight (the weight is 3).
  EXPECT_DOUBLE_EQ(o.NodeElectronEnergy[0], 0.5 * keMass * 2e5 * 2e5 * 0.5 * 3.0 / V);
  EXPECT_DOUBLE_EQ(o.NodeIonDensity[1], 2.0 / V);
  EXPECT_DOUBLE_EQ(o.NodeElectronEnergy[2], 0.5 * keMass * 1e10 * 4.0 / V);
  EXPECT_EQ(o.NodeElectronDensity[3] + o.NodeIonDensity[3], 0.0);
  EXPECT_DOUBLE_EQ(o.DuravaDensity[0], -0.5 * 1.5 * keDurava / V);
  EXPECT_DOUBLE_EQ(o.DuravaDensity[1], (-0.75 + 1.0) * keDurava / V);
  EXPECT_TRUE(o.ArrivalVelocityX.empty() && o.ArrivalVelocityY.empty() && o.ArrivalSpecies.empty());
  EXPECT_EQ(o.Transfer.size(), 0u);
}

TEST(SheathFlush, RefillsTheLastCellAndAnUnloadedObjectIsSaidOnce) {
  KeyedDraws draws(4);
  test::SheathPlasma p;
  p.budget = 40;
  p.interior = 3;  // 5 per species and cell
  ONEDPIC o = test::KineticSheath(p, draws, 1e-9);
  test::SetStep(o, p, 1e-9);
  o.Flush();
  std::uint32_t inLast = 0;
  for (std::uint32_t k = 0; k < o.ParticleCount; ++k) inLast += o.ParticlePosition[k] >= o.DomainLength - o.GridSpacing;
  EXPECT_EQ(inLast, 10u);
  EXPECT_EQ(o.ParticleCount, 40u);  // the loaded last cell is dropped, then refilled

  std::ostringstream said;
  ONEDPIC empty;
  empty.Print = &said;
  empty.Flush();
  empty.PICSolveLangM(1e-9);
  empty.PropagateBeta();
  empty.ThetaIterate(1e-9);
  empty.PICControlBeta();
  EXPECT_EQ(CountLines(said.str(), ""), 5);
  EXPECT_NE(said.str().find("PICControlBeta: the sheath object is not loaded"), std::string::npos);
  EXPECT_EQ(empty.ParticleCount, 0u);
}

TEST(SheathSpeedLimitedStep, SubStepsTheVelocityAndLimitsTheStepFraction) {
  KeyedDraws draws(5);
  const double dt = 1e-9;
  struct Row {
    const char* name;
    bool limit;
    double field;  // V/m, uniform
    double vx;     // m/s
  };
  const Row rows[] = {{"zero field keeps velocity and fraction", true, 0.0, 3e5},
                      {"slow in a field: the whole impulse", true, -2e3, 1e3},
                      {"fast in a field: speed-limited impulse and fraction", true, -2e3, 0.0},
                      {"no limit: the plain impulse", false, -2e3, 1e3}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ONEDPIC o = TinySheath(draws);
    o.StepFractionLimit = r.limit;
    const double dx = o.GridSpacing, cross = dx / dt;
    const double v0 = r.vx == 0.0 ? 3.0 * cross : r.vx;
    o.ElectricField.assign(o.ElectricField.size(), r.field);
    test::SetStore(o, {Electron(1.5 * dx, v0, 1.0, 0.5)});
    const double a = -keDurava * r.field / keMass;
    o.CellCrossingSpeed = cross;  // the speed SpecialSolve limits by
    const double expected = r.limit ? v0 + o.SpecialSolve(dt, 0, a) * a : v0 + a * dt;
    o.PICSolveLangM(dt);
    ASSERT_EQ(o.ParticleCount, 1u);
    EXPECT_NEAR(o.ParticleVelocityX[0], expected, 1e-12 * std::abs(expected));
    const double f = r.limit && std::abs(expected) > cross ? cross / std::abs(expected) : 0.5;
    EXPECT_NEAR(o.ParticleStepFraction[0], f, 1e-12);
    EXPECT_NEAR(o.ParticlePosition[0], 1.5 * dx + f * dt * o.ParticleVelocityX[0], 1e-12 * dx);
    if (r.limit) {
      EXPECT_EQ(o.CellCrossingSpeed, cross);
    }
  }
}

TEST(SheathSpeedLimitedStep, AdaptiveStepFollowsTheFastestAndRestKeepsTheStep) {
  KeyedDraws draws(6);
  const double dt = 1e-9;
  ONEDPIC o = TinySheath(draws);
  o.AdaptiveStep = true;
  o.SubStep = 7e-9;
  test::SetStore(o, {Electron(1.5 * o.GridSpacing, 0.0), Proton(2.5 * o.GridSpacing, 0.0)});
  o.PICSolveLangM(dt);
  EXPECT_EQ(o.SubStep, 7e-9);  // all at rest in no field: no speed, the step stays
  test::SetStore(o, {Electron(1.5 * o.GridSpacing, 4e5), Proton(2.5 * o.GridSpacing, -1e3)});
  const double before = ONEDPIC::tintegral2;
  o.PICSolveLangM(dt);
  EXPECT_DOUBLE_EQ(o.SubStep, o.GridSpacing / 4e5);
  EXPECT_GE(ONEDPIC::tintegral2, before);
}

TEST(SheathPredictorCorrector, PushesEveryParticleTalliesCellsOneToNAndSizesTheStep) {
  KeyedDraws draws(7);
  ONEDPIC o = TinySheath(draws);
  const double dx = o.GridSpacing, V = o.DepositSpacing, E = 50.0;
  o.ElectricField.assign(o.ElectricField.size(), E);
  o.SubStep = 1e-9;
  test::SetStore(o, {Electron(0.5 * dx, 1e5, 2.0), Electron(1.5 * dx, -2e5, 3.0, 0.5), Proton(2.5 * dx, 1e4, 5.0)});
  o.PropagateBeta();
  const double ae = -keDurava * E / keMass, ai = keDurava * E / kpMass;
  // A uniform field: every weighting of the two field values gives the same impulse.
  const double v0 = 1e5 + ae * 1e-9, v1 = -2e5 + ae * 0.5e-9, v2 = 1e4 + ai * 1e-9;
  EXPECT_DOUBLE_EQ(o.ParticleVelocityX[0], v0);
  EXPECT_DOUBLE_EQ(o.ParticleVelocityX[1], v1);
  EXPECT_DOUBLE_EQ(o.ParticlePosition[1], 1.5 * dx + v1 * 0.5e-9);
  EXPECT_DOUBLE_EQ(o.ParticlePosition[2], 2.5 * dx + v2 * 1e-9);
  // Cell 0 is pushed but not tallied.
  EXPECT_EQ(o.NodeElectronDensity[0], 0.0);
  EXPECT_EQ(o.NodeElectronEnergy[0], 0.0);
  EXPECT_DOUBLE_EQ(o.NodeElectronDensity[1], 1.5 / V);
  EXPECT_DOUBLE_EQ(o.NodeElectronEnergy[1], 0.5 * keMass * v1 * v1 * 0.5 * 3.0 / V);
  EXPECT_DOUBLE_EQ(o.NodeIonDensity[2], 5.0 / V);
  EXPECT_DOUBLE_EQ(o.SubStep, 0.25 * dx / std::max(std::abs(v1), 2e5));
  // Nothing moving: no finite step, the step stays.
  test::SetStore(o, {Electron(1.5 * dx, 0.0)});
  o.ElectricField.assign(o.ElectricField.size(), 0.0);
  o.SubStep = 3e-9;
  o.PropagateBeta();
  EXPECT_EQ(o.SubStep, 3e-9);
}

TEST(SheathPeriodicStep, AMidStepPositionBeforeTheWallWrapsToTheFarSide) {
  KeyedDraws draws(8);
  ONEDPIC o = TinySheath(draws);
  std::ostringstream said;
  o.Print = &said;
  const double dx = o.GridSpacing, L = o.DomainLength, dt = 1e-9, v = -0.2 * dx / dt;
  // A field everywhere on the grid: the particle, whose field is taken at
  // -0.1 dx (off the grid), feels none.
  o.ElectricField.assign(o.ElectricField.size(), 1e3);
  test::SetStore(o, {Electron(0.0, v, 1e9)});
  o.OldPotential = o.Potential;
  o.ThetaIterate(dt);
  EXPECT_EQ(o.ParticleVelocityX[0], v);
  // The end of the step, wrapped once: -0.2 dx is L - 0.2 dx.
  EXPECT_NEAR(o.ParticlePosition[0], L - 0.2 * dx, 1e-12 * L);
  // The last pass deposited at L - 0.1 dx: cell 3, nodes 3 and 4 only.
  EXPECT_EQ(o.DuravaDensity[0] + o.DuravaDensity[1] + o.DuravaDensity[2], 0.0);
  EXPECT_LT(o.DuravaDensity[3], 0.0);
  EXPECT_DOUBLE_EQ(o.DuravaDensity[3], o.DuravaDensity[4]);
  const int passes = CountLines(said.str(), "diff value ");
  EXPECT_GE(passes, 2);
  EXPECT_LE(passes, 10);
  EXPECT_EQ(o.SubStep, 1e-9);  // the step leaves SubStep alone
  EXPECT_EQ(o.CorrectionCubicA, std::vector<double>(4, 0.0));  // linear mode
}

TEST(SheathImplicitRun, FiftyThousandStepsKeepTheStoreBoundedAndReportHundredTimes) {
  // The rank's engine, as a run draws: the keyed draws cost most of an
  // unoptimised build's time here.
  std::mt19937_64 engine(9);
  EngineDraws draws(engine);
  test::SheathPlasma p;
  p.budget = 40;
  p.interior = 3;
  ONEDPIC o = test::KineticSheath(p, draws, 1e-10);
  test::SetStep(o, p, 1e-10);
  std::ostringstream said;
  o.Print = &said;
  const auto folder = std::filesystem::temp_directory_path() / ("sheath_beta_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  o.ResultFolder = folder.string();
  const std::size_t capacity = o.ParticlePosition.size();
  // The first step's Debye length, from the loaded cells with the temperature
  // 2E/n (no floor: the load temperature is taken away; injection uses the edge's).
  o.ElectronLoadTemperature = 0.0;
  double lambda = 1e12;
  for (std::size_t c = 0; c < o.NodeElectronDensity.size(); ++c) {
    const double T = 2.0 * o.NodeElectronEnergy[c] / o.NodeElectronDensity[c];
    lambda = std::min(lambda, std::sqrt(T * kEVPerJoule * kVacPerm / (std::max(1e6, o.NodeIonDensity[c]) * keDurava)));
  }
  o.PICControlBeta();
  const std::string text = said.str();
  {
    std::istringstream first(text.substr(text.find("time integral and 0/50000 ")));
    std::string words[4];  // "time integral and 0/50000"
    double dx = 0.0, printed = 0.0;
    first >> words[0] >> words[1] >> words[2] >> words[3] >> dx >> printed;
    EXPECT_NEAR(printed, lambda, 1e-5 * lambda);
  }
  EXPECT_EQ(CountLines(text, "time integral and "), 100);
  EXPECT_NE(text.find("time integral and 49500/50000 "), std::string::npos);
  EXPECT_EQ(text.find("time integral and 49501/"), std::string::npos);
  EXPECT_EQ(CountLines(text, "total energy "), 100);
  const std::string tail = "write results\nnext phase\n";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  // "diff value " lines come only before a progress block, one to ten of them.
  std::istringstream in(text);
  int diffs = 0, blocks = 0;
  bool inBlock = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("diff value ", 0) == 0) {
      EXPECT_FALSE(inBlock);
      ++diffs;
    } else if (line.rfind("time integral and ", 0) == 0) {
      EXPECT_GE(diffs, 1);
      EXPECT_LE(diffs, 10);
      diffs = 0;
      inBlock = true;
      ++blocks;
    } else if (line == "and three") {
      inBlock = false;
    }
  }
  EXPECT_EQ(blocks, 100);
  EXPECT_EQ(diffs, 0);
  // The store stays within the room it was loaded with.
  EXPECT_LE(o.ParticleCount, 2u * p.budget);
  EXPECT_EQ(o.ParticlePosition.size(), capacity);
  EXPECT_DOUBLE_EQ(o.SubStep, 1e-10);
  std::ifstream profile(folder / "plot_1d.dat");
  int rows = 0;
  for (std::string line; std::getline(profile, line);) ++rows;
  EXPECT_EQ(rows, 4);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tarrow
