// The background field through the transport control: the field map hands
// a nodal field to the run action, and a proton crossing the meshed vacuum
// gap in front of a silicon target arrives with q dV more kinetic energy,
// which it leaves in the target. The same start-up runs once without the
// field and once with it; the difference of the absorbed energies is the
// potential difference along the path, summed element by element. The
// physics list's step limit acts in volumes named "Absorber": the vacuum gap
// is one, and the protons start inside it, so that the element-wise constant
// field is integrated in steps of 0.01 mm and no step reaches across a jump
// of the field from outside.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <memory>

#include "core/Globals.h"
#include "core/tests/CoreTestSupport.h"
#include "transport/G4Control.h"
#include "transport/VoskRunAction.h"
#include "transport/tests/TransportMeshes.h"

namespace {

constexpr int kGapLayers = 8;
constexpr double kLayer = 0.5e-3;     // m, the gap's layers from z = -4 mm to 0
constexpr double kTarget = 0.1e-3;  // m of silicon from z = 0
constexpr double kHalfWidth = 5e-3;
constexpr double kField = 1e8;        // V/m along +z in the gap
constexpr int kProtons = 20;

const char* const kGeometry = R"(<?xml version="1.0"?>
<gdml>
  <solids>
    <box name="WorldBox" x="40" y="40" z="40" lunit="mm"/>
    <box name="GapBox" x="10" y="10" z="4" lunit="mm"/>
    <box name="TargetBox" x="10" y="10" z="0.1" lunit="mm"/>
  </solids>
  <structure>
    <volume name="Absorber"><materialref ref="G4_Galactic"/><solidref ref="GapBox"/></volume>
    <volume name="Target"><materialref ref="G4_Si"/><solidref ref="TargetBox"/></volume>
    <volume name="World"><materialref ref="G4_Galactic"/><solidref ref="WorldBox"/>
      <physvol name="Absorber"><volumeref ref="Absorber"/><position name="g" z="-2" unit="mm"/></physvol>
      <physvol><volumeref ref="Target"/><position name="t" z="0.05" unit="mm"/></physvol>
    </volume>
  </structure>
  <setup name="Default" version="1.0"><world ref="World"/></setup>
</gdml>
)";

// The gap's layers from z = -4 mm to 0, then the target's.
transporttest::MeshCase GapMesh() {
  std::vector<double> z;
  for (int k = 0; k <= kGapLayers; ++k) z.push_back((k - kGapLayers) * kLayer);
  z.push_back(kTarget);
  return transporttest::LayerMesh(z, kHalfWidth);
}

TEST(FieldGain, AProtonCrossingAPotentialDifferenceGainsQTimesIt) {
  kMyRank = 0;
  kWorldSize = 1;
  kMPIControl = 0;
  coretest::CapturedLog log;
  coretest::ScratchDir dir;
  std::ofstream("G4_model.gdml") << kGeometry;
  std::ofstream("geo_tarrow_int.in") << "/g4standin/msc false\n/testem/stepMax 0.01 mm\n/gps/particle proton\n"
                                        "/gps/energy 1 MeV\n/gps/pos/centre 0 0 -3.9 mm\n/gps/direction 0 0 1\n";
  std::ofstream("mast_tarrow_int.in") << "/run/beamOn " << kProtons << "\n \n \n/run/beamOn " << kProtons
                                      << "\n \n \n";

  const transporttest::MeshCase mesh = GapMesh();
  transporttest::Mapped mapped = transporttest::MapCase(mesh);
  ASSERT_TRUE(mapped.ok) << mapped.extract->status.message();
  Extract& x = *mapped.extract;
  transporttest::OneSourceRuns(x, kProtons, 2);

  TransportRecord results;
  double dt = 1.0;
  bool fieldOn = false;
  tarrow::G4Control control;
  tarrow::TransportStepView& v = control.view;
  v.results = &results;
  v.extract = &x;
  v.tree = mapped.tree.get();
  v.currentDt = &dt;
  v.nodeCount = mesh.nodes.size();
  v.runOptions = [&dt] {
    VoskRunOptions o;
    o.deterministic = true;
    o.backgroundField = true;
    o.currentDt = &dt;
    return o;
  };
  // The field solver's nodal values: E along +z on the gap's nodes, none on
  // the target's far face or beyond.
  v.gatherField = [&](std::array<std::vector<double>, 4>& field) {
    for (std::size_t n = 0; n < mesh.nodes.size(); ++n) {
      const double z = mesh.nodes[n][2];
      field[2][n] = fieldOn && z < -1e-9 ? kField : 0.0;
      field[3][n] = fieldOn ? -kField * std::min(z, 0.0) : 0.0;
    }
  };
  control.G4First();
  control.G4InitialCall();
  ASSERT_EQ(x.status.message(), "");

  const double rho = 2330.0;  // kg/m^3 of silicon
  double absorbed[2] = {};
  for (int run = 0; run < 2; ++run) {
    fieldOn = run == 1;
    control.G4FieldMap();
    control.NextRunPrep();
    control.G4NextRun();
    ASSERT_EQ(x.status.message(), "") << "run " << run + 1;
    const std::size_t a = kGapLayers;  // the target's element
    absorbed[run] = results.g4EdepDens[a] * x.elementVolume[a] * rho * 1.60218e-19 / 1.60218e-11;
  }
  // The element field is the mean over its nodes: full in the gap's first
  // seven layers (of which the proton crosses 0.4 mm of the first), half in
  // the last, whose far nodes lie on the target.
  const double dV = kField * (0.4e-3 + (kGapLayers - 2) * kLayer + 0.5 * kLayer);  // V
  EXPECT_NEAR(absorbed[0], 1.0, 0.01) << "MeV per proton without the field";
  EXPECT_NEAR(absorbed[1] - absorbed[0], dV * 1e-6, 0.01 * dV * 1e-6) << "q dV in MeV";
  control.DeleteRunManager();
}

}  // namespace
