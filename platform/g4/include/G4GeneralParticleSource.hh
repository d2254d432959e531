// The General Particle Source: per event one of its sources, drawn by
// relative intensity (or all of them with multiple vertices), generates a
// vertex; the "/gps/" commands configure it. All instances share the source
// data; the commands exist while an instance does.
#pragma once

#include "G4GeneralParticleSourceData.hh"
#include "G4SingleParticleSource.hh"
#include "G4VPrimaryGenerator.hh"

class G4GeneralParticleSource : public G4VPrimaryGenerator {
 public:
  G4GeneralParticleSource();
  ~G4GeneralParticleSource() override;

  void GeneratePrimaryVertex(G4Event* evt) override;

  G4int GetNumberofSource() { return GPSData->GetSourceVectorSize(); }
  void ListSource();
  void SetCurrentSourceto(G4int aV);
  void SetCurrentSourceIntensity(G4double aV);
  G4SingleParticleSource* GetCurrentSource() const { return GPSData->GetCurrentSource(); }
  G4int GetCurrentSourceIndex() const { return GPSData->GetCurrentSourceIdx(); }
  G4double GetCurrentSourceIntensity() const;
  void ClearAll();
  void AddaSource(G4double aV);
  void DeleteaSource(G4int aV);
  void SetVerbosity(G4int i);
  void SetMultipleVertex(G4bool av) { GPSData->SetMultipleVertex(av); }
  void SetFlatSampling(G4bool av) { GPSData->SetFlatSampling(av); }

  void SetParticleDefinition(G4ParticleDefinition* aPDef);
  G4ParticleDefinition* GetParticleDefinition() const;
  void SetParticleCharge(G4double aCharge);
  void SetParticlePolarization(const G4ThreeVector& aVal);
  G4ThreeVector GetParticlePolarization() const;
  void SetParticleTime(G4double aTime);
  G4double GetParticleTime() const;
  void SetNumberOfParticles(G4int i);
  G4int GetNumberOfParticles() const;
  G4ThreeVector GetParticlePosition() const;
  G4ThreeVector GetParticleMomentumDirection() const;
  G4double GetParticleEnergy() const;

 private:
  G4GeneralParticleSourceData* GPSData;
};
