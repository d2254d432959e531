// Multiple scattering of charged particles: at the end of each step the
// direction turns by a Gaussian angle of Highland's width for the step
// length (radiation length of Tsai), without lateral displacement and
// without limiting the step. "/g4standin/msc false" switches it off.
#pragma once

#include "G4MscStepLimitType.hh"
#include "G4ParticleChangeForMSC.hh"
#include "G4VContinuousDiscreteProcess.hh"

class G4VMultipleScattering : public G4VContinuousDiscreteProcess {
 public:
  G4VMultipleScattering(const G4String& name = "msc", G4ProcessType type = fElectromagnetic);
  ~G4VMultipleScattering() override;

  G4bool IsApplicable(const G4ParticleDefinition& p) override;
  void PreparePhysicsTable(const G4ParticleDefinition& p) override;
  G4double AlongStepGetPhysicalInteractionLength(const G4Track& track, G4double previousStepSize,
                                                 G4double currentMinimumStep, G4double& currentSafety,
                                                 G4GPILSelection* selection) override;
  G4VParticleChange* AlongStepDoIt(const G4Track& track, const G4Step& step) override;
  G4double PostStepGetPhysicalInteractionLength(const G4Track& track, G4double previousStepSize,
                                                G4ForceCondition* condition) override;
  G4VParticleChange* PostStepDoIt(const G4Track& track, const G4Step& step) override;

  void SetStepLimitType(G4MscStepLimitType val) { stepLimit = val; }
  G4MscStepLimitType StepLimitType() const { return stepLimit; }
  void SetRangeFactor(G4double val) { facrange = val; }

 protected:
  G4double GetMeanFreePath(const G4Track&, G4double, G4ForceCondition* condition) override;
  G4double GetContinuousStepLimit(const G4Track&, G4double, G4double currentMinimumStep, G4double&) override {
    return currentMinimumStep;
  }

  G4ParticleChangeForMSC fParticleChange;

 private:
  G4MscStepLimitType stepLimit = fUseSafety;
  G4double facrange = 0.04;
  // The path the current track has gone in the current material: a step
  // deflects by Highland's increment over it.
  G4int fPathTrackID = -1;
  const G4Material* fPathMaterial = nullptr;
  G4double fPath = 0;
};
