// A field with magnetic and electric components.
#pragma once

#include "G4Field.hh"

class G4ElectroMagneticField : public G4Field {
 public:
  G4ElectroMagneticField() = default;
  ~G4ElectroMagneticField() override;
  G4bool DoesFieldChangeEnergy() const override = 0;
};
