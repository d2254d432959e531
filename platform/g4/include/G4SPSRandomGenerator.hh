// The random numbers of a single particle source. The bundled layer has no
// biasing: every number is uniform in [0, 1).
#pragma once

#include "globals.hh"

class G4SPSRandomGenerator {
 public:
  G4SPSRandomGenerator() = default;
  ~G4SPSRandomGenerator() = default;
  G4double GenRandX();
  G4double GenRandY();
  G4double GenRandZ();
  G4double GenRandTheta();
  G4double GenRandPhi();
  G4double GenRandEnergy();
  G4double GenRandPosTheta();
  G4double GenRandPosPhi();
  void SetVerbosity(G4int a) { verbosityLevel = a; }

 private:
  G4int verbosityLevel = 0;
};
