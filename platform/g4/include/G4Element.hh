// A chemical element: from Z and molar mass, or from isotopes with relative
// abundances (then A is the abundance-weighted mean).
#pragma once

#include <iosfwd>
#include <vector>

#include "G4Isotope.hh"
#include "globals.hh"

class G4Element;
using G4ElementTable = std::vector<G4Element*>;
using G4IsotopeVector = std::vector<G4Isotope*>;

class G4Element {
 public:
  // Natural isotopes come from the stable-isotope abundances of Z.
  G4Element(const G4String& name, const G4String& symbol, G4double Zeff, G4double Aeff);
  G4Element(const G4String& name, const G4String& symbol, G4int nbIsotopes);
  virtual ~G4Element();
  G4Element(const G4Element&) = delete;
  G4Element& operator=(const G4Element&) = delete;

  void AddIsotope(G4Isotope* isotope, G4double RelativeAbundance);

  const G4String& GetName() const { return fName; }
  const G4String& GetSymbol() const { return fSymbol; }
  void SetName(const G4String& name) { fName = name; }
  G4double GetZ() const { return fZeff; }
  G4int GetZasInt() const { return fZ; }
  G4double GetN() const { return fNeff; }
  G4double GetA() const { return fAeff; }
  std::size_t GetNumberOfIsotopes() const { return fIsotopeVector.size(); }
  const G4Isotope* GetIsotope(G4int iso) const { return fIsotopeVector[iso]; }
  G4IsotopeVector* GetIsotopeVector() const { return const_cast<G4IsotopeVector*>(&fIsotopeVector); }
  G4double* GetRelativeAbundanceVector() const { return const_cast<G4double*>(fRelativeAbundanceVector.data()); }
  std::size_t GetIndex() const { return fIndexInTable; }
  G4bool GetNaturalAbundanceFlag() const { return fNaturalAbundance; }
  G4bool GetNaturalAbundance() const { return fNaturalAbundance; }

  static G4ElementTable* GetElementTable();
  static std::size_t GetNumberOfElements();
  static G4Element* GetElement(const G4String& name, G4bool warning = true);

 private:
  void Register();
  void ComputeDerivedQuantities();
  G4String fName;
  G4String fSymbol;
  G4double fZeff = 0;
  G4int fZ = 0;
  G4double fNeff = 0;
  G4double fAeff = 0;
  G4int fNbOfIsotopesDeclared = 0;
  G4IsotopeVector fIsotopeVector;
  std::vector<G4double> fRelativeAbundanceVector;
  std::size_t fIndexInTable = 0;
  G4bool fNaturalAbundance = false;
};

std::ostream& operator<<(std::ostream&, const G4Element*);
