// A volume in its place in the hierarchy: the volumes from the located one
// (depth 0) up to the world, with the transformation of each.
#pragma once

#include "G4RotationMatrix.hh"
#include "G4ThreeVector.hh"
#include "globals.hh"

class G4VPhysicalVolume;
class G4VSolid;

class G4VTouchable {
 public:
  virtual ~G4VTouchable() = default;
  virtual const G4ThreeVector& GetTranslation(G4int depth = 0) const = 0;
  virtual const G4RotationMatrix* GetRotation(G4int depth = 0) const = 0;
  virtual G4VPhysicalVolume* GetVolume(G4int depth = 0) const;
  virtual G4VSolid* GetSolid(G4int depth = 0) const;
  virtual G4int GetReplicaNumber(G4int depth = 0) const;
  virtual G4int GetCopyNumber(G4int depth = 0) const { return GetReplicaNumber(depth); }
  virtual G4int GetHistoryDepth() const;
};
