// One source of the General Particle Source: a particle type, its number
// per vertex, time, charge and polarisation, and distributions of position,
// direction and energy.
#pragma once

#include "G4SPSAngDistribution.hh"
#include "G4SPSEneDistribution.hh"
#include "G4SPSPosDistribution.hh"
#include "G4SPSRandomGenerator.hh"
#include "G4VPrimaryGenerator.hh"

class G4ParticleDefinition;

class G4SingleParticleSource : public G4VPrimaryGenerator {
 public:
  G4SingleParticleSource();
  ~G4SingleParticleSource() override;

  void GeneratePrimaryVertex(G4Event* evt) override;

  G4SPSPosDistribution* GetPosDist() const { return posGenerator; }
  G4SPSAngDistribution* GetAngDist() const { return angGenerator; }
  G4SPSEneDistribution* GetEneDist() const { return eneGenerator; }
  G4SPSRandomGenerator* GetBiasRndm() { return biasRndm; }
  void SetVerbosity(G4int);

  void SetParticleDefinition(G4ParticleDefinition* aParticleDefinition);
  G4ParticleDefinition* GetParticleDefinition() const { return definition; }
  void SetParticleCharge(G4double aCharge) { charge = aCharge; }
  G4double GetParticleCharge() const { return charge; }
  void SetParticlePolarization(const G4ThreeVector& aVal) { polarization = aVal; }
  const G4ThreeVector& GetParticlePolarization() const { return polarization; }
  void SetParticleTime(G4double aTime) { time = aTime; }
  G4double GetParticleTime() const { return time; }
  void SetNumberOfParticles(G4int i) { NumberOfParticlesToBeGenerated = i; }
  G4int GetNumberOfParticles() const { return NumberOfParticlesToBeGenerated; }
  // Of the last particle generated.
  G4ThreeVector GetParticlePosition() const { return position; }
  G4ThreeVector GetParticleMomentumDirection() const { return direction; }
  G4double GetParticleEnergy() const { return energy; }

 private:
  G4SPSPosDistribution* posGenerator;
  G4SPSAngDistribution* angGenerator;
  G4SPSEneDistribution* eneGenerator;
  G4SPSRandomGenerator* biasRndm;
  G4ParticleDefinition* definition = nullptr;
  G4int NumberOfParticlesToBeGenerated = 1;
  G4double charge = 0.0;
  G4double time = 0.0;
  G4ThreeVector polarization;
  G4ThreeVector position, direction;
  G4double energy = 0.0;
  G4int verbosityLevel = 0;
};
