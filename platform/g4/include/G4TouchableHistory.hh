// The located volume and its ancestors, as the navigator saw them.
// Touchables are made at every boundary: they come from a free list and hold
// up to eight levels in place.
#pragma once

#include <cstddef>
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
  // Levels from the world (first) down to the located volume.
  G4TouchableHistory(const Level* levels, std::size_t n);

  const G4ThreeVector& GetTranslation(G4int depth = 0) const override;
  const G4RotationMatrix* GetRotation(G4int depth = 0) const override;
  G4VPhysicalVolume* GetVolume(G4int depth = 0) const override;
  G4VSolid* GetSolid(G4int depth = 0) const override;
  G4int GetReplicaNumber(G4int depth = 0) const override;
  G4int GetHistoryDepth() const override { return static_cast<G4int>(fSize) - 1; }

  static void* operator new(std::size_t size);
  static void operator delete(void* p);

 private:
  const Level* At(G4int depth) const;
  static constexpr std::size_t kInPlace = 8;
  // Uninitialised room for the first levels (plain data, copied in).
  alignas(Level) unsigned char fLevels[kInPlace * sizeof(Level)];
  std::vector<Level> fDeeper;  // levels beyond the first eight
  std::size_t fSize = 0;
  // Filled when asked for.
  mutable G4ThreeVector fTranslation;
  mutable G4RotationMatrix fRotation;
};
