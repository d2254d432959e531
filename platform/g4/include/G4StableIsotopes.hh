// The stable isotopes of the elements Z = 1 ... 92 with their natural
// abundances in per cent (elements without a stable isotope list their
// longest-lived one at 100 %).
#pragma once

#include "globals.hh"

class G4StableIsotopes {
 public:
  // Not const, as in the toolkit.
  G4String GetName(G4int Z);
  G4int GetNumberOfIsotopes(G4int Z);
  // Index of the first isotope of Z, for the two accessors below.
  G4int GetFirstIsotope(G4int Z);
  G4int GetIsotopeNucleonCount(G4int number);
  G4double GetAbundance(G4int number);
  G4int GetProtonCount(G4int Z);
};
