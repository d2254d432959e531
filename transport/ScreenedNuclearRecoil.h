// The screened nuclear recoil: a discrete process that gives a step its
// non-ionising energy deposit, from the built-in NIEL tables (electrons,
// photons, neutrons, and every particle while kIonizingSwitch is on) or from
// one sampled screened-Coulomb collision with a nucleus of the material,
// whose recoil leaves as an ion or deposits its energy split by the NIEL
// partition.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "G4VDiscreteProcess.hh"
#include "transport/ScreenedCollisionStages.h"

class G4Material;
class G4ScreenedCoulombCrossSection;
class G4VNIELPartition;

class G4ScreenedNuclearRecoil : public G4VDiscreteProcess {
 public:
  G4ScreenedNuclearRecoil(const G4String& processName, const G4String& screeningKey, G4bool generateRecoils,
                          G4double recoilCutoff, G4double physicsCutoff);
  ~G4ScreenedNuclearRecoil() override;

  G4VParticleChange* PostStepDoIt(const G4Track& track, const G4Step& step) override;
  G4bool IsApplicable(const G4ParticleDefinition& particle) override;
  void BuildPhysicsTable(const G4ParticleDefinition& particle) override;
  G4double GetMeanFreePath(const G4Track& track, G4double previousStepSize, G4ForceCondition* condition) override;
  // Track ids restart every event: the cached mean free path must not
  // outlive its track.
  void StartTracking(G4Track* track) override;

  virtual void DumpPhysicsTable(const G4ParticleDefinition&) {}
  virtual G4bool CheckNuclearCollision(G4double A, G4double a1, G4double apsis);
  virtual G4ScreenedCoulombCrossSection* GetNewCrossSectionHandler();

  void DepositEnergy(G4int z1, G4double a1, const G4Material* material, G4double energy);
  void SetNIELPartitionFunction(G4VNIELPartition* partition);
  void ClearStages() { collisionStages.clear(); }
  void ResetTables();

  void SetMaxEnergyForScattering(G4double energy) { processMaxEnergy = energy; }
  G4double GetMaxEnergyForScattering() const { return processMaxEnergy; }
  void SetExternalCrossSectionHandler(G4ScreenedCoulombCrossSection* prototype) { externalCrossSectionConstructor = prototype; }
  void SetMFPScaling(G4double scale) { MFPScale = scale; }
  void AllowEnergyDeposition(G4bool flag) { registerDepositedEnergy = flag; }
  void EnableRecoils(G4bool flag) { generateRecoils = flag; }
  void SetCrossSectionHardening(G4double fraction, G4double factor) {
    hardeningFraction = fraction;
    hardeningFactor = factor;
  }

  // ---- read and written by the collision stages ----
  G4ScreenedCollisionRecord& GetCurrentCollision() { return collisionRecord; }
  G4bool GetValidCollision() const { return validCollision; }
  void SetValidCollision(G4bool flag) { validCollision = flag; }
  G4double GetRecoilCutoff() const { return recoilCutoff; }
  G4bool GetEnableRecoils() const { return generateRecoils; }
  const G4VNIELPartition* GetNIELPartitionFunction() const { return NIELPartitionFunction.get(); }
  void AddIonisingLoss(G4double e) { IonizingLoss += e; }
  void AddNIEL(G4double e) { NIEL += e; }
  G4ParticleChange& GetParticleChange() { return aParticleChange; }
  const std::map<G4int, G4ScreenedCoulombCrossSection*>& GetCrossSectionHandlers() const { return crossSectionHandlers; }

 private:
  G4double highEnergyLimit = 500;  // MeV per amu
  G4double lowEnergyLimit;         // MeV
  G4double processMaxEnergy = 50000;  // MeV per amu
  G4String screeningKey;
  G4bool generateRecoils;
  G4bool avoidReactions = true;
  G4double recoilCutoff;   // MeV per amu
  G4double physicsCutoff;  // MeV
  G4bool registerDepositedEnergy = true;
  G4double IonizingLoss = 0, NIEL = 0;
  G4double MFPScale = 1;
  G4double hardeningFraction = 0, hardeningFactor = 1;
  G4bool validCollision = false;
  G4ScreenedCollisionRecord collisionRecord;
  std::unique_ptr<G4VNIELPartition> NIELPartitionFunction;
  G4ScreenedCoulombCrossSection* externalCrossSectionConstructor = nullptr;
  std::vector<std::unique_ptr<G4ScreenedCollisionStage>> collisionStages;
  std::map<G4int, G4ScreenedCoulombCrossSection*> crossSectionHandlers;
  G4int cachedTrack = 0;
  G4double cachedMeanFreePath = 0;
};
