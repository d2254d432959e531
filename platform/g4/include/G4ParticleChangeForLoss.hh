// The particle change of continuous energy loss: a new kinetic energy
// (applied as a difference, so that along-step losses of several processes
// add up), the deposit and the track status.
#pragma once

#include "G4VParticleChange.hh"

class G4ParticleChangeForLoss : public G4VParticleChange {
 public:
  G4ParticleChangeForLoss() = default;
  G4Step* UpdateStepForAlongStep(G4Step* step) override;
  G4Step* UpdateStepForPostStep(G4Step* step) override;

  void InitializeForAlongStep(const G4Track& track);
  void InitializeForPostStep(const G4Track& track);
  G4double GetProposedKineticEnergy() const { return proposedKinEnergy; }
  void SetProposedKineticEnergy(G4double energy) { proposedKinEnergy = energy; }
  G4double GetProposedCharge() const { return currentCharge; }
  void SetProposedCharge(G4double theCharge) { currentCharge = theCharge; }
  const G4ThreeVector& GetProposedMomentumDirection() const { return proposedMomentumDirection; }
  void ProposeMomentumDirection(const G4ThreeVector& dir) { proposedMomentumDirection = dir; }

 private:
  G4double proposedKinEnergy = 0.0;
  G4double currentCharge = 0.0;
  G4ThreeVector proposedMomentumDirection;
  G4double preKinEnergy = 0.0;
};
