// The right-hand sides on the two-tetrahedron fixture over 1-2 ranks: one row
// per term, each checked through its unscaled sum over the nodes, which must
// be dt x value x volume (the old-time term: value x volume); and the switch
// records the set-up gives and the dispatch reaches.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

#include "plasma/tests/FluidCase.h"

namespace {

using fluidtest::Model;
using fluidtest::Unscaled;
using fluidtest::Volume;
using fluidtest::Species;

// kN is a mass density: the surface sink row multiplies its -5e14 by the particle mass, which
// takes about 4.2e-13 off the old 2e-12.
constexpr double kDt = 0.5, kT = 300.0, kN = 2e-12;

struct Built {
  Model r;
  Built() {
    r.Mesh(fluidtest::TwoTets());
    // The state starts uniform and at rest, so no gradient adds to a sum and a row shows its own
    // term beside the old value.
    r.AddSpecies({kpMass, 1.0, 0.1, 0.2, {kT, kN, 0.0, 0.0, 0.0}});
    // The switches are set before Start, which builds the source records from them. A term that is
    // switched on but given no data must add nothing, as the "old time only" row checks.
    r.fc.kineticSurface = true;
    r.fc.pressureGrad = true;
    r.fc.nonlinearIterations = 1;
    // The flags pick the component a table feeds: this one the temperature, the next the x
    // velocity. Between rows the value is linear, so time 2 gives 20; outside them the end values
    // 10 and 30 hold. The second table's single row gives 4 at any time.
    r.fc.sourceTables.push_back({{true, false, false, false, false}, {{1.0, 10.0}, {3.0, 30.0}}});
    r.fc.sourceTables.push_back({{false, false, true, false, false}, {{0.0, 4.0}}});
    r.Start();
    r.f.timeStep = kDt;
    r.f.VectorSolve(0);  // every record scaled once
  }
};

TEST(FluidSources, EveryTermsUnscaledSumIsStepTimesValueTimesVolume) {
  // qm is the acceleration per unit field; K multiplies the squared field in the heating.
  const double m = kpMass, qm = keDurava / kpMass, K = keDurava * keDurava / kpMass;
  struct Row {
    const char* name;
    int component;
    int iteration;
    // Runs on a model already started and scaled, so it may change only what the dispatch itself
    // reads.
    std::function<void(Model&)> set;
    double term;  // per unit volume, beyond the old-time value
  };
  const Row rows[] = {
      {"old time only", 0, 0, [](Model&) {}, 0.0},
      {"volume heat source", 0, 0, [](Model& r) { r.fc.volumeSources[0][0].assign(2, 7.0); }, kDt * 7.0},
      {"heat table before its first row", 0, 0,
       [](Model& r) { r.fc.tableSourceIndex[0][0].assign(2, 0), r.f.fluidTime = 0.0; }, kDt * 10.0},
      {"heat table inside", 0, 0, [](Model& r) { r.fc.tableSourceIndex[0][0].assign(2, 0), r.f.fluidTime = 2.0; },
       kDt * 20.0},
      {"heat table after its last row", 0, 0,
       [](Model& r) { r.fc.tableSourceIndex[0][0].assign(2, 0), r.f.fluidTime = 9.0; }, kDt * 30.0},
      {"a table of another component", 0, 0, [](Model& r) { r.fc.tableSourceIndex[0][0].assign(2, 1); }, 0.0},
      {"cycle average ends the member early", 0, 0,
       [](Model& r) {
         // Only the cycle source may count here, 0.5 x 3 = 1.5. The volume source would add 3.5
         // and the field a heating of 1.5 K, so either one leaking through fails the row.
         r.f.cycleJump = true;
         r.f.cycleSources[0][0].resize(r.domain->Nodes(), 3.0);
         r.fc.volumeSources[0][0].assign(2, 7.0);
         for (auto& E : r.f.electricField) E.resize(r.domain->Nodes(), 1.0);
       },
       kDt * 3.0},
      {"charged heating", 0, 0,
       [](Model& r) {
         // The squares add to 1 + 4 + 4 = 9, so the term is 4.5 K; leaving out any one component
         // would change the sum.
         r.f.electricField[0].resize(r.domain->Nodes(), 1.0);
         r.f.electricField[1].resize(r.domain->Nodes(), 2.0);
         r.f.electricField[2].resize(r.domain->Nodes(), -2.0);
       },
       kDt * K * 9.0},
      {"surface sink", 1, 0, [](Model& r) { r.f.kineticSinks[0].resize(r.domain->Nodes(), -5e14); },
       kDt * m * -5e14},
      {"x velocity: old time, first pass", 2, 0, [](Model&) {}, 0.0},
      {"x velocity: old time, later pass", 2, 1, [](Model&) {}, 0.0},
      {"x velocity table", 2, 1, [](Model& r) { r.fc.tableSourceIndex[2][0].assign(2, 1); }, kDt * 4.0},
      {"x velocity force", 2, 1, [](Model& r) { r.f.electricField[0].resize(r.domain->Nodes(), 3.0); },
       kDt * qm * 3.0},
      {"x velocity pressure gradient", 2, 1,
       [](Model& r) { r.f.pressureGradient[0][0].resize(r.domain->Nodes(), 6.0); }, -kDt * 6.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new model for each row keeps one row's sources and assembled sums out of the next.
    Built b;
    Model& r = b.r;
    ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
    // The old-time term reads the last solutions, so all five components are filled before the
    // dispatch.
    for (int c = 0; c < 5; ++c) r.f.lastSolutions[static_cast<std::size_t>(c)][0] = r.f.solutions[static_cast<std::size_t>(c)][0];
    row.set(r);
    const double old = row.component == 0 ? kT : row.component == 1 ? kN : 0.0;
    tarrow::FluidConfig& rec = row.component == 0 ? r.f.thermalConfigs[0]
                               : row.component == 1 ? r.f.densityConfigs[0]
                                                    : r.f.velocityConfigs[0];
    // The component is a template argument, so the row's run-time number has to be mapped to a
    // call.
    switch (row.component) {
      case 0: r.f.DispatchSourceAssemblyImpl<0, 0>(rec, row.iteration); break;
      case 1: r.f.DispatchSourceAssemblyImpl<0, 1>(rec, row.iteration); break;
      default: r.f.DispatchSourceAssemblyImpl<0, 2>(rec, row.iteration); break;
    }
    const double V = Volume(r);
    const double want = (old + row.term) * V;
    // The margin follows the larger of the result and the old part, since a sink leaves a sum
    // smaller than what it was taken from. With both at 0 only 1e-300 remains.
    EXPECT_NEAR(Unscaled(r, rec, 0), want, 1e-12 * std::max(std::abs(want), std::abs(old * V)) + 1e-300);
  }
}

// v_x = x advects itself: node i gets dt x_i times the integral of N_i in the
// first pass, nothing in a later one; the old time enters every pass.
TEST(FluidSources, AdvectionEntersTheFirstVelocityPassOnly) {
  for (const int iteration : {0, 1, 4}) {
    Built b;
    Model& r = b.r;
    for (std::size_t i = 0; i < r.c.Owned().size(); ++i) r.Own(2, 0)[i] = r.c.X(r.c.Owned()[i])[0];
    // Exchanged before the copy below, so that nodes shared between ranks hold v_x = x in both the
    // present and the last solution.
    r.c.f.SendRecv(r.f.solutions[2][0]);
    for (int c = 0; c < 5; ++c) r.f.lastSolutions[static_cast<std::size_t>(c)][0] = r.f.solutions[static_cast<std::size_t>(c)][0];
    r.f.DispatchSourceAssemblyImpl<0, 2>(r.f.velocityConfigs[0], iteration);
    double old = 0.0, adv = 0.0;
    const tarrow::FluidConfig& rec = r.f.velocityConfigs[0];
    for (std::size_t i = 0; i < r.c.Owned().size(); ++i) {
      const double x = r.c.X(r.c.Owned()[i])[0];
      old += x * r.domain->nodeVolume[i];
      // v_x(i) du_x/dx = x times integral of N_i.
      adv += kDt * x * r.domain->nodeVolume[i];
    }
    // With dt = 0.5 the first pass must give 1.5 times the old-time sum and later passes exactly
    // that sum. The pass number is the same on every rank, so all of them join the same group
    // sums.
    const double want = r.Sum(old) + (iteration == 0 ? r.Sum(adv) : 0.0);
    EXPECT_NEAR(Unscaled(r, rec, 0), want, 1e-12 * want) << "pass " << iteration;
  }
}

// In the rows, an active charge adds 1 to the thermal and velocity indices and a kinetic surface
// adds 2 to all three. Negative zero counts as uncharged, and fieldsOff cancels even a charge of
// 2.
TEST(FluidSources, TheSetUpGivesEachKindItsSwitchesAndTheDispatchReachesThem) {
  struct Row {
    double charge;
    bool fieldsOff;
    bool kinetic;
    int thermal, density, velocity;  // record index; the velocity one outside the loop
  };
  const Row rows[] = {
      {1.0, false, false, 1, 0, 1},
      {-1.0, false, true, 3, 2, 3},
      {-0.0, false, false, 0, 0, 0},
      {2.0, true, false, 0, 0, 0},
  };
  for (const Row& row : rows) {
    Model r;
    r.Mesh(fluidtest::OneTet());
    r.AddSpecies({kpMass, row.charge, 0.0, 0.0, {kT, kN, 0.0, 0.0, 0.0}});
    r.fc.fieldsOff = row.fieldsOff;
    r.fc.kineticSurface = row.kinetic;
    r.Start();
    ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
    EXPECT_EQ(r.f.sourceLogic[0][0].Index(), row.thermal) << row.charge;
    EXPECT_EQ(r.f.sourceLogic[0][1].Index(), row.density) << row.charge;
    EXPECT_EQ(r.f.sourceLogic[0][2].Index(), row.velocity) << row.charge;
    r.f.timeStep = kDt;
    r.f.VectorSolve(0);
    ASSERT_TRUE(r.f.status.ok()) << r.f.status.message();
    // A byte of 2 is set like 1 and reaches the same member.
    r.f.sourceLogic[0][0].chargedFields = 2;
    r.f.DispatchSourceAssemblyImpl<0, 0>(r.f.thermalConfigs[0], 0);
    // The byte was forced on, so an uncharged row moves from 0 to 1, while 1 and 3 stay as they
    // are.
    EXPECT_EQ(r.f.lastSourceRecord, row.thermal | 1);
    r.f.DispatchSourceAssemblyImpl<0, 2>(r.f.velocityConfigs[0], 0);
    // The dispatch adds 4 to the velocity index inside the pass loop: 0, 1 and 3 become 4, 5 and
    // 7.
    EXPECT_EQ(r.f.lastSourceRecord, row.velocity | 4);
  }
}

// NaN compares unequal to zero, so a plain nonzero test would take this species for charged. Start
// itself must fail, before a time step is set or anything is solved.
TEST(FluidSources, AChargeThatIsNotANumberIsRefusedBeforeAnyStep) {
  Model r;
  r.Mesh(fluidtest::OneTet());
  r.AddSpecies({kpMass, std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0, {kT, kN, 0.0, 0.0, 0.0}});
  r.Start();
  ASSERT_FALSE(r.f.status.ok());
  // The message has to name the entry and its value, so a user can find it in the input.
  EXPECT_NE(r.f.status.message().find("\"Fluid_Particle_Durava\" is nan"), std::string::npos) << r.f.status.message();
}

}  // namespace
