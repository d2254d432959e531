// The particle change of multiple scattering: the direction (and position)
// at the end of the step.
#pragma once

#include "G4VParticleChange.hh"

class G4ParticleChangeForMSC : public G4VParticleChange {
 public:
  G4ParticleChangeForMSC() = default;
  G4Step* UpdateStepForAlongStep(G4Step* step) override;
  G4Step* UpdateStepForPostStep(G4Step* step) override;
  void Initialize(const G4Track& track) override;

  void ProposeMomentumDirection(const G4ThreeVector& dir) { theMomentumDirection = dir; }
  const G4ThreeVector* GetMomentumDirection() const { return &theMomentumDirection; }
  void ProposePosition(const G4ThreeVector& position) { thePosition = position; }
  const G4ThreeVector* GetPosition() const { return &thePosition; }

 private:
  G4ThreeVector theMomentumDirection;
  G4ThreeVector thePosition;
};
