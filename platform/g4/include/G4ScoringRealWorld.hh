// A mesh on a logical volume of the real geometry: one cell per copy
// number of the touchable at the copy-number level.
#pragma once

#include "G4VScoringMesh.hh"

class G4ScoringRealWorld : public G4VScoringMesh {
 public:
  explicit G4ScoringRealWorld(G4String lvName);
  ~G4ScoringRealWorld() override;

 protected:
  G4int CellOf(const G4Step* step) const override;
  G4double CellMass(G4int cell, const G4Step* step) override;

 private:
  G4double fMass = -1.0;
};
