// Nuclei by atomic number, mass number and excitation energy. Masses of
// ions other than the light ions follow the Weizsaecker mass formula.
#pragma once

#include <map>

#include "G4Ions.hh"
#include "globals.hh"

class G4IonTable {
 public:
  static G4IonTable* GetIonTable();

  // The ion, made on first request; light ions (proton ... alpha) in their
  // ground state are those particles. Needs GenericIon to be constructed.
  G4ParticleDefinition* GetIon(G4int Z, G4int A, G4double E = 0.0, G4int J = 0);
  G4ParticleDefinition* FindIon(G4int Z, G4int A, G4double E = 0.0, G4int J = 0);
  G4String GetIonName(G4int Z, G4int A, G4double E = 0.0) const;
  G4double GetIonMass(G4int Z, G4int A, G4int L = 0, G4int lvl = 0) const;
  G4double GetNucleusMass(G4int Z, G4int A, G4int L = 0, G4int lvl = 0) const { return GetIonMass(Z, A, L, lvl); }
  static G4bool IsIon(const G4ParticleDefinition* particle);
  static G4int GetNucleusEncoding(G4int Z, G4int A, G4double E = 0.0, G4int lvl = 0);
  G4int Entries() const { return static_cast<G4int>(fIonList.size()); }

 private:
  friend class G4ParticleTable;
  G4IonTable() = default;
  std::multimap<G4int, G4ParticleDefinition*> fIonList;
};
