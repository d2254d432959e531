// Consistency checks of a case against its mesh and run file: a case that
// passes them all, and each check failing on its own with its own message.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "circuit/CircuitAll.h"
#include "core/tests/CoreTestSupport.h"
#include "root/ReadNew.h"

namespace {

using coretest::CapturedLog;
using coretest::ScratchDir;

const char* const kMaterial =
    "Count 1\nMaterial Name Kapton\nDielectric 3.5\nThickness 1e-4\nConductivity 1e-15\nZ 6\n"
    "Dmax 2.1\nEmax 0.15\nb1 71.2\nq1 0.6\nb2 312\nq2 1.77\nPYield 0.455\nPMax 140\nPhoto 2e-5\n"
    "Resist 1e16\nDensity 1420\nExtra 0\n";

// Two boundaries, two bodies, every optional check switched on and passing.
std::unique_ptr<ReadNew> PassingCase() {
  auto rn = std::make_unique<ReadNew>();
  rn->maxBoundaryIndex = 1;
  rn->maxBodyIndex = 1;
  rn->boundaryKinds = {{{"Regular", 0.0}}, {{"Null", 0.0}}};
  rn->kineticSurfaces = true;
  rn->kineticSurfaceModels = {{1, "reactor"}, {-1, "unused"}};
  rn->seySurfacesOn = true;
  rn->seySurfaces = {{2, 0}, {0, 0}};  // material 0, the only one
  rn->vectorBoundaryTablesX = {{}, {}};
  rn->vectorBoundaryTablesZ = {{}, {}, {}};
  rn->sourceKinds = {{{"Regular", 0.0}}};
  rn->materialDefinitions.resize(2);
  rn->bodySources = {{1, 1}, {0, 2, 1}};
  rn->picEnabled = rn->fluidEnabled = rn->surfaceChargingOn = true;
  rn->fluidComponentCount = 1;
  rn->fluidBodies = {{{1, 1, 1, 1, 1, -1}, {1, 2, 1, 1, 1, -1}}};
  rn->initialValueLists = {{300.0}, {1e15, 2e15}, {0.0}, {0.0}, {0.0}, {}};
  rn->fluidMaterials = {{{1.0, 1.0}, {1.0, 1.0}}};
  rn->fluidCyclesCoupled = rn->strictCycles = true;
  rn->intervalSteps = {100};
  rn->intervalDt = {1e-9};
  rn->intervalWriteEvery = {1};
  rn->fluidMaxIterations = 10;
  rn->fluidIntervalDt = {1e-5};
  rn->electronFluxBoundaries = true;
  rn->meshMotion = true;
  rn->meshMotionBoundaries = {1};
  rn->volumeElements = {{0, 1, 2, 3, 0}, {2, 3, 4, 5, 1}, {6, 7, 8, 9, 1}, {1}};
  rn->esdOn = rn->roughSurfacesOn = true;
  rn->roughSurfaceIndices = {0, 1};
  rn->picNonlinear = rn->picBarometric = true;
  rn->circuitModel = true;
  rn->circuit = std::make_unique<ReadNew::CircuitAll>();
  return rn;
}

TEST(BasicChecks, APassingCase) {
  CapturedLog log;
  ScratchDir dir;
  dir.Write("materials_defined.dat", kMaterial);
  auto rn = PassingCase();
  ASSERT_TRUE(rn->BasicChecks()) << log.str();
  ASSERT_EQ(rn->sourceKinds.size(), 2u);
  EXPECT_EQ(rn->sourceKinds.back(), (BoundaryKind{{"NoSource", 0.0}}));
  EXPECT_FALSE(rn->strictCycles);
  EXPECT_EQ(rn->meshMotionNodes, (std::unordered_set<int>{2, 3, 4, 5, 6, 7, 8, 9}));
  ASSERT_EQ(rn->materials.size(), 1u);
  EXPECT_EQ(rn->materials[0].name, "Kapton");
}

TEST(BasicChecks, TheMaterialsFileIsReadOnlyForEmissionSurfaces) {
  CapturedLog log;
  ScratchDir dir;
  dir.Write("materials_defined.dat", "garbage\n");
  auto rn = PassingCase();
  rn->seySurfacesOn = false;
  EXPECT_TRUE(rn->BasicChecks()) << log.str();
  EXPECT_TRUE(rn->materials.empty());
}

struct Failure {
  const char* what;
  std::function<void(ReadNew&)> change;
  std::string message;  // including the report line where there is one
};

// Heads of every check's message, in check order.
const char* const kHeads[] = {
    "There are less boundaries", "Pyrolan Surface", "Problem processing SEY", "Problem processing materials",
    "There are less vector", "There are less volumes", "There are less sources", "There are less materials",
    "The case input or the mesh", "PIC_Source is listed", "Fluid_Source is listed", "There are less fluid volumes",
    "Not enough fluid initial", "Not enough fluid material", "Problem in Fluid RF", "Electron Flux Boundary",
    "Mesh Motion is not", "Mesh Motion volume", "Roughing surface", "PIC Barometric", "PIC Nonlinear",
    "Error: Problem with Circuit"};

TEST(BasicChecks, EachCheckFailsWithItsOwnMessage) {
  const Failure failures[] = {
      {"boundaries", [](ReadNew& r) { r.boundaryKinds.resize(1); },
       "There are less boundaries in durava.call than what is referenced in durava.bnd:\n2 1\n"},
      {"kinetic surface", [](ReadNew& r) { r.kineticSurfaceModels[2] = "x"; },
       "Pyrolan Surface is referenced but is not present in mesh: \n2 2\n"},
      {"emission surface", [](ReadNew& r) { r.seySurfaces[3] = 1; }, "Problem processing SEY surface for PIC\n"},
      {"negative emission surface", [](ReadNew& r) { r.seySurfaces[-1] = 1; },
       "Problem processing SEY surface for PIC\n"},
      {"materials file", [](ReadNew&) { std::remove("materials_defined.dat"); },
       "Problem processing materials_defined.dat\n"},
      {"vector boundaries", [](ReadNew& r) { r.vectorBoundaryTablesY.resize(1); },
       "There are less vector (y) boundaries in durava.call than \nwhat is referenced in durava.bnd:\n2 1\n"},
      {"bodies", [](ReadNew& r) { r.bodySources.resize(1); },
       "There are less volumes in durava.call than what is referenced in durava.elmt:\n2 1\n"},
      {"first source", [](ReadNew& r) { r.bodySources[0][0] = 2; },
       "There are less sources than those referenced in the volume information\n2 1\n"},
      {"negative source", [](ReadNew& r) { r.bodySources[1][0] = -1; },
       "There are less sources than those referenced in the volume information\n-1 1\n"},
      {"material", [](ReadNew& r) { r.bodySources[1][1] = 3; },
       "There are less materials than those referenced in the volume information\n3 2\n"
       "Body 2, given in durava.call, names material 3; durava.call defines 2 Material lines (materials 1 to 2)\n"},
      {"material 0 has no row", [](ReadNew& r) { r.bodySources[0][1] = 0; },
       "There are less materials than those referenced in the volume information\n0 2\n"},
      {"further source", [](ReadNew& r) { r.bodySources[1][2] = 2; },
       "There are less sources than those referenced in the volume information\n2 1\n"},
      {"input error", [](ReadNew& r) { r.callFileError = true; },
       "The case input or the mesh files have errors (named above); the case is not checked against the "
       "mesh.\n"},
      {"particle source", [](ReadNew& r) { r.picSource = true, r.picEnabled = false; },
       "PIC_Source is listed in durava.call, but PIC is set to FALSE in globalSim.dat\n"},
      {"fluid source", [](ReadNew& r) { r.fluidSource = true, r.fluidEnabled = false; },
       "Fluid_Source is listed in durava.call, but Fluid is set to FALSE in globalSim.dat\n"},
      {"fluid bodies", [](ReadNew& r) { r.fluidBodies[0].resize(1); },
       "There are less fluid volumes in durava.call than what is referenced in durava.elmt:\n2 1\n"},
      {"fluid density position", [](ReadNew& r) { r.fluidBodies[0][1][1] = 3; },
       "Not enough fluid initial conditions: density\n"},
      {"fluid position 0 has no value", [](ReadNew& r) { r.fluidBodies[0][0][3] = 0; },
       "Not enough fluid initial conditions: VY\n"},
      {"fluid materials", [](ReadNew& r) { r.fluidMaterials[0].resize(3); },
       "Not enough fluid material inputs: 3 instead of 2\n"},
      {"RF schedule", [](ReadNew& r) { r.intervalDt.push_back(1e-9); }, "Problem in Fluid RF Modeling\n"},
      {"electron flux", [](ReadNew& r) { r.picEnabled = false; }, "Electron Flux Boundary is on but PIC is off\n"},
      {"mesh motion with transport", [](ReadNew& r) { r.transportCoupled = true; },
       "Mesh Motion is not compatible with transport simulations\n"},
      {"moving body", [](ReadNew& r) { r.meshMotionBoundaries.push_back(2); },
       "Mesh Motion volume selection 3 does not exist\n"},
      {"negative moving body", [](ReadNew& r) { r.meshMotionBoundaries = {-1}; },
       "Mesh Motion volume selection 0 does not exist\n"},
      {"rough surface", [](ReadNew& r) { r.roughSurfaceIndices.push_back(2); },
       "Roughing surface for ESD does not exist.\n"},
      {"barometric", [](ReadNew& r) { r.surfaceChargingOn = false; },
       "PIC Barometric can only be used with a coupled FEM/Surface simulation.\n"},
      {"nonlinear", [](ReadNew& r) { r.surfaceChargingOn = r.picBarometric = false; },
       "PIC Nonlinear can only be used with a coupled FEM/Surface simulation.\n"},
      {"circuit", [](ReadNew& r) { r.circuit->circuitOk = false; }, "Error: Problem with Circuit Model\n"},
      {"circuit never built", [](ReadNew& r) { r.circuit.reset(); }, "Error: Problem with Circuit Model\n"},
  };
  for (const Failure& f : failures) {
    CapturedLog log;
    ScratchDir dir;
    dir.Write("materials_defined.dat", kMaterial);
    auto rn = PassingCase();
    f.change(*rn);
    EXPECT_FALSE(rn->BasicChecks()) << f.what;
    const std::string text = log.str();
    EXPECT_NE(text.find(f.message), std::string::npos) << f.what << ":\n" << text;
    int heads = 0;
    for (const char* head : kHeads) heads += text.find(head) != std::string::npos;
    EXPECT_EQ(heads, 1) << f.what << ": only the first failed check reports\n" << text;
  }
}

// An input error already named must not come back as count mismatches.
TEST(BasicChecks, AnInputErrorIsNotRepeatedAsCountMismatches) {
  CapturedLog log;
  ScratchDir dir;
  dir.Write("materials_defined.dat", kMaterial);
  auto rn = PassingCase();
  rn->callFileError = true;
  rn->boundaryKinds.resize(1);
  rn->bodySources.resize(1);
  EXPECT_FALSE(rn->BasicChecks());
  EXPECT_TRUE(log.Has("The case input or the mesh files have errors"));
  EXPECT_FALSE(log.Has("There are less"));
}

TEST(BasicChecks, AMissingMaterialNamesItsBodyAndLine) {
  CapturedLog log;
  ScratchDir dir;
  dir.Write("materials_defined.dat", kMaterial);
  auto rn = PassingCase();
  rn->bodySources[1][1] = 5;
  rn->bodySourceLines = {{8, "Body 1 = 0 1"}, {9, "Body 2 = 0 5"}};
  EXPECT_FALSE(rn->BasicChecks());
  EXPECT_TRUE(log.Has("Body 2, given in durava.call line 9 (\"Body 2 = 0 5\"), names material 5; durava.call "
                      "defines 2 Material lines (materials 1 to 2)"))
      << log.str();
}

TEST(BasicChecks, TheFirstFailureInOrderIsReported) {
  CapturedLog log;
  ScratchDir dir;
  dir.Write("materials_defined.dat", kMaterial);
  auto rn = PassingCase();
  rn->roughSurfaceIndices.push_back(5);
  rn->bodySources.resize(1);
  EXPECT_FALSE(rn->BasicChecks());
  EXPECT_TRUE(log.Has("There are less volumes"));
  EXPECT_FALSE(log.Has("Roughing"));
  EXPECT_EQ(rn->sourceKinds.size(), 1u) << "NoSource comes after the body checks";
}

}  // namespace
