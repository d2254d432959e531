// Pair production by muons: not modelled (no effect).
#pragma once

#include "G4VEnergyLossProcess.hh"

class G4MuPairProduction : public G4VEnergyLossProcess {
 public:
  explicit G4MuPairProduction(const G4String& processName = "muPairProd");
  G4bool IsApplicable(const G4ParticleDefinition& p) override;

 protected:
  G4bool IsContinuousLoss() const override { return false; }
};
