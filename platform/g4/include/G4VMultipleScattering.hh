// Multiple scattering of charged particles: along each step the direction
// turns by a Gaussian angle of Highland's width (radiation length of Tsai),
// the increment of its square over the path gone in the material, without
// lateral displacement. For electrons and positrons the Gaussian is the
// central part only: scatterings through more than a fixed angle come one
// at a time from the screened Rutherford cross section, at its rate along
// the path, and the Gaussian never carries more than the softer
// scatterings' transport cross section. Their steps are limited as in a
// condensed-history code: to a fraction of the range (the range factor) and
// of the transport mean free path, never below a floor set on entering a
// material. "/g4standin/msc false" switches scattering and limit off.
#pragma once

#include <memory>
#include <vector>

#include "G4MscStepLimitType.hh"
#include "G4ParticleChangeForMSC.hh"
#include "G4VContinuousDiscreteProcess.hh"

class G4VEnergyLossProcess;

namespace g4standin {
class CrossSectionTable;
}  // namespace g4standin

class G4VMultipleScattering : public G4VContinuousDiscreteProcess {
 public:
  explicit G4VMultipleScattering(const G4String& name = "msc", G4ProcessType type = fElectromagnetic);
  ~G4VMultipleScattering() override;

  G4bool IsApplicable(const G4ParticleDefinition& p) override;
  void PreparePhysicsTable(const G4ParticleDefinition& p) override;
  void BuildPhysicsTable(const G4ParticleDefinition& p) override;
  void StartTracking(G4Track* track) override;
  G4double AlongStepGetPhysicalInteractionLength(const G4Track& track, G4double previousStepSize,
                                                 G4double currentMinimalStep, G4double& currentSafety,
                                                 G4GPILSelection* selection) override;
  G4VParticleChange* AlongStepDoIt(const G4Track& track, const G4Step& step) override;
  G4double PostStepGetPhysicalInteractionLength(const G4Track& track, G4double previousStepSize,
                                                G4ForceCondition* condition) override;
  G4VParticleChange* PostStepDoIt(const G4Track& track, const G4Step& step) override;

  G4VMultipleScattering(G4VMultipleScattering&) = delete;
  G4VMultipleScattering& operator=(const G4VMultipleScattering& right) = delete;

  // The ionisation whose ranges limit the step (found in the particle's
  // process list when none is set).
  void SetIonisation(G4VEnergyLossProcess* p);
  G4double RangeFactor() const { return facrange; }
  // The type is the electromagnetic parameters' (one limit whatever it is).
  G4MscStepLimitType StepLimitType() const;
  void SetStepLimitType(G4MscStepLimitType val);

 protected:
  G4double GetMeanFreePath(const G4Track&, G4double, G4ForceCondition* condition) override;
  G4double GetContinuousStepLimit(const G4Track& track, G4double previousStepSize, G4double currentMinimalStep,
                                  G4double& currentSafety) override;

  G4ParticleChangeForMSC fParticleChange;

 private:
  // Starts the path and the step floor when the track is new or has
  // entered another material.
  void FollowPath(const G4Track& track, const G4Material* m);
  const g4standin::CrossSectionTable* TransportTable(const G4Material* m);
  const g4standin::CrossSectionTable* HardScatteringTable(const G4Material* m);
  const g4standin::CrossSectionTable* SoftTransportTable(const G4Material* m);

  G4double facrange = 0.04;
  G4VEnergyLossProcess* fIonisation = nullptr;
  G4bool limitSteps = false;
  std::vector<std::unique_ptr<g4standin::CrossSectionTable>> transportTables;  // by material index
  std::vector<std::unique_ptr<g4standin::CrossSectionTable>> hardTables;       // by material index
  std::vector<std::unique_ptr<g4standin::CrossSectionTable>> softTables;       // by material index
  // The path the current track has gone in the current material (a step
  // deflects by Highland's increment over it) and the shortest step there.
  G4int fPathTrackID = -1;
  const G4Material* fPathMaterial = nullptr;
  G4double fPath = 0;
  G4double fFloor = 0;
  // Mean free paths left to the track's next single scattering.
  G4double fHardPathsLeft = 0;
};
