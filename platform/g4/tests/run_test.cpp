// The run kernel: user hooks in the toolkit's order, event and track ids
// over runs, the action set built at registration, and ownership.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "G4Box.hh"
#include "G4Event.hh"
#include "G4LogicalVolume.hh"
#include "G4NistManager.hh"
#include "G4PVPlacement.hh"
#include "G4Run.hh"
#include "G4RunManager.hh"
#include "G4StateManager.hh"
#include "G4Step.hh"
#include "G4SystemOfUnits.hh"
#include "G4Track.hh"
#include "G4UIcommandStatus.hh"
#include "G4UImanager.hh"
#include "G4UserEventAction.hh"
#include "G4UserRunAction.hh"
#include "G4UserSteppingAction.hh"
#include "G4UserTrackingAction.hh"
#include "G4VUserActionInitialization.hh"
#include "TestKernel.h"

namespace {

std::vector<std::string> gLog;

struct RunHooks : G4UserRunAction {
  void BeginOfRunAction(const G4Run* r) override { gLog.push_back("BeginRun" + std::to_string(r->GetRunID())); }
  void EndOfRunAction(const G4Run* r) override {
    gLog.push_back("EndRun" + std::to_string(r->GetRunID()) + "/" + std::to_string(r->GetNumberOfEvent()));
  }
};
struct EventHooks : G4UserEventAction {
  void BeginOfEventAction(const G4Event* e) override { gLog.push_back("BeginEvent" + std::to_string(e->GetEventID())); }
  void EndOfEventAction(const G4Event* e) override { gLog.push_back("EndEvent" + std::to_string(e->GetEventID())); }
};
struct TrackHooks : G4UserTrackingAction {
  void PreUserTrackingAction(const G4Track* t) override { gLog.push_back("PreTrack" + std::to_string(t->GetTrackID())); }
  void PostUserTrackingAction(const G4Track* t) override {
    gLog.push_back("PostTrack" + std::to_string(t->GetTrackID()));
  }
};
struct StepHooks : G4UserSteppingAction {
  void UserSteppingAction(const G4Step* s) override {
    gLog.push_back("Step" + std::to_string(s->GetTrack()->GetTrackID()));
  }
};

struct Actions : G4VUserActionInitialization {
  explicit Actions(bool* built) : built_(built) {}
  void Build() const override {
    *built_ = true;
    SetUserAction(new g4test::GeantinoGun({0, 0, 0}, {{1, 0, 0}, {0, 1, 0}}));
    SetUserAction(new RunHooks);
    SetUserAction(new EventHooks);
    SetUserAction(new TrackHooks);
    SetUserAction(new StepHooks);
  }
  bool* built_;
};

G4VPhysicalVolume* EmptyWorld() {
  auto* box = new G4Box("WorldBox", 1 * m, 1 * m, 1 * m);
  auto* lv = new G4LogicalVolume(box, G4NistManager::Instance()->FindOrBuildMaterial("G4_Galactic"), "World");
  return new G4PVPlacement(nullptr, {}, lv, "World", nullptr, false, 0);
}

TEST(RunKernel, HooksInOrderWithIdsOverTwoRuns) {
  gLog.clear();
  auto* rm = new G4RunManager;
  bool built = false, firstListDeleted = false, secondListDeleted = false;
  rm->SetUserInitialization(new g4test::FixedWorld(EmptyWorld()));
  auto* first = new g4test::TransportOnlyList(&firstListDeleted);
  rm->SetUserInitialization(first);
  rm->SetUserInitialization(new g4test::TransportOnlyList(&secondListDeleted));
  auto* actions = new Actions(&built);
  rm->SetUserInitialization(actions);
  EXPECT_TRUE(built) << "the sequential run manager builds the action set at registration";
  G4UImanager* ui = G4UImanager::GetUIpointer();
  EXPECT_EQ(ui->ApplyCommand("/run/beamOn 1"), fIllegalApplicationState) << "no run before initialisation";
  EXPECT_EQ(ui->ApplyCommand("/run/initialize"), fCommandSucceeded);
  EXPECT_EQ(G4StateManager::GetStateManager()->GetCurrentState(), G4State_Idle);
  for (const char* quiet : {"/control/verbose 0", "/run/verbose 0", "/event/verbose 0", "/tracking/verbose 0",
                            "/geometry/navigator/verbose 0", "/geometry/test/verbosity 0",
                            "/geometry/test/tolerance 1.0e-6 m"})
    EXPECT_EQ(ui->ApplyCommand(quiet), fCommandSucceeded) << quiet;
  ASSERT_EQ(ui->ApplyCommand("/run/beamOn 2"), fCommandSucceeded);
  ASSERT_EQ(ui->ApplyCommand("/run/beamOn 1"), fCommandSucceeded);
  // Two primaries per event: ids 1 and 2, the last stacked tracked first;
  // each geantino leaves the empty world in one step.
  const std::vector<std::string> event = {"PreTrack2", "Step2", "PostTrack2", "PreTrack1", "Step1", "PostTrack1"};
  std::vector<std::string> expected = {"BeginRun0", "BeginEvent0"};
  expected.insert(expected.end(), event.begin(), event.end());
  expected.insert(expected.end(), {"EndEvent0", "BeginEvent1"});
  expected.insert(expected.end(), event.begin(), event.end());
  expected.insert(expected.end(), {"EndEvent1", "EndRun0/2", "BeginRun1", "BeginEvent0"});
  expected.insert(expected.end(), event.begin(), event.end());
  expected.insert(expected.end(), {"EndEvent0", "EndRun1/1"});
  EXPECT_EQ(gLog, expected);
  delete rm;
  EXPECT_TRUE(secondListDeleted) << "the run manager owns the list it holds";
  EXPECT_FALSE(firstListDeleted) << "a replaced list is not deleted, as in the toolkit";
  delete first;
  g4test::CleanGeometry();
}

TEST(RunKernel, GeantinoLeavesTheWorldAtItsBoundary) {
  struct Last : G4UserSteppingAction {
    void UserSteppingAction(const G4Step* s) override {
      status = s->GetPostStepPoint()->GetStepStatus();
      end = s->GetPostStepPoint()->GetPosition();
      time = s->GetPostStepPoint()->GetGlobalTime();
    }
    G4StepStatus status = fUndefined;
    G4ThreeVector end;
    double time = 0;
  };
  auto* rm = new G4RunManager;
  rm->SetUserInitialization(new g4test::FixedWorld(EmptyWorld()));
  rm->SetUserInitialization(new g4test::TransportOnlyList);
  rm->SetUserAction(new g4test::GeantinoGun({0, 0, 0}, {G4ThreeVector(1, 1, 0).unit()}));
  auto* last = new Last;
  rm->SetUserAction(last);
  rm->Initialize();
  rm->SetRandomNumberStore(true);
  rm->SetRandomNumberStoreDir("run_test_");
  rm->BeamOn(1);
  EXPECT_TRUE(std::ifstream("run_test_currentRun.rndm").good()) << "the engine status is stored at the run start";
  EXPECT_TRUE(std::ifstream("run_test_currentEvent.rndm").good());
  std::remove("run_test_currentRun.rndm");
  std::remove("run_test_currentEvent.rndm");
  rm->SetRandomNumberStore(false);
  EXPECT_EQ(last->status, fWorldBoundary);
  // A volume added after the initialisation, as the boundary builder adds
  // its cell, has its material's couple from the next run on.
  G4LogicalVolume* worldLv = G4LogicalVolumeStore::GetInstance()->GetVolume("World");
  ASSERT_NE(worldLv->GetMaterialCutsCouple(), nullptr);
  auto* cell = new G4LogicalVolume(new G4Box("CELL", 10, 10, 10), worldLv->GetMaterial(), "CELL_V");
  new G4PVPlacement(nullptr, {500, 500, 500}, cell, "physical_cyclic", worldLv, false, 0);
  EXPECT_EQ(cell->GetMaterialCutsCouple(), nullptr);
  rm->BeamOn(1);
  EXPECT_EQ(cell->GetMaterialCutsCouple(), worldLv->GetMaterialCutsCouple()) << "one couple per material";
  EXPECT_NEAR(last->end.x(), 1000.0, 1e-9);
  EXPECT_NEAR(last->end.y(), 1000.0, 1e-9);
  EXPECT_NEAR(last->time, std::sqrt(2.0) * 1000.0 / 299.792458, 1e-9) << "a geantino moves at c";
  delete rm;
  g4test::CleanGeometry();
}

}  // namespace
