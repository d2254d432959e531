// A discrete electromagnetic process. Its mean free path comes from the
// bundled model set's cross section per volume, tabulated per material at
// BuildPhysicsTable; processes without one never limit a step.
#pragma once

#include <memory>
#include <vector>

#include "G4ParticleChangeForGamma.hh"
#include "G4VDiscreteProcess.hh"
#include "G4VEmModel.hh"

class G4Region;
class G4Material;
namespace g4standin {
class CrossSectionTable;
}

class G4VEmProcess : public G4VDiscreteProcess {
 public:
  G4VEmProcess(const G4String& name, G4ProcessType type = fElectromagnetic);
  ~G4VEmProcess() override;

  G4bool IsApplicable(const G4ParticleDefinition& p) override;
  void PreparePhysicsTable(const G4ParticleDefinition& p) override;
  void BuildPhysicsTable(const G4ParticleDefinition& p) override;
  G4VParticleChange* PostStepDoIt(const G4Track& track, const G4Step& step) override;

  void SetEmModel(G4VEmModel* model, G4int index = 0);
  G4VEmModel* EmModel(std::size_t index = 0) const;
  void AddEmModel(G4int order, G4VEmModel* model, const G4Region* region = nullptr);
  std::size_t NumberOfModels() const { return models.size(); }
  void SetBuildTableFlag(G4bool val) { buildTable = val; }
  G4bool BuildTableFlag() const { return buildTable; }
  void SetMinKinEnergy(G4double e) { minKinEnergy = e; }
  void SetMaxKinEnergy(G4double e) { maxKinEnergy = e; }
  const G4ParticleDefinition* Particle() const { return currentParticle; }
  // The bundled model's macroscopic cross section (1/mm); 0 when the
  // process has no interaction in the model set.
  G4double CrossSectionPerVolume(G4double kineticEnergy, const G4Material* material) const;

 protected:
  G4double GetMeanFreePath(const G4Track& track, G4double previousStepSize, G4ForceCondition* condition) override;
  virtual G4double ComputeCrossSectionPerVolume(G4double, const G4Material*) const { return 0.0; }
  virtual G4bool HasCrossSection() const { return false; }

  G4ParticleChangeForGamma fParticleChange;
  const G4ParticleDefinition* currentParticle = nullptr;

 private:
  std::vector<std::unique_ptr<G4VEmModel>> models;
  std::vector<std::unique_ptr<g4standin::CrossSectionTable>> tables;  // by material index
  G4bool buildTable = true;
  G4double minKinEnergy = 0.0;
  G4double maxKinEnergy = DBL_MAX;
};
