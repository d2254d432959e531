// A primary particle of a vertex: definition, momentum and weight.
#pragma once

#include "G4ThreeVector.hh"
#include "globals.hh"

class G4ParticleDefinition;

class G4PrimaryParticle {
 public:
  G4PrimaryParticle() = default;
  explicit G4PrimaryParticle(const G4ParticleDefinition* Gcode);
  G4PrimaryParticle(const G4ParticleDefinition* Gcode, G4double px, G4double py, G4double pz);
  ~G4PrimaryParticle();
  G4PrimaryParticle(const G4PrimaryParticle&) = delete;
  G4PrimaryParticle& operator=(const G4PrimaryParticle&) = delete;

  const G4ParticleDefinition* GetParticleDefinition() const { return G4code; }
  const G4ParticleDefinition* GetG4code() const { return G4code; }
  void SetParticleDefinition(const G4ParticleDefinition* pdef);
  G4int GetPDGcode() const;
  G4double GetMass() const { return mass; }
  void SetMass(G4double mas) { mass = mas; }
  G4double GetCharge() const { return charge; }
  void SetCharge(G4double chg) { charge = chg; }
  G4double GetKineticEnergy() const { return kinE; }
  void SetKineticEnergy(G4double eKin) { kinE = eKin; }
  G4double GetTotalEnergy() const { return kinE + mass; }
  const G4ThreeVector& GetMomentumDirection() const { return direction; }
  void SetMomentumDirection(const G4ThreeVector& p) { direction = p.unit(); }
  G4ThreeVector GetMomentum() const;
  void SetMomentum(G4double px, G4double py, G4double pz);
  G4double GetTotalMomentum() const;
  const G4ThreeVector& GetPolarization() const { return polarization; }
  void SetPolarization(const G4ThreeVector& pol) { polarization = pol; }
  G4double GetWeight() const { return Weight0; }
  void SetWeight(G4double w) { Weight0 = w; }
  G4double GetProperTime() const { return properTime; }
  void SetProperTime(G4double t) { properTime = t; }
  G4PrimaryParticle* GetNext() const { return nextParticle; }
  void SetNext(G4PrimaryParticle* np);

 private:
  const G4ParticleDefinition* G4code = nullptr;
  G4ThreeVector direction{0., 0., 1.};
  G4double kinE = 0.;
  G4double mass = -1.;
  G4double charge = 0.;
  G4ThreeVector polarization;
  G4double Weight0 = 1.0;
  G4double properTime = -1.0;
  G4PrimaryParticle* nextParticle = nullptr;
};
