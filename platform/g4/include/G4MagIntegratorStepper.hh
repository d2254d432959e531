// One step of an integration method for an equation of motion, with an
// estimate of its error.
#pragma once

#include "G4EquationOfMotion.hh"

class G4MagIntegratorStepper {
 public:
  G4MagIntegratorStepper(G4EquationOfMotion* Equation, G4int numIntegrationVariables, G4int numStateVariables = 12,
                         G4bool isFSAL = false);
  virtual ~G4MagIntegratorStepper();
  G4MagIntegratorStepper(const G4MagIntegratorStepper&) = delete;
  G4MagIntegratorStepper& operator=(const G4MagIntegratorStepper&) = delete;

  virtual void Stepper(const G4double y[], const G4double dydx[], G4double h, G4double yout[], G4double yerr[]) = 0;
  // Distance of the path's midpoint from the chord of the last step.
  virtual G4double DistChord() const = 0;
  virtual G4int IntegratorOrder() const = 0;

  void RightHandSide(const G4double y[], G4double dydx[]) const { fEquation_Rhs->RightHandSide(y, dydx); }
  G4int GetNumberOfVariables() const { return fNoIntegrationVariables; }
  G4int GetNumberOfStateVariables() const { return fNoStateVariables; }
  G4EquationOfMotion* GetEquationOfMotion() { return fEquation_Rhs; }
  const G4EquationOfMotion* GetEquationOfMotion() const { return fEquation_Rhs; }
  void SetEquationOfMotion(G4EquationOfMotion* newEquation) { fEquation_Rhs = newEquation; }
  G4bool IsFSAL() const { return fIsFSAL; }

 private:
  G4EquationOfMotion* fEquation_Rhs;
  const G4int fNoIntegrationVariables;
  const G4int fNoStateVariables;
  const G4bool fIsFSAL;
};
