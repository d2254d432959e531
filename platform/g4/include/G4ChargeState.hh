// The charge (and moments) of the particle that an equation of motion moves.
#pragma once

#include "globals.hh"

class G4ChargeState {
 public:
  explicit G4ChargeState(G4double charge, G4double magnetic_dipole_moment = 0.0, G4double electric_dipole_moment = 0.0,
                         G4double magnetic_charge = 0.0)
      : fCharge(charge), fMagn_dipole(magnetic_dipole_moment), fElec_dipole(electric_dipole_moment),
        fMagneticCharge(magnetic_charge) {}
  G4double GetCharge() const { return fCharge; }
  void SetCharge(G4double charge) { fCharge = charge; }
  G4double GetMagneticDipoleMoment() const { return fMagn_dipole; }
  G4double ElectricDipoleMoment() const { return fElec_dipole; }
  G4double MagneticCharge() const { return fMagneticCharge; }

 private:
  G4double fCharge;
  G4double fMagn_dipole;
  G4double fElec_dipole;
  G4double fMagneticCharge;
};
