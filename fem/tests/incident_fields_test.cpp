// The incident-field terms at the owned nodes: the plane wave against
// H = p x E / (mu0 c), the wave replacing imported values, the call before
// kept as the previous values, and imports summed through the stepped path.
#include <gtest/gtest.h>

#include <cmath>

#include "core/Globals.h"
#include "core/tests/CoreTestSupport.h"
#include "fem/FemAll.h"
#include "fem/IncidentFields.h"

namespace {

using tarrow::kIncidentE;
using tarrow::kIncidentH;

struct Nodes {
  std::vector<int> owned{0, 1, 2, 3};
  std::vector<std::array<double, 3>> coords{{0.1, 0.2, 0.3}, {1.0, -2.0, 0.5}, {3.0, 3.0, 3.0}, {7, 7, 7}};
  std::unordered_map<int, int> waveNodes{{0, 0}, {1, 0}, {2, 0}};  // node 3 lies outside the wave's bodies
};

std::array<double, 3> At(const tarrow::FemAll& f, std::size_t base, std::size_t j) {
  return {f.forceTerms[base][j], f.forceTerms[base + 2][j], f.forceTerms[base + 4][j]};
}

TEST(IncidentFields, PlaneWaveMagneticFieldIsTravelCrossElectricOverImpedance) {
  const Nodes n;
  const double eta = kPerm * clight;
  for (int a = 1; a <= 3; ++a)
    for (int p = 1; p <= 3; ++p) {
      tarrow::FemAll f;
      f.forceFirstPass = true;
      f.time = 3.1e-9;
      const tarrow::PlaneWave w{a, p, 7.5, 2.4e8};
      tarrow::IncidentInputs in(n.owned, n.coords);
      in.wave = &w;
      in.waveNodes = &n.waveNodes;
      tarrow::BuildIncidentTerms(f, in);
      EXPECT_FALSE(f.forceFirstPass);
      for (std::size_t j = 0; j < 3; ++j) {
        const auto e = At(f, kIncidentE, j), h = At(f, kIncidentH, j);
        const double x = n.coords[j][static_cast<std::size_t>(p - 1)];
        const double v = 7.5 * std::sin(2 * 3.141592653589793 * 2.4e8 * (f.time - x / clight));
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(e[k], k == a - 1 ? v : 0.0, 1e-12);
        const double hNorm = std::hypot(h[0], h[1], h[2]);
        EXPECT_NEAR(hNorm, std::fabs(v) / eta, 1e-14);
        if (a == p) continue;  // E along the travel: no physical H to compare with
        const std::array<double, 3> unit{p == 1 ? 1.0 : 0.0, p == 2 ? 1.0 : 0.0, p == 3 ? 1.0 : 0.0};
        const std::array<double, 3> cross{unit[1] * e[2] - unit[2] * e[1], unit[2] * e[0] - unit[0] * e[2],
                                          unit[0] * e[1] - unit[1] * e[0]};
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(h[k], cross[k] / eta, 1e-14) << "a " << a << " p " << p;
      }
      // Outside the wave's bodies nothing.
      EXPECT_EQ(At(f, kIncidentE, 3), (std::array<double, 3>{0, 0, 0}));
      EXPECT_EQ(At(f, kIncidentH, 3), (std::array<double, 3>{0, 0, 0}));
    }
}

TEST(IncidentFields, PreviousValuesAreThoseOfTheCallBefore) {
  const Nodes n;
  tarrow::FemAll f;
  f.forceFirstPass = true;
  const tarrow::PlaneWave w{2, 1, 1.0, 1e8};
  tarrow::IncidentInputs in(n.owned, n.coords);
  in.wave = &w;
  in.waveNodes = &n.waveNodes;
  f.time = 1e-9;
  tarrow::BuildIncidentTerms(f, in);
  const std::vector<double> first = f.forceTerms[kIncidentE + 2];
  for (double v : f.forceTerms[kIncidentE + 3]) EXPECT_EQ(v, 0.0);
  f.time = 2e-9;
  tarrow::BuildIncidentTerms(f, in);
  EXPECT_EQ(f.forceTerms[kIncidentE + 3], first);
  EXPECT_NE(f.forceTerms[kIncidentE + 2], first);
}

TEST(IncidentFields, TheWaveReplacesImportedValuesAndImportsAreSummed) {
  coretest::CapturedLog log;
  coretest::ScratchDir dir;
  const std::string table =
      "t\nFrequencies 1\nFrequency 1e6\n"
      "a -10, -10, -10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0\n"
      "b 10, 10, 10, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0\n";
  dir.Write("a.dat", table);
  const Nodes n;
  FieldImport one, two;
  for (FieldImport* t : {&one, &two}) {
    t->fileName = "a.dat";
    t->ImportData();
    ASSERT_TRUE(t->ok) << t->problem;
    t->MapPoints(n.coords, 1);
  }
  two.component = 1;
  two.MapPoints(n.coords, 1);
  tarrow::FemAll f;
  f.forceFirstPass = true;
  f.time = 2.5e-7;
  tarrow::IncidentInputs in(n.owned, n.coords);
  in.importsOn = true;
  in.imports = {&one, &two};
  tarrow::BuildIncidentTerms(f, in);
  for (std::size_t j = 0; j < n.owned.size(); ++j)
    EXPECT_NEAR(f.forceTerms[kIncidentE][j], one.EF(f.time, n.owned[j])[0] + two.EF(f.time, n.owned[j])[0], 1e-12);
  EXPECT_NE(f.forceTerms[kIncidentE][0], 0.0);

  const tarrow::PlaneWave w{3, 1, 2.0, 1e7};
  in.wave = &w;
  in.waveNodes = &n.waveNodes;
  tarrow::BuildIncidentTerms(f, in);
  for (std::size_t j = 0; j < n.owned.size(); ++j) EXPECT_EQ(f.forceTerms[kIncidentE][j], 0.0);
  EXPECT_NE(f.forceTerms[kIncidentE + 4][0], 0.0);
}

}  // namespace
