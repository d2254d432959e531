// The toolkit's interpolating driver of a stepper type. In the bundled
// layer both drivers integrate the same way (adaptive steps of the
// stepper with error control by epsilon).
#pragma once

#include "G4VIntegrationDriver.hh"

template <class T>
class G4InterpolationDriver : public G4VIntegrationDriver {
 public:
  G4InterpolationDriver(G4double hminimum, T* stepper, G4int numberOfComponents = 6, G4int statisticsVerbosity = 1)
      : fMinimumStep(hminimum), fStepper(stepper), fNoIntegrationVariables(numberOfComponents),
        fVerboseLevel(statisticsVerbosity) {}
  ~G4InterpolationDriver() override = default;
  G4MagIntegratorStepper* GetStepper() override { return fStepper; }
  const G4MagIntegratorStepper* GetStepper() const override { return fStepper; }
  G4EquationOfMotion* GetEquationOfMotion() override { return fStepper->GetEquationOfMotion(); }
  G4double GetHmin() const override { return fMinimumStep; }
  void SetVerboseLevel(G4int level) override { fVerboseLevel = level; }
  G4int GetVerboseLevel() const override { return fVerboseLevel; }

 private:
  G4double fMinimumStep;
  T* fStepper;
  G4int fNoIntegrationVariables;
  G4int fVerboseLevel;
};
