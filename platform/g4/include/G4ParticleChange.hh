// The general particle change: proposed energy, direction, position, time,
// mass, charge and polarisation of the track.
#pragma once

#include "G4VParticleChange.hh"

class G4DynamicParticle;

class G4ParticleChange : public G4VParticleChange {
 public:
  G4ParticleChange() = default;
  G4Step* UpdateStepForAlongStep(G4Step* Step) override;
  G4Step* UpdateStepForAtRest(G4Step* Step) override;
  G4Step* UpdateStepForPostStep(G4Step* Step) override;
  void Initialize(const G4Track&) override;
  void DumpInfo() const override;

  const G4ThreeVector* GetMomentumDirection() const { return &theMomentumDirectionChange; }
  void ProposeMomentumDirection(G4double Px, G4double Py, G4double Pz) { theMomentumDirectionChange.set(Px, Py, Pz); }
  void ProposeMomentumDirection(const G4ThreeVector& Pfinal) { theMomentumDirectionChange = Pfinal; }
  const G4ThreeVector* GetPolarization() const { return &thePolarizationChange; }
  void ProposePolarization(const G4ThreeVector& finalPoralization) { thePolarizationChange = finalPoralization; }
  G4double GetEnergy() const { return theEnergyChange; }
  void ProposeEnergy(G4double finalEnergy) { theEnergyChange = finalEnergy; }
  // The track's velocity unless one was proposed.
  G4double GetVelocity() const;
  void ProposeVelocity(G4double finalVelocity) {
    theVelocityChange = finalVelocity;
    isVelocityChanged = true;
  }
  G4double GetProperTime() const { return theProperTimeChange; }
  void ProposeProperTime(G4double finalProperTime) { theProperTimeChange = finalProperTime; }
  const G4ThreeVector* GetPosition() const { return &thePositionChange; }
  void ProposePosition(G4double x, G4double y, G4double z) { thePositionChange.set(x, y, z); }
  void ProposePosition(const G4ThreeVector& finalPosition) { thePositionChange = finalPosition; }
  void ProposeGlobalTime(G4double t) { theTimeChange = (t - theGlobalTime0) + theLocalTime0; }
  void ProposeLocalTime(G4double t) { theTimeChange = t; }
  G4double GetGlobalTime(G4double timeDelay = 0.0) const { return theGlobalTime0 + (theTimeChange - theLocalTime0) + timeDelay; }
  G4double GetLocalTime(G4double timeDelay = 0.0) const { return theTimeChange + timeDelay; }
  G4double GetMass() const { return theMassChange; }
  void ProposeMass(G4double finalMass) { theMassChange = finalMass; }
  G4double GetCharge() const { return theChargeChange; }
  void ProposeCharge(G4double finalCharge) { theChargeChange = finalCharge; }

  // A new track at the current track's position and time, in its volume.
  void AddSecondary(G4DynamicParticle* aSecondary, G4bool IsGoodForTracking = false);
  void AddSecondary(G4DynamicParticle* aSecondary, G4ThreeVector position, G4bool IsGoodForTracking = false);
  void AddSecondary(G4Track* aSecondary) { G4VParticleChange::AddSecondary(aSecondary); }

 protected:
  G4ThreeVector theMomentumDirectionChange;
  G4ThreeVector thePolarizationChange;
  G4double theEnergyChange = 0.0;
  G4double theVelocityChange = 0.0;
  G4bool isVelocityChanged = false;
  G4ThreeVector thePositionChange;
  G4double theGlobalTime0 = 0.0;
  G4double theLocalTime0 = 0.0;
  G4double theTimeChange = 0.0;
  G4double theProperTimeChange = 0.0;
  G4double theMassChange = 0.0;
  G4double theChargeChange = 0.0;
};
