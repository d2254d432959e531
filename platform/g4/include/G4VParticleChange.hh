// What a process proposes for the step: track status, energy deposits,
// secondaries and flags. The stepping manager applies it to the step.
#pragma once

#include "G4Step.hh"
#include "G4SteppingControl.hh"
#include "G4Track.hh"
#include "G4TrackFastVector.hh"
#include "G4TrackStatus.hh"
#include "globals.hh"

class G4VParticleChange {
 public:
  G4VParticleChange();
  virtual ~G4VParticleChange();
  G4VParticleChange(const G4VParticleChange& right);
  G4VParticleChange& operator=(const G4VParticleChange& right);

  virtual G4Step* UpdateStepForAtRest(G4Step* Step);
  virtual G4Step* UpdateStepForAlongStep(G4Step* Step);
  virtual G4Step* UpdateStepForPostStep(G4Step* Step);
  virtual void Initialize(const G4Track&);
  virtual void DumpInfo() const;
  virtual G4bool CheckIt(const G4Track&) { return true; }

  G4double GetTrueStepLength() const { return theTrueStepLength; }
  void ProposeTrueStepLength(G4double truePathLength) { theTrueStepLength = truePathLength; }
  G4double GetLocalEnergyDeposit() const { return theLocalEnergyDeposit; }
  void ProposeLocalEnergyDeposit(G4double anEnergyPart) { theLocalEnergyDeposit = anEnergyPart; }
  G4double GetNonIonizingEnergyDeposit() const { return theNonIonizingEnergyDeposit; }
  void ProposeNonIonizingEnergyDeposit(G4double anEnergyPart) { theNonIonizingEnergyDeposit = anEnergyPart; }
  G4TrackStatus GetTrackStatus() const { return theStatusChange; }
  void ProposeTrackStatus(G4TrackStatus status) { theStatusChange = status; }
  G4SteppingControl GetSteppingControl() const { return theSteppingControlFlag; }
  void ProposeSteppingControl(G4SteppingControl StepControlFlag) { theSteppingControlFlag = StepControlFlag; }
  G4bool GetFirstStepInVolume() const { return theFirstStepInVolume; }
  G4bool GetLastStepInVolume() const { return theLastStepInVolume; }
  void ProposeFirstStepInVolume(G4bool flag) { theFirstStepInVolume = flag; }
  void ProposeLastStepInVolume(G4bool flag) { theLastStepInVolume = flag; }
  G4double GetParentWeight() const { return theParentWeight; }
  void ProposeParentWeight(G4double finalWeight) {
    theParentWeight = finalWeight;
    isParentWeightProposed = true;
  }
  G4double GetWeight() const { return theParentWeight; }
  void ProposeWeight(G4double finalWeight) { ProposeParentWeight(finalWeight); }
  void SetParentWeightByProcess(G4bool) {}
  void SetSecondaryWeightByProcess(G4bool flag) { fSetSecondaryWeightByProcess = flag; }
  G4bool IsSecondaryWeightSetByProcess() const { return fSetSecondaryWeightByProcess; }

  // Deletes secondaries still held (with a warning when verbose) and makes
  // room for totSecondaries.
  void SetNumberOfSecondaries(G4int totSecondaries);
  G4int GetNumberOfSecondaries() const { return theNumberOfSecondaries; }
  G4Track* GetSecondary(G4int anIndex) const { return (*theListOfSecondaries)[anIndex]; }
  void AddSecondary(G4Track* aSecondary);
  // Forgets the secondaries (the stepping manager has taken them).
  void Clear() {
    theNumberOfSecondaries = 0;
    theListOfSecondaries->clear();
  }
  void SetVerboseLevel(G4int vLevel) { verboseLevel = vLevel; }
  G4int GetVerboseLevel() const { return verboseLevel; }
  void ClearDebugFlag() { debugFlag = false; }
  void SetDebugFlag() { debugFlag = true; }
  G4bool GetDebugFlag() const { return debugFlag; }

 protected:
  G4Step* UpdateStepInfo(G4Step* Step);
  void InitializeTrueStepLength(const G4Track&);
  void InitializeLocalEnergyDeposit();
  void InitializeSteppingControl();
  void InitializeSecondaries();
  void InitializeStatusChange(const G4Track&);
  void InitializeParentWeight(const G4Track&);
  void InitializeParentGlobalTime(const G4Track&);
  void InitializeStepInVolumeFlags(const G4Track&);

  const G4Track* theCurrentTrack = nullptr;
  G4TrackFastVector* theListOfSecondaries;
  G4int theNumberOfSecondaries = 0;
  G4int theSizeOftheListOfSecondaries = 0;
  G4TrackStatus theStatusChange = fAlive;
  G4SteppingControl theSteppingControlFlag = NormalCondition;
  G4double theLocalEnergyDeposit = 0.0;
  G4double theNonIonizingEnergyDeposit = 0.0;
  G4double theTrueStepLength = 0.0;
  G4double theParentWeight = 1.0;
  G4double theParentGlobalTime = 0.0;
  G4int verboseLevel = 1;
  G4bool theFirstStepInVolume = false;
  G4bool theLastStepInVolume = false;
  G4bool isParentWeightProposed = false;
  G4bool fSetSecondaryWeightByProcess = false;
  G4bool debugFlag = false;
};
