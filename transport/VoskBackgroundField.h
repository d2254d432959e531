// The electric field that the field solver computed, for the transport's
// charged particles: at a point, the mean of the nodal field over the nodes
// of the mesh element holding it (zero outside the domain box or the mesh).
// Units: positions in mm, the nodal field in V/m, the toolkit's field in
// MV/mm.
#pragma once

#include "G4ElectricField.hh"

class VoskRunAction;

class VoskBackgroundField : public G4ElectricField {
 public:
  explicit VoskBackgroundField(VoskRunAction* runAction) : fRunAction(runAction) {}
  void GetFieldValue(const G4double point[4], G4double* field) const override;

  VoskRunAction* fRunAction;
};
