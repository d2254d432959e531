// An electromagnetic model that a process holds. In the bundled layer the
// process computes from the one simplified model set; a model keeps its
// name and settings and says once that it maps onto that set.
#pragma once

#include "globals.hh"

class G4ParticleDefinition;

class G4VEmModel {
 public:
  explicit G4VEmModel(const G4String& nam);
  virtual ~G4VEmModel();
  G4VEmModel(const G4VEmModel&) = delete;
  G4VEmModel& operator=(const G4VEmModel&) = delete;

  const G4String& GetName() const { return name; }
  void SetPolarAngleLimit(G4double val) { polarAngleLimit = val; }
  G4double PolarAngleLimit() const { return polarAngleLimit; }
  void SetActivationLowEnergyLimit(G4double val) { eMinActive = val; }
  void SetActivationHighEnergyLimit(G4double val) { eMaxActive = val; }
  G4double LowEnergyActivationLimit() const { return eMinActive; }
  G4double HighEnergyActivationLimit() const { return eMaxActive; }
  void SetLowEnergyLimit(G4double val) { lowLimit = val; }
  void SetHighEnergyLimit(G4double val) { highLimit = val; }
  G4double LowEnergyLimit() const { return lowLimit; }
  G4double HighEnergyLimit() const { return highLimit; }
  void SetParticle(const G4ParticleDefinition* p) { particle = p; }
  const G4ParticleDefinition* GetParticle() const { return particle; }

 private:
  G4String name;
  const G4ParticleDefinition* particle = nullptr;
  G4double polarAngleLimit = 3.141592653589793;
  G4double eMinActive = 0.0;
  G4double eMaxActive = DBL_MAX;
  G4double lowLimit = 0.0;
  G4double highLimit = DBL_MAX;
};
