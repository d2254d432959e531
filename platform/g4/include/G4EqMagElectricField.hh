// The Lorentz equation in electric and magnetic fields.
#pragma once

#include "G4ElectroMagneticField.hh"
#include "G4EquationOfMotion.hh"

class G4EqMagElectricField : public G4EquationOfMotion {
 public:
  explicit G4EqMagElectricField(G4ElectroMagneticField* emField) : G4EquationOfMotion(emField) {}
  ~G4EqMagElectricField() override;

  void SetChargeMomentumMass(G4ChargeState particleCharge, G4double MomentumXc, G4double mass) override;
  void EvaluateRhsGivenB(const G4double y[], const G4double Field[], G4double dydx[]) const override;

 private:
  G4double fElectroMagCof = 0.0;
  G4double fMassCof = 0.0;
};
