// The user actions that the transport start-up registers with the run
// manager: the action set, which makes the generator, run, event, tracking
// and stepping actions; the detector construction holding the GDML world;
// and the event action, which keeps the current event id and prints
// progress lines. The worker run action has no caller (one thread per
// process).
#pragma once

#include <cstdint>

#include "G4UserEventAction.hh"
#include "G4UserRunAction.hh"
#include "G4VUserActionInitialization.hh"
#include "G4VUserDetectorConstruction.hh"
#include "transport/RunOptions.h"

class BaseTree;
class Extract;
class G4ChordFinder;
class G4DormandPrince745;
class G4EqMagElectricField;
class G4FieldManager;
class G4LogicalVolume;
class G4MagInt_Driver;
class G4VPhysicalVolume;
class VoskBackgroundField;
class VoskRunAction;
class VoskWRunAction;

// The heating variants replace the plain tracking and stepping actions
// while this is set; nothing in the program sets it.
extern bool kHeating;
// Nothing sets it; a worker run action builds its own field when positive.
extern int kFrequencyNumber;

class VoskActionInitialization : public G4VUserActionInitialization {
 public:
  VoskActionInitialization() = default;
  ~VoskActionInitialization() override = default;
  void Build() const override;
  void BuildForMaster() const override {}

  mutable VoskRunAction* fRunAction = nullptr;
  Extract* fExtract = nullptr;
  BaseTree* fTree = nullptr;
  // The root object's options, set with fExtract and fTree.
  VoskRunOptions fOptions;
};

class VoskDetectorConstruction : public G4VUserDetectorConstruction {
 public:
  explicit VoskDetectorConstruction(G4VPhysicalVolume* world) : fWorld(world) {}
  G4VPhysicalVolume* Construct() override;

  G4VPhysicalVolume* fWorld;
  G4LogicalVolume* fWorldLogical = nullptr;
};

class VoskEventAction : public G4UserEventAction {
 public:
  VoskEventAction(VoskRunAction* runAction, int eventsPerReport, int seriesRuns);
  // Without a caller: for a worker run action.
  VoskEventAction(VoskWRunAction* runAction, int eventsPerReport, int seriesRuns);
  void BeginOfEventAction(const G4Event* event) override;
  void EndOfEventAction(const G4Event* event) override;

  std::uint64_t fEndedEvents = 0;
  std::uint64_t fEventsPerReport;
  int fSeriesRuns;
  int fEventID = 0;
  VoskRunAction* fRunAction = nullptr;
  VoskWRunAction* fWRunAction = nullptr;
  int fReportScale = 1;
};

class VoskWRunAction : public G4UserRunAction {
 public:
  explicit VoskWRunAction(VoskRunAction* master);
  void BeginOfRunAction(const G4Run*) override;
  void EndOfRunAction(const G4Run*) override {}
  void BuildFieldInitial();

  VoskRunAction* fMaster;
  int fRunCount = 0;
  VoskBackgroundField* fField = nullptr;
  G4EqMagElectricField* fEquation = nullptr;
  G4DormandPrince745* fStepper = nullptr;
  G4FieldManager* fFieldManager = nullptr;
  double fMinStep = 0.01;
  G4ChordFinder* fChordFinder = nullptr;
  G4MagInt_Driver* fDriver = nullptr;
};
