#include "transport/VoskActions.h"

#include <ostream>

#include "G4ChordFinder.hh"
#include "G4DormandPrince745.hh"
#include "G4EqMagElectricField.hh"
#include "G4Event.hh"
#include "G4FieldManager.hh"
#include "G4MagIntegratorDriver.hh"
#include "G4ParticleTable.hh"
#include "G4RunManager.hh"
#include "G4TransportationManager.hh"
#include "G4VPhysicalVolume.hh"
#include "core/Globals.h"
#include "transport/VoskBackgroundField.h"
#include "transport/VoskRunAction.h"
#include "transport/VoskSteppingAction.h"
#include "transport/VoskSteppingActionH.h"
#include "transport/VoskTrackingAction.h"

bool kHeating = false;
int kFrequencyNumber = 0;

void VoskActionInitialization::Build() const {
  auto* generator = new VoskPrimaryGeneratorAction;
  SetUserAction(generator);
  fRunAction = new VoskRunAction;
  SetUserAction(fRunAction);
  fRunAction->fExtract = fExtract;
  fRunAction->fTree = fTree;
  fRunAction->fGenerator = generator;
  fRunAction->TakeOptions(fOptions);
  auto* events = new VoskEventAction(fRunAction, static_cast<int>(fExtract->eventsPerReport), fExtract->runCount);
  SetUserAction(events);
  if (kTransportDisableTracking) {
    *kGCout << " ***** Disabling track mapping! ***** " << std::endl;
    return;
  }
  if (kHeating) {
    SetUserAction(new VoskTrackingActionH(fRunAction));
    SetUserAction(new VoskSteppingActionH(events, fRunAction));
  } else {
    SetUserAction(new VoskTrackingAction(fRunAction));
    SetUserAction(new VoskSteppingAction(events, fRunAction));
  }
}

G4VPhysicalVolume* VoskDetectorConstruction::Construct() {
  fWorldLogical = fWorld->GetLogicalVolume();
  return fWorld;
}

VoskPrimaryGeneratorAction::VoskPrimaryGeneratorAction()
    : fParticleSource(std::make_unique<G4GeneralParticleSource>()) {
  fParticleSource->GetCurrentSource()->SetParticleDefinition(
      G4ParticleTable::GetParticleTable()->FindParticle("geantino"));
  fParticleSource->SetParticlePosition(G4ThreeVector(-1000.0, 0.0, 0.0));
}

VoskPrimaryGeneratorAction::~VoskPrimaryGeneratorAction() = default;

void VoskPrimaryGeneratorAction::GeneratePrimaries(G4Event* event) { fParticleSource->GeneratePrimaryVertex(event); }

VoskEventAction::VoskEventAction(VoskRunAction* runAction, int eventsPerReport, int seriesRuns)
    : fEventsPerReport(static_cast<std::uint64_t>(eventsPerReport)), fSeriesRuns(seriesRuns), fRunAction(runAction) {}

VoskEventAction::VoskEventAction(VoskWRunAction* runAction, int eventsPerReport, int seriesRuns)
    : fEndedEvents(0),
      fEventsPerReport(static_cast<std::uint64_t>(eventsPerReport)),
      fSeriesRuns(seriesRuns),
      fWRunAction(runAction) {}

void VoskEventAction::BeginOfEventAction(const G4Event* event) { fEventID = event->GetEventID(); }

void VoskEventAction::EndOfEventAction(const G4Event*) {
  if (fSeriesRuns > 20 && !kPlumeRun) return;
  if (kPlumeRun) {
    Plume::kBeamAcum += 1;
    // Fewer than ten events per plume run give no progress lines.
    const int d = Plume::kBeamOn / 10;
    if (d > 0 && Plume::kBeamAcum % d == 0)
      *kGCout << "Plume Run Percent complete: " << Plume::kBeamAcum * 10 / d << '\n';
    return;
  }
  fEndedEvents += 1;
  if (fEventsPerReport > 0 && fEndedEvents % fEventsPerReport == 0)
    *kGCout << "Approximate percent complete: " << static_cast<std::uint64_t>(fReportScale) * fEndedEvents / fEventsPerReport
            << '\n';
}

VoskWRunAction::VoskWRunAction(VoskRunAction* master) : fMaster(master) {
  if (kFrequencyNumber > 0) BuildFieldInitial();
}

void VoskWRunAction::BuildFieldInitial() {
  fField = new VoskBackgroundField(fMaster);
  fEquation = new G4EqMagElectricField(fField);
  fMinStep = 0.01;
  fStepper = new G4DormandPrince745(fEquation, 8);
  fFieldManager = G4TransportationManager::GetTransportationManager()->GetFieldManager();
  fFieldManager->SetDetectorField(fField);
  fDriver = new G4MagInt_Driver(fMinStep, fStepper, 8, 0);
  fChordFinder = new G4ChordFinder(fDriver);
  fFieldManager->SetChordFinder(fChordFinder);
}

void VoskWRunAction::BeginOfRunAction(const G4Run*) {
  ++fRunCount;
  if (G4RunManager* rm = G4RunManager::GetRunManager()) rm->SetRandomNumberStore(false);
}
