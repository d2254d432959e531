// Pair production by hadrons: not modelled (no effect).
#pragma once

#include "G4VEnergyLossProcess.hh"

class G4hPairProduction : public G4VEnergyLossProcess {
 public:
  explicit G4hPairProduction(const G4String& processName = "hPairProd");
  G4bool IsApplicable(const G4ParticleDefinition& p) override;

 protected:
  G4bool IsContinuousLoss() const override { return false; }
};
