// The located volume and its ancestors, as the navigator saw them.
#pragma once

#include <vector>

#include "G4AffineTransform.hh"
#include "G4VTouchable.hh"

class G4TouchableHistory : public G4VTouchable {
 public:
  struct Level {
    G4VPhysicalVolume* volume;
    G4AffineTransform globalToLocal;
  };
  G4TouchableHistory() = default;
  explicit G4TouchableHistory(std::vector<Level> levels);

  const G4ThreeVector& GetTranslation(G4int depth = 0) const override;
  const G4RotationMatrix* GetRotation(G4int depth = 0) const override;
  G4VPhysicalVolume* GetVolume(G4int depth = 0) const override;
  G4VSolid* GetSolid(G4int depth = 0) const override;
  G4int GetReplicaNumber(G4int depth = 0) const override;
  G4int GetHistoryDepth() const override { return static_cast<G4int>(fLevels.size()) - 1; }

 private:
  std::vector<Level> fLevels;  // world first
  std::vector<G4ThreeVector> fTranslations;
  std::vector<G4RotationMatrix> fRotations;
};
