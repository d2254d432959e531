// The global electromagnetic parameters. The bundled model set takes the
// energy range of its tables from here (not below 1 keV); the other values
// are kept for whoever reads them.
#pragma once

#include "G4MscStepLimitType.hh"
#include "globals.hh"

class G4EmParameters {
 public:
  static G4EmParameters* Instance();
  G4EmParameters(const G4EmParameters&) = delete;
  G4EmParameters& operator=(const G4EmParameters&) = delete;

  void SetDefaults();
  // Setters take effect in the PreInit, Init and Idle states only.
  void SetMinEnergy(G4double val);
  G4double MinKinEnergy() const { return minKinEnergy; }
  void SetMaxEnergy(G4double val);
  G4double MaxKinEnergy() const { return maxKinEnergy; }
  void SetNumberOfBinsPerDecade(G4int val);
  G4int NumberOfBinsPerDecade() const { return nbinsPerDecade; }
  void SetMscStepLimitType(G4MscStepLimitType val);
  G4MscStepLimitType MscStepLimitType() const { return mscStepLimit; }
  // The fraction of the range an electron or positron step may take.
  void SetMscRangeFactor(G4double val);
  G4double MscRangeFactor() const { return mscRangeFactor; }
  void SetVerbose(G4int val);
  G4int Verbose() const { return verbose; }
  void SetFluo(G4bool val);
  G4bool Fluo() const { return fluo; }
  void SetAuger(G4bool val);
  G4bool Auger() const { return auger; }
  void SetPixe(G4bool val);
  G4bool Pixe() const { return pixe; }
  G4bool IsLocked() const;

 private:
  G4EmParameters() { SetDefaults(); }
  G4double minKinEnergy = 0;
  G4double maxKinEnergy = 0;
  G4int nbinsPerDecade = 7;
  G4MscStepLimitType mscStepLimit = fUseSafety;
  G4double mscRangeFactor = 0.04;
  G4int verbose = 1;
  G4bool fluo = false;
  G4bool auger = false;
  G4bool pixe = false;
};
