// The derivatives of a particle's state along its path length s:
// y = (x, y, z, px c, py c, pz c, unused, lab time).
#pragma once

#include "G4ChargeState.hh"
#include "G4Field.hh"

class G4EquationOfMotion {
 public:
  explicit G4EquationOfMotion(G4Field* Field) : itsField(Field) {}
  virtual ~G4EquationOfMotion();
  G4EquationOfMotion(const G4EquationOfMotion&) = delete;
  G4EquationOfMotion& operator=(const G4EquationOfMotion&) = delete;

  virtual void EvaluateRhsGivenB(const G4double y[], const G4double Field[], G4double dydx[]) const = 0;
  virtual void SetChargeMomentumMass(G4ChargeState particleCharge, G4double MomentumXc, G4double MassXc2) = 0;

  void RightHandSide(const G4double y[], G4double dydx[]) const {
    G4double field[G4Field::MAX_NUMBER_OF_COMPONENTS];
    const G4double point[4] = {y[0], y[1], y[2], y[7]};
    GetFieldValue(point, field);
    EvaluateRhsGivenB(y, field, dydx);
  }
  void GetFieldValue(const G4double Point[4], G4double Field[]) const { itsField->GetFieldValue(Point, Field); }
  const G4Field* GetFieldObj() const { return itsField; }
  G4Field* GetFieldObj() { return itsField; }
  void SetFieldObj(G4Field* pField) { itsField = pField; }

 private:
  G4Field* itsField;
};
