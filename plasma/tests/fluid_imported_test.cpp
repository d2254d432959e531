// The imported collision and reaction rates in the fluid right-hand sides, on
// the two-tetrahedron fixture over 1-2 ranks: each member's unscaled sum over
// the nodes gains dt x value x volume (value the rate in the solved unit),
// zero rates change nothing, and a coupled member's accumulator gains the
// value once per assembly.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <stdexcept>

#include "plasma/tests/FluidCase.h"

namespace {

using fluidtest::Model;
using fluidtest::Unscaled;
using fluidtest::Volume;

constexpr double kDt = 0.5, kT = 300.0, kN = 2e-12;

// A node-layout vector holding `value` everywhere.
parvector<double> Filled(const Model& r, double value) {
  parvector<double> v = r.f.solutions[0][0];
  for (auto& slot : v.slots) std::fill(slot.begin(), slot.end(), value);
  return v;
}

// The model on the fixture with one species, scaled once, its rates view
// over containers of its own; `charge` switches the field terms on.
struct Built {
  Model r;
  std::vector<parvector<double>> density, temperature;
  std::vector<std::vector<parvector<double>>> velocity;

  explicit Built(double charge = 0.0, double mass = kpMass, bool kinetic = false) {
    r.Mesh(fluidtest::TwoTets());
    r.AddSpecies({mass, charge, 0.1, 0.2, {kT, kN, 0.0, 0.0, 0.0}});
    r.fc.kineticSurface = kinetic;
    r.fc.nonlinearIterations = 1;
    r.Start();
    r.f.timeStep = kDt;
    r.f.VectorSolve(0);
    for (int c = 0; c < 5; ++c)
      r.f.lastSolutions[static_cast<std::size_t>(c)][0] = r.f.solutions[static_cast<std::size_t>(c)][0];
    Rates(0.0, 0.0, {0.0, 0.0, 0.0});
    r.f.importedRates = {&density, &temperature, &velocity};
  }
  void Rates(double n, double t, std::array<double, 3> v) {
    density = {Filled(r, n)};
    temperature = {Filled(r, t)};
    velocity = {{Filled(r, v[0]), Filled(r, v[1]), Filled(r, v[2])}};
  }
  tarrow::FluidConfig& Record(int component) {
    return component == 0 ? r.f.thermalConfigs[0] : component == 1 ? r.f.densityConfigs[0] : r.f.velocityConfigs[0];
  }
  // The member of the component with imported rates on or off (and coupled
  // cycles as given); returns its right-hand side.
  std::vector<double> Assemble(int component, bool imported, int iteration = 0, bool coupled = false) {
    const auto kind = static_cast<std::size_t>(std::min(component, 2));
    tarrow::SourceLogic& L = r.f.sourceLogic[0][kind];
    L.importRates = imported;
    L.coupledCycles = coupled;
    L.velocityPass = component >= 2;
    tarrow::FluidConfig& rec = Record(component);
    switch (component) {
      case 0: r.f.DispatchSourceAssemblyImpl<0, 0>(rec, iteration); break;
      case 1: r.f.DispatchSourceAssemblyImpl<0, 1>(rec, iteration); break;
      case 2: r.f.DispatchSourceAssemblyImpl<0, 2>(rec, iteration); break;
      case 3: r.f.DispatchSourceAssemblyImpl<0, 3>(rec, iteration); break;
      default: r.f.DispatchSourceAssemblyImpl<0, 4>(rec, iteration); break;
    }
    return rec.sources[static_cast<std::size_t>(component >= 2 ? component - 2 : 0)];
  }
  double Sum(int component) {
    return Unscaled(r, Record(component), static_cast<std::size_t>(component >= 2 ? component - 2 : 0));
  }
};

struct Row {
  const char* name;
  int component;
  double charge, mass;
  bool kinetic;
  int iteration;
  double n, t;
  std::array<double, 3> v;
  double term;  // per unit volume and step beyond the old-time value
};

constexpr double kM2 = 40.0 * kpMass;
const Row kRows[] = {
    {"heating", 0, 0.0, kpMass, false, 0, 0.0, 2.0, {}, kDt * 2.0 * kKelvinPerEV},
    {"heating does not depend on the mass", 0, 0.0, kM2, false, 0, 0.0, 2.0, {}, kDt * 2.0 * kKelvinPerEV},
    {"heating in the charged pass (no field)", 0, 1.0, kpMass, false, 0, 0.0, 2.0, {}, kDt * 2.0 * kKelvinPerEV},
    {"heating with the surface switch", 0, 0.0, kpMass, true, 0, 0.0, 2.0, {}, kDt * 2.0 * kKelvinPerEV},
    {"cooling lowers the row", 0, 0.0, kpMass, false, 0, 0.0, -3.0, {}, -kDt * 3.0 * kKelvinPerEV},
    {"heating in a later pass", 0, 0.0, kpMass, false, 1, 0.0, 2.0, {}, kDt * 2.0 * kKelvinPerEV},
    {"production", 1, 0.0, kpMass, false, 0, 1e14, 0.0, {}, kDt * kpMass * 1e14},
    {"production scales with the mass", 1, 0.0, kM2, false, 0, 1e14, 0.0, {}, kDt * kM2 * 1e14},
    {"production in the surface pass (no sink)", 1, 0.0, kpMass, true, 0, 1e14, 0.0, {}, kDt * kpMass * 1e14},
    {"loss lowers the row", 1, 0.0, kpMass, false, 0, -1e14, 0.0, {}, -kDt * kpMass * 1e14},
    {"x acceleration", 2, 0.0, kpMass, false, 0, 0.0, 0.0, {5.0, 7.0, 11.0}, kDt * 5.0},
    {"y acceleration", 3, 0.0, kpMass, false, 1, 0.0, 0.0, {5.0, 7.0, 11.0}, kDt * 7.0},
    {"z acceleration", 4, 0.0, kpMass, false, 2, 0.0, 0.0, {5.0, 7.0, 11.0}, kDt * 11.0},
    {"z acceleration in the force pass (no field)", 4, 1.0, kpMass, false, 1, 0.0, 0.0, {5.0, 7.0, 11.0},
     kDt * 11.0},
    {"x deceleration", 2, 0.0, kpMass, false, 1, 0.0, 0.0, {-5.0, 7.0, 11.0}, -kDt * 5.0},
};

TEST(FluidImported, EachMembersUnscaledSumGainsStepTimesRateTimesVolume) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    Built b(row.charge, row.mass, row.kinetic);
    ASSERT_TRUE(b.r.f.status.ok()) << b.r.f.status.message();
    for (auto& E : b.r.f.electricField) E = Filled(b.r, 0.0);
    if (row.kinetic) b.r.f.kineticSinks[0] = Filled(b.r, 0.0);
    b.Assemble(row.component, false, row.iteration);
    const double without = b.Sum(row.component);
    b.Rates(row.n, row.t, row.v);
    b.Assemble(row.component, true, row.iteration);
    const double with = b.Sum(row.component);
    const double want = row.term * Volume(b.r);
    EXPECT_NEAR(with - without, want, 1e-12 * (std::abs(want) + std::abs(without)));
  }
}

// Zero rates add exact zeros: the member equals the one without imported
// rates bit for bit, in every pass a second switch shares.
TEST(FluidImported, ZeroRatesLeaveEveryMemberAsWithoutThem) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    Built b(row.charge, row.mass, row.kinetic);
    b.r.f.electricField[0] = Filled(b.r, 3.0);
    b.r.f.electricField[1] = Filled(b.r, -2.0);
    b.r.f.electricField[2] = Filled(b.r, 1.5);
    if (row.kinetic) b.r.f.kineticSinks[0] = Filled(b.r, -4e13);
    const std::vector<double> without = b.Assemble(row.component, false, row.iteration);
    const std::vector<double> with = b.Assemble(row.component, true, row.iteration);
    EXPECT_EQ(with, without);
  }
}

// The fused pass (field or sink term, then the imported term, per entry)
// equals the two terms added in separate passes up to rounding.
TEST(FluidImported, AFusedPassEqualsSeparatePassesWithinRounding) {
  struct Fused {
    const char* name;
    int component;
    double charge;
    bool kinetic;
  };
  for (const Fused& row : {Fused{"charged heating", 0, 2.0, false}, Fused{"surface sink", 1, 0.0, true},
                           Fused{"x force", 2, -1.0, false}, Fused{"z force", 4, 1.0, false}}) {
    SCOPED_TRACE(row.name);
    Built b(row.charge, kpMass, row.kinetic);
    b.r.f.electricField[0] = Filled(b.r, 3e3);
    b.r.f.electricField[1] = Filled(b.r, -2e3);
    b.r.f.electricField[2] = Filled(b.r, 1.5e3);
    if (row.kinetic) b.r.f.kineticSinks[0] = Filled(b.r, -4e13);
    const std::vector<double> other = b.Assemble(row.component, false);
    b.Rates(3e13, -7.0, {2e4, -1e4, 5e3});
    const std::vector<double> fused = b.Assemble(row.component, true);
    // The imported term alone: the same member with the other term off.
    if (row.kinetic) b.r.f.kineticSinks[0] = Filled(b.r, 0.0);
    for (auto& E : b.r.f.electricField) E = Filled(b.r, 0.0);
    const std::vector<double> base = b.Assemble(row.component, false);
    const std::vector<double> imported = b.Assemble(row.component, true);
    ASSERT_EQ(fused.size(), other.size());
    for (std::size_t i = 0; i < fused.size(); ++i) {
      const double separate = other[i] + (imported[i] - base[i]);
      EXPECT_NEAR(fused[i], separate, 1e-12 * (std::abs(other[i]) + std::abs(imported[i]))) << "node " << i;
    }
  }
}

// The accelerated step applies the cycle mean alone: nothing is imported,
// and the member reads no rate vector.
TEST(FluidImported, AnAcceleratedStepImportsNothing) {
  for (int component : {0, 1, 2}) {
    Built b;
    b.r.f.cycleJump = true;
    b.r.f.cycleSources[static_cast<std::size_t>(component)][0] = Filled(b.r, 3.0);
    const std::vector<double> without = b.Assemble(component, false);
    b.temperature.clear(), b.density.clear(), b.velocity.clear();
    EXPECT_EQ(b.Assemble(component, true), without) << "component " << component;
  }
}

// A fluid species without its rate vectors is a broken invariant: the member
// throws, naming the species, for the driver's one catch.
TEST(FluidImported, ASpeciesWithoutItsRateVectorsThrows) {
  for (int component : {0, 1, 3}) {
    Built b;
    b.temperature.clear(), b.density.clear();
    b.velocity = {{Filled(b.r, 0.0)}};  // one axis of three
    try {
      b.Assemble(component, true);
      ADD_FAILURE() << "component " << component << " did not throw";
    } catch (const std::logic_error& e) {
      EXPECT_NE(std::string(e.what()).find("fluid species 1 has no imported"), std::string::npos) << e.what();
    }
  }
}

// A coupled member's right-hand side equals the uncoupled one bit for bit,
// and one assembly raises the accumulator at every node by the rate's source
// value in total (each of the node's entries adds its share).
TEST(FluidImported, ACoupledMemberAddsTheSourceValueOncePerAssembly) {
  struct Coupled {
    int component;
    double value;  // the source value of the rates below
  };
  for (const Coupled& row : {Coupled{0, -7.0 * kKelvinPerEV}, Coupled{1, kpMass * 3e13}, Coupled{2, 2e4},
                             Coupled{3, -1e4}, Coupled{4, 5e3}}) {
    SCOPED_TRACE(row.component);
    Built b;
    b.Rates(3e13, -7.0, {2e4, -1e4, 5e3});
    const std::vector<double> uncoupled = b.Assemble(row.component, true);
    auto& shares = b.r.f.cycleSources[static_cast<std::size_t>(row.component)][0];
    shares = Filled(b.r, 0.0);
    EXPECT_EQ(b.Assemble(row.component, true, 0, true), uncoupled);
    const std::vector<double>& mine = shares.slots[static_cast<std::size_t>(kMyRank)];
    for (std::size_t i = 0; i < b.r.c.Owned().size(); ++i)
      EXPECT_NEAR(mine[i], row.value, 1e-14 * std::abs(row.value)) << "node " << i;
  }
}

// The share on its own: N entries of a node add the value once.
TEST(FluidImported, TheSharesOfANodesEntriesAddToItsSourceValue) {
  std::vector<double> shares{0.0, 0.0};
  for (int k = 0; k < 7; ++k) tarrow::AddImportedShare<tarrow::ImportedKind::kProduction>(shares.data(), 1, 3.0, 2.0, 7.0);
  EXPECT_DOUBLE_EQ(shares[1], 6.0);
  EXPECT_EQ(shares[0], 0.0);
  tarrow::AddImportedShare<tarrow::ImportedKind::kHeating>(nullptr, 0, 3.0, 2.0, 7.0);  // uncoupled: nothing
}

}  // namespace
