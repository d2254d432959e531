// The kinematic state of a particle: direction, kinetic energy, dynamic mass
// and charge (the PDG values unless set).
#pragma once

#include "G4ParticleDefinition.hh"
#include "G4ThreeVector.hh"
#include "globals.hh"

class G4DynamicParticle {
 public:
  G4DynamicParticle() = default;
  G4DynamicParticle(const G4ParticleDefinition* aParticleDefinition, const G4ThreeVector& aMomentumDirection,
                    G4double aKineticEnergy);
  G4DynamicParticle(const G4ParticleDefinition* aParticleDefinition, const G4ThreeVector& aParticleMomentum);

  const G4ParticleDefinition* GetDefinition() const { return theParticleDefinition; }
  const G4ParticleDefinition* GetParticleDefinition() const { return theParticleDefinition; }
  void SetDefinition(const G4ParticleDefinition* aParticleDefinition);
  const G4ThreeVector& GetMomentumDirection() const { return theMomentumDirection; }
  void SetMomentumDirection(const G4ThreeVector& aDirection) { theMomentumDirection = aDirection; }
  G4ThreeVector GetMomentum() const { return theMomentumDirection * GetTotalMomentum(); }
  void SetMomentum(const G4ThreeVector& momentum);
  G4double GetTotalMomentum() const;
  G4double GetKineticEnergy() const { return theKineticEnergy; }
  void SetKineticEnergy(G4double aEnergy) { theKineticEnergy = aEnergy; }
  G4double GetTotalEnergy() const { return theKineticEnergy + theDynamicalMass; }
  G4double GetMass() const { return theDynamicalMass; }
  void SetMass(G4double mass) { theDynamicalMass = mass; }
  G4double GetCharge() const { return theDynamicalCharge; }
  void SetCharge(G4double charge) { theDynamicalCharge = charge; }
  void SetCharge(G4int chargeInUnitOfEplus) { theDynamicalCharge = chargeInUnitOfEplus; }
  G4double GetBeta() const;
  const G4ThreeVector& GetPolarization() const { return thePolarization; }
  void SetPolarization(const G4ThreeVector& pol) { thePolarization = pol; }
  G4int GetPDGcode() const { return theParticleDefinition ? theParticleDefinition->GetPDGEncoding() : 0; }
  G4double GetProperTime() const { return theProperTime; }
  void SetProperTime(G4double t) { theProperTime = t; }

 private:
  G4ThreeVector theMomentumDirection;
  G4ThreeVector thePolarization;
  const G4ParticleDefinition* theParticleDefinition = nullptr;
  G4double theKineticEnergy = 0.0;
  G4double theDynamicalMass = 0.0;
  G4double theDynamicalCharge = 0.0;
  G4double theProperTime = 0.0;
};
