// The set-up's electron choice, its refusals and its target lists on one
// rank, and the library's shutdown listing.
#include <sstream>

#include "core/Globals.h"
#include "surface/SurfaceKinetics.h"
#include "surface/tests/KineticsStripCase.h"

namespace tarrow::kinetics_test {
namespace {

const KineticsSum kAlone = [](std::vector<double>&) {};

using KineticsSetUp = KineticsDir;

KineticsCase PicCase() {
  KineticsCase c = StripCase(0);
  c.picModel = true;
  c.picSpeciesCodes = {2, 1};
  c.picSpeciesCount = 2;
  return c;
}

TEST_F(KineticsSetUp, ElectronsAndRefusals) {
  struct Row {
    const char* what;
    KineticsCase kase;
    std::function<void(Strip&)> mesh;
    bool ok;
    std::string logEnd;
  } rows[] = {
      {"no PIC and no fluid species", StripCase(0), [](Strip&) {}, false,
       "SurfaceKinetics Error: No Electrons in System\n"},
      {"PIC electrons: the fluid is not examined",
       [] {
         KineticsCase c = PicCase();
         c.fluidSpeciesMass = {keMass};
         c.fluidSpeciesCharge = {-1};
         c.fluidSpeciesCount = 1;
         return c;
       }(),
       [](Strip&) {}, true, ""},
      {"a fluid species heavier than an electron is none",
       [] {
         KineticsCase c = StripCase(0);
         c.fluidSpeciesMass = {1.2 * keMass};
         c.fluidSpeciesCharge = {-1};
         return c;
       }(),
       [](Strip&) {}, false, "SurfaceKinetics Error: No Electrons in System\n"},
      {"a table fault fails the set-up",
       [] {
         KineticsCase c = PicCase();
         c.picSpeciesCount = 1;  // PIC environment 2 is then out of range
         return c;
       }(),
       [](Strip&) {}, false,
       "Surface species 0 references invalid PIC environment.\nSurfaceKinetics Error: durava.kinetic.bnd\n"},
      {"a kinetic surface without elements",
       PicCase(),
       [](Strip& s) {
         for (auto& b : s.mesh.boundaryElements)
           if (b.boundary == 3) b.boundary = 1;
       },
       false, "SurfaceKinetics Error: Kinetic Surface 4 has no boundary elements in the mesh (durava.call line 9)\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    WriteStripTable(false);
    Strip strip(0, 1);
    row.mesh(strip);
    SurfaceKinetics sk;
    std::ostringstream log;
    EXPECT_EQ(sk.GeneralQualityCheck(row.kase, strip.mesh, kAlone, log), row.ok) << log.str();
    const std::string text = log.str();
    ASSERT_GE(text.size(), row.logEnd.size()) << text;
    EXPECT_EQ(text.substr(text.size() - row.logEnd.size()), row.logEnd);
    if (row.ok) {
      EXPECT_TRUE(sk.electronsFromPic);
      EXPECT_FALSE(sk.electronsFromFluid);
      EXPECT_NE(text.find("SurfaceKinetics: Treating electron as PIC, component 2\n"), std::string::npos) << text;
    }
  }
}

TEST_F(KineticsSetUp, TargetsAndGeometry) {
  // Surface species to both a fluid species and a PIC environment: fluid only.
  WriteStripTable(true);
  {
    auto lines = Lines("durava.kinetic.bnd");
    lines[9] = "Surface PIC env 1";
    WriteLines("durava.kinetic.bnd", lines);
  }
  KineticsCase c = PicCase();
  c.fluidSpeciesCount = 2;
  Strip strip(0, 1);
  // A boundary element of surface 2 without nodes: geometry, no targets.
  strip.mesh.boundaryElements.push_back({{}, 2, 11, 2e-4});
  SurfaceKinetics sk;
  std::ostringstream log;
  ASSERT_TRUE(sk.GeneralQualityCheck(c, strip.mesh, kAlone, log)) << log.str();
  EXPECT_TRUE(sk.picSinkTargets[0].empty());
  // Every surface node once per bulk species: nodes 0-6, 7-12 and {0, 13}.
  EXPECT_EQ(sk.etchTargets[0].size(), 7u);
  EXPECT_EQ(sk.etchTargets[2].size(), 6u);
  EXPECT_EQ(sk.etchTargets[3].size(), 2u);
  // One sink entry per element and node: 6, 5 and 1 two-node elements.
  EXPECT_EQ(sk.fluidSinkTargets[0].size(), 12u);
  EXPECT_EQ(sk.fluidSinkTargets[2].size(), 10u);
  EXPECT_EQ(sk.fluidSinkTargets[3].size(), 2u);
  for (const auto& t : sk.fluidSinkTargets[2]) EXPECT_EQ(t.species, 1);
  double area = 2e-4, volume = strip.mesh.elementVolumes[11];
  for (int cell = 7; cell < Strip::M; ++cell) {
    area += 1e-4 * (1 + 0.05 * cell);
    volume += strip.mesh.elementVolumes[cell];
  }
  EXPECT_NEAR(sk.surfaceGeometry[2].second, area, 1e-18);
  EXPECT_NEAR(sk.surfaceGeometry[2].first, volume, 1e-18);
  EXPECT_EQ(sk.surfaceElementCounts, (std::vector<double>{6, 1, 6, 1, 12}));
  EXPECT_EQ(sk.surfaceGeometry.size(), 5u);  // every boundary number, kinetic or not
}

// Particle and fluid ions at once: one ion density, and their temperatures
// density-weighted mean rather than their sum.
TEST_F(KineticsSetUp, TwoIonPopulationsMeanTheirTemperatures) {
  WriteStripTable(false);
  const Strip strip(0, 1);
  SurfaceKinetics sk;
  std::ostringstream log;
  ASSERT_TRUE(sk.GeneralQualityCheck(PicStripCase(0), strip.mesh, kAlone, log)) << log.str();
  const double eV = 1 / 6.242e18, mass = 40 * kpMass;
  const auto ne = strip.Moments(1e15), Te = strip.Moments(2 * eV), ni = strip.Moments(1e15), Ti = strip.Moments(eV);
  const NodeParts T = strip.Parts(2 * 11604.525), rho = strip.Parts(3e15 * mass);
  KineticsPlasmaView plasma;
  plasma.picDensity = {&ne, &ni};
  plasma.picEnergy = {&Te, &Ti};
  plasma.picElectronEnv = 0;
  plasma.picIonEnv = 1;
  plasma.fluidTemperature = {&T};
  plasma.fluidDensity = {&rho};
  plasma.fluidSpeciesMass = {mass};
  plasma.fluidIonSpecies = 0;
  NodeParts sink = strip.Parts();
  plasma.picSinks = {&sink, &sink};
  ASSERT_TRUE(sk.Covers(plasma));
  sk.UpdateSurfaces(plasma, kAlone);
  for (const auto& [s, q] : sk.surfaceQuantities) {
    EXPECT_NEAR(q.ionDensity, 4e15, 4e3) << s;
    EXPECT_NEAR(q.ionTemp, 1.75 * 11604.525, 1e-9) << s;  // (1·1 eV + 3·2 eV) / 4
    EXPECT_NEAR(q.ionTempEv, 1.75, 1e-12) << s;
  }
}

using KineticsFinish = KineticsDir;

TEST_F(KineticsFinish, ListsTheLibraryMessages) {
  struct Row {
    int messages;
    bool control;
    std::string out;
  } rows[] = {
      {0, true, "Print error stack in PYROLAN:\nNo Errors Encountered\n\n"},
      {3, true,
       "Print error stack in PYROLAN:\n"
       "ZykSetUnitSystem: no current chemistry set\n"
       "ZykSetUnitSystem: no current chemistry set\n"
       "ZykSetUnitSystem: no current chemistry set\n\n"},
      {3, false, ""},
  };
  for (const Row& row : rows) {
    ZykEraseErrorMessages();
    int unit = 1;
    for (int i = 0; i < row.messages; ++i) ZykSetUnitSystem(&unit);
    SurfaceKinetics sk;
    std::ostringstream out;
    sk.PyrolanFinish(out, row.control);
    EXPECT_EQ(out.str(), row.out);
    EXPECT_EQ(Messages().size(), row.control ? 0u : static_cast<std::size_t>(row.messages));
  }
}

// The co-simulation buffers take the gathered node values of their own
// entry, and never more than the buffers or the gathered values hold.
TEST(KineticsPlasmaForPyrolan, CopiesEachEntrysNodes) {
  SurfaceKinetics sk;
  sk.densityOutBuffers = {{0, 0, 0}, {0, 0, 0}};
  sk.temperatureOutBuffers = {{0, 0, 0}, {0, 0}};
  const std::vector<std::vector<double>> n = {{1, 2, 3}, {4, 5}}, T = {{7, 8, 9}, {10, 11, 12}};
  sk.PlasmaForPyrolan(n, T, 3);
  EXPECT_EQ(sk.densityOutBuffers, (std::vector<std::vector<double>>{{1, 2, 3}, {4, 5, 0}}));
  EXPECT_EQ(sk.temperatureOutBuffers, (std::vector<std::vector<double>>{{7, 8, 9}, {10, 11}}));
  sk.PlasmaForPyrolan(T, n, 0);  // no nodes: nothing copied
  EXPECT_EQ(sk.densityOutBuffers[0][0], 1);
}

}  // namespace
}  // namespace tarrow::kinetics_test
