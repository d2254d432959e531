// Locates and computes safeties for every navigator in use (here the
// tracking navigator).
#pragma once

#include "G4ThreeVector.hh"
#include "globals.hh"

class G4PathFinder {
 public:
  static G4PathFinder* GetInstance();
  void Locate(const G4ThreeVector& position, const G4ThreeVector& direction, G4bool relativeSearch = true);
  // The track moved to position within its current volumes.
  void ReLocate(const G4ThreeVector& position);
  G4double ComputeSafety(const G4ThreeVector& globalPoint);
  void SetVerboseLevel(G4int lev = -1) { fVerboseLevel = lev; }

 private:
  G4PathFinder() = default;
  G4int fVerboseLevel = 0;
};
