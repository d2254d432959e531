// An isotope: Z, nucleon number N and molar mass A (internal units).
#pragma once

#include <vector>

#include "globals.hh"

class G4Isotope;
using G4IsotopeTable = std::vector<G4Isotope*>;

class G4Isotope {
 public:
  // a <= 0: the molar mass of the published table where it has one, else
  // N g/mole.
  G4Isotope(const G4String& name, G4int z, G4int n, G4double a = 0., G4int mlevel = 0);
  ~G4Isotope();
  G4Isotope(const G4Isotope&) = delete;
  G4Isotope& operator=(const G4Isotope&) = delete;

  const G4String& GetName() const { return fName; }
  G4int GetZ() const { return fZ; }
  G4int GetN() const { return fN; }
  G4double GetA() const { return fA; }
  G4int Getm() const { return fm; }
  std::size_t GetIndex() const { return fIndexInTable; }
  static G4Isotope* GetIsotope(const G4String& name, G4bool warning = false);
  static G4IsotopeTable* GetIsotopeTable();
  static std::size_t GetNumberOfIsotopes();

 private:
  G4String fName;
  G4int fZ;
  G4int fN;
  G4double fA;
  G4int fm;
  std::size_t fIndexInTable;
};
