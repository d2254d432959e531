// A box mesh of half sizes fSize about its translation, cut into cells
// along x, y and z. A step counts in the cell of its midpoint; steps are not
// limited at cell faces.
#pragma once

#include "G4VScoringMesh.hh"

class G4ScoringBox : public G4VScoringMesh {
 public:
  explicit G4ScoringBox(const G4String& wName);
  ~G4ScoringBox() override;

 protected:
  G4int CellOf(const G4Step* step) const override;
  G4double CellMass(G4int cell, const G4Step* step) override;
};
