// The particle change of discrete interactions: new energy and direction,
// secondaries and the deposit.
#pragma once

#include "G4VParticleChange.hh"

class G4DynamicParticle;

class G4ParticleChangeForGamma : public G4VParticleChange {
 public:
  G4ParticleChangeForGamma() = default;
  G4Step* UpdateStepForPostStep(G4Step* step) override;
  G4Step* UpdateStepForAtRest(G4Step* step) override;

  void InitializeForPostStep(const G4Track& track);
  // A new track at the current track's position and time, in its volume.
  void AddSecondary(G4DynamicParticle* aParticle);
  G4double GetProposedKineticEnergy() const { return proposedKinEnergy; }
  void SetProposedKineticEnergy(G4double energy) { proposedKinEnergy = energy; }
  const G4ThreeVector& GetProposedMomentumDirection() const { return proposedMomentumDirection; }
  void ProposeMomentumDirection(const G4ThreeVector& dir) { proposedMomentumDirection = dir; }

 private:
  G4double proposedKinEnergy = 0.0;
  G4ThreeVector proposedMomentumDirection;
};
