// Transport to the next boundary: straight for neutral tracks and without a
// field, along the curved path in the global field manager's field for
// charged ones (the field's work changes their energy). After a boundary
// the post-step action locates the next volume (a track leaving the world
// stops). A charged track that keeps circling without reaching a boundary
// or losing its energy is killed after a few steps, its energy escaping.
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
  G4ThreeVector fTransportEndDirection;
  G4double fTransportEndKineticEnergy = 0.0;
  G4double fFieldDeltaTime = 0.0;
  G4bool fFieldStep = false;
  G4bool fLooping = false;
  G4int fLoopingSteps = 0;
  G4ThreeVector fPreviousSftOrigin;
  G4double fPreviousSafety = 0.0;
  G4bool fGeometryLimitedStep = true;
};
