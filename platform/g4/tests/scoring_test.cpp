// Command-based scoring: quantities of a real-volume mesh against the
// steps themselves, stopped charge, weights, box-mesh cells, maps emptied
// at each run start, and refused commands.
#include <gtest/gtest.h>

#include <cmath>

#include "G4LogicalVolumeStore.hh"
#include "G4ScoringManager.hh"
#include "G4UIcommandStatus.hh"
#include "G4UImanager.hh"
#include "G4UserRunAction.hh"
#include "G4VScoringMesh.hh"
#include "TestPhysics.h"

namespace {

G4int Apply(const std::string& command) { return G4UImanager::GetUIpointer()->ApplyCommand(command); }

// Sum over cells of a quantity's per-event sums, in the quantity's unit.
G4double Total(G4VScoringMesh* mesh, const G4String& quantity) {
  const MeshScoreMap map = mesh->GetScoreMap();
  G4double total = 0;
  for (const auto& cell : *map.at(quantity)->GetMap()) total += cell.second->sum_wx();
  return total / mesh->GetPSUnitValue(quantity);
}

void DeclareSlabScorers() {
  G4ScoringManager::GetScoringManager();  // makes the /score/ commands
  for (const char* c : {"/score/create/realWorldLogVol Slab 0", "/score/quantity/cellCharge Charge e+",
                        "/score/quantity/trackLength Length", "/score/quantity/energyDeposit Energy MeV",
                        "/score/quantity/doseDeposit Dose gray", "/score/close"})
    ASSERT_EQ(Apply(c), fCommandSucceeded) << c;
}

// Electrons of weight 2 stop in a silicon slab, scattered: the scores
// equal the sums over the slab's steps, the dose is the deposit over the
// slab's mass, and the charge is the stopped charge.
TEST(Scoring, RealVolumeQuantitiesAgreeWithTheSteps) {
  g4test::CoutCapture quiet(false);
  g4test::Harness h(g4test::SlabWorld("G4_Galactic", 1 * m, "G4_Si", 5 * mm), new g4test::EmList,
                    new g4test::Gun("e-", 1 * MeV, {0, 0, -500}, {0, 0, 1}, 2.0));
  G4ScoringManager* sm = G4ScoringManager::GetScoringManager();
  DeclareSlabScorers();
  G4double edep = 0, length = 0, charge = 0;
  h.steps->hook = [&](const G4Step* s) {
    if (s->GetPreStepPoint()->GetPhysicalVolume()->GetName() != "Slab") return;
    const G4double w = s->GetPreStepPoint()->GetWeight();
    edep += w * s->GetTotalEnergyDeposit();
    length += w * s->GetStepLength();
    // Charge left behind: entered the slab and did not leave it.
    if (s->GetPreStepPoint()->GetStepStatus() == fGeomBoundary) charge += w * s->GetPreStepPoint()->GetCharge();
    if (s->GetPostStepPoint()->GetStepStatus() == fGeomBoundary) charge -= w * s->GetPreStepPoint()->GetCharge();
  };
  const int n = 500;
  h.rm->BeamOn(n);
  G4VScoringMesh* mesh = sm->FindMesh("Slab");
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetPSUnit("Dose"), "gray");
  const G4double mass = G4LogicalVolumeStore::GetInstance()->GetVolume("Slab")->GetMass();
  EXPECT_NEAR(Total(mesh, "Energy") * MeV / edep, 1.0, 1e-9);
  EXPECT_NEAR(Total(mesh, "Length") * mm / length, 1.0, 1e-9);
  EXPECT_NEAR(Total(mesh, "Dose") * gray / (edep / mass), 1.0, 1e-9);
  EXPECT_NEAR(Total(mesh, "Charge"), charge / eplus, 1e-9);
  // Most electrons stop in 5 mm of silicon; each leaves -2 e (weight 2).
  EXPECT_LT(Total(mesh, "Charge"), -1.5 * n);
  // One entry per event that scored.
  EXPECT_LE(mesh->GetScoreMap().at("Energy")->GetMap()->at(0)->n(), n);
}

struct CountAtRunStart : G4UserRunAction {
  void BeginOfRunAction(const G4Run*) override {
    const G4VScoringMesh* mesh = G4ScoringManager::GetScoringManager()->FindMesh("Slab");
    cells = mesh->GetScoreMap().at("Energy")->GetMap()->size();
  }
  std::size_t cells = 99;
};

TEST(Scoring, MapsAreEmptyAtEachRunStart) {
  g4test::CoutCapture quiet(false);
  g4test::Harness h(g4test::SlabWorld("G4_Galactic", 1 * m, "G4_Si", 5 * mm), new g4test::EmList,
                    new g4test::Gun("e-", 1 * MeV, {0, 0, -500}, {0, 0, 1}));
  auto* runs = new CountAtRunStart;
  h.rm->SetUserAction(runs);
  DeclareSlabScorers();
  h.rm->BeamOn(5);
  EXPECT_EQ(runs->cells, 0u);
  EXPECT_EQ(G4ScoringManager::GetScoringManager()->FindMesh("Slab")->GetScoreMap().at("Energy")->GetMap()->size(), 1u);
  h.rm->BeamOn(5);
  EXPECT_EQ(runs->cells, 0u);
}

// A box mesh of two cells along x over two volumes that end steps on the
// cell face: geantinos crossing at x = -5 and x = +5 score their paths in
// cells 0 and 1.
TEST(Scoring, BoxMeshScoresPerCell) {
  auto* nist = G4NistManager::Instance();
  auto* worldLv =
      new G4LogicalVolume(new G4Box("World", 1 * m, 1 * m, 1 * m), nist->FindOrBuildMaterial("G4_Galactic"), "World");
  auto* halfLv = new G4LogicalVolume(new G4Box("Half", 10, 10, 10), nist->FindOrBuildMaterial("G4_Galactic"), "Half");
  new G4PVPlacement(nullptr, {-10, 0, 100}, halfLv, "Left", worldLv, false, 0);
  new G4PVPlacement(nullptr, {10, 0, 100}, halfLv, "Right", worldLv, false, 1);
  auto* world = new G4PVPlacement(nullptr, {}, worldLv, "World", nullptr, false, 0);
  g4test::CoutCapture quiet(false);
  g4test::Harness h(world, new g4test::TransportOnlyList,
                    new g4test::GeantinoGun({-5, 0, 0}, {G4ThreeVector(0, 0, 1)}));
  G4ScoringManager::GetScoringManager();
  for (const char* c : {"/score/create/boxMesh Grid", "/score/mesh/boxSize 20 10 10 mm", "/score/mesh/nBin 2 1 1",
                        "/score/mesh/translate/xyz 0 0 100 mm", "/score/quantity/trackLength Path mm", "/score/close"})
    ASSERT_EQ(Apply(c), fCommandSucceeded) << c;
  h.rm->BeamOn(3);
  const G4VScoringMesh* mesh = G4ScoringManager::GetScoringManager()->FindMesh("Grid");
  const auto* cells = mesh->GetScoreMap().at("Path")->GetMap();
  ASSERT_EQ(cells->size(), 1u);
  EXPECT_EQ(cells->begin()->first, 0);
  EXPECT_DOUBLE_EQ(cells->begin()->second->sum_wx(), 3 * 20.0);
  EXPECT_EQ(cells->begin()->second->n(), 3);
}

TEST(Scoring, RefusesMeshesAndQuantitiesThatCannotScore) {
  g4test::CoutCapture quiet(false);
  g4test::Harness h(g4test::SlabWorld("G4_Galactic", 1 * m, "G4_Si", 5 * mm), new g4test::EmList,
                    new g4test::Gun("e-", 1 * MeV, {}, {0, 0, 1}));
  G4ScoringManager::GetScoringManager();
  struct Row {
    const char* command;
    G4int code;
  };
  const Row rows[] = {
      {"/score/quantity/energyDeposit E MeV", fIllegalApplicationState},  // no open mesh
      {"/score/create/realWorldLogVol NoSuchVolume 0", fParameterOutOfCandidates},
      {"/score/create/boxMesh Flat", fCommandSucceeded},
      {"/score/mesh/boxSize 0 10 10 mm", fParameterOutOfRange},
      {"/score/mesh/nBin 0 1 1", fParameterOutOfRange},
      {"/score/quantity/doseDeposit D MeV", fParameterOutOfCandidates},  // not a dose unit
      {"/score/quantity/energyDeposit E MeV", fCommandSucceeded},
      {"/score/quantity/trackLength E", fParameterOutOfCandidates},  // name taken
      {"/score/create/boxMesh Other", fIllegalApplicationState},     // Flat still open
      {"/score/close", fParameterOutOfRange},                        // a box of zero size
      {"/score/mesh/boxSize 10 10 10 mm", fCommandSucceeded},
      {"/score/close", fCommandSucceeded},
      {"/score/create/boxMesh Flat", fParameterOutOfCandidates},  // exists
      {"/score/quantity/cellCharge Q e+", fIllegalApplicationState},
  };
  std::streambuf* err = G4cerr.rdbuf(nullptr);
  for (const Row& row : rows) EXPECT_EQ(Apply(row.command), row.code) << row.command;
  G4cerr.rdbuf(err);
}

}  // namespace
