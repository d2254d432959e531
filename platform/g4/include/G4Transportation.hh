// Straight-line transport to the next boundary: the along-step length is
// the navigator's step, and after a boundary the post-step action locates
// the next volume (a track leaving the world stops).
#pragma once

#include "G4Navigator.hh"
#include "G4ParticleChangeForTransport.hh"
#include "G4VProcess.hh"

class G4Transportation : public G4VProcess {
 public:
  explicit G4Transportation(G4int verbosityLevel = 1, const G4String& aName = "Transportation");
  G4double AlongStepGetPhysicalInteractionLength(const G4Track& track, G4double previousStepSize,
                                                 G4double currentMinimumStep, G4double& currentSafety,
                                                 G4GPILSelection* selection) override;
  G4VParticleChange* AlongStepDoIt(const G4Track& track, const G4Step& stepData) override;
  G4VParticleChange* PostStepDoIt(const G4Track& track, const G4Step& stepData) override;
  G4double PostStepGetPhysicalInteractionLength(const G4Track&, G4double previousStepSize,
                                                G4ForceCondition* pForceCond) override;
  G4double AtRestGetPhysicalInteractionLength(const G4Track&, G4ForceCondition*) override { return -1.0; }
  G4VParticleChange* AtRestDoIt(const G4Track&, const G4Step&) override { return nullptr; }
  void StartTracking(G4Track* aTrack) override;
  G4bool IsGeometryLimitedStep() const { return fGeometryLimitedStep; }
  G4Navigator* GetLinearNavigator() const { return fLinearNavigator; }

 private:
  G4Navigator* fLinearNavigator;
  G4ParticleChangeForTransport fParticleChange;
  G4ThreeVector fTransportEndPosition;
  G4ThreeVector fPreviousSftOrigin;
  G4double fPreviousSafety = 0.0;
  G4bool fGeometryLimitedStep = true;
};
