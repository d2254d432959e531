// A continuous energy-loss process. Ionisation processes slow the particle
// down along each step with the bundled model set's stopping power (range
// tables per material built at BuildPhysicsTable) and deposit the loss; the
// radiative part, when the particle also carries bremsstrahlung, leaves the
// material. Steps are at most max(dRoverRange R, finalRange), the whole
// residual range below finalRange. Below the lowest table energy the particle
// stops and deposits what it has. Bremsstrahlung and pair-production
// processes take no step of their own.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "G4ParticleChangeForLoss.hh"
#include "G4VContinuousDiscreteProcess.hh"
#include "G4VEmModel.hh"

class G4Region;
class G4Material;
class G4MaterialCutsCouple;
class G4VEmFluctuationModel;
namespace g4standin {
class LossTable;
struct LossTableSet;
}  // namespace g4standin

class G4VEnergyLossProcess : public G4VContinuousDiscreteProcess {
 public:
  G4VEnergyLossProcess(const G4String& name = "EnergyLoss", G4ProcessType type = fElectromagnetic);
  ~G4VEnergyLossProcess() override;

  G4bool IsApplicable(const G4ParticleDefinition& p) override;
  void PreparePhysicsTable(const G4ParticleDefinition& p) override;
  void BuildPhysicsTable(const G4ParticleDefinition& p) override;
  void StartTracking(G4Track* track) override;
  G4double AlongStepGetPhysicalInteractionLength(const G4Track& track, G4double previousStepSize,
                                                 G4double currentMinimumStep, G4double& currentSafety,
                                                 G4GPILSelection* selection) override;
  G4VParticleChange* AlongStepDoIt(const G4Track& track, const G4Step& step) override;
  G4double PostStepGetPhysicalInteractionLength(const G4Track& track, G4double previousStepSize,
                                                G4ForceCondition* condition) override;
  G4VParticleChange* PostStepDoIt(const G4Track& track, const G4Step& step) override;

  void SetStepFunction(G4double v1, G4double v2);
  G4double GetDRoverRange() const { return dRoverRange; }
  G4double GetFinalRange() const { return finalRange; }
  void SetEmModel(G4VEmModel* model, G4int index = 0);
  G4VEmModel* EmModel(std::size_t index = 0) const;
  void AddEmModel(G4int order, G4VEmModel* model, G4VEmFluctuationModel* fluc = nullptr,
                  const G4Region* region = nullptr);
  std::size_t NumberOfModels() const { return models.size(); }
  // CSDA range and stopping power (continuous loss processes only).
  G4double GetCSDARange(G4double kineticEnergy, const G4MaterialCutsCouple* couple);
  G4double GetDEDX(G4double kineticEnergy, const G4MaterialCutsCouple* couple);
  const G4ParticleDefinition* Particle() const { return particle; }

 protected:
  G4double GetMeanFreePath(const G4Track&, G4double, G4ForceCondition* condition) override;
  G4double GetContinuousStepLimit(const G4Track& track, G4double previousStepSize, G4double currentMinimumStep,
                                  G4double& currentSafety) override;
  // False for the processes whose loss the ionisation tables hold.
  virtual G4bool IsContinuousLoss() const { return true; }

  G4ParticleChangeForLoss fParticleChange;

 private:
  const g4standin::LossTable* TableFor(const G4ParticleDefinition* p, const G4Material* m);

  std::vector<std::unique_ptr<G4VEmModel>> models;
  const G4ParticleDefinition* particle = nullptr;
  G4double dRoverRange = 0.2;
  G4double finalRange = 1.0;
  G4bool stepFunctionSet = false;
  G4bool radiative = false;
  G4bool hasAtRest = false;
  // Tables by particle (ions share the GenericIon process), then by material index.
  std::map<const G4ParticleDefinition*, std::unique_ptr<g4standin::LossTableSet>> tableSets;
  const G4ParticleDefinition* trackParticle = nullptr;
  g4standin::LossTableSet* trackTables = nullptr;
  const g4standin::LossTable* stepTable = nullptr;
  // stepRange is the range of stepEnergy (with its bin) in rangeTable.
  const g4standin::LossTable* rangeTable = nullptr;
  G4double stepEnergy = -1.0;
  G4double stepRange = 0.0;
  std::size_t stepBin = 0;
};
