// The toolkit's classic driver of a stepper.
#pragma once

#include "G4VIntegrationDriver.hh"

class G4MagInt_Driver : public G4VIntegrationDriver {
 public:
  G4MagInt_Driver(G4double hminimum, G4MagIntegratorStepper* pItsStepper, G4int numberOfComponents = 6,
                  G4int statisticsVerbosity = 1);
  ~G4MagInt_Driver() override;
  G4MagIntegratorStepper* GetStepper() override { return pIntStepper; }
  const G4MagIntegratorStepper* GetStepper() const override { return pIntStepper; }
  G4EquationOfMotion* GetEquationOfMotion() override { return pIntStepper->GetEquationOfMotion(); }
  G4double GetHmin() const override { return fMinimumStep; }
  void SetVerboseLevel(G4int level) override { fVerboseLevel = level; }
  G4int GetVerboseLevel() const override { return fVerboseLevel; }

 private:
  G4double fMinimumStep;
  G4MagIntegratorStepper* pIntStepper;
  G4int fNoIntegrationVariables;
  G4int fVerboseLevel;
};
