// The Dormand-Prince embedded 4(5) Runge-Kutta pair (seven stages, the last
// evaluated at the end point, so its derivative there comes for free).
#pragma once

#include "G4MagIntegratorStepper.hh"

class G4DormandPrince745 : public G4MagIntegratorStepper {
 public:
  explicit G4DormandPrince745(G4EquationOfMotion* equation, G4int numberOfVariables = 6);
  ~G4DormandPrince745() override;

  void Stepper(const G4double yInput[], const G4double dydx[], G4double hstep, G4double yOutput[],
               G4double yError[]) override;
  // The same, also giving the derivative at the end point.
  void Stepper(const G4double yInput[], const G4double dydx[], G4double hstep, G4double yOutput[], G4double yError[],
               G4double dydxOutput[]);
  G4double DistChord() const override;
  G4int IntegratorOrder() const override { return 4; }

 private:
  static constexpr G4int kMax = 12;
  G4double fyIn[kMax] = {}, fyOut[kMax] = {}, fdydxIn[kMax] = {}, fdydxOut[kMax] = {};
  G4double fLastStepLength = 0.0;
};
