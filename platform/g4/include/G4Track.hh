// A particle in transport: its dynamic particle, position, times, ids,
// touchables of the current and next volume, status and vertex data.
#pragma once

#include "G4DynamicParticle.hh"
#include "G4ThreeVector.hh"
#include "G4TouchableHandle.hh"
#include "G4TrackStatus.hh"
#include "globals.hh"

class G4Step;
class G4VProcess;
class G4Material;
class G4MaterialCutsCouple;
class G4VPhysicalVolume;
class G4LogicalVolume;

class G4Track {
 public:
  G4Track() = default;
  // Takes ownership of the dynamic particle.
  G4Track(G4DynamicParticle* apValueDynamicParticle, G4double aValueTime, const G4ThreeVector& aValuePosition);
  ~G4Track();
  G4Track(const G4Track&) = delete;
  G4Track& operator=(const G4Track&) = delete;

  G4int GetTrackID() const { return fTrackID; }
  void SetTrackID(const G4int aValue) { fTrackID = aValue; }
  G4int GetParentID() const { return fParentID; }
  void SetParentID(const G4int aValue) { fParentID = aValue; }

  const G4DynamicParticle* GetDynamicParticle() const { return fpDynamicParticle; }
  const G4ParticleDefinition* GetDefinition() const { return fpDynamicParticle->GetDefinition(); }
  const G4ParticleDefinition* GetParticleDefinition() const { return fpDynamicParticle->GetDefinition(); }

  const G4ThreeVector& GetPosition() const { return fPosition; }
  void SetPosition(const G4ThreeVector& aValue) { fPosition = aValue; }
  G4double GetGlobalTime() const { return fGlobalTime; }
  void SetGlobalTime(const G4double aValue) { fGlobalTime = aValue; }
  G4double GetLocalTime() const { return fLocalTime; }
  void SetLocalTime(const G4double aValue) { fLocalTime = aValue; }
  G4double GetProperTime() const { return fpDynamicParticle->GetProperTime(); }
  void SetProperTime(const G4double aValue) { fpDynamicParticle->SetProperTime(aValue); }

  G4VPhysicalVolume* GetVolume() const;
  G4VPhysicalVolume* GetNextVolume() const;
  G4Material* GetMaterial() const;
  G4Material* GetNextMaterial() const;
  const G4MaterialCutsCouple* GetMaterialCutsCouple() const;
  const G4MaterialCutsCouple* GetNextMaterialCutsCouple() const;
  const G4VTouchable* GetTouchable() const { return fpTouchable(); }
  const G4TouchableHandle& GetTouchableHandle() const { return fpTouchable; }
  void SetTouchableHandle(const G4TouchableHandle& apValue) { fpTouchable = apValue; }
  const G4VTouchable* GetNextTouchable() const { return fpNextTouchable(); }
  const G4TouchableHandle& GetNextTouchableHandle() const { return fpNextTouchable; }
  void SetNextTouchableHandle(const G4TouchableHandle& apValue) { fpNextTouchable = apValue; }
  const G4TouchableHandle& GetOriginTouchableHandle() const { return fpOriginTouchable; }
  void SetOriginTouchableHandle(const G4TouchableHandle& apValue) { fpOriginTouchable = apValue; }

  G4double GetKineticEnergy() const { return fpDynamicParticle->GetKineticEnergy(); }
  void SetKineticEnergy(const G4double aValue) { fpDynamicParticle->SetKineticEnergy(aValue); }
  G4double GetTotalEnergy() const { return fpDynamicParticle->GetTotalEnergy(); }
  const G4ThreeVector& GetMomentumDirection() const { return fpDynamicParticle->GetMomentumDirection(); }
  void SetMomentumDirection(const G4ThreeVector& aValue) { fpDynamicParticle->SetMomentumDirection(aValue); }
  G4ThreeVector GetMomentum() const { return fpDynamicParticle->GetMomentum(); }
  G4double GetVelocity() const;
  G4double CalculateVelocity() const { return GetVelocity(); }
  const G4ThreeVector& GetPolarization() const { return fpDynamicParticle->GetPolarization(); }

  G4double GetTrackLength() const { return fTrackLength; }
  void AddTrackLength(const G4double aValue) { fTrackLength += aValue; }
  G4TrackStatus GetTrackStatus() const { return fTrackStatus; }
  void SetTrackStatus(const G4TrackStatus aTrackStatus) { fTrackStatus = aTrackStatus; }
  G4int GetCurrentStepNumber() const { return fCurrentStepNumber; }
  void IncrementCurrentStepNumber() { ++fCurrentStepNumber; }
  G4double GetStepLength() const { return fStepLength; }
  void SetStepLength(G4double value) { fStepLength = value; }
  const G4Step* GetStep() const { return fpStep; }
  void SetStep(const G4Step* aValue) { fpStep = aValue; }

  const G4ThreeVector& GetVertexPosition() const { return fVtxPosition; }
  void SetVertexPosition(const G4ThreeVector& aValue) { fVtxPosition = aValue; }
  const G4ThreeVector& GetVertexMomentumDirection() const { return fVtxMomentumDirection; }
  void SetVertexMomentumDirection(const G4ThreeVector& aValue) { fVtxMomentumDirection = aValue; }
  G4double GetVertexKineticEnergy() const { return fVtxKineticEnergy; }
  void SetVertexKineticEnergy(const G4double aValue) { fVtxKineticEnergy = aValue; }
  const G4LogicalVolume* GetLogicalVolumeAtVertex() const { return fpLVAtVertex; }
  void SetLogicalVolumeAtVertex(const G4LogicalVolume* aValue) { fpLVAtVertex = aValue; }
  const G4VProcess* GetCreatorProcess() const { return fpCreatorProcess; }
  void SetCreatorProcess(const G4VProcess* aValue) { fpCreatorProcess = aValue; }
  G4double GetWeight() const { return fWeight; }
  void SetWeight(G4double aValue) { fWeight = aValue; }
  G4bool IsGoodForTracking() const { return fGoodForTracking; }
  void SetGoodForTrackingFlag(G4bool value = true) { fGoodForTracking = value; }
  G4bool IsBelowThreshold() const { return fBelowThreshold; }
  void SetBelowThresholdFlag(G4bool value = true) { fBelowThreshold = value; }

 private:
  G4ThreeVector fPosition;
  G4double fGlobalTime = 0.0;
  G4double fLocalTime = 0.0;
  G4double fTrackLength = 0.0;
  G4int fParentID = 0;
  G4int fTrackID = 0;
  G4double fVelocity = 0.0;
  G4TouchableHandle fpTouchable;
  G4TouchableHandle fpNextTouchable;
  G4TouchableHandle fpOriginTouchable;
  G4DynamicParticle* fpDynamicParticle = nullptr;
  G4TrackStatus fTrackStatus = fAlive;
  G4bool fBelowThreshold = false;
  G4bool fGoodForTracking = false;
  G4double fStepLength = 0.0;
  G4double fWeight = 1.0;
  const G4Step* fpStep = nullptr;
  G4ThreeVector fVtxPosition;
  G4ThreeVector fVtxMomentumDirection;
  G4double fVtxKineticEnergy = 0.0;
  const G4LogicalVolume* fpLVAtVertex = nullptr;
  const G4VProcess* fpCreatorProcess = nullptr;
  G4int fCurrentStepNumber = 0;
};
