// One step of a track: its pre- and post-step points, length and deposits.
#pragma once

#include "G4StepPoint.hh"
#include "G4SteppingControl.hh"
#include "G4TrackVector.hh"
#include "globals.hh"

class G4Track;

class G4Step {
 public:
  G4Step();
  ~G4Step();
  G4Step(const G4Step&) = delete;
  G4Step& operator=(const G4Step&) = delete;

  G4Track* GetTrack() const { return fpTrack; }
  void SetTrack(G4Track* value) { fpTrack = value; }
  G4StepPoint* GetPreStepPoint() const { return fpPreStepPoint; }
  G4StepPoint* GetPostStepPoint() const { return fpPostStepPoint; }
  G4double GetStepLength() const { return fStepLength; }
  void SetStepLength(G4double value) { fStepLength = value; }
  G4double GetTotalEnergyDeposit() const { return fTotalEnergyDeposit; }
  void SetTotalEnergyDeposit(G4double value) { fTotalEnergyDeposit = value; }
  void AddTotalEnergyDeposit(G4double value) { fTotalEnergyDeposit += value; }
  void ResetTotalEnergyDeposit() {
    fTotalEnergyDeposit = 0.;
    fNonIonizingEnergyDeposit = 0.;
  }
  G4double GetNonIonizingEnergyDeposit() const { return fNonIonizingEnergyDeposit; }
  void SetNonIonizingEnergyDeposit(G4double value) { fNonIonizingEnergyDeposit = value; }
  void AddNonIonizingEnergyDeposit(G4double value) { fNonIonizingEnergyDeposit += value; }
  G4SteppingControl GetControlFlag() const { return fpSteppingControlFlag; }
  void SetControlFlag(G4SteppingControl value) { fpSteppingControlFlag = value; }
  G4bool IsFirstStepInVolume() const { return fFirstStepInVolume; }
  G4bool IsLastStepInVolume() const { return fLastStepInVolume; }
  void SetFirstStepFlag() { fFirstStepInVolume = true; }
  void ClearFirstStepFlag() { fFirstStepInVolume = false; }
  void SetLastStepFlag() { fLastStepInVolume = true; }
  void ClearLastStepFlag() { fLastStepInVolume = false; }
  G4ThreeVector GetDeltaPosition() const { return fpPostStepPoint->GetPosition() - fpPreStepPoint->GetPosition(); }
  G4double GetDeltaTime() const { return fpPostStepPoint->GetLocalTime() - fpPreStepPoint->GetLocalTime(); }
  G4double GetDeltaEnergy() const {
    return fpPostStepPoint->GetKineticEnergy() - fpPreStepPoint->GetKineticEnergy();
  }
  G4TrackVector* GetfSecondary() { return fSecondary; }
  const std::vector<const G4Track*>* GetSecondaryInCurrentStep() const;

  // The stepping manager's bookkeeping.
  void InitializeStep(G4Track* aValue);
  void UpdateTrack();
  void CopyPostToPreStepPoint();
  void SetSecondary(G4TrackVector* value) { fSecondary = value; }
  void SetNumberOfSecondariesInCurrentStep(std::size_t n) { nSecondaryByLastStep = n; }

 private:
  G4double fTotalEnergyDeposit = 0.;
  G4double fNonIonizingEnergyDeposit = 0.;
  G4StepPoint* fpPreStepPoint;
  G4StepPoint* fpPostStepPoint;
  G4double fStepLength = 0.;
  G4Track* fpTrack = nullptr;
  G4SteppingControl fpSteppingControlFlag = NormalCondition;
  G4bool fFirstStepInVolume = false;
  G4bool fLastStepInVolume = false;
  G4TrackVector* fSecondary = nullptr;
  std::size_t nSecondaryByLastStep = 0;
  mutable std::vector<const G4Track*> fSecondaryInCurrentStep;
  // The velocity of the last UpdateTrack and the energy and mass it is of:
  // a step updates the track two or more times, mostly without a change.
  G4double fVelocityEnergy = -1.0, fVelocityMass = -1.0, fVelocity = 0.0;
};
