// A driver of an integration stepper: the smallest step and the stepper it
// advances the track with.
#pragma once

#include "G4MagIntegratorStepper.hh"

class G4VIntegrationDriver {
 public:
  virtual ~G4VIntegrationDriver();
  virtual G4MagIntegratorStepper* GetStepper() = 0;
  virtual const G4MagIntegratorStepper* GetStepper() const = 0;
  virtual G4EquationOfMotion* GetEquationOfMotion() = 0;
  virtual G4double GetHmin() const = 0;
  virtual void SetVerboseLevel(G4int level) = 0;
  virtual G4int GetVerboseLevel() const = 0;
};
