// The state of a track at one end of a step.
#pragma once

#include "G4StepStatus.hh"
#include "G4ThreeVector.hh"
#include "G4TouchableHandle.hh"
#include "globals.hh"

class G4Material;
class G4MaterialCutsCouple;
class G4VProcess;
class G4VPhysicalVolume;
class G4VSensitiveDetector;

class G4StepPoint {
 public:
  const G4ThreeVector& GetPosition() const { return fPosition; }
  void SetPosition(const G4ThreeVector& aValue) { fPosition = aValue; }
  void AddPosition(const G4ThreeVector& aValue) { fPosition += aValue; }
  G4double GetLocalTime() const { return fLocalTime; }
  void SetLocalTime(const G4double aValue) { fLocalTime = aValue; }
  void AddLocalTime(const G4double aValue) { fLocalTime += aValue; }
  G4double GetGlobalTime() const { return fGlobalTime; }
  void SetGlobalTime(const G4double aValue) { fGlobalTime = aValue; }
  void AddGlobalTime(const G4double aValue) { fGlobalTime += aValue; }
  G4double GetProperTime() const { return fProperTime; }
  void SetProperTime(const G4double aValue) { fProperTime = aValue; }
  void AddProperTime(const G4double aValue) { fProperTime += aValue; }
  const G4ThreeVector& GetMomentumDirection() const { return fMomentumDirection; }
  void SetMomentumDirection(const G4ThreeVector& aValue) { fMomentumDirection = aValue; }
  G4ThreeVector GetMomentum() const;
  G4double GetTotalEnergy() const { return fKineticEnergy + fMass; }
  G4double GetKineticEnergy() const { return fKineticEnergy; }
  void SetKineticEnergy(const G4double aValue) { fKineticEnergy = aValue; }
  G4double GetVelocity() const { return fVelocity; }
  void SetVelocity(G4double v) { fVelocity = v; }
  G4double GetBeta() const;
  G4double GetGamma() const { return fMass > 0 ? GetTotalEnergy() / fMass : DBL_MAX; }

  const G4VTouchable* GetTouchable() const { return fpTouchable(); }
  const G4TouchableHandle& GetTouchableHandle() const { return fpTouchable; }
  void SetTouchableHandle(const G4TouchableHandle& apValue) { fpTouchable = apValue; }
  G4VPhysicalVolume* GetPhysicalVolume() const;
  G4double GetSafety() const { return fSafety; }
  void SetSafety(const G4double aValue) { fSafety = aValue; }
  const G4ThreeVector& GetPolarization() const { return fPolarization; }
  void SetPolarization(const G4ThreeVector& aValue) { fPolarization = aValue; }
  G4StepStatus GetStepStatus() const { return fStepStatus; }
  void SetStepStatus(const G4StepStatus aValue) { fStepStatus = aValue; }
  const G4VProcess* GetProcessDefinedStep() const { return fpProcessDefinedStep; }
  void SetProcessDefinedStep(const G4VProcess* aValue) { fpProcessDefinedStep = aValue; }
  G4double GetMass() const { return fMass; }
  void SetMass(G4double value) { fMass = value; }
  G4double GetCharge() const { return fCharge; }
  void SetCharge(G4double value) { fCharge = value; }
  G4Material* GetMaterial() const { return fpMaterial; }
  void SetMaterial(G4Material* material) { fpMaterial = material; }
  const G4MaterialCutsCouple* GetMaterialCutsCouple() const { return fpMaterialCutsCouple; }
  void SetMaterialCutsCouple(const G4MaterialCutsCouple* couple) { fpMaterialCutsCouple = couple; }
  G4VSensitiveDetector* GetSensitiveDetector() const { return fpSensitiveDetector; }
  void SetSensitiveDetector(G4VSensitiveDetector* sd) { fpSensitiveDetector = sd; }
  G4double GetWeight() const { return fWeight; }
  void SetWeight(G4double aValue) { fWeight = aValue; }

 private:
  G4ThreeVector fPosition;
  G4double fGlobalTime = 0.;
  G4double fLocalTime = 0.;
  G4double fProperTime = 0.;
  G4ThreeVector fMomentumDirection;
  G4double fKineticEnergy = 0.;
  G4double fVelocity = 0.;
  G4TouchableHandle fpTouchable;
  G4Material* fpMaterial = nullptr;
  const G4MaterialCutsCouple* fpMaterialCutsCouple = nullptr;
  G4VSensitiveDetector* fpSensitiveDetector = nullptr;
  G4double fSafety = 0.;
  G4ThreeVector fPolarization;
  G4StepStatus fStepStatus = fUndefined;
  const G4VProcess* fpProcessDefinedStep = nullptr;
  G4double fMass = 0.;
  G4double fCharge = 0.;
  G4double fWeight = 1.;
};
