// The stable isotopes of the elements Z = 1 ... 92 with their natural
// abundances in per cent (elements without a stable isotope list their
// longest-lived one at 100 %).
#pragma once

#include "globals.hh"

class G4StableIsotopes {
 public:
  G4StableIsotopes() = default;
  G4String GetName(G4int Z) const;
  G4int GetNumberOfIsotopes(G4int Z) const;
  // Index of the first isotope of Z, for the two accessors below.
  G4int GetFirstIsotope(G4int Z) const;
  G4int GetIsotopeNucleonCount(G4int number) const;
  G4double GetAbundance(G4int number) const;
};
