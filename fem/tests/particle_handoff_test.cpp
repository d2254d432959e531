// Hand-offs to the particle mover over several ranks: the incident fields
// are held once however many hand-offs follow, beside the mover's own change
// of B and the mapped background; ghosts follow their owners; the recovered
// field joins E as the ECSim and CCLF hand-offs ask.
#include <gtest/gtest.h>

#include "core/Globals.h"
#include "fem/ParticleHandoff.h"
#include "fem/tests/FieldCase.h"

namespace {

struct Fields {
  FemMatrix f;
  MeshRecord m;
  testlayout::Mesh tm;
  tarrow::FemAll fem;

  Fields() {
    fieldtest::BuildCube(f, m, tm, 4, [](double, double, double) { return 0; });
    const auto& layout = f.layouts[static_cast<std::size_t>(f.nodeLayout)];
    for (auto* set : {&fem.eField, &fem.bField, &fem.eFieldOld, &fem.gradPotential, &fem.gradPotentialOld})
      set->assign(3, parvector<double>(layout));
  }
  std::size_t Owned() const { return f.rankNodes[static_cast<std::size_t>(kMyRank)].size(); }
  int Global(std::size_t j) const { return f.rankNodes[static_cast<std::size_t>(kMyRank)][j]; }
  // Owned value of component c of `set` at owned position j, and every copy
  // (owned and ghost) against a function of the global node.
  template <class Value>
  void ExpectEverywhere(const std::vector<parvector<double>>& set, Value value, const char* what) const {
    const auto& layout = f.layouts[static_cast<std::size_t>(f.nodeLayout)];
    for (std::size_t c = 0; c < 3; ++c)
      for (std::size_t r = 0; r < layout.slotMaps.size(); ++r)
        for (const auto& [g, slot] : layout.slotMaps[r])
          ASSERT_NEAR(set[c].slots[r][slot], value(static_cast<int>(g), c), 1e-12) << what << " node " << g;
  }
};

double Mapped(int g, std::size_t c) { return 1e-5 * (g + 1) * static_cast<double>(c + 1); }
double IncidentE(int g, std::size_t c, int step) { return std::sin(0.1 * step + g) * (c + 1.0); }
double IncidentH(int g, std::size_t c, int step) { return 100.0 * std::cos(0.3 * step - g) + static_cast<double>(c); }
double OwnB(int g, std::size_t c, int steps) { return 1e-7 * steps * (g % 5) * static_cast<double>(c + 1); }

double OwnE(int g, std::size_t c, int steps) { return 0.01 * steps * ((g % 3) - static_cast<double>(c)); }

// E either recovered afresh by each solve (which drops its incident part) or
// carried from solve to solve as the implicit models do; B always carried.
TEST(ParticleHandoff, IncidentFieldsAreHeldOnceBesideTheMoversOwnField) {
  for (const bool fresh : {true, false}) {
    Fields s;
    const auto me = static_cast<std::size_t>(kMyRank);
    // Set-up has put the mapped background into B.
    for (std::size_t c = 0; c < 3; ++c)
      for (std::size_t j = 0; j < s.Owned(); ++j) s.fem.bField[c].slots[me][j] = Mapped(s.Global(j), c);
    for (auto& t : s.fem.forceTerms) t.assign(s.Owned(), 0.0);
    const int steps = 40;
    for (int step = 1; step <= steps; ++step) {
      for (std::size_t c = 0; c < 3; ++c) {
        for (std::size_t j = 0; j < s.Owned(); ++j) {
          const int g = s.Global(j);
          s.fem.forceTerms[2 * c][j] = IncidentE(g, c, step);
          s.fem.forceTerms[6 + 2 * c][j] = IncidentH(g, c, step);
          s.fem.bField[c].slots[me][j] += OwnB(g, c, 1);  // the mover's Faraday step
          if (fresh)
            s.fem.eField[c].slots[me][j] = OwnE(g, c, step);
          else
            s.fem.eField[c].slots[me][j] += OwnE(g, c, 1);
        }
        if (fresh) s.fem.heldIncident.e[c].clear();  // as the recovery does
      }
      tarrow::HandOffParticleFields(s.fem, s.f, kMyRank, true, true);
    }
    s.ExpectEverywhere(
        s.fem.eField, [&](int g, std::size_t c) { return OwnE(g, c, steps) + IncidentE(g, c, steps); }, "E");
    s.ExpectEverywhere(
        s.fem.bField,
        [&](int g, std::size_t c) { return Mapped(g, c) + OwnB(g, c, steps) + kPerm * IncidentH(g, c, steps); },
        "B");
  }
}

TEST(ParticleHandoff, TheMappedFieldAloneStaysAsSetUpLeftIt) {
  Fields s;
  const auto me = static_cast<std::size_t>(kMyRank);
  for (std::size_t c = 0; c < 3; ++c)
    for (std::size_t j = 0; j < s.Owned(); ++j) s.fem.bField[c].slots[me][j] = Mapped(s.Global(j), c);
  for (int step = 0; step < 25; ++step) tarrow::HandOffParticleFields(s.fem, s.f, kMyRank, false, true);
  s.ExpectEverywhere(s.fem.bField, Mapped, "B");
  s.ExpectEverywhere(s.fem.eField, [](int, std::size_t) { return 0.0; }, "E");
}

TEST(ParticleHandoff, RecoveredFieldJoinsTheElectricField) {
  Fields s;
  const auto me = static_cast<std::size_t>(kMyRank);
  auto grad = [](int g, std::size_t c) { return 3.0 * g + static_cast<double>(c); };
  for (std::size_t c = 0; c < 3; ++c)
    for (std::size_t j = 0; j < s.Owned(); ++j) {
      s.fem.eField[c].slots[me][j] = 7.0;
      s.fem.gradPotential[c].slots[me][j] = grad(s.Global(j), c);
      s.fem.gradPotentialOld[c].slots[me][j] = 1.0;
    }
  // Split field: E keeps its values, E_old holds the recovered field.
  tarrow::ApplyRecoveredField(s.fem, s.f, kMyRank, true, false);
  s.ExpectEverywhere(s.fem.eField, [](int, std::size_t) { return 7.0; }, "E");
  for (std::size_t c = 0; c < 3; ++c)
    for (std::size_t j = 0; j < s.Owned(); ++j) EXPECT_EQ(s.fem.eFieldOld[c].slots[me][j], grad(s.Global(j), c));
  // Otherwise E grows by the change of the recovered field.
  tarrow::ApplyRecoveredField(s.fem, s.f, kMyRank, false, false);
  s.ExpectEverywhere(s.fem.eField, [&](int g, std::size_t c) { return 7.0 + grad(g, c) - 1.0; }, "E");
}

}  // namespace
